#pragma once
// In-memory ini file: "[section]" headers, "key=value" lines, ";" comments.
// Section and key names match without regard to ASCII case; blanks around
// names and values are not part of them. A section whose header occurs twice
// is one section; of a key that occurs twice the last occurrence is read and
// written. Lines the file does not understand are kept as they are, so
// sections and keys of other programs survive a rewrite.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The largest settings file read: far above what the settings take (custom
// phrases included); a larger file is one that cannot be read.
inline constexpr std::size_t kx_ini_max_bytes = std::size_t{8} << 20;

// Raised when a file exists but cannot be read (also when it is not a
// regular file or larger than kx_ini_max_bytes) or is not UTF-8.
class TkxIniReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The trimmed section name of a header line ("[name]", more than two
// characters after trimming, non-empty name); nullopt for any other line.
std::optional<std::u16string> parse_ini_section_name(std::u16string_view line);
// The trimmed key of a "key=value" line; empty when the line is not a key
// line (blank, comment, header, or no "=" after a non-empty key).
std::u16string parse_ini_key_name(std::u16string_view line);

// Splits decoded text into lines at CR LF, LF or CR; a final line break gives
// no extra empty line.
std::vector<std::u16string> split_ini_lines(std::u16string_view text);
// Reads a UTF-8 file (byte-order mark optional) into lines; nullopt when the
// file cannot be read or is not valid UTF-8.
std::optional<std::vector<std::u16string>> read_utf8_lines(const std::u16string& path);
// Writes UTF-8 with a byte-order mark and CR LF line ends, replacing the file
// as a whole; false on failure.
bool write_utf8_lines(const std::u16string& path, const std::vector<std::u16string>& lines);

class TkxIniFile {
 public:
  TkxIniFile() = default;
  // Parses already decoded text; file_name is where save() writes.
  TkxIniFile(std::u16string file_name, std::u16string_view text);

  // A missing file gives an empty ini over that path; a file that exists but
  // cannot be read (a FIFO, a device, more than kx_ini_max_bytes) or is not
  // valid UTF-8 raises TkxIniReadError.
  static TkxIniFile open_utf8(const std::u16string& path);

  const std::u16string& file_name() const { return m_file_name; }

  bool section_exists(std::u16string_view section) const;
  bool value_exists(std::u16string_view section, std::u16string_view key) const;
  std::optional<std::u16string> find_value(std::u16string_view section, std::u16string_view key) const;
  std::u16string read_string(std::u16string_view section, std::u16string_view key,
                             std::u16string_view default_value) const;
  // Decimal, or hexadecimal after "0x" or "$"; anything else gives the default.
  std::int32_t read_integer(std::u16string_view section, std::u16string_view key, std::int32_t default_value) const;
  // An integer, non-zero meaning true; a non-integer gives the default.
  bool read_bool(std::u16string_view section, std::u16string_view key, bool default_value) const;

  // Changes the last occurrence of the key, or appends it to the section
  // (created at the end of the file when absent). Line breaks in the value
  // become blanks so that a value can never start a line of its own.
  void write_string(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void write_integer(std::u16string_view section, std::u16string_view key, std::int64_t value);
  void write_bool(std::u16string_view section, std::u16string_view key, bool value);
  // Removes every block of the section, header included.
  void erase_section(std::u16string_view section);

  std::vector<std::u16string> lines() const;
  // Writes the whole file (byte-order mark, CR LF); false on failure.
  bool save() const;

 private:
  struct TkxLine {
    std::u16string text;
    std::u16string key;  // empty for lines that are not key lines
  };
  struct TkxBlock {
    bool has_header = false;  // false only for the lines before the first header
    std::u16string name;
    std::u16string header_text;
    std::vector<TkxLine> lines;
  };

  const TkxLine* find_line(std::u16string_view section, std::u16string_view key) const;

  std::u16string m_file_name;
  std::vector<TkxBlock> m_blocks;
};

}  // namespace kx
