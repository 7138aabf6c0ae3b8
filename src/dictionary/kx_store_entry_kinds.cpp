// User and base entry tests: which pinyin and text pairs the store holds, and
// whether a pinyin is a sound reading of a text.
#include "dictionary/kx_store_entry_kinds.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_user_script.h"
#include "dictionary/kx_sqlite_store.h"
#include "input/kx_pinyin_parser.h"
#include "common/kx_surrogates.h"

namespace kx {

namespace {

constexpr char16_t k_erhua_simplified = u'\u513F';   // 儿
constexpr char16_t k_erhua_traditional = u'\u5152';  // 兒

bool is_han_code_point(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0x2F800 && cp <= 0x2FA1F) || (cp >= 0x20000 && cp <= 0x2A6DF) || (cp >= 0x2A700 && cp <= 0x2B73F) ||
         (cp >= 0x2B740 && cp <= 0x2B81F) || (cp >= 0x2B820 && cp <= 0x2CEAF) || (cp >= 0x2CEB0 && cp <= 0x2EBEF) ||
         (cp >= 0x30000 && cp <= 0x3134F);
}

// Trimmed and lower-cased pinyin.

std::u16string entry_key(const std::u16string& p, const std::u16string& t) {
  std::u16string key = p;
  key += kx_key_sep;
  key += t;
  return key;
}

// The clear-all caches of this topic are emptied when they hold `limit`
// entries before an insert.
void store_bounded(TkxStringTable<std::uint8_t>& cache, std::size_t limit, const std::u16string& key, bool value) {
  if (cache.size() >= limit) cache.clear();
  cache.add(key, value ? 1 : 0);
}
bool cached_answer(const TkxStringTable<std::uint8_t>& cache, const std::u16string& key, bool& out) {
  const std::uint8_t* held = cache.find(key);
  if (held == nullptr) return false;
  out = *held != 0;
  return true;
}

// One row exists for the kept statement with ?1 = a and, when given, ?2 = b.
bool has_row(TkxSqliteStore& s, bool user, TkxKeptStatement& stmt, std::u16string_view sql, std::u16string_view a,
             const std::u16string* b) {
  if (!prepare_kept_statement(s, user, stmt, sql)) return false;
  TkxSqliteConnection& db = user ? *s.m_user_connection : *s.m_base_connection;
  db.reset(stmt);
  db.clear_bindings(stmt);
  const bool found =
      db.bind_text(stmt, 1, a) && (b == nullptr || db.bind_text(stmt, 2, *b)) && db.step(stmt) == k_sqlite_row;
  db.reset(stmt);
  return found;
}

constexpr std::u16string_view k_sql_base_readings_of_text = u"SELECT pinyin FROM dict_base WHERE text = ?1 LIMIT 64";

// The base readings of a text (at most 64); nullopt when they cannot be read.
std::optional<std::vector<std::u16string>> base_readings_of_text(TkxSqliteStore& s, const std::u16string& text) {
  TkxKeptStatement& stmt = s.m_entry_tests.m_stmt_base_readings_of_text;
  if (!prepare_kept_statement(s, false, stmt, k_sql_base_readings_of_text)) return std::nullopt;
  TkxSqliteConnection& db = *s.m_base_connection;
  db.reset(stmt);
  db.clear_bindings(stmt);
  std::optional<std::vector<std::u16string>> readings;
  if (db.bind_text(stmt, 1, text)) {
    readings.emplace();
    while (db.step(stmt) == k_sqlite_row) readings->push_back(db.column_text(stmt, 0));
  }
  db.reset(stmt);
  return readings;
}

// Whether the character may be read as the syllable: a base reading with the
// same letters, or no base knowledge of the character at all (an unknown
// character never blocks an alignment).
bool char_admits_syllable(TkxSqliteStore& s, const std::u16string& syllable, const std::u16string& character) {
  if (s.m_self.single_char_matches_pinyin(syllable, character)) return true;
  if (!base_usable(s)) return true;
  const auto readings = base_readings_of_text(s, character);
  if (!readings) return true;
  for (const std::u16string& reading : *readings)
    if (same_pinyin_letters(reading, syllable)) return true;
  return readings->empty();
}

// State of one alignment: the pinyin, the characters, and memos so that the
// character-by-character cut asks each (syllable, character) pair once and
// gives up on each (position, index) once.
struct TkxAlignContext {
  TkxSqliteStore& s;
  std::u16string pinyin;
  std::vector<std::u16string> chars;
  std::map<std::pair<std::u16string, std::size_t>, bool> admits;
  std::map<std::pair<std::size_t, std::size_t>, bool> failed_cuts;

