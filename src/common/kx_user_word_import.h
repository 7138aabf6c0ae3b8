#pragma once
// User-word text files: reading a word list in any common encoding and line
// form (comma, tab or em-dash separated), and writing the export file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "platform/kx_clock.h"

namespace kx {

// Reads the whole file and decodes it: a byte-order mark selects UTF-8,
// UTF-16LE or UTF-16BE; without one, valid UTF-8 is read as UTF-8 and
// anything else as GBK. False (and empty text) when the file cannot be read.
bool read_user_words_file_text(std::u16string_view path, std::u16string& text);

// Entries in file order; comment and empty lines are skipped, every other line
// that gives no entry is counted in invalid_lines. True when at least one
// entry was read.
bool parse_user_words(std::u16string_view text, std::vector<TkxUserWordImportEntry>& entries,
                      std::int32_t& invalid_lines);

// "text—count—pinyin" with U+2014 between exactly three fields; the text may
// carry a leading "12." line number.
bool parse_em_dash_user_word_line(std::u16string_view line, TkxUserWordImportEntry& entry);
// Fields split at any of the separator characters, in any order.
bool parse_separated_user_word_line(std::u16string_view line, std::u16string_view separators,
                                    TkxUserWordImportEntry& entry);

// Lower-case letters a-z with inner apostrophes; blanks dropped.
bool normalize_user_word_pinyin(std::u16string_view text, std::u16string& pinyin);
// A positive integer, optionally followed by U+6B21.
bool parse_user_word_count(std::u16string_view text, std::int32_t& count);
bool has_ascii_letter(std::u16string_view text);
// Drops a leading "<digits>." and trims.
std::u16string strip_line_number_prefix(std::u16string_view text);

// "text,pinyin,count", only when that line reads back as exactly this entry;
// otherwise false with an empty line.
bool format_user_word_line(const TkxUserWordImportEntry& entry, std::u16string& line);

// The export text for the given local time: the header line, then one line per
// entry that reads back unchanged; every line ends with CR LF.
std::u16string user_words_export_text(const std::vector<TkxUserWordImportEntry>& entries, const TkxLocalTime& now,
                                      std::int32_t& written_count);

// Writes the export text as UTF-8 with a byte-order mark, replacing the file.
// written_count is the number of entry lines; false when the write fails.
bool export_user_words_text(std::u16string_view path, const std::vector<TkxUserWordImportEntry>& entries,
                            std::int32_t& written_count);

}  // namespace kx
