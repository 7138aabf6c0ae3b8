// Store maintenance: user-table seeding, dropping and pruning at open, the
// Bloom filter of base pinyin, the prewarm of short lookups and the base
// text prefix bonus.
#include "dictionary/kx_store_maintenance.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_popularity.h"
#include "dictionary/kx_store_shared_tables.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

namespace {

// An unforced prune counts the table only on every 64th call, which keeps the cost of COUNT away
// from ordinary writes.
constexpr std::int32_t k_prune_countdown_start = 64;
// Bits are addressed as bit / 8, so the bit count must stay a multiple of 8; otherwise the last
// bits would fall outside the array.
constexpr std::size_t k_bloom_bytes = k_base_pinyin_bloom_bits / 8;

// Accepts the CJK Unified Ideographs, Extension A and the Compatibility Ideographs. Surrogates lie
// outside all three ranges, so a character beyond the BMP is refused.
bool is_bmp_han_unit(char16_t u) {
  return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF);
}

// One table prune: its countdown, the table, the marks and the sort keys of
// the rows that go first.
struct TkxTablePrune {
  const char16_t* table;
  // Pruning starts above high_mark and goes down to keep. The gap between them means that many new
  // rows must arrive before the next delete is due.
  std::int32_t high_mark;
  std::int32_t keep;
  // Pasted into the SQL like the table name, because SQLite can bind values but not identifiers or
  // sort keys.
  const char16_t* order;
};

// Returns true when the prune deleted rows.
bool run_table_prune(TkxSqliteStore& s, std::int32_t& countdown, bool force, const TkxTablePrune& prune) {
  if (!s.m_user_ready || !s.m_user_connection) return false;
  if (!force) {
    --countdown;
    if (countdown > 0) return false;
  }
  // Restarted before the count is read, so a forced run, a failed one or one that finds nothing to
  // delete also puts off the next unforced run by 64 calls.
  countdown = k_prune_countdown_start;
  TkxSqliteConnection& user = *s.m_user_connection;
  std::int32_t count = 0;
  {
    // The inner block finalizes the counting statement before the delete is prepared on the same
    // table.
    TkxSqliteStatement stmt(user, std::u16string(u"SELECT COUNT(1) FROM ") + prune.table);
    if (!stmt.ok() || user.step(stmt.get()) != k_sqlite_row) return false;
    count = user.column_int(stmt.get(), 0);
  }
  if (count <= prune.high_mark) return false;
  const std::u16string table = prune.table;
  TkxSqliteStatement stmt(user, u"DELETE FROM " + table + u" WHERE rowid IN (SELECT rowid FROM " + table +
                                    u" ORDER BY " + prune.order + u" LIMIT ?1)");
  // Deletes exactly the surplus over keep: with 50010 rows and a keep of 45000, the 5010 rows that
  // sort first go.
  if (!stmt.ok() || !user.bind_int(stmt.get(), 1, count - prune.keep)) return false;
  return user.step(stmt.get()) == k_sqlite_done;
}

// FNV-1a and a times-33 xor hash over the letter key's UTF-16 units.
void bloom_hashes(std::u16string_view key, std::uint32_t& h1, std::uint32_t& h2) {
  h1 = 2166136261u;
  h2 = 5381u;
  for (char16_t u : key) {
    // Unsigned arithmetic wraps by definition, which both hashes rely on. Whole 16-bit units are
    // mixed in, not single bytes.
    h1 = (h1 ^ u) * 16777619u;
    h2 = (h2 * 33u) ^ u;
  }
}

std::uint32_t bloom_probe(std::uint32_t h1, std::uint32_t h2, std::uint32_t j) {
  // Derives all probes from two hashes. Setting the lowest bit keeps the step from being zero: h1
  // 10 and h2 4 give 10, 15, 20 and 25 before the modulus.
  return (h1 + j * (h2 | 1u)) % k_base_pinyin_bloom_bits;
}