  bool admit(const std::u16string& syllable, std::size_t index) {
    auto key = std::make_pair(syllable, index);
    auto it = admits.find(key);
    if (it != admits.end()) return it->second;
    const bool value = char_admits_syllable(s, syllable, chars[index]);
    admits.emplace(std::move(key), value);
    return value;
  }
};

bool walk_aligned(TkxAlignContext& ctx, const std::vector<std::u16string>& syllables) {
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    if (count_han_characters(ctx.chars[i]) != 1 || !ctx.admit(syllables[i], i)) return false;
  }
  return true;
}

// Cuts pinyin[position..] into one full syllable per remaining character,
// shortest pieces first, each admitted by its character.
bool cut_aligned(TkxAlignContext& ctx, std::size_t position, std::size_t index) {
  const std::size_t letters_left = ctx.pinyin.size() - position;
  const std::size_t chars_left = ctx.chars.size() - index;
  if (letters_left == 0 || chars_left == 0) return letters_left == 0 && chars_left == 0;
  if (letters_left < chars_left || letters_left > 6 * chars_left) return false;
  const auto memo_key = std::make_pair(position, index);
  if (ctx.failed_cuts.count(memo_key) != 0) return false;
  const std::size_t longest = letters_left < 6 ? letters_left : 6;
  for (std::size_t n = 1; n <= longest; ++n) {
    const std::u16string piece = ctx.pinyin.substr(position, n);
    if (!is_single_full_syllable(piece)) continue;
    if (!ctx.admit(piece, index)) continue;
    if (cut_aligned(ctx, position + n, index + 1)) return true;
  }
  ctx.failed_cuts.emplace(memo_key, true);
  return false;
}

std::size_t count_ascii_letters(std::u16string_view text) {
  std::size_t n = 0;
  for (char16_t c : text)
    if (is_ascii_letter(c)) ++n;
  return n;
}

}  // namespace

int count_han_characters(std::u16string_view text) {
  if (text.empty()) return -1;
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    char32_t cp = c;
    if (is_high_surrogate(c)) {
      if (i + 1 >= text.size() || !is_low_surrogate(text[i + 1])) return -1;
      cp = code_point_of_pair(c, text[i + 1]);
      ++i;
    }
    if (!is_han_code_point(cp)) return -1;
    ++count;
  }
  return count;
}

std::vector<std::u16string> split_full_pinyin_syllables(std::u16string_view pinyin) {
  const std::u16string p = trimmed_ascii_lower(pinyin);
  if (p.empty()) return {};
  const TkxPinyinParser parser;
  const TkxPinyinParseResult pieces = parser.parse(p);
  if (pieces.empty()) return {};
  std::vector<std::u16string> result;
  std::u16string joined;
  for (const TkxPinyinSyllable& piece : pieces) {
    if (!is_full_syllable_piece(piece.text)) return {};
    joined += piece.text;
    result.push_back(piece.text);
  }
  std::u16string letters;
  for (char16_t c : p)
    if (c != u'\'') letters += c;
  if (!same_text_ascii_ci(joined, letters)) return {};
  return result;
}

bool has_base_multi_char_word(TkxSqliteStore& s, std::u16string_view pinyin) {
  if (!base_usable(s)) return false;
  return has_row(s, false, s.m_entry_tests.m_stmt_base_multi_char_word,
                 u"SELECT 1 FROM dict_base WHERE pinyin = ?1 AND length(text) >= 2 LIMIT 1",
                 trimmed_ascii_lower(pinyin), nullptr);
}

