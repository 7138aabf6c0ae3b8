/*
 * Loads Wubi code rows into parallel arrays sorted by code and answers lookups by binary search.
 * File bytes become lines, then parsed and filtered rows, which are sorted and spread over the
 * arrays; m_first maps each distinct code to its range of rows. The same pass collects the longest
 * and shortest code of each single character, from which word codes are built. A registry under
 * one mutex keeps a loaded table for each normalized path. The text filter must be in place before
 * a load, since it is applied only there.
 */
#include "input/kx_wubi_table.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_file_path.h"
#include "common/kx_surrogates.h"

namespace kx {

namespace {

// Rank given to a row whose rank field does not parse; as the largest value it sorts behind the
// ranked rows of its code.
constexpr std::int32_t kUnrankedRow = std::numeric_limits<std::int32_t>::max();

// Lines ended by CR LF, LF or CR; a final terminator adds no empty line.
std::vector<std::u16string> split_file_lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.emplace_back(text.substr(start, i - start));
      // Steps over the LF of a CR LF pair, so that the pair ends one line instead of adding an
      // empty one.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool is_single_character_kind(TkxWubiEntryKind kind) { return kind == wek_common_char || kind == wek_char; }

}  // namespace

bool is_wubi_code(std::u16string_view code) {
  if (code.empty() || code.size() > 4) return false;
  return std::all_of(code.begin(), code.end(), is_wubi_code_letter);
}

std::vector<std::u16string> split_text_elements(std::u16string_view text) { return split_text_units(text); }

// Fields are assigned only after the checks have passed, so a refused line leaves row as it was.
bool parse_wubi_row(std::u16string_view line, TkxWubiRow& row) {
  if (line.empty() || line.front() == u'#') return false;
  const std::vector<std::u16string> fields = split_text(line, u'\t');
  if (fields.size() < 4) return false;
  if (!is_wubi_code(fields[0]) || fields[1].empty()) return false;
  // A kind that does not parse becomes 0, which lies below wek_common_char and is refused by the
  // same range test.
  const std::int32_t kind = parse_int_def(fields[2], 0);
  if (kind < wek_common_char || kind > wek_lexicon_word) return false;
  row.code = fields[0];
  row.text = fields[1];
  row.kind = static_cast<TkxWubiEntryKind>(kind);
  row.rank = parse_int_def(fields[3], kUnrankedRow);
  row.score = fields.size() >= 5 ? parse_int_def(fields[4], 0) : 0;
  return true;
}

bool TkxWubiTable::load_from_file(std::u16string_view path) {
  if (path.empty()) return false;
  const std::string file = u8(path);
  if (!file_exists(file)) return false;
  const std::optional<std::string> bytes = read_file_bytes(file);
  if (!bytes) return false;
  std::string_view body(*bytes);
  // A UTF-8 byte order mark would otherwise stick to the first code, and is_wubi_code would refuse
  // that row.
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  load_from_lines(split_file_lines(utf8_to_utf16(body)));
  // The old content is already gone here, so a file without accepted rows returns false and leaves
  // an empty table, unlike the earlier returns.
  return code_count() > 0;
}

void TkxWubiTable::load_from_lines(const std::vector<std::u16string>& lines) {
  std::vector<TkxWubiRow> rows;
  rows.reserve(lines.size());
  TkxWubiRow row;
  // row can be reused after being moved from, because parse_wubi_row assigns all five fields
  // before it returns true.
  for (const auto& line : lines)
    if (parse_wubi_row(line, row) && (!m_text_filter || m_text_filter(row.text))) rows.push_back(std::move(row));

  // Ordinal UTF-16 order of codes, then rank; keeping file order among equal
  // ranks costs nothing and keeps loads reproducible.
  std::stable_sort(rows.begin(), rows.end(), [](const TkxWubiRow& a, const TkxWubiRow& b) {
    if (a.code != b.code) return a.code < b.code;
    return a.rank < b.rank;
  });

  m_codes.clear();
  m_first.clear();
  m_texts.clear();
  m_kinds.clear();
  m_scores.clear();
  m_full_codes.clear();
  m_shortest_codes.clear();
  m_texts.reserve(rows.size());
  m_kinds.reserve(rows.size());
  m_scores.reserve(rows.size());

  for (std::size_t i = 0; i < rows.size(); ++i) {
    TkxWubiRow& r = rows[i];
    // Sorting has put equal codes side by side, so a comparison with the last code is enough to
    // keep m_codes distinct.
    if (m_codes.empty() || m_codes.back() != r.code) {
      m_codes.push_back(r.code);
      m_first.push_back(static_cast<std::int32_t>(i));
    }
    // This must run before r.text is moved into m_texts below. The kind alone is not enough: the
    // text must also be exactly one element, with a surrogate pair counting as one.
    if (is_single_character_kind(r.kind) && split_text_elements(r.text).size() == 1) {
      // Only a strictly longer or shorter code replaces the stored one, so among equal lengths the
      // first in sort order stays. With codes l, lgy and lgyi the full code ends as lgyi and the
      // shortest stays l.
      auto full = m_full_codes.find(r.text);
      if (full == m_full_codes.end())
        m_full_codes.emplace(r.text, r.code);
      else if (full->second.size() < r.code.size())
        full->second = r.code;
      auto shortest = m_shortest_codes.find(r.text);
      if (shortest == m_shortest_codes.end())
        m_shortest_codes.emplace(r.text, r.code);
      else if (shortest->second.size() > r.code.size())
        shortest->second = r.code;
    }
    m_texts.push_back(std::move(r.text));
    m_kinds.push_back(r.kind);
    m_scores.push_back(r.score);
  }
  // The closing row count gives the last code an end as well. Rows with codes a, aa, gg, gg give
  // m_first 0, 1, 2, 4, so gg covers rows 2 and 3.
  m_first.push_back(static_cast<std::int32_t>(rows.size()));
}

std::size_t TkxWubiTable::wubi_code_lower_bound(std::u16string_view code) const {
  return static_cast<std::size_t>(
      std::lower_bound(m_codes.begin(), m_codes.end(), code,
                       [](const std::u16string& a, std::u16string_view b) { return std::u16string_view(a) < b; }) -
      m_codes.begin());
}

int TkxWubiTable::find_wubi_code(std::u16string_view code) const {
  const std::size_t i = wubi_code_lower_bound(code);
  if (i < m_codes.size() && m_codes[i] == code) return static_cast<int>(i);
  return -1;
}

// code_index must be a valid index into m_codes; the entry after it in m_first then exists.
void TkxWubiTable::append_rows(std::size_t code_index, std::vector<TkxWubiEntry>& out) const {
  for (std::int32_t r = m_first[code_index]; r < m_first[code_index + 1]; ++r)
    out.push_back(TkxWubiEntry{m_codes[code_index], m_texts[r], m_kinds[r], m_scores[r]});
}

std::vector<TkxWubiEntry> TkxWubiTable::lookup(std::u16string_view code) const {
  std::vector<TkxWubiEntry> out;
  const int j = find_wubi_code(code);
  if (j >= 0) append_rows(static_cast<std::size_t>(j), out);
  return out;
}

int TkxWubiTable::entry_total(std::u16string_view code) const {
  const int j = find_wubi_code(code);
  if (j < 0) return 0;
  return m_first[j + 1] - m_first[j];
}

std::vector<TkxWubiEntry> TkxWubiTable::lookup_longer(std::u16string_view prefix) const {
  std::vector<TkxWubiEntry> out;
  if (prefix.empty()) return out;
  // Codes sharing a prefix are adjacent in sorted order, starting at the lower bound, so the scan
  // can stop at the first code without it. The prefix itself, if it is a code, comes first and is
  // skipped by the length test.
  for (std::size_t j = wubi_code_lower_bound(prefix); j < m_codes.size() && starts_with(m_codes[j], prefix); ++j)
    if (m_codes[j].size() > prefix.size()) append_rows(j, out);
  return out;
}

std::u16string TkxWubiTable::full_code(std::u16string_view ch) const {
  const auto it = m_full_codes.find(std::u16string(ch));
  return it == m_full_codes.end() ? std::u16string() : it->second;
}

std::u16string TkxWubiTable::shortest_code(std::u16string_view ch) const {
  const auto it = m_shortest_codes.find(std::u16string(ch));
  return it == m_shortest_codes.end() ? std::u16string() : it->second;
}

std::u16string TkxWubiTable::word_code(std::u16string_view text) const {
  const std::vector<std::u16string> chars = split_text_elements(text);
  if (chars.size() < 2) return {};
  std::vector<std::u16string> codes;
  codes.reserve(chars.size());
  for (const auto& ch : chars) {
    std::u16string code = full_code(ch);
    if (code.empty()) return {};
    codes.push_back(std::move(code));
  }
  // substr shortens its count at the end of the string, so a one-letter full code adds just that
  // letter and the word code can have fewer than four letters.
  auto head = [](const std::u16string& code, std::size_t n) { return code.substr(0, n); };
  switch (codes.size()) {
    case 2: return head(codes[0], 2) + head(codes[1], 2);
    case 3: return head(codes[0], 1) + head(codes[1], 1) + head(codes[2], 2);
    // Four or more characters: the first three and the last count, so in a word of five the fourth
    // is passed over.
    default: return head(codes[0], 1) + head(codes[1], 1) + head(codes[2], 1) + head(codes.back(), 1);
  }
}

namespace {

struct TkxWubiRegistry {
  // Guards both tables and text_filter.
  std::mutex lock;
  std::unordered_map<std::string, std::unique_ptr<TkxWubiTable>> tables;
  TkxWubiTextFilter text_filter;
};

TkxWubiRegistry& wubi_registry() {
  static TkxWubiRegistry registry;
  return registry;
}

}  // namespace

const TkxWubiTable* shared_wubi_table(std::u16string_view path) {
  if (path.empty()) return nullptr;
  // The key serves only for finding the table; the file itself is opened through path as given.
  const std::string key = ascii_lower8(expand_file_name(u8(path)));
  TkxWubiRegistry& registry = wubi_registry();
  // Loading stays inside the lock so that one file is read once even when
  // several engines ask for it at the same moment.
  std::lock_guard<std::mutex> guard(registry.lock);
  if (const auto it = registry.tables.find(key); it != registry.tables.end()) return it->second.get();
  auto table = std::make_unique<TkxWubiTable>();
  // Must come before the load, which drops the refused rows while it reads them.
  table->m_text_filter = registry.text_filter;
  if (!table->load_from_file(path)) return nullptr;
  // Taken before the move; the table stays at its heap address when the map grows, so pointers
  // already handed out remain valid.
  const TkxWubiTable* result = table.get();
  registry.tables.emplace(key, std::move(table));
  return result;
}

// Tables already registered keep their rows. Taking the same lock means a load in progress
// finishes with the filter it started with.
void set_shared_wubi_text_filter(TkxWubiTextFilter filter) {
  TkxWubiRegistry& registry = wubi_registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.text_filter = std::move(filter);
}

}  // namespace kx
