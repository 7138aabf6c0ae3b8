#pragma once
// The repair model's readings table (pinyin_readings.json in the model
// folder) and the alignment of typed letters to one reading per character.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

// Each character's readings, in the order the table lists them: the
// characters sorted in one array, their texts and readings back to back in
// one buffer: 12 bytes a character and 8 a reading besides their units, 0.16
// MB for the shipped table where a hash map of strings to vectors of strings
// took 0.81 MB.
class TkxCharReadings {
 public:
  // Holds the readings of each (character, readings) pair; a character given
  // twice keeps its last readings.
  void assign(std::vector<std::pair<std::u16string, std::vector<std::u16string>>> entries);
  std::size_t size() const { return m_chars.empty() ? 0 : m_chars.size() - 1; }
  // The i-th character (in the order of their UTF-16 units) and its readings.
  std::u16string_view character(std::size_t i) const { return view(m_chars[i].at, m_chars[i].size); }
  std::size_t reading_count(std::size_t i) const { return m_chars[i + 1].first_reading - m_chars[i].first_reading; }
  std::u16string_view reading(std::size_t i, std::size_t k) const {
    const TkxSpan& r = m_readings[m_chars[i].first_reading + k];
    return view(r.at, r.size);
  }
  // The character's place, or size() when the table has no readings for it.
  std::size_t find(std::u16string_view character) const;

 private:
  struct TkxChar {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    std::uint32_t first_reading = 0;
  };
  struct TkxSpan {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  std::u16string_view view(std::uint32_t at, std::uint32_t n) const {
    return std::u16string_view(m_text).substr(at, n);
  }
  std::u16string m_text;
  std::vector<TkxChar> m_chars;  // one more than the characters: its first_reading ends the last one's
  std::vector<TkxSpan> m_readings;
};

struct TkxPinyinReadings {
  TkxCharReadings readings;                                                   // character -> readings
  std::unordered_map<std::u16string, std::vector<std::uint32_t>> homophones;  // syllable -> characters
  std::unordered_map<std::u16string, std::int32_t> syllable_index;            // syllable -> its position
  std::uint32_t syllable_base = 0;
  std::uint32_t sep = 0;
  std::uint32_t draft = 0;
};

// Reads the file; throws TkxLmLoadError ("Invalid pinyin LM readings" for a
// text that is not a JSON object, a missing member, a value of the wrong kind
// or a token that is no character outside the surrogates).
TkxPinyinReadings read_pinyin_readings(const std::string& path);

// True when the letters of query_text (a-z in any case, apostrophes only
// between readings) split in exactly one way into one reading per UTF-16
// unit of draft_text; syllables then holds those readings.
bool align_pinyin(const TkxPinyinReadings& table, const std::u16string& query_text, const std::u16string& draft_text,
                  std::vector<std::u16string>& syllables);

}  // namespace kx
