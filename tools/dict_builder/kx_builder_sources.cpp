/*
 * Parses the text sources of the dictionary build into maps, sets and lists. Bytes go through
 * split_utf8_lines and split_fields; the pinyin readers then pass the second field to
 * split_source_reading and keep a row only when it gives one syllable per character. Unusable rows
 * are skipped, and the supplement and override readers also report them with their line number.
 * Stats, counts and errors passed in by the caller are added to, not cleared, so one object can
 * collect over several files.
 */
#include "kx_builder_sources.h"

#include <cstdlib>

#include "common/kx_text.h"
#include "kx_builder_pinyin.h"

namespace kx {

namespace {

// The first of two equal syllable lists wins together with its share; a later line cannot change
// log10_share.
void add_reading(std::vector<TkxSourceReading>& list, TkxSourceReading reading) {
  for (const auto& r : list)
    if (r.syllables == reading.syllables) return;
  list.push_back(std::move(reading));
}

// The number must fill the whole string, so 0.5x fails. out is written even then, and callers must
// look at the result before using it.
bool parse_double(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end != nullptr && *end == '\0';
}

bool is_comment_or_blank(std::string_view line) {
  std::string t = trim8(line);
  return t.empty() || t[0] == '#';
}

}  // namespace

std::vector<std::string> split_utf8_lines(std::string_view bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.remove_prefix(3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <= a text ending in a line feed makes one more round with an empty piece, which the check
  // below drops. Empty lines inside the text are kept, so that callers can number lines as in the
  // file.
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!(end == bytes.size() && line.empty())) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> split_fields(std::string_view line) {
  std::vector<std::string> fields;
  // With TABs empty fields are kept, so a column keeps its index when the one before it is empty.
  // Runs of blanks give no empty fields.
  if (line.find('\t') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      std::size_t end = line.find('\t', start);
      fields.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return fields;
  }
  std::string current;
  for (char c : line) {
    if (c == ' ') {
      if (!current.empty()) fields.push_back(std::move(current));
      // Brings the moved-from string back to a known empty state.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) fields.push_back(std::move(current));
  return fields;
}

bool is_bmp_han(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    // The test is per UTF-16 unit. Surrogates lie outside the three ranges, so one character
    // beyond the BMP rejects the whole text.
    bool han = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF);
    if (!han) return false;
  }
  return true;
}

// The word and its reading from the first two fields of a source line,
// counted in the stats when the word is not Han or the reading does not give
// one syllable per character.
static bool read_text_and_reading(const std::vector<std::string>& f, std::u16string& text, TkxSourceReading& reading,
                                  TkxReadingStats& stats) {
  // Counted in neither not_han nor bad_syllable, so lines can exceed the sum of the other stats.
  if (f.size() < 2) return false;
  text = u16(f[0]);
  if (!is_bmp_han(text)) {
    ++stats.not_han;
    return false;
  }
  reading.syllables = split_source_reading(u16(f[1]));
  if (reading.syllables.empty() || static_cast<int>(reading.syllables.size()) != count_text_units(text)) {
    ++stats.bad_syllable;
    return false;
  }
  return true;
}

TkxReadingMap read_reading_dump(std::string_view bytes, TkxReadingStats& stats) {
  TkxReadingMap map;
  for (const std::string& line : split_utf8_lines(bytes)) {
    if (is_comment_or_blank(line)) continue;
    ++stats.lines;
    auto f = split_fields(line);
    std::u16string text;
    TkxSourceReading reading;
    if (!read_text_and_reading(f, text, reading, stats)) continue;
    double share = 0.0;
    // The logarithm of a share is at most 0; -1 means one tenth. A missing, unreadable or positive
    // value leaves the share at 0 and the line is still accepted.
    if (f.size() >= 3 && parse_double(f[2], share) && share <= 0.0) reading.log10_share = share;
    add_reading(map[text], std::move(reading));
    // Counts lines, not distinct readings: one that add_reading drops as a duplicate is included.
    ++stats.accepted;
  }
  return map;
}

TkxReadingMap read_tabbed_pinyin_dict(std::string_view bytes, TkxCountMap& counts, TkxReadingStats& stats) {
  TkxReadingMap map;
  // A text without a "..." line after its first line has no header to skip, so its body starts at
  // once.
  bool in_body = bytes.find("\n...") == std::string_view::npos;
  for (const std::string& line : split_utf8_lines(bytes)) {
    if (!in_body) {
      if (trim8(line) == "...") in_body = true;
      continue;
    }
    if (is_comment_or_blank(line) || line.find('\t') == std::string::npos) continue;
    ++stats.lines;
    auto f = split_fields(line);
    std::u16string text;
    TkxSourceReading reading;
    if (!read_text_and_reading(f, text, reading, stats)) continue;
    double count = 0.0;
    // Added before duplicate readings are dropped: two lines of one text with counts 30 and 12
    // give 42, whether their readings differ or not.
    if (f.size() >= 3 && parse_double(f[2], count) && count > 0) counts[text] += count;
    add_reading(map[text], std::move(reading));
    ++stats.accepted;
  }
  return map;
}

TkxCountMap read_word_frequencies(std::string_view bytes) {
  TkxCountMap counts;
  for (const std::string& line : split_utf8_lines(bytes)) {
    auto f = split_fields(line);
    if (f.size() < 2) continue;
    double count = 0.0;
    // A zero or negative count leaves the word out of the map altogether.
    if (!parse_double(f[1], count) || count <= 0) continue;
    std::u16string text = u16(f[0]);
    if (!is_bmp_han(text)) continue;
    counts[text] += count;
  }
  return counts;
}

TkxCharTargets read_conversion_table(std::string_view bytes) {
  TkxCharTargets table;
  for (const std::string& line : split_utf8_lines(bytes)) {
    auto tab = line.find('\t');
    // A TAB at position 0 would mean an empty key.
    if (tab == std::string::npos || tab == 0) continue;
    std::u16string key = u16(line.substr(0, tab));
    std::vector<std::u16string> targets;
    for (auto& t : split_fields(line.substr(tab + 1))) {
      std::u16string v = u16(t);
      if (!v.empty()) targets.push_back(std::move(v));
    }
    if (targets.empty()) continue;
    auto& slot = table[key];
    // The first line of a key wins. Stored target lists are never empty, so an empty slot means
    // the key is new.
    if (slot.empty()) slot = std::move(targets);
  }
  return table;
}

std::unordered_set<char16_t> read_gb2312_chars(std::string_view bytes) {
  std::unordered_set<char16_t> chars;
  for (const std::string& line : split_utf8_lines(bytes)) {
    if (line.rfind("U+", 0) != 0) continue;
    auto f = split_fields(line);
    if (f.size() < 3 || f[1] != "kGB0") continue;
    unsigned long cp = std::strtoul(f[0].c_str() + 2, nullptr, 16);
    // strtoul gives 0 when no hex digits follow "U+", and the upper bound keeps the cast to
    // char16_t from cutting the value.
    if (cp > 0 && cp <= 0xFFFF) chars.insert(static_cast<char16_t>(cp));
  }
  return chars;
}

std::vector<TkxSupplementRow> read_supplement(std::string_view bytes, std::vector<std::string>& errors) {
  std::vector<TkxSupplementRow> rows;
  int number = 0;
  for (const std::string& line : split_utf8_lines(bytes)) {
    // Counted before comments and blank lines are skipped, so the number in an error matches the
    // file.
    ++number;
    if (is_comment_or_blank(line)) continue;
    auto f = split_fields(line);
    TkxSupplementRow row;
    // With fewer than two fields the row stays empty and fails the checks below, which reports the
    // line.
    if (f.size() >= 2) {
      row.text = u16(trim8(f[0]));
      row.syllables = split_source_reading(u16(trim8(f[1])));
    }
    // The fallback -1 is outside the accepted 0 to 2000, so a row that gets it is reported instead
    // of stored.
    if (f.size() >= 3) row.weight = parse_int_def(u16(trim8(f[2])), -1);
    if (!is_bmp_han(row.text) || row.syllables.empty() ||
        static_cast<int>(row.syllables.size()) != count_text_units(row.text) || row.weight < 0 || row.weight > 2000) {
      errors.push_back("supplement line " + std::to_string(number) + ": " + line);
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::map<std::u16string, TkxReadingOverride> read_overrides(std::string_view bytes, std::vector<std::string>& errors) {
  std::map<std::u16string, TkxReadingOverride> overrides;
  int number = 0;
  for (const std::string& line : split_utf8_lines(bytes)) {
    ++number;
    if (is_comment_or_blank(line)) continue;
    auto f = split_fields(line);
    std::u16string text = f.empty() ? std::u16string() : u16(trim8(f[0]));
    if (f.size() < 2 || !is_bmp_han(text)) {
      errors.push_back("override line " + std::to_string(number) + ": " + line);
      continue;
    }
    if (trim8(f[1]) == "-") {
      // Only sets the flag; readings listed for the same text on other lines stay in the entry.
      overrides[text].drop = true;
      continue;
    }
    TkxSourceReading reading;
    reading.syllables = split_source_reading(u16(trim8(f[1])));
    double share = 0.0;
    // Stricter than read_reading_dump: a share that is present but unreadable or positive rejects
    // the line.
    bool share_ok = f.size() < 3 || (parse_double(trim8(f[2]), share) && share <= 0.0);
    if (reading.syllables.empty() || static_cast<int>(reading.syllables.size()) != count_text_units(text) ||
        !share_ok) {
      errors.push_back("override line " + std::to_string(number) + ": " + line);
      continue;
    }
    reading.log10_share = share;
    // The entry is created only here, after the checks, so a faulty line leaves no empty override
    // behind.
    add_reading(overrides[text].readings, std::move(reading));
  }
  return overrides;
}

}  // namespace kx
