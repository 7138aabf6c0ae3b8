#pragma once
// The Wubi 86 code table: a sorted in-memory table loaded from a UTF-8 text
// file (code TAB text TAB kind TAB rank [TAB score]), answering exact-code,
// longer-code and character/word code lookups. Tables are shared process-wide
// per file path through shared_wubi_table; a loaded table is immutable and may
// be read from any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {

// Ordinal of the file's kind field.
enum TkxWubiEntryKind : std::uint8_t {
  wek_none,         // never loaded
  wek_common_char,  // single character
  wek_word,
  wek_char,  // single character
  wek_tolerant,
  wek_lexicon_word
};

// One parsed line of the table file.
struct TkxWubiRow {
  std::u16string code;
  std::u16string text;
  TkxWubiEntryKind kind = wek_none;
  std::int32_t rank = 0;
  std::int32_t score = 0;
};

// One lookup result.
struct TkxWubiEntry {
  std::u16string code;
  std::u16string text;
  TkxWubiEntryKind kind = wek_none;
  std::int32_t score = 0;

  friend bool operator==(const TkxWubiEntry&, const TkxWubiEntry&) = default;
};

using TkxWubiTextFilter = std::function<bool(std::u16string_view text)>;

class TkxWubiTable {
 public:
  TkxWubiTable() = default;
  TkxWubiTable(const TkxWubiTable&) = delete;
  TkxWubiTable& operator=(const TkxWubiTable&) = delete;

  // False for an empty or missing path, a file that cannot be read (the table
  // is then left unchanged) or a file that yields no code.
  bool load_from_file(std::u16string_view path);
  // Replaces the table's content with the accepted lines.
  void load_from_lines(const std::vector<std::u16string>& lines);

  // Whether a row's text can be shown: a loaded row whose text it refuses
  // (characters no installed font draws, which would show as boxes) is left
  // out of the table. Empty: every row is kept. Set before loading.
  TkxWubiTextFilter m_text_filter;

  int code_count() const { return static_cast<int>(m_codes.size()); }
  int entry_count() const { return static_cast<int>(m_texts.size()); }

  // Rows of exactly that code, rank order; empty when absent.
  std::vector<TkxWubiEntry> lookup(std::u16string_view code) const;
  // Number of rows of that code, 0 when absent.
  int entry_total(std::u16string_view code) const;
  // Rows of every code that begins with prefix and is longer than it, ordered
  // by code, then rank. Empty for an empty prefix.
  std::vector<TkxWubiEntry> lookup_longer(std::u16string_view prefix) const;

  // Longest / shortest code of a single character (kinds 1 and 3 only);
  // empty when it has none.
  std::u16string full_code(std::u16string_view ch) const;
  std::u16string shortest_code(std::u16string_view ch) const;
  // Code of a word of two or more characters built from the characters' full
  // codes; empty when any character has none.
  std::u16string word_code(std::u16string_view text) const;

 private:
  // First index of m_codes not less than code.
  std::size_t wubi_code_lower_bound(std::u16string_view code) const;
  // Index of code in m_codes, -1 when absent.
  int find_wubi_code(std::u16string_view code) const;
  void append_rows(std::size_t code_index, std::vector<TkxWubiEntry>& out) const;

  std::vector<std::u16string> m_codes;    // distinct codes, ascending
  std::vector<std::int32_t> m_first;      // first row of each code, then the row count
  std::vector<std::u16string> m_texts;    // per row, sorted order
  std::vector<TkxWubiEntryKind> m_kinds;  // per row
  std::vector<std::int32_t> m_scores;     // per row
  std::unordered_map<std::u16string, std::u16string> m_full_codes;
  std::unordered_map<std::u16string, std::u16string> m_shortest_codes;
};

// The process-wide table of a file path, loaded on first use; nullptr for an
// empty path or a file that fails to load (nothing is kept, so a later call
// tries again). Two spellings of one path (ASCII case, relative form) share
// one table. The registry owns the tables for the life of the process.
const TkxWubiTable* shared_wubi_table(std::u16string_view path);
// The text filter of every table shared_wubi_table loads from now on (a
// program that draws its candidates sets it before its first engine).
void set_shared_wubi_text_filter(TkxWubiTextFilter filter);

// a..y; z is not a code letter.
constexpr bool is_wubi_code_letter(char16_t c) { return c >= u'a' && c <= u'y'; }
// 1 to 4 code letters.
bool is_wubi_code(std::u16string_view code);

// Each element one UTF-16 unit or one surrogate pair (high then low).
std::vector<std::u16string> split_text_elements(std::u16string_view text);

// Parses one table line as the file format says; false for a line that is
// skipped (empty, comment, too few fields, bad code, empty text, bad kind).
bool parse_wubi_row(std::u16string_view line, TkxWubiRow& row);

}  // namespace kx