void bloom_add(std::vector<std::uint8_t>& bloom, std::u16string_view key) {
  std::uint32_t h1 = 0, h2 = 0;
  bloom_hashes(key, h1, h2);
  // The number of probes must match the loop in base_pinyin_may_exist; testing more bits than are
  // set here would deny pinyin that exists.
  for (std::uint32_t j = 0; j < 4; ++j) {
    const std::uint32_t bit = bloom_probe(h1, h2, j);
    // Bit 13, for example, is mask 32 in byte 1.
    bloom[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
}

bool has_ascii_capital(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
}

// Adds the letter key of every row's first column and, when capitals is
// given, sets it once a row holds an ASCII capital letter; true when the
// scan ran to its end.
bool bloom_scan(TkxSqliteConnection& base, std::u16string_view sql, std::vector<std::uint8_t>& bloom, bool* capitals) {
  TkxSqliteStatement stmt(base, sql);
  if (!stmt.ok()) return false;
  int rc = 0;
  while ((rc = base.step(stmt.get())) == k_sqlite_row) {
    const std::u16string pinyin = base.column_text(stmt.get(), 0);
    // Tested on the pinyin as stored, before it is reduced to its letter key.
    if (capitals != nullptr && !*capitals && has_ascii_capital(pinyin)) *capitals = true;
    const std::u16string key = pinyin_letter_key(pinyin);
    if (!key.empty()) bloom_add(bloom, key);
  }
  // Tells the end of the rows from an error. A filter from a broken-off scan would lack keys and
  // wrongly deny them, so the caller has to discard it.
  return rc == k_sqlite_done;
}

}  // namespace

bool is_bmp_han_text(std::u16string_view text) {
  // std::all_of is true for an empty range, so empty text has to be refused first.
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), is_bmp_han_unit);
}

bool is_one_to_ten_han_chars(std::u16string_view text) {
  const int n = count_han_characters(text);
  return n >= 1 && n <= 10;
}

bool is_two_to_four_han_chars(std::u16string_view text) {
  const int n = count_han_characters(text);
  return n >= 2 && n <= 4;
}

bool count_user_words(TkxSqliteConnection* connection, std::int32_t& count) {
  // Cleared first so that a failure leaves 0. Callers must check the return value to tell that
  // from an empty table.
  count = 0;
  if (connection == nullptr || !connection->opened()) return false;
  TkxSqliteStatement stmt(*connection, u"SELECT COUNT(1) FROM dict_user");
  if (!stmt.ok() || connection->step(stmt.get()) != k_sqlite_row) return false;
  count = connection->column_int(stmt.get(), 0);
  return true;
}

// Copies the word list shipped in the base file into the user table, but only while that table is
// empty, so words already there are never mixed with the seed.
void seed_user_words_from_base(TkxSqliteStore& s) {
  if (!s.m_base_ready || !s.m_user_ready || !s.m_base_connection || !s.m_user_connection) return;
  std::int32_t count = 0;
  // A failed count ends the seeding too, since the table might hold words.
  if (!count_user_words(s.m_user_connection.get(), count) || count > 0) return;
  TkxSqliteConnection& base = *s.m_base_connection;
  TkxSqliteConnection& user = *s.m_user_connection;
  // A base file without its own dict_user fails to prepare: nothing to seed.
  TkxSqliteStatement rows(base, u"SELECT pinyin, text, weight, last_used FROM dict_user");
  if (!rows.ok()) return;
  // OR IGNORE passes over a row that violates a uniqueness constraint and lets the remaining rows
  // through.
  TkxSqliteStatement insert(
      user, u"INSERT OR IGNORE INTO dict_user(pinyin, text, weight, last_used) VALUES (?1, ?2, ?3, ?4)");
  if (!insert.ok()) return;
  while (base.step(rows.get()) == k_sqlite_row) {
    const std::u16string pinyin = base.column_text(rows.get(), 0);
    const std::u16string text = base.column_text(rows.get(), 1);
    // Only words of two to four Han characters with a pinyin are taken over.
    if (pinyin.empty() || !is_two_to_four_han_chars(text)) continue;
    user.reset(insert.get());
    user.clear_bindings(insert.get());
    if (user.bind_text(insert.get(), 1, pinyin) && user.bind_text(insert.get(), 2, text) &&
        user.bind_int(insert.get(), 3, base.column_int(rows.get(), 2)) &&
        user.bind_int64(insert.get(), 4, base.column_int64(rows.get(), 3)))
      user.step(insert.get());
  }
}

// Removes user words that the base dictionary already holds. It first collects the matching pairs
// and then deletes them one at a time.
void drop_user_words_found_in_base(TkxSqliteStore& s) {
  if (!s.m_base_ready || !s.m_user_ready || !s.m_user_connection) return;
  TkxSqliteConnection& user = *s.m_user_connection;
  std::vector<std::pair<std::u16string, std::u16string>> found;
  {
    TkxSqliteStatement rows(user, u"SELECT pinyin, text FROM dict_user");
    if (!rows.ok()) return;
    while (user.step(rows.get()) == k_sqlite_row) {
      std::u16string pinyin = user.column_text(rows.get(), 0);
      std::u16string text = user.column_text(rows.get(), 1);
      if (pinyin.empty() || text.empty()) continue;
      if (is_normalized_base_entry(s, pinyin, text)) found.emplace_back(std::move(pinyin), std::move(text));
    }
  }
  // Deleted after the scan so that the reading statement never sees its own
  // table change under it.
  TkxSqliteStatement del(user, u"DELETE FROM dict_user WHERE pinyin = ?1 AND text = ?2");
  if (!del.ok()) return;
  // The strings are bound exactly as they were read, so each delete matches the row it was
  // collected from.
  for (const auto& [pinyin, text] : found) {
    user.reset(del.get());
    user.clear_bindings(del.get());
    if (user.bind_text(del.get(), 1, pinyin) && user.bind_text(del.get(), 2, text)) user.step(del.get());
  }
}

