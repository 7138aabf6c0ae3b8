/*
 * Turns the bytes of a word list into entries and entries back into a file. On reading, the bytes
 * are decoded to UTF-16, cut into lines, and each line that is neither blank nor a comment is
 * tried as em-dash, tab or comma separated. On export, each entry is formatted and then run
 * through that same reader, and is written when it comes back unchanged. The line parsers build
 * into a local entry and hand it over on success, so a failed line leaves the caller's entry
 * alone.
 */
#include "common/kx_user_word_import.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {

constexpr char16_t kEmDash = 0x2014;
constexpr char16_t kFullWidthComma = 0xFF0C;
constexpr char16_t kTimesCounter = 0x6B21;  // the counter word for "times"
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr std::u16string_view kTabSeparators = u"\t";
constexpr std::u16string_view kCommaSeparators = u",\uFF0C";

// Joins bytes in pairs: 60 4F gives U+4F60 in little-endian order and U+604F in big-endian order.
// An odd last byte is dropped, and surrogate units pass through as they stand.
std::u16string decode_utf16(std::string_view bytes, bool big_endian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  return out;
}

bool has_prefix(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The extra pass at i == s.size() emits the last field, which no separator ends. Empty fields are
// kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty field.
std::vector<std::u16string> split_at_any(std::u16string_view s, std::u16string_view separators) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::u16string_view::npos) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::u16string unquote_field(std::u16string_view field) {
  std::u16string f = trim(field);
  // One pair of quotes is removed and the inside trimmed again; the length check keeps a lone
  // quote from serving as both ends. Doubled quotes inside are left as they are.
  if (f.size() >= 2 && f.front() == u'"' && f.back() == u'"') f = trim(std::u16string_view(f).substr(1, f.size() - 2));
  return f;
}

// One line after trimming and the comment rules; nullopt when the line is to
// be skipped without counting.
std::optional<std::u16string> clean_line(std::u16string_view raw) {
  std::u16string line = trim(raw);
  // A mark can still stand at the start of a line, for instance when lists were joined. It must go
  // before the '#' test, or a comment behind it would be counted as an invalid line.
  if (!line.empty() && line.front() == kByteOrderMark) line = trim(std::u16string_view(line).substr(1));
  if (line.empty() || line.front() == u'#') return std::nullopt;
  return line;
}

bool parse_user_word_line(std::u16string_view line, TkxUserWordImportEntry& entry) {
  // A failed em-dash parse falls through, since the dash may be part of the text of a tab or comma
  // line.
  if (line.find(kEmDash) != std::u16string_view::npos && parse_em_dash_user_word_line(line, entry)) return true;
  // A tab outranks commas, so in a tab separated line a comma stays part of its field.
  if (line.find(u'\t') != std::u16string_view::npos) return parse_separated_user_word_line(line, kTabSeparators, entry);
  if (line.find(u',') != std::u16string_view::npos || line.find(kFullWidthComma) != std::u16string_view::npos)
    return parse_separated_user_word_line(line, kCommaSeparators, entry);
  return false;
}

std::u16string padded(int v, int width) {
  // Room for any 32-bit number, at most 11 characters with its sign, plus the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return u16(buf);
}

}  // namespace

std::u16string decode_user_words_bytes(std::string_view b, std::vector<std::int32_t>& bad_utf8_lines) {
  bad_utf8_lines.clear();
  // The marks are tested before the content, and each is cut off so that it does not end up in the
  // first word.
  if (has_prefix(b, "\xEF\xBB\xBF")) return utf8_to_utf16(b.substr(3));
  if (has_prefix(b, "\xFF\xFE")) return decode_utf16(b.substr(2), false);
  if (has_prefix(b, "\xFE\xFF")) return decode_utf16(b.substr(2), true);
  if (is_valid_utf8(b)) return utf8_to_utf16(b);
  // A stray byte in a UTF-8 file must not turn the whole file into GBK
  // mojibake: when more lines read as UTF-8 beyond ASCII than fail to, the
  // file is UTF-8 and only the failing lines are left out.
  std::vector<std::string_view> lines;
  // When no newline is left, end becomes b.size() and the next start passes it, which ends the
  // loop. A trailing newline yields one empty last line: "a\n" gives "a" and "".
  for (std::size_t start = 0; start <= b.size();) {
    const std::size_t end = std::min(b.find('\n', start), b.size());
    lines.push_back(b.substr(start, end - start));
    start = end + 1;
  }
  std::size_t utf8_lines = 0;
  std::vector<std::int32_t> bad;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Lines of plain ASCII read the same either way, so they count for neither side.
    if (!is_valid_utf8(line))
      bad.push_back(static_cast<std::int32_t>(i + 1));
    else if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      ++utf8_lines;
  }
  // A tie goes to GBK. Three good lines against one bad keep the file as UTF-8; two against two,
  // or only ASCII lines beside one bad line, do not.
  if (utf8_lines <= bad.size()) return gbk_to_utf16(b);
  std::u16string text;
  std::size_t next_bad = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The newline is added before the bad line is skipped, so a left-out line remains as an empty
    // one and later lines keep the numbers they have in the file.
    if (i > 0) text += u'\n';
    // The bad numbers were collected in ascending order, so one cursor is enough to match them.
    if (next_bad < bad.size() && bad[next_bad] == static_cast<std::int32_t>(i + 1)) {
      ++next_bad;
      continue;
    }
    text += utf8_to_utf16(lines[i]);
  }
  bad_utf8_lines = std::move(bad);
  return text;
}

