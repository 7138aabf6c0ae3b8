/*
 * Merges Wubi phrase tables into one sorted, ranked text table. read_wubi_source fills a
 * TkxWubiSource from a database, build_wubi_rows combines the main source with the optional extra
 * one, and format_wubi_table renders the result. Main rows are taken before extra ones, so a code
 * and text pair present in both keeps the main row and its frequency. Ranks are given only after
 * sorting, because they depend on the neighbouring rows.
 */
#include "kx_wubi_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"

namespace kx {

namespace {

// One to four letters from a to y; z, capitals and an empty code fail. The reader applies this to
// full codes only, while phrase codes are tested in the build, where failures are counted.
bool valid_code(std::u16string_view code) {
  if (code.empty() || code.size() > 4) return false;
  return std::all_of(code.begin(), code.end(), [](char16_t c) { return c >= u'a' && c <= u'y'; });
}

bool is_one_char(std::u16string_view text) { return count_text_units(text) == 1; }

// The sort needs source and freq, which the output row does not carry, so they travel beside it
// until the ranks are set.
struct Pending {
  TkxWubiOutRow row;
  int source = 0;  // 0 main table, 1 extra table
  std::int64_t freq = 0;
};

}  // namespace

// Rows are appended to source without clearing it, and error is written only on failure.
bool read_wubi_source(const std::string& db_path, TkxWubiSource& source, std::string& error) {
  TkxSqliteConnection db(u16(db_path));
  if (!db.open(k_sqlite_open_readonly)) {
    error = "cannot open " + db_path;
    return false;
  }
  {
    TkxSqliteStatement st(db, u"SELECT tabkeys, phrase, freq FROM phrases");
    if (!st.ok()) {
      error = "no phrases table in " + db_path;
      db.close();
      return false;
    }
    while (db.step(st.get()) == k_sqlite_row) {
      TkxWubiSourceRow row;
      row.code = trim(db.column_text(st.get(), 0));
      row.text = trim(db.column_text(st.get(), 1));
      row.freq = db.column_int64(st.get(), 2);
      if (!row.code.empty() && !row.text.empty()) source.phrases.push_back(std::move(row));
    }
  }
  {
    // The goucima table is optional: without it full_codes gains nothing, and the read still
    // succeeds.
    TkxSqliteStatement st(db, u"SELECT zi, goucima FROM goucima");
    if (st.ok()) {
      while (db.step(st.get()) == k_sqlite_row) {
        std::u16string zi = trim(db.column_text(st.get(), 0));
        std::u16string code = trim(db.column_text(st.get(), 1));
        // emplace keeps the first code read for a character; later rows for it change nothing.
        if (!zi.empty() && valid_code(code)) source.full_codes.emplace(zi, code);
      }
    }
  }
  db.close();
  if (source.phrases.empty()) {
    error = "no phrases in " + db_path;
    return false;
  }
  return true;
}

std::vector<TkxWubiOutRow> build_wubi_rows(const TkxWubiSource& main_table, const TkxWubiSource* extra_table,
                                           const std::unordered_set<char16_t>& gb2312, TkxWubiBuildStats& stats) {
  std::set<std::pair<std::u16string, std::u16string>> seen;
  std::set<std::u16string> main_words;
  std::vector<Pending> pending;

  // The main table's full code outranks the extra table's. An empty result means neither knows the
  // character.
  auto full_code_of = [&](const std::u16string& ch) -> std::u16string {
    auto it = main_table.full_codes.find(ch);
    if (it != main_table.full_codes.end()) return it->second;
    if (extra_table) {
      auto e = extra_table->full_codes.find(ch);
      if (e != extra_table->full_codes.end()) return e->second;
    }
    return {};
  };
  auto char_kind = [&](const TkxWubiSourceRow& r) {
    std::u16string full = full_code_of(r.text);
    // With full code "abcd", the code "ab" is regular, while "abd" is no prefix and gives kind 4.
    // The emptiness test keeps a character of unknown full code out of the prefix check, leaving
    // it regular only under a one-letter code.
    bool regular = r.code.size() == 1 || (!full.empty() && starts_with(full, r.code));
    if (!regular) return 4;
    // A character stored as a surrogate pair has size 2, so it can never match the char16_t set
    // and gets kind 3 when regular.
    bool common = r.text.size() == 1 && gb2312.count(r.text[0]) > 0;
    return common ? 1 : 3;
  };

  // Words are matched by text alone, so an extra row for one of these is dropped even when its
  // code differs.
  for (const auto& r : main_table.phrases)
    if (!is_one_char(r.text)) main_words.insert(r.text);

  auto take = [&](const TkxWubiSourceRow& r, int source) {
    if (!valid_code(r.code)) {
      ++stats.skipped_code;
      return;
    }
    // The first row of a code and text pair wins, within one table as well as across the two;
    // repeats are not counted in stats.
    if (!seen.insert({r.code, r.text}).second) return;
    int kind;
    if (is_one_char(r.text)) {
      kind = char_kind(r);
    } else if (source == 0) {
      kind = 2;
    } else {
      if (main_words.count(r.text)) return;  // the main table's code of the word stands
      kind = 5;
    }
    Pending p;
    p.row.code = r.code;
    p.row.text = r.text;
    p.row.kind = kind;
    // Frequency 0 scores 0, 99 scores 40 and 999 scores 60. Negative frequencies are clamped to 0
    // so that the logarithm's argument stays at least 1.
    p.row.score = static_cast<int>(
        round_half_even(20.0 * std::log10(1.0 + static_cast<double>(std::max<std::int64_t>(r.freq, 0)))));
    p.source = source;
    p.freq = r.freq;
    pending.push_back(std::move(p));
  };
  for (const auto& r : main_table.phrases) take(r, 0);
  if (extra_table)
    for (const auto& r : extra_table->phrases) take(r, 1);

  // Raw frequency decides the order, so rows that round to the same score are still separated.
  // Code and text pairs are unique by now, so the final text comparison leaves no ties and the
  // unstable sort gives one fixed order.
  std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    if (a.row.code != b.row.code) return a.row.code < b.row.code;
    if (a.source != b.source) return a.source < b.source;
    if (a.freq != b.freq) return a.freq > b.freq;
    return a.row.text < b.row.text;
  });
  std::vector<TkxWubiOutRow> rows;
  rows.reserve(pending.size());
  int rank = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // Compares with rows.back() because the previous pending row has been moved from. Codes a, a,
    // b get ranks 1, 2, 1.
    rank = (!rows.empty() && pending[i].row.code == rows.back().code) ? rank + 1 : 1;
    pending[i].row.rank = rank;
    ++stats.by_kind[pending[i].row.kind];
    rows.push_back(std::move(pending[i].row));
  }
  stats.rows = static_cast<std::int64_t>(rows.size());
  return rows;
}

// Each header line gets its own "# ", so a header of several lines stays a comment throughout.
std::string format_wubi_table(const std::vector<TkxWubiOutRow>& rows, const std::string& header) {
  std::string out;
  for (const auto& line : split_text(u16(header), u'\n')) out += "# " + u8(line) + "\n";
  out += "# code\ttext\tkind\trank\tscore\n";
  for (const auto& r : rows) {
    out += u8(r.code);
    out += '\t';
    out += u8(r.text);
    out += '\t';
    out += std::to_string(r.kind);
    out += '\t';
    out += std::to_string(r.rank);
    out += '\t';
    out += std::to_string(r.score);
    out += '\n';
  }
  return out;
}

}  // namespace kx
