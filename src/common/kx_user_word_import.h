#pragma once
// User-word text files: reading a word list in any common encoding and line
// form (comma, tab or em-dash separated), and writing the export file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "platform/kx_clock.h"

namespace kx {

// A word list larger than this is refused rather than read.
inline constexpr std::size_t kx_user_words_file_max_bytes = std::size_t{4} << 20;

struct TkxUserWordsFile {
  std::u16string text;
  // Why the file was not read ("not a regular file", "cannot open (errno 2:
  // ...)"); empty when it was.
  std::string failure;
  // Lines (from 1) of a UTF-8 file that were not UTF-8 and were left out.
  std::vector<std::int32_t> bad_utf8_lines;
};

// Reads the file a client named, without blocking and only when it is a
// regular file of this user's of at most kx_user_words_file_max_bytes, named
// by an absolute path with no link in it, and decodes it: a
// byte-order mark selects UTF-8, UTF-16LE or UTF-16BE; without one, a file
// whose lines are UTF-8 except a few (fewer than those that are) is read as
// UTF-8 with those lines left out and named, anything else as GBK.
bool read_user_words_file(std::u16string_view path, TkxUserWordsFile& file);
// The same, the text only. False (and empty text) when the file is not read.
bool read_user_words_file_text(std::u16string_view path, std::u16string& text);
// Decodes the bytes of a word list as read_user_words_file does.
std::u16string decode_user_words_bytes(std::string_view bytes, std::vector<std::int32_t>& bad_utf8_lines);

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

// Writes the export text as UTF-8 with a byte-order mark, replacing the file
// (private to the user: it is what the user typed). The path is a client's:
// absolute, with no link in it, and a file already there must be the user's
// own (write_client_file). written_count is the number of entry lines; false
// when the write fails or is refused, with the reason in failure.
bool export_user_words_text(std::u16string_view path, const std::vector<TkxUserWordImportEntry>& entries,
                            std::int32_t& written_count);
bool export_user_words_text(std::u16string_view path, const std::vector<TkxUserWordImportEntry>& entries,
                            std::int32_t& written_count, std::string& failure);

}  // namespace kx
