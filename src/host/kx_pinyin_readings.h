#pragma once
// The repair model's readings table (pinyin_readings.json in the model
// folder) and the alignment of typed letters to one reading per character.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

struct TkxPinyinReadings {
  std::unordered_map<std::u16string, std::vector<std::u16string>> readings;   // character -> readings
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