namespace {

constexpr std::u16string_view k_sql_exact_base_entry =
    u"SELECT 1 FROM dict_base WHERE pinyin = ?1 AND text = ?2 LIMIT 1";

// is_exact_base_entry; row_held says that a base row of this very pinyin
// and text (stored in exactly this spelling, as TEXT) was just read, which
// answers the probe without running it. The statement is still prepared,
// so a base that cannot prepare it answers no as before.
bool exact_base_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text, bool row_held) {
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || t.empty() || !base_usable(s)) return false;
  const std::u16string key = entry_key(p, t);
  bool cached = false;
  if (cached_answer(s.m_entry_tests.m_exact_base_entry_cache, key, cached)) return cached;
  const bool found =
      row_held ? prepare_kept_statement(s, false, s.m_entry_tests.m_stmt_exact_base_entry, k_sql_exact_base_entry)
               : has_row(s, false, s.m_entry_tests.m_stmt_exact_base_entry, k_sql_exact_base_entry, p, &t);
  store_bounded(s.m_entry_tests.m_exact_base_entry_cache, k_base_entry_cache_limit, key, found);
  return found;
}

// is_normalized_base_entry; row_held as for exact_base_entry.
bool normalized_base_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text, bool row_held) {
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || t.empty() || !base_usable(s)) return false;
  const std::u16string key = entry_key(p, t);
  bool cached = false;
  if (cached_answer(s.m_entry_tests.m_normalized_base_entry_cache, key, cached)) return cached;
  bool found = exact_base_entry(s, p, t, row_held);
  if (!found) {
    if (const auto readings = base_readings_of_text(s, t)) {
      for (std::size_t i = 0; !found && i < readings->size(); ++i) found = same_pinyin_letters((*readings)[i], p);
    }
  }
  store_bounded(s.m_entry_tests.m_normalized_base_entry_cache, k_base_entry_cache_limit, key, found);
  return found;
}

}  // namespace

bool is_exact_base_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return exact_base_entry(s, pinyin, text, false);
}

bool is_normalized_base_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return normalized_base_entry(s, pinyin, text, false);
}

bool is_explicit_user_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || t.empty() || !user_usable(s)) return false;
  const std::u16string key = entry_key(p, t);
  bool cached = false;
  if (cached_answer(s.m_entry_tests.m_explicit_user_entry_cache, key, cached)) return cached;
  // The storage spelling's read of the pinyin's rows answers already when it ran.
  std::optional<bool> stored_row;
  const std::u16string stored = to_user_storage_text(s, u"dict_user", p, t, &stored_row);
  const bool found = stored_row
                         ? *stored_row
                         : has_row(s, true, s.m_entry_tests.m_stmt_explicit_user_entry,
                                   u"SELECT 1 FROM dict_user WHERE pinyin = ?1 AND text = ?2 LIMIT 1", p, &stored);
  store_bounded(s.m_entry_tests.m_explicit_user_entry_cache, k_explicit_user_entry_cache_limit, key, found);
  return found;
}

std::u16string_view TkxPinyinShapeTable::part(std::size_t index) const {
  const std::size_t start = index == 0 ? 0 : m_part_ends[index - 1];
  return std::u16string_view(m_chars).substr(start, m_part_ends[index] - start);
}

bool TkxPinyinShapeTable::find(std::u16string_view key, TkxPinyinShape& out) const {
  const TkxShapeParts* parts = m_shapes.find(key);
  if (parts == nullptr) return false;
  out.compact.assign(part(parts->first));
  out.syllables.clear();
  out.syllables.reserve(parts->count - 1);
  for (std::uint32_t i = parts->first + 1; i < parts->first + parts->count; ++i) out.syllables.emplace_back(part(i));
  return true;
}

void TkxPinyinShapeTable::add(std::u16string_view key, const TkxPinyinShape& shape) {
  std::size_t chars = shape.compact.size();
  for (const std::u16string& syllable : shape.syllables) chars += syllable.size();
  if (m_chars.size() + chars > UINT32_MAX || m_part_ends.size() + 1 + shape.syllables.size() > UINT32_MAX)
    throw std::length_error("pinyin shape table too large");
  const TkxShapeParts parts{static_cast<std::uint32_t>(m_part_ends.size()),
                            static_cast<std::uint32_t>(1 + shape.syllables.size())};
  m_chars.append(shape.compact);
  m_part_ends.push_back(static_cast<std::uint32_t>(m_chars.size()));
  for (const std::u16string& syllable : shape.syllables) {
    m_chars.append(syllable);
    m_part_ends.push_back(static_cast<std::uint32_t>(m_chars.size()));
  }
  // A replaced shape's parts stay in the buffers until the table is emptied.
  m_shapes.add(key, parts);
}

void TkxPinyinShapeTable::clear() {
  m_shapes.clear();
  std::u16string().swap(m_chars);
  std::vector<std::uint32_t>().swap(m_part_ends);
}

