// Single-character readings and syllable-prefix characters over the base
// dictionary's one-character rows, and the weight evidence that tells a rare
// reading of a character.
#include "dictionary/kx_store_single_chars.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_sqlite_store.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

namespace {

// Answers what the base dictionary knows of one character: its weight under a pinyin, its
// readings, and the characters found under a pinyin or under the syllables that start with given
// letters. Input is normalised and checked first, then the base must be usable, and the cached
// lookups try their cache before they run SQL on dict_base. The two weight functions share one
// cache and together feed the rare-reading test. They ready the store themselves, while the
// provider methods only check that the base is usable.
constexpr std::size_t k_syllable_prefix_cache_limit = 2048;
// Characters read per syllable for a prefix answer, whatever the limit.
constexpr std::int32_t k_syllable_prefix_rows_per_syllable = 24;
constexpr std::int32_t k_key_single_char_limit = 16;

// has_dict_weight is set whatever the weight, so a row of weight 0 stays distinct from a candidate
// that has none.
TkxCandidate single_char_candidate(std::u16string text, std::u16string comment, std::int32_t weight) {
  TkxCandidate c;
  c.text = std::move(text);
  c.comment = std::move(comment);
  c.score = weight;
  c.dict_weight = weight;
  c.source = cs_rule;
  c.has_dict_weight = true;
  return c;
}

// One character of a syllable-prefix answer with the syllable it came from.
struct TEntry {
  std::u16string text;
  // The syllable under which the text weighs most; on equal weights, the one met first.
  std::u16string syllable;
  std::int32_t weight = 0;
};

// Texts are unique by the time this runs, so weight and then text leave no two entries tied.
bool compare_syllable_prefix_entries(const TEntry& a, const TEntry& b) {
  if (a.weight != b.weight) return a.weight > b.weight;
  return a.text < b.text;
}

}  // namespace

// Exact weights are asked for one-unit characters only, so the longer top-weight marker can never
// collide with a real character's key.
std::u16string single_char_weight_key(std::u16string_view pinyin_key, std::u16string_view character) {
  std::u16string key(pinyin_key);
  key += u'\t';
  key += character;
  return key;
}

std::int32_t get_single_char_exact_weight(TkxSqliteStore& s, std::u16string_view pinyin,
                                          std::u16string_view character) {
  const std::u16string k = pinyin_letter_key(pinyin);
  // size() counts UTF-16 units, so a character stored as a surrogate pair gets 0 here, as does
  // text with a space around it.
  if (k.empty() || character.size() != 1 || !ensure_dictionary_ready(s) || !base_usable(s)) return 0;
  const std::u16string key = single_char_weight_key(k, character);
  std::int32_t cached = 0;
  if (cache_get(s.m_single_chars.m_single_char_weight_cache, key, cached)) return cached;
  if (!prepare_kept_statement(s, false, s.m_single_chars.m_stmt_single_char_exact_weight,
                              kx_sql_single_char_exact_weight))
    return 0;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxSqliteStmt* stmt = s.m_single_chars.m_stmt_single_char_exact_weight;
  // The statement is kept across calls, and SQLite refuses to bind to one that has been stepped
  // but not reset.
  db.reset(stmt);
  db.clear_bindings(stmt);
  bool ok = db.bind_text(stmt, 1, k) && db.bind_text(stmt, 2, character);
  std::int32_t value = 0;
  if (ok) {
    // MAX without GROUP BY yields one row even when nothing matches, so any other result is a
    // failure and not a missing character.
    ok = db.step(stmt) == k_sqlite_row;
    if (ok) value = std::max(0, db.column_int(stmt, 0));
  }
  // Done on failure too, so the kept statement does not hold a read open on the base between
  // calls.
  db.reset(stmt);
  db.clear_bindings(stmt);
  // A failure leaves before the cache is written and is tried again next time; a true 0 for a
  // missing character is cached.
  if (!ok) return 0;
  s.m_single_chars.m_single_char_weight_cache.insert_or_assign(key, value);
  return value;
}