bool read_user_words_file(std::u16string_view path, TkxUserWordsFile& file) {
  // Clears what an earlier read left behind, so after a failure the text and the bad line list are
  // empty.
  file = TkxUserWordsFile{};
  const TkxFileReadResult read = read_client_file_bytes(u8(path), kx_user_words_file_max_bytes);
  if (read.status != TkxFileReadStatus::ok) {
    file.failure = file_read_failure_text(read, kx_user_words_file_max_bytes);
    return false;
  }
  file.text = decode_user_words_bytes(read.bytes, file.bad_utf8_lines);
  return true;
}

bool read_user_words_file_text(std::u16string_view path, std::u16string& text) {
  TkxUserWordsFile file;
  const bool ok = read_user_words_file(path, file);
  text = std::move(file.text);
  return ok;
}

bool has_ascii_letter(std::u16string_view text) {
  for (char16_t c : text)
    if (is_ascii_letter(c)) return true;
  return false;
}

std::u16string strip_line_number_prefix(std::u16string_view text) {
  std::u16string s = trim(text);
  std::size_t i = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  // Needs both digits and a dot: "12.abc" becomes "abc", while "12" and ".abc" stay. A text such
  // as "3.5" loses its start too and becomes "5".
  if (i > 0 && i < s.size() && s[i] == u'.') return trim(std::u16string_view(s).substr(i + 1));
  return s;
}

// "Ni Hao" becomes "nihao" and "'ni'hao'" becomes "ni'hao". A digit, as in "ni3", or any other
// character refuses the whole text, and so does one with nothing but apostrophes; pinyin is then
// empty.
bool normalize_user_word_pinyin(std::u16string_view text, std::u16string& pinyin) {
  pinyin.clear();
  std::u16string kept;
  for (char16_t c : ascii_lower(trim_view(text))) {
    if (c == u' ') continue;
    if (!is_ascii_lower(c) && c != u'\'') return false;
    kept.push_back(c);
  }
  std::size_t b = 0, e = kept.size();
  while (b < e && kept[b] == u'\'') ++b;
  while (e > b && kept[e - 1] == u'\'') --e;
  if (b == e) return false;
  pinyin = kept.substr(b, e - b);
  return true;
}

bool parse_user_word_count(std::u16string_view text, std::int32_t& count) {
  std::u16string s = trim(text);
  if (!s.empty() && s.back() == kTimesCounter) s = trim(std::u16string_view(s).substr(0, s.size() - 1));
  std::int32_t v = 0;
  // Zero, negative and unreadable numbers are refused, and count keeps its former value.
  if (!try_parse_int(s, v) || v <= 0) return false;
  count = v;
  return true;
}

bool parse_em_dash_user_word_line(std::u16string_view line, TkxUserWordImportEntry& entry) {
  const std::vector<std::u16string> fields = split_text(line, kEmDash);
  // A text that itself holds an em dash makes a fourth field and is refused here.
  if (fields.size() != 3) return false;
  TkxUserWordImportEntry e;
  e.text = strip_line_number_prefix(fields[0]);
  if (e.text.empty() || has_ascii_letter(e.text)) return false;
  if (!parse_user_word_count(fields[1], e.count)) return false;
  if (!normalize_user_word_pinyin(fields[2], e.pinyin)) return false;
  entry = std::move(e);
  return true;
}

