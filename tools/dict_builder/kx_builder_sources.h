#pragma once
// Readers of the open-data source files the base dictionaries are built
// from. Each reader takes the text of one file (UTF-8) and skips lines it
// cannot use; none of them fails on bad lines.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kx {

// One reading of a text: syllables as split_source_reading gives them and
// the log10 share of this reading among the text's readings (0 = sole).
struct TkxSourceReading {
  std::vector<std::u16string> syllables;
  double log10_share = 0.0;
};

// text -> readings, in first-seen order, without duplicate syllable lists.
using TkxReadingMap = std::map<std::u16string, std::vector<TkxSourceReading>>;

// text -> count.
using TkxCountMap = std::unordered_map<std::u16string, double>;

// Character -> its conversion targets, the first preferred.
using TkxCharTargets = std::unordered_map<std::u16string, std::vector<std::u16string>>;

// Every line of a UTF-8 text without its line ends; a byte-order mark is dropped.
std::vector<std::string> split_utf8_lines(std::string_view bytes);
// Splits at TAB when the line holds one, else at runs of blanks.
std::vector<std::string> split_fields(std::string_view line);

// Every unit is in U+4E00..U+9FFF, U+3400..U+4DBF or U+F900..U+FAFF.
bool is_bmp_han(std::u16string_view text);

struct TkxReadingStats {
  std::int64_t lines = 0;
  std::int64_t accepted = 0;
  std::int64_t bad_syllable = 0;
  std::int64_t not_han = 0;
};

// "text reading log10share" lines, readings joined by apostrophes.
TkxReadingMap read_reading_dump(std::string_view bytes, TkxReadingStats& stats);
// A rime-style dictionary: after the "..." line, "text<TAB>pin yin<TAB>count".
// Readings go to readings (share 0), counts are summed per text into counts.
TkxReadingMap read_tabbed_pinyin_dict(std::string_view bytes, TkxCountMap& counts, TkxReadingStats& stats);
// "word freq [tag]" lines; Han-only words.
TkxCountMap read_word_frequencies(std::string_view bytes);
// "key<TAB>target target" lines.
TkxCharTargets read_conversion_table(std::string_view bytes);
// Unihan "U+XXXX<TAB>kGB0<TAB>nnnn" lines: the characters of GB 2312.
std::unordered_set<char16_t> read_gb2312_chars(std::string_view bytes);

// Curated additions: "text<TAB>pinyin[<TAB>weight]"; weight 0 when absent.
struct TkxSupplementRow {
  std::u16string text;
  std::vector<std::u16string> syllables;
  int weight = 0;
};
std::vector<TkxSupplementRow> read_supplement(std::string_view bytes, std::vector<std::string>& errors);

// Disputed readings: "text<TAB>pinyin[<TAB>log10share]" replaces every
// reading of the text by the listed ones; "text<TAB>-" drops the text.
struct TkxReadingOverride {
  bool drop = false;
  std::vector<TkxSourceReading> readings;
};
std::map<std::u16string, TkxReadingOverride> read_overrides(std::string_view bytes, std::vector<std::string>& errors);

}  // namespace kx