// SQL length() counts characters, not UTF-16 units, so a surrogate-pair character can set the top
// weight although the exact lookup answers 0 for it.
std::int32_t get_top_single_char_weight(TkxSqliteStore& s, std::u16string_view pinyin) {
  const std::u16string k = pinyin_letter_key(pinyin);
  if (k.empty() || !ensure_dictionary_ready(s) || !base_usable(s)) return 0;
  const std::u16string key = single_char_weight_key(k, kx_top_single_char_marker);
  std::int32_t cached = 0;
  if (cache_get(s.m_single_chars.m_single_char_weight_cache, key, cached)) return cached;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db, u"SELECT COALESCE(MAX(weight), 0) FROM dict_base WHERE pinyin = ?1 AND length(text) = 1");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, k) || db.step(stmt.get()) != k_sqlite_row) return 0;
  const std::int32_t value = std::max(0, db.column_int(stmt.get(), 0));
  s.m_single_chars.m_single_char_weight_cache.insert_or_assign(key, value);
  return value;
}

bool is_rare_single_char_reading(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view character,
                                 std::int32_t commit_count) {
  // Two commits settle the answer before any database work.
  if (commit_count >= 2) return false;
  const std::u16string k = pinyin_letter_key(pinyin);
  const std::u16string c = trim(character);
  if (k.empty() || c.empty() || !is_full_pinyin_query(k) || count_han_characters(c) != 1) return false;
  const std::int64_t e = get_single_char_exact_weight(s, k, c);
  const std::int64_t top = get_top_single_char_weight(s, k);
  // Below a weight of 120 the gap of 240 is the stricter test, above it the ratio of three. 100
  // against 400 is rare; 100 against 330 passes the ratio but has a gap of only 230. At 180 the
  // top must reach 540. A weight of 0 means no known reading and is never rare.
  return e > 0 && top > 0 && e < top && e <= 180 && top - e >= 240 && top >= 3 * e;
}

// --- Provider slots 26 to 29: answered from the base as it stands ---

bool TkxSqliteDictionary::single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) {
  TkxSqliteStore& s = *m_store;
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string c = trim(text_unit);
  if (p.empty() || c.empty() || !is_full_pinyin_query(p) || count_han_characters(c) != 1 || !base_usable(s))
    return false;
  // The pinyin is only trimmed and lower-cased here; matching across spellings is left to the
  // callee, which lets lue find a character stored under lve.
  return is_normalized_base_entry(s, p, c);
}

TkxDictionaryProvider::StringArray TkxSqliteDictionary::get_single_char_readings(const std::u16string& text_unit) {
  TkxSqliteStore& s = *m_store;
  const std::u16string c = trim(text_unit);
  // Tested before the cache, so nothing is answered while the base is not usable.
  if (count_han_characters(c) != 1 || !base_usable(s)) return {};
  StringArray readings;
  if (cache_get(s.m_single_chars.m_single_char_readings_cache, c, readings)) return readings;
  TkxSqliteConnection& db = *s.m_base_connection;
  // The limit counts rows before duplicates are dropped, so repeated readings use it up too.
  TkxCachedStatement stmt(db, u"SELECT pinyin FROM dict_base WHERE text = ?1 LIMIT 64");
  if (stmt.ok() && db.bind_text(stmt.get(), 1, c)) {
    while (db.step(stmt.get()) == k_sqlite_row) {
      const std::u16string k = pinyin_letter_key(db.column_text(stmt.get(), 0));
      if (k.empty() || !is_full_pinyin_query(k)) continue;
      // Rows that differ only in spelling or tone share a letter key and are listed once, in the
      // order the rows arrive.
      if (std::find(readings.begin(), readings.end(), k) == readings.end()) readings.push_back(k);
    }
  }
  s.m_single_chars.m_single_char_readings_cache.insert_or_assign(c, readings);
  return readings;
}