// The oldest rows go first, then the least committed; the text columns make the choice definite
// among rows equal in both. Passing 50000 rows removes at least 5001.
void prune_bigrams(TkxSqliteStore& s, bool force) {
  run_table_prune(s, s.m_bigram_prune_countdown, force,
                  {u"dict_user_bigram", 50000, 45000, u"last_used ASC, commit_count ASC, left_text ASC, text ASC"});
}

void prune_trigrams(TkxSqliteStore& s, bool force) {
  run_table_prune(s, s.m_trigram_prune_countdown, force,
                  {u"dict_user_trigram", 80000, 70000,
                   u"last_used ASC, commit_count ASC, prev_prev_text ASC, prev_text ASC, text ASC"});
}

void prune_query_paths(TkxSqliteStore& s, bool force) {
  run_table_prune(s, s.m_query_path_prune_countdown, force,
                  {u"dict_user_query_path", 60000, 52000, u"last_used ASC, commit_count ASC"});
}

// Among rows of the same age the weakest penalties go first, so the strongest last longest.
void prune_query_path_penalties(TkxSqliteStore& s, bool force) {
  run_table_prune(s, s.m_query_path_penalty_prune_countdown, force,
                  {u"dict_user_query_path_penalty", 60000, 52000, u"last_used ASC, penalty ASC"});
}

void prune_context_query_choices(TkxSqliteStore& s, bool force) {
  // The cached bonuses may come from rows that were just deleted, so they are dropped, but only
  // when the delete really ran.
  if (run_table_prune(s, s.m_context_query_choice_prune_countdown, force,
                      {u"dict_user_context_query_choice", 4096, 3584, u"last_used ASC, commit_count ASC"}))
    s.m_commit_learning.m_context_query_choice_bonus_cache.clear();
}

void build_base_pinyin_bloom(TkxSqliteStore& s) {
  // Withdrawn before anything can fail: until the flag is set again, base_pinyin_may_exist answers
  // true and lookups fall back to the database.
  s.m_maintenance.m_base_exact_pinyin_bloom_ready = false;
  s.m_maintenance.m_base_exact_pinyin_bloom.reset();
  // A base opened read-write may be written to after the scan.
  if (!s.m_base_ready || !s.m_base_connection_read_only || !s.m_base_connection) return;
  TkxSqliteConnection& base = *s.m_base_connection;
  // Empty when a scan failed: every store of the file would fail it alike.
  std::shared_ptr<const TkxBasePinyinBloom> bloom = share_base_table<TkxBasePinyinBloom>(s, sbt_pinyin_bloom, [&base] {
    TkxBasePinyinBloom read;
    read.bits.assign(k_bloom_bytes, 0);
    read.has_capitals = false;
    // Both tables must be scanned in full, because a key found only among the aliases would
    // otherwise be denied. Capitals are recorded from dict_base alone.
    if (!bloom_scan(base, u"SELECT pinyin FROM dict_base", read.bits, &read.has_capitals) ||
        !bloom_scan(base, u"SELECT compact_pinyin FROM dict_base_pinyin_alias", read.bits, nullptr))
      return TkxBasePinyinBloom();
    return read;
  });
  if (bloom->bits.empty()) return;
  s.m_maintenance.m_base_exact_pinyin_bloom = std::move(bloom);
  s.m_maintenance.m_base_exact_pinyin_bloom_ready = true;
}

