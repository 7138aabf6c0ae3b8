/*
 * Reads, edits and writes ini text while keeping the lines it does not understand. The text is
 * split into lines and grouped into blocks, one for each header plus a first one for the lines
 * before any header. Lookups go through find_line, and the typed readers and writers are built on
 * the string ones. Changes stay in memory until save() joins the blocks back into lines and writes
 * the file.
 */
#include "common/kx_ini_file.h"

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Splits at the first "=", so "a=b=c" has the value "b=c". A line stores only its text and key,
// and the value is worked out from the text at each lookup.
std::u16string value_of_key_line(std::u16string_view line) {
  const std::u16string t = trim(line);
  const std::size_t eq = t.find(u'=');
  return eq == std::u16string::npos ? std::u16string() : trim(std::u16string_view(t).substr(eq + 1));
}

std::u16string single_line(std::u16string_view value) {
  std::u16string r(value);
  for (auto& c : r)
    if (c == u'\r' || c == u'\n') c = u' ';
  return r;
}

}  // namespace

std::optional<std::u16string> parse_ini_section_name(std::u16string_view line) {
  const std::u16string t = trim(line);
  // Too short covers "[]"; a header with only blanks inside, "[ ]", passes this test and is
  // refused below by its empty name.
  if (t.size() <= 2 || t.front() != u'[' || t.back() != u']') return std::nullopt;
  std::u16string name = trim(std::u16string_view(t).substr(1, t.size() - 2));
  if (name.empty()) return std::nullopt;
  return name;
}

std::u16string parse_ini_key_name(std::u16string_view line) {
  const std::u16string t = trim(line);
  if (t.empty() || t[0] == u'#' || t[0] == u';' || t[0] == u'[') return {};
  const std::size_t eq = t.find(u'=');
  // The line is already trimmed, so "=" at index 0 is the one way for the key to be empty.
  if (eq == std::u16string::npos || eq == 0) return {};
  return trim(std::u16string_view(t).substr(0, eq));
}

std::vector<std::u16string> split_ini_lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break: "a\r\nb" gives "a" and "b" with no empty line between them. Two
    // breaks in a row do give an empty line, so blank lines are kept.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::optional<std::vector<std::u16string>> read_utf8_lines(const std::u16string& path) {
  const TkxFileReadResult read = read_regular_file_bytes(u8(path), kx_ini_max_bytes);
  if (read.status != TkxFileReadStatus::ok) return std::nullopt;
  std::string_view view(read.bytes);
  // substr shortens itself to what is there, so a file of fewer than three bytes is fine here.
  if (view.substr(0, kUtf8Bom.size()) == kUtf8Bom) view.remove_prefix(kUtf8Bom.size());
  if (!is_valid_utf8(view)) return std::nullopt;
  return split_ini_lines(utf8_to_utf16(view));
}

bool write_utf8_lines(const std::u16string& path, const std::vector<std::u16string>& lines) {
  // With no lines the file holds just the byte-order mark.
  std::string bytes(kUtf8Bom);
  for (const auto& line : lines) {
    bytes += utf16_to_utf8(line);
    bytes += "\r\n";
  }
  // A settings file the user linked elsewhere (a dotfiles folder) stays a
  // link: the file behind it is written, as an editor writes it.
  const std::string target = own_file_behind_link(u8(path)).value_or(u8(path));
  return atomic_write_file(target, bytes);
}

TkxIniFile::TkxIniFile(std::u16string file_name, std::u16string_view text) : m_file_name(std::move(file_name)) {
  // The headerless first block takes the lines before any header, and it makes back() below valid
  // even when the text starts with a plain line.
  m_blocks.push_back(TkxBlock{});
  for (auto& line : split_ini_lines(text)) {
    if (auto name = parse_ini_section_name(line)) {
      TkxBlock block;
      block.has_header = true;
      block.name = std::move(*name);
      // The header is kept as it was written, so a rewrite does not change its blanks or case. The
      // move has to come after parsing, which reads the line.
      block.header_text = std::move(line);
      m_blocks.push_back(std::move(block));
      continue;
    }
    TkxLine l;
    // The key must be taken before the text is moved out of the line.
    l.key = parse_ini_key_name(line);
    l.text = std::move(line);
    m_blocks.back().lines.push_back(std::move(l));
  }
}

TkxIniFile TkxIniFile::open_utf8(const std::u16string& path) {
  const std::string path8 = u8(path);
  // A missing file is not an error, unlike one that exists and cannot be read. That difference
  // keeps a caller from taking an unreadable file for an empty one and saving over it.
  if (!file_exists(path8)) return TkxIniFile(path, u"");
  // Bounded and never blocking: a settings file is a few kilobytes, and one
  // that is far larger (another program's or a fault's), a FIFO or a device
  // must not hold back the program that reads it.
  const TkxFileReadResult read = read_regular_file_bytes(path8, kx_ini_max_bytes);
  if (read.status != TkxFileReadStatus::ok)
    throw TkxIniReadError("cannot read " + path8 + ": " + file_read_failure_text(read, kx_ini_max_bytes));
  std::string_view view(read.bytes);
  if (view.substr(0, kUtf8Bom.size()) == kUtf8Bom) view.remove_prefix(kUtf8Bom.size());
  if (!is_valid_utf8(view)) throw TkxIniReadError("not UTF-8: " + path8);
  return TkxIniFile(path, utf8_to_utf16(view));
}