// Sorts fields by what they look like, not by position: the first positive number is the count,
// the first field that reads as pinyin is the pinyin, and what remains is the text. In "5,6,abc"
// the 5 becomes the count, 6 the text and "abc" the pinyin. Empty fields are passed over.
bool parse_separated_user_word_line(std::u16string_view line, std::u16string_view separators,
                                    TkxUserWordImportEntry& entry) {
  bool has_count = false, has_pinyin = false, has_text = false;
  TkxUserWordImportEntry e;
  for (const std::u16string& raw : split_at_any(line, separators)) {
    const std::u16string field = unquote_field(raw);
    if (field.empty()) continue;
    std::int32_t count = 0;
    if (!has_count && parse_user_word_count(field, count)) {
      e.count = count;
      has_count = true;
      continue;
    }
    std::u16string pinyin;
    if (!has_pinyin && has_ascii_letter(field) && normalize_user_word_pinyin(field, pinyin)) {
      e.pinyin = std::move(pinyin);
      has_pinyin = true;
      continue;
    }
    // A second text, a second pinyin or a text with Latin letters refuses the line, because there
    // is no telling which field was meant.
    if (has_text || has_ascii_letter(field)) return false;
    e.text = field;
    has_text = true;
  }
  if (!has_count) e.count = 1;
  if (!has_text || !has_pinyin) return false;
  entry = std::move(e);
  return true;
}

bool parse_user_words(std::u16string_view text, std::vector<TkxUserWordImportEntry>& entries,
                      std::int32_t& invalid_lines) {
  entries.clear();
  invalid_lines = 0;
  entries.reserve(64);
  std::size_t start = 0;
  // Runs one step past the end so that a last line without a line break is read too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // CR LF, a lone LF and a lone CR each end a line.
    if (i < text.size() && text[i] != u'\n' && text[i] != u'\r') continue;
    const std::u16string_view raw = text.substr(start, i - start);
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
    const std::optional<std::u16string> line = clean_line(raw);
    if (!line) continue;
    TkxUserWordImportEntry entry;
    if (parse_user_word_line(*line, entry))
      entries.push_back(std::move(entry));
    else
      ++invalid_lines;
  }
  entries.shrink_to_fit();
  return !entries.empty();
}

bool format_user_word_line(const TkxUserWordImportEntry& entry, std::u16string& line) {
  line.clear();
  std::u16string candidate = entry.text + u"," + entry.pinyin + u"," + int_to_text(entry.count);
  std::vector<TkxUserWordImportEntry> back;
  std::int32_t invalid = 0;
  // Reading the line back catches entries the format cannot carry. Text "5" with pinyin "wu" and
  // count 7 gives "5,wu,7", which reads as count 5 and text "7"; a text starting with '#' reads as
  // a comment and gives no entry.
  if (!parse_user_words(candidate, back, invalid) || back.size() != 1 || invalid != 0) return false;
  if (back[0].pinyin != entry.pinyin || back[0].text != entry.text || back[0].count != entry.count) return false;
  line = std::move(candidate);
  return true;
}

std::u16string user_words_export_text(const std::vector<TkxUserWordImportEntry>& entries, const TkxLocalTime& now,
                                      std::int32_t& written_count) {
  written_count = 0;
  const char16_t sep = time_separator();
  // The leading '#' makes the reader skip this header, despite its commas, when the file is
  // imported again.
  std::u16string out = u"# Virelune IME user words, ";
  out += padded(now.year, 4) + u"-" + padded(now.month, 2) + u"-" + padded(now.day, 2) + u" " + padded(now.hour, 2) +
         sep + padded(now.minute, 2);
  out += u": text,pinyin,count\r\n";
  std::u16string line;
  for (const TkxUserWordImportEntry& entry : entries) {
    if (!format_user_word_line(entry, line)) continue;
    out += line;
    out += u"\r\n";
    ++written_count;
  }
  return out;
}

bool export_user_words_text(std::u16string_view path, const std::vector<TkxUserWordImportEntry>& entries,
                            std::int32_t& written_count) {
  std::string failure;
  return export_user_words_text(path, entries, written_count, failure);
}

bool export_user_words_text(std::u16string_view path, const std::vector<TkxUserWordImportEntry>& entries,
                            std::int32_t& written_count, std::string& failure) {
  // written_count is set here, before the write, so it can be above 0 even when the function
  // returns false.
  const std::u16string text = user_words_export_text(entries, local_time_now(), written_count);
  // The mark makes decode_user_words_bytes choose UTF-8 at once, without weighing lines against
  // GBK.
  const std::string bytes = "\xEF\xBB\xBF" + utf16_to_utf8(text);
  const TkxFileWriteResult written = write_client_file(u8(path), bytes);
  failure = file_write_failure_text(written);
  return written.status == TkxFileWriteStatus::ok;
}

}  // namespace kx