// A false answer is certain, while true means only that the pinyin may exist, since other keys can
// have set the same bits. Without a usable filter the answer is true, so no lookup is skipped by
// mistake.
bool base_pinyin_may_exist(const TkxSqliteStore& s, std::u16string_view pinyin) {
  const std::vector<std::uint8_t>* bloom =
      s.m_maintenance.m_base_exact_pinyin_bloom ? &s.m_maintenance.m_base_exact_pinyin_bloom->bits : nullptr;
  if (!s.m_maintenance.m_base_exact_pinyin_bloom_ready || bloom == nullptr || bloom->empty()) return true;
  const std::u16string key = pinyin_letter_key(pinyin);
  // Empty keys are never added to the filter, so no row can match one.
  if (key.empty()) return false;
  std::uint32_t h1 = 0, h2 = 0;
  bloom_hashes(key, h1, h2);
  for (std::uint32_t j = 0; j < 4; ++j) {
    const std::uint32_t bit = bloom_probe(h1, h2, j);
    // Adding a key sets all four of its bits, so one clear bit proves that the key was never
    // added.
    if (((*bloom)[bit / 8] & (1u << (bit % 8))) == 0) return false;
  }
  return true;
}

// False covers both a capital that was found and a filter that is not available. Only true may be
// relied on.
bool base_pinyin_has_no_capitals(const TkxSqliteStore& s) {
  const TkxBasePinyinBloom* bloom = s.m_maintenance.m_base_exact_pinyin_bloom.get();
  return s.m_maintenance.m_base_exact_pinyin_bloom_ready && bloom != nullptr && !bloom->bits.empty() &&
         !bloom->has_capitals;
}

// --- Public operations ---

void TkxSqliteDictionary::prewarm_short_lookup_caches() {
  // Prepares three statements that later lookups reuse and loads the weights of single characters
  // into their cache. The flag is set at the end, so a call that stops early is tried again next
  // time.
  TkxSqliteStore& s = *m_store;
  if (s.m_maintenance.m_short_lookup_cache_prewarmed) return;
  if (!ensure_dictionary_ready(s) || !s.m_base_ready || !s.m_base_connection) return;
  // Failures here are left to the statements' owners, who prepare again.
  prepare_kept_statement(s, false, s.m_popularity.m_stmt_prefix_popularity, kx_sql_prefix_popularity);
  prepare_kept_statement(s, false, s.m_popularity.m_stmt_pinyin_followup_popularity, kx_sql_pinyin_followup_popularity);
  prepare_kept_statement(
      s, false, s.m_single_chars.m_stmt_single_char_exact_weight,
      u"SELECT COALESCE(MAX(weight), 0) FROM dict_base WHERE pinyin = ?1 AND text = ?2 AND length(text) = 1");

  TkxSqliteConnection& base = *s.m_base_connection;
  TkxSqliteStatement rows(
      base, u"SELECT pinyin, text, MAX(weight) FROM dict_base WHERE length(text) = 1 GROUP BY pinyin, text");
  if (!rows.ok()) return;
  while (base.step(rows.get()) == k_sqlite_row) {
    const std::u16string key = pinyin_letter_key(base.column_text(rows.get(), 0));
    const std::u16string c = trim(base.column_text(rows.get(), 1));
    // Negative weights are stored as 0.
    const std::int32_t w = std::max<std::int32_t>(0, base.column_int(rows.get(), 2));
    // SQLite counts a character beyond the BMP as length 1; it takes two
    // units here and has no single-unit weight.
    if (key.empty() || c.size() != 1) continue;
    // The key is the letter key, a tab and the character. The tab cannot occur among the letters,
    // so the two parts stay distinct.
    s.m_single_chars.m_single_char_weight_cache.insert_or_assign(key + u'\t' + c, w);
  }
  s.m_maintenance.m_short_lookup_cache_prewarmed = true;
}

std::int32_t TkxSqliteDictionary::get_prefix_popularity_hint(const std::u16string& prefix_text) {
  return get_prefix_popularity(*m_store, trim(prefix_text));
}

std::int32_t TkxSqliteDictionary::get_base_text_prefix_bonus(const std::u16string& prefix_text) {
  TkxSqliteStore& s = *m_store;
  const std::u16string t = trim(prefix_text);
  // Counts UTF-16 units after trimming. Single characters and longer phrases get no bonus, which
  // boost_prefix_popular_exact_ties then takes as nothing to add.
  if (t.size() < 2 || t.size() > 6) return 0;
  if (!ensure_dictionary_ready(s) || !s.m_base_ready) return 0;
  // Each quotient is truncated on its own: popularities of 330 and 100 give 20 + 3 = 23. Being the
  // prefix of a word counts twice as much as merely occurring in one. The sum is formed in 64 bits
  // and limited before it is narrowed.
  const std::int64_t bonus =
      std::int64_t(get_prefix_popularity(s, t)) / 16 + std::int64_t(get_contains_popularity(s, t)) / 32;
  return static_cast<std::int32_t>(std::min<std::int64_t>(bonus, 6400));
}

}  // namespace kx