const TkxIniFile::TkxLine* TkxIniFile::find_line(std::u16string_view section, std::u16string_view key) const {
  // Both loops run backwards, so the last occurrence wins. With "[A] x=1" and later "[A] y=2", x
  // is still found in the earlier block. Lines before the first header belong to no section and
  // are not found.
  for (auto b = m_blocks.rbegin(); b != m_blocks.rend(); ++b) {
    if (!b->has_header || !same_text_ascii_ci(b->name, section)) continue;
    for (auto l = b->lines.rbegin(); l != b->lines.rend(); ++l)
      if (!l->key.empty() && same_text_ascii_ci(l->key, key)) return &*l;
  }
  return nullptr;
}

bool TkxIniFile::section_exists(std::u16string_view section) const {
  for (const auto& b : m_blocks)
    if (b.has_header && same_text_ascii_ci(b.name, section)) return true;
  return false;
}

bool TkxIniFile::value_exists(std::u16string_view section, std::u16string_view key) const {
  return find_line(section, key) != nullptr;
}

std::optional<std::u16string> TkxIniFile::find_value(std::u16string_view section, std::u16string_view key) const {
  const TkxLine* line = find_line(section, key);
  if (!line) return std::nullopt;
  return value_of_key_line(line->text);
}

std::u16string TkxIniFile::read_string(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view default_value) const {
  auto v = find_value(section, key);
  // The default stands in only for a missing key: "key=" is present and gives an empty string.
  return v ? *v : std::u16string(default_value);
}

std::int32_t TkxIniFile::read_integer(std::u16string_view section, std::u16string_view key,
                                      std::int32_t default_value) const {
  auto v = find_value(section, key);
  if (!v) return default_value;
  return parse_int_def(*v, default_value);
}

bool TkxIniFile::read_bool(std::u16string_view section, std::u16string_view key, bool default_value) const {
  // The default travels as 1 or 0, so text that is not an integer gives the caller's default too.
  return read_integer(section, key, default_value ? 1 : 0) != 0;
}

void TkxIniFile::write_string(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const std::u16string text = std::u16string(key) + u"=" + single_line(value);
  // The search is shared with the const readers. The cast is allowed because this method is not
  // const, so the line it points to is not a const object. The whole line is replaced: "Key = 1"
  // becomes "key=2" when the caller spells it "key".
  if (auto* line = const_cast<TkxLine*>(find_line(section, key))) {
    line->text = text;
    return;
  }
  TkxBlock* target = nullptr;
  // When a section occurs several times, a new key goes into its last block.
  for (auto b = m_blocks.rbegin(); b != m_blocks.rend() && !target; ++b)
    if (b->has_header && same_text_ascii_ci(b->name, section)) target = &*b;
  if (!target) {
    TkxBlock block;
    block.has_header = true;
    block.name = std::u16string(section);
    block.header_text = u"[" + block.name + u"]";
    m_blocks.push_back(std::move(block));
    // Taken after push_back, which may move the blocks and would leave an earlier pointer
    // dangling.
    target = &m_blocks.back();
  }
  // The key goes after everything in the block, including blank lines and comments that stand
  // before the next header.
  target->lines.push_back(TkxLine{text, std::u16string(key)});
}

void TkxIniFile::write_integer(std::u16string_view section, std::u16string_view key, std::int64_t value) {
  write_string(section, key, int_to_text(value));
}

void TkxIniFile::write_bool(std::u16string_view section, std::u16string_view key, bool value) {
  write_string(section, key, value ? u"1" : u"0");
}

void TkxIniFile::erase_section(std::u16string_view section) {
  // Comments and unknown lines under the header go with the block; lines before the first header
  // stay even if section is empty.
  std::erase_if(m_blocks, [&](const TkxBlock& b) { return b.has_header && same_text_ascii_ci(b.name, section); });
}

// Gives the blocks in file order, with untouched lines exactly as they were read.
std::vector<std::u16string> TkxIniFile::lines() const {
  std::vector<std::u16string> out;
  for (const auto& b : m_blocks) {
    if (b.has_header) out.push_back(b.header_text);
    for (const auto& l : b.lines) out.push_back(l.text);
  }
  return out;
}

bool TkxIniFile::save() const {
  // An ini built from text alone, or by default, has no path, so there is nowhere to write.
  if (m_file_name.empty()) return false;
  return write_utf8_lines(m_file_name, lines());
}

}  // namespace kx
