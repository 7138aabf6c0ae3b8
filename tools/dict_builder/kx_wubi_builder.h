#pragma once
// Builds the Wubi 86 code table file from two open-data phrase tables (a
// main table with the full code of every character, and an optional second
// table that adds tolerant codes and words).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kx {

struct TkxWubiSourceRow {
  std::u16string code;
  std::u16string text;
  std::int64_t freq = 0;
};

struct TkxWubiSource {
  std::vector<TkxWubiSourceRow> phrases;
  // character -> its full code
  std::unordered_map<std::u16string, std::u16string> full_codes;
};

// Reads "phrases(tabkeys, phrase, freq)" and "goucima(zi, goucima)" of a
// table database; false when the file cannot be opened or has no phrases.
bool read_wubi_source(const std::string& db_path, TkxWubiSource& source, std::string& error);

struct TkxWubiOutRow {
  std::u16string code;
  std::u16string text;
  int kind = 0;
  int rank = 0;
  int score = 0;
};

struct TkxWubiBuildStats {
  std::int64_t rows = 0;
  std::int64_t by_kind[6] = {0, 0, 0, 0, 0, 0};
  std::int64_t skipped_code = 0;
};

// Kinds: a character row whose code is its full code, a prefix of it or a
// one-letter key is 1 when the character is in GB 2312, else 3; other
// character rows of the main table and the second table's extra character
// codes are 4 (tolerant); the main table's words are 2; words only in the
// second table are 5. Rank orders each code by descending frequency, main
// table first; score = round(20 log10(1 + freq)). Sorted by code, then rank.
std::vector<TkxWubiOutRow> build_wubi_rows(const TkxWubiSource& main_table, const TkxWubiSource* extra_table,
                                           const std::unordered_set<char16_t>& gb2312, TkxWubiBuildStats& stats);

// The file text: a "#" header, then "code<TAB>text<TAB>kind<TAB>rank<TAB>score" lines.
std::string format_wubi_table(const std::vector<TkxWubiOutRow>& rows, const std::string& header);

}  // namespace kx