std::size_t TkxPinyinShapeTable::bytes() const {
  return sizeof(*this) - sizeof(m_shapes) + m_shapes.bytes() + m_chars.capacity() * sizeof(char16_t) +
         m_part_ends.capacity() * sizeof(std::uint32_t);
}

TkxPinyinShape get_pinyin_shape(TkxSqliteStore& s, const std::u16string& key) {
  TkxPinyinShape shape;
  TkxPinyinShapeTable& cache = s.m_entry_tests.m_pinyin_shape_cache;
  if (cache.find(key, shape)) return shape;
  shape.compact = pinyin_letter_key(key);
  shape.syllables = split_full_pinyin_syllables(normalize_query_pinyin(key));
  // Emptied whole once it holds its bound, before the next shape goes in.
  if (cache.size() >= k_pinyin_shape_cache_limit) cache.clear();
  cache.add(key, shape);
  return shape;
}

namespace {

// aligns_pinyin_with_text on a lower-cased trimmed pinyin and a trimmed
// text, both non-empty; row_held as for exact_base_entry.
bool compute_alignment(TkxSqliteStore& s, std::u16string p, const std::u16string& t, bool row_held) {
  const bool apostrophe_typed = p.find(u'\'') != std::u16string::npos;

  // Erhua: huar for a text ending in 儿 is read as hua'er.
  bool rewritten = false;
  if (count_ascii_letters(p) >= 3 && ends_with(p, u"r") && !ends_with(p, u"er") &&
      (t.back() == k_erhua_simplified || t.back() == k_erhua_traditional)) {
    std::u16string erhua = p.substr(0, p.size() - 1) + u"'er";
    if (is_full_pinyin_query(erhua)) {
      p = std::move(erhua);
      rewritten = true;
    }
  }
  if (!rewritten && !is_full_pinyin_query(p)) return false;

  // A rewritten pinyin is no longer the row's.
  const bool held = row_held && !rewritten;
  if (apostrophe_typed ? exact_base_entry(s, p, t, held) : normalized_base_entry(s, p, t, held)) return true;

  const std::vector<std::u16string> syllables = split_full_pinyin_syllables(p);
  if (syllables.empty()) return false;
  TkxAlignContext ctx{s, p, text_units_of(t), {}, {}};
  if (syllables.size() == ctx.chars.size() && walk_aligned(ctx, syllables)) return true;
  if (apostrophe_typed) return false;
  return cut_aligned(ctx, 0, 0);
}

bool alignment(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text, bool row_held) {
  std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || t.empty()) return false;
  // Without a usable base every character admits every syllable: such
  // answers are not kept.
  if (!base_usable(s)) return compute_alignment(s, std::move(p), t, row_held);
  const std::u16string key = entry_key(p, t);
  bool cached = false;
  if (cache_get(s.m_entry_tests.m_alignment_cache, key, cached)) return cached;
  const bool aligned = compute_alignment(s, std::move(p), t, row_held);
  s.m_entry_tests.m_alignment_cache.put(key, aligned);
  return aligned;
}

}  // namespace

bool aligns_pinyin_with_text(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return alignment(s, pinyin, text, false);
}

bool aligns_base_row_with_text(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return alignment(s, pinyin, text, true);
}

bool is_valid_text_reading(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || t.empty() || !is_full_pinyin_query(p)) return false;
  return is_normalized_base_entry(s, p, t) || aligns_pinyin_with_text(s, p, t);
}

// --- Provider slots ---

bool TkxSqliteDictionary::is_base_entry(const std::u16string& pinyin, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  // Reopens a closed store first, like every operation that reads a database.
  ensure_dictionary_ready(s);
  return is_normalized_base_entry(s, pinyin, text);
}

bool TkxSqliteDictionary::is_user_entry(const std::u16string& pinyin, const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string k = pinyin_letter_key(p);
  const std::u16string t = trim(text);
  if (k.empty() || t.empty() || !ensure_dictionary_ready(s) || !s.m_user_ready) return false;
  refresh_user_data_freshness(s, false);
  if (is_explicit_user_entry(s, p, t)) return true;
  if (!same_text_ascii_ci(k, p) && is_explicit_user_entry(s, k, t)) return true;
  return s.m_self.is_literal_user_entry(k, t);
}

}  // namespace kx