bool TkxSqliteDictionary::lookup_key_single_chars(const std::u16string& pinyin, TkxCandidateList& results) {
  // Cleared before any check, so a false return never leaves an earlier answer behind.
  results.clear();
  TkxSqliteStore& s = *m_store;
  // Trimmed only: the base stores lower-case pinyin, so other spellings find nothing.
  const std::u16string p = trim(pinyin);
  if (p.empty() || !base_usable(s)) return false;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db,
                          u"SELECT text, comment, weight FROM dict_base WHERE pinyin = ?1 AND length(text) = 1 "
                          u"ORDER BY weight DESC, text ASC LIMIT ?2");
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, p) || !db.bind_int(stmt.get(), 2, k_key_single_char_limit))
    return false;
  // Rows are not merged: a character stored twice under the pinyin gives two candidates, each with
  // its own weight.
  while (db.step(stmt.get()) == k_sqlite_row) {
    results.push_back(single_char_candidate(db.column_text(stmt.get(), 0), db.column_text(stmt.get(), 1),
                                            db.column_int(stmt.get(), 2)));
  }
  return !results.empty();
}

// Fills two parallel lists: syllables[i] is the syllable that gave chars[i] its weight.
bool TkxSqliteDictionary::lookup_syllable_prefix_chars(const std::u16string& letters, std::int32_t limit,
                                                       StringArray& chars, StringArray& syllables) {
  chars.clear();
  syllables.clear();
  TkxSqliteStore& s = *m_store;
  const std::u16string l = trimmed_ascii_lower(letters);
  if (l.empty() || limit <= 0 || !base_usable(s)) return false;

  // The cached answer is already cut to the limit, so the limit belongs to the key. The letters
  // are lower-cased by now, so ZH and zh share an entry.
  std::u16string key = l;
  key += kx_key_sep;
  key += int_to_text(limit);
  StringArray flat;
  if (s.m_single_chars.m_syllable_prefix_cache.find(key, flat)) {
    // The cache holds one flat list of alternating character and syllable.
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
      chars.push_back(flat[i]);
      syllables.push_back(flat[i + 1]);
    }
    // A cached empty answer is a hit as well, and returns false without asking the base again.
    return !chars.empty();
  }

  std::vector<TEntry> entries;
  TkxStringMap<std::size_t> index_of_text;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxCachedStatement stmt(db,
                          u"SELECT text, weight FROM dict_base WHERE pinyin = ?1 AND length(text) = 1 "
                          u"ORDER BY weight DESC, text ASC LIMIT ?2");
  if (stmt.ok()) {
    for (const std::u16string& syllable : syllables_with_prefix(l)) {
      // One statement serves every syllable, so it must be reset before each new binding.
      db.reset(stmt.get());
      db.clear_bindings(stmt.get());
      if (!db.bind_text(stmt.get(), 1, syllable) || !db.bind_int(stmt.get(), 2, k_syllable_prefix_rows_per_syllable))
        break;
      while (db.step(stmt.get()) == k_sqlite_row) {
        std::u16string text = db.column_text(stmt.get(), 0);
        // SQL lets surrogate pairs through as one character; they are dropped here, after having
        // counted towards the rows read for the syllable.
        if (text.size() != 1) continue;
        const std::int32_t weight = db.column_int(stmt.get(), 1);
        auto it = index_of_text.find(text);
        if (it == index_of_text.end()) {
          // The index is taken before the push, when entries.size() is the place the new entry
          // will get; text is copied here and moved only afterwards.
          index_of_text.emplace(text, entries.size());
          entries.push_back(TEntry{std::move(text), syllable, weight});
        } else if (weight > entries[it->second].weight) {
          // Only a strictly heavier row takes over, so with 800 under both zhe and zhao the
          // syllable visited first stays.
          entries[it->second].syllable = syllable;
          entries[it->second].weight = weight;
        }
      }
    }
  }
  std::stable_sort(entries.begin(), entries.end(), compare_syllable_prefix_entries);

  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(limit), entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    chars.push_back(entries[i].text);
    syllables.push_back(entries[i].syllable);
    flat.push_back(entries[i].text);
    flat.push_back(entries[i].syllable);
  }
  // With 2047 passed as the bound the cache grows to 2048 entries; the next new key empties it and
  // is then the only one.
  s.m_single_chars.m_syllable_prefix_cache.store(key, flat, k_syllable_prefix_cache_limit - 1);
  return !chars.empty();
}

}  // namespace kx
