// Base popularity sums and the indexed form of "pinyin LIKE" statements.
#include "dictionary/kx_store_popularity.h"

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

namespace {

// A token without a row here steps straight to done, which the lookup takes as a sum of 0.
constexpr std::u16string_view k_sql_contains_popularity_table =
    u"SELECT weight FROM dict_base_contains_popularity WHERE token = ?1 LIMIT 1";
// instr compares the token as plain text, so % or _ in it needs no escape. It also keeps an index
// from helping: the whole table is read, which is why the token table is tried first and the
// answer cached.
constexpr std::u16string_view k_sql_contains_popularity_scan =
    u"SELECT COALESCE(SUM(b.weight), 0) FROM dict_base AS b WHERE instr(b.text, ?1) > 0 AND "
    u"(b.contains_popularity_eligible <> 0 OR NOT EXISTS (SELECT 1 FROM dict_base AS counted WHERE "
    u"counted.text = b.text AND (counted.contains_popularity_eligible <> 0 OR counted.weight > b.weight OR "
    u"(counted.weight = b.weight AND counted.id < b.id))))";
// Matched letter for letter by build_base_like_query: a statement with other spacing or another
// parameter number is passed through without ranges.
constexpr std::u16string_view k_like_clause = u"pinyin LIKE ?1";
constexpr std::u16string_view k_like_escape = u" ESCAPE '\\'";
constexpr char16_t k_like_escape_char = u'\\';
// Literal characters of a pattern that its ranges cover in every letter
// case (2^3 ranges at most); a base without capital letters takes the whole
// literal head in lower case, one range.
constexpr std::size_t k_like_head_length = 3;

// Comes before every use of m_base_connection below. The first call may open the store, so a sum
// asked after a close reads the base again; the second then checks the base connection itself.
bool base_available(TkxSqliteStore& s) { return ensure_dictionary_ready(s) && base_usable(s); }

// Runs a kept range-sum statement: ?1 = key, ?2 = key + U+FFFF. False when
// it could not be prepared, bound or stepped.
bool run_range_sum(TkxSqliteStore& s, TkxKeptStatement& kept, std::u16string_view sql, const std::u16string& key,
                   std::int32_t& value) {
  // Set before anything can fail, so a false return leaves 0 behind.
  value = 0;
  if (!prepare_kept_statement(s, false, kept, sql)) return false;
  TkxSqliteConnection& db = *s.m_base_connection;
  // SQLite refuses a bind on a statement that was stepped and not reset, so the kept statement is
  // rewound before its new key goes in.
  db.reset(kept);
  db.clear_bindings(kept);
  // The two bounds stand in for a prefix test: with the key mei, meiguo sorts at or after mei and
  // before mei + U+FFFF, while men falls outside. The mei row itself is inside, so the follow-up
  // statement drops it with its own condition.
  bool ok = db.bind_text(kept, 1, key) && db.bind_text(kept, 2, pinyin_prefix_upper_bound(key));
  if (ok) {
    ok = db.step(kept) == k_sqlite_row;
    // COALESCE makes the sum return a row even when nothing matches, so a missing row means
    // failure. A negative sum is raised to 0.
    if (ok) value = std::max(0, db.column_int(kept, 0));
  }
  // Ends the read right after the value is taken, so the kept statement does not hold the base
  // between calls.
  db.reset(kept);
  db.clear_bindings(kept);
  return ok;
}

// Looks the token up in the precomputed table. False when that table is
// missing or its statement failed, so the caller scans instead.
bool contains_popularity_from_table(TkxSqliteStore& s, const std::u16string& token, std::int32_t& value) {
  value = 0;
  // The prepare is tried once per open: over a base without the table it fails, and the flag saves
  // each later token from trying again. Both flags return to false on close.
  if (!s.m_popularity.m_contains_popularity_index_checked) {
    s.m_popularity.m_contains_popularity_index_checked = true;
    s.m_popularity.m_contains_popularity_index_ready =
        prepare_kept_statement(s, false, s.m_popularity.m_stmt_contains_popularity, k_sql_contains_popularity_table);
  }
  if (!s.m_popularity.m_contains_popularity_index_ready || s.m_popularity.m_stmt_contains_popularity == nullptr)
    return false;
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxSqliteStmt* stmt = s.m_popularity.m_stmt_contains_popularity;
  db.reset(stmt);
  db.clear_bindings(stmt);
  bool ok = db.bind_text(stmt, 1, token);
  if (ok) {
    // Done without a row is an answer, 0 and true, so an absent token is not scanned for. Any
    // other result makes the call false and sends the caller to the scan.
    const int rc = db.step(stmt);
    if (rc == k_sqlite_row)
      value = std::max(0, db.column_int(stmt, 0));
    else
      ok = rc == k_sqlite_done;
  }
  db.reset(stmt);
  db.clear_bindings(stmt);
  return ok;
}

// One literal character of a LIKE pattern at i (an escaped character counts
// as the character itself); false at a wildcard, a unit outside printable
// ASCII, or the end.
bool next_literal(std::u16string_view pattern, std::size_t& i, char16_t& literal) {
  // Each false return leaves i and literal as they were; only a literal that was taken moves i.
  if (i >= pattern.size()) return false;
  char16_t c = pattern[i];
  std::size_t width = 1;
  // An escaped pair takes two units and yields one literal: \%1% gives %, then 1, and stops at the
  // bare %. A lone backslash at the end gives nothing.
  if (c == k_like_escape_char) {
    if (i + 1 >= pattern.size()) return false;
    c = pattern[i + 1];
    width = 2;
  } else if (c == u'%' || c == u'_') {
    return false;
  }
  // Keeps a head to units of at most 0x7E, so adding one to its last unit for an upper bound
  // cannot overflow.
  if (c < 0x20 || c > 0x7E) return false;
  literal = c;
  i += width;
  return true;
}

}  // namespace

// Asks the cache, then the token table, then the full scan. When the scan cannot be prepared or
// bound, 0 is returned without being cached, so a later call tries again.
std::int32_t get_contains_popularity(TkxSqliteStore& s, const std::u16string& token) {
  if (token.empty() || !base_available(s)) return 0;
  std::int32_t value = 0;
  if (cache_get(s.m_popularity.m_contains_popularity_cache, token, value)) return value;
  if (contains_popularity_from_table(s, token, value)) {
    s.m_popularity.m_contains_popularity_cache.put(token, value);
    return value;
  }
  TkxSqliteConnection& db = *s.m_base_connection;
  TkxSqliteStatement stmt(db, k_sql_contains_popularity_scan);
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, token)) return 0;
  value = db.step(stmt.get()) == k_sqlite_row ? std::max(0, db.column_int(stmt.get(), 0)) : 0;
  s.m_popularity.m_contains_popularity_cache.put(token, value);
  return value;
}

// A failed query returns 0 but stays out of the cache. The prefix is used untrimmed, so the same
// text with a leading space is another key.
std::int32_t get_prefix_popularity(TkxSqliteStore& s, const std::u16string& text_prefix) {
  if (text_prefix.empty() || !base_available(s)) return 0;
  std::int32_t value = 0;
  if (cache_get(s.m_popularity.m_prefix_popularity_cache, text_prefix, value)) return value;
  if (!run_range_sum(s, s.m_popularity.m_stmt_prefix_popularity, kx_sql_prefix_popularity, text_prefix, value))
    return 0;
  s.m_popularity.m_prefix_popularity_cache.put(text_prefix, value);
  return value;
}

// Cache and query both use the letter key, so Zhong'guo and zhongguo share one answer. Input
// without letters gives an empty key and returns 0 before the base is touched.
std::int32_t get_pinyin_followup_popularity(TkxSqliteStore& s, std::u16string_view pinyin) {
  const std::u16string k = pinyin_letter_key(pinyin);
  if (k.empty() || !base_available(s)) return 0;
  std::int32_t value = 0;
  if (cache_get(s.m_popularity.m_pinyin_followup_popularity_cache, k, value)) return value;
  if (!run_range_sum(s, s.m_popularity.m_stmt_pinyin_followup_popularity, kx_sql_pinyin_followup_popularity, k, value))
    return 0;
  s.m_popularity.m_pinyin_followup_popularity_cache.insert_or_assign(k, value);
  return value;
}

namespace {

// Shared walk of the batch forms: cached keys go straight into the map, the
// rest are asked once each, in first-seen order.
template <typename Cache, typename KeyOf, typename Ask>
void fill_popularity(TkxSqliteStore& s, const std::vector<std::u16string>& inputs, TkxStringMap<std::int32_t>* map,
                     Cache& cache, KeyOf key_of, Ask ask) {
  if (map == nullptr) return;
  std::vector<std::u16string> pending;
  for (const std::u16string& input : inputs) {
    std::u16string key = key_of(input);
    // A key already in the map keeps its value, whether the caller put it there or an earlier
    // input of this batch did.
    if (key.empty() || map->count(key) != 0) continue;
    std::int32_t value = 0;
    if (cache_get(cache, key, value)) {
      map->insert_or_assign(key, value);
      continue;
    }
    if (std::find(pending.begin(), pending.end(), key) == pending.end()) pending.push_back(std::move(key));
  }
  // A batch answered wholly from the cache does not touch the base. Without a base the pending
  // keys stay out of the map instead of being entered as 0.
  if (pending.empty() || !base_available(s)) return;
  for (const std::u16string& key : pending) map->insert_or_assign(key, ask(key));
}

}  // namespace

// Trimming has to happen here, since get_prefix_popularity takes its text as given.
void fill_prefix_popularity(TkxSqliteStore& s, const std::vector<std::u16string>& texts,
                            TkxStringMap<std::int32_t>* map) {
  fill_popularity(
      s, texts, map, s.m_popularity.m_prefix_popularity_cache, [](const std::u16string& text) { return trim(text); },
      [&s](const std::u16string& key) { return get_prefix_popularity(s, key); });
}

// The map is filled under letter keys, not under the inputs, so a caller must look up Zhong'guo as
// zhongguo.
void fill_pinyin_followup_popularity(TkxSqliteStore& s, const std::vector<std::u16string>& pinyins,
                                     TkxStringMap<std::int32_t>* map) {
  fill_popularity(
      s, pinyins, map, s.m_popularity.m_pinyin_followup_popularity_cache,
      [](const std::u16string& pinyin) { return pinyin_letter_key(pinyin); },
      [&s](const std::u16string& key) { return get_pinyin_followup_popularity(s, key); });
}

// next_literal reads each pair written here back as one literal, so an escaped text still narrows
// the pinyin ranges.
std::u16string escape_like_text(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'%' || c == u'_' || c == k_like_escape_char) out += k_like_escape_char;
    out += c;
  }
  return out;
}

// Collects the literal head of the pattern first, then rewrites the statement around its LIKE
// clause. ?1 stays the pattern and ?2 the caller's, so range parameters start at ?3.
TkxBaseLikeQuery build_base_like_query(std::u16string_view sql, std::u16string_view pattern, bool lower_case_pinyin) {
  TkxBaseLikeQuery query;
  // Every letter-case variant of the literal head, upper case first; only
  // the lower-case one over a base without capitals.
  std::vector<std::u16string> heads{std::u16string()};
  std::size_t i = 0;
  char16_t c = 0;
  // All heads grow together and keep one length. Without lower_case_pinyin, zhon% stops after zho
  // with eight heads, and 5a% ends with two, because a digit does not double them.
  for (std::size_t taken = 0; (lower_case_pinyin || taken < k_like_head_length) && next_literal(pattern, i, c);
       ++taken) {
    if (lower_case_pinyin) {
      // LIKE ignores ASCII case, so over lower-case pinyin a pattern such as ZH% can be searched
      // as zh.
      heads.front() += ascii_lower_char(c);
    } else if (is_ascii_letter(c)) {
      std::vector<std::u16string> expanded;
      expanded.reserve(heads.size() * 2);
      for (const std::u16string& head : heads) {
        expanded.push_back(head + ascii_upper_char(c));
        expanded.push_back(head + ascii_lower_char(c));
      }
      heads = std::move(expanded);
    } else {
      for (std::u16string& head : heads) head += c;
    }
  }

  const std::size_t at = sql.find(k_like_clause);
  if (at == std::u16string_view::npos) {
    query.sql = std::u16string(sql);
    return query;
  }
  const std::size_t clause_end = at + k_like_clause.size();
  std::u16string like_test(k_like_clause);
  like_test += k_like_escape;
  // With a wildcard in front there is nothing to bound, so only the escape is added. Testing one
  // head is enough, as all have the same length.
  if (heads.front().empty()) {
    query.sql = std::u16string(sql.substr(0, clause_end)) + std::u16string(k_like_escape) +
                std::u16string(sql.substr(clause_end));
    return query;
  }

  // The length check keeps at - 2 from wrapping below zero. Only the alias b is recognised.
  const bool qualified = at >= 2 && sql.substr(at - 2, 2) == u"b.";
  // The replacement writes its own qualifier, so the old one goes too; a b. left before the
  // parenthesis would not parse.
  const std::size_t replace_from = qualified ? at - 2 : at;
  const std::u16string_view column = qualified ? u"b." : u"";
  if (lower_case_pinyin) {
    // One range: the statement's own scan takes it from the pinyin index.
    std::u16string upper = heads.front();
    // Raising the last character gives the first string past every extension of the head: zhongguo
    // to zhonggup.
    upper.back() = char16_t(upper.back() + 1);
    query.ranges.emplace_back(heads.front(), std::move(upper));
    // The parentheses keep the three tests one condition beside whatever the statement joins to
    // it.
    std::u16string replacement = u"(";
    replacement += column;
    replacement += u"pinyin >= ?3 AND ";
    replacement += column;
    replacement += u"pinyin < ?4 AND ";
    replacement += column;
    replacement += like_test;
    replacement += u")";
    query.sql = std::u16string(sql.substr(0, replace_from)) + replacement + std::u16string(sql.substr(clause_end));
    return query;
  }
  // Inside the subquery the bare names belong to its own dict_base, so only the outer id carries
  // the qualifier.
  std::u16string replacement(column);
  replacement += u"id IN (SELECT id FROM dict_base WHERE (";
  for (std::size_t k = 0; k < heads.size(); ++k) {
    if (k != 0) replacement += u" OR ";
    // Range 0 takes ?3 and ?4, range 3 takes ?9 and ?10; bind_base_like_query counts the same way
    // and must change together with this.
    replacement += u"(pinyin >= ?" + int_to_text(2 * k + 3) + u" AND pinyin < ?" + int_to_text(2 * k + 4) + u")";
    std::u16string upper = heads[k];
    upper.back() = char16_t(upper.back() + 1);
    query.ranges.emplace_back(heads[k], std::move(upper));
  }
  // The OR list is closed before the LIKE test joins it, so the test applies to every range and
  // not just the last.
  replacement += u") AND ";
  replacement += like_test;
  replacement += u")";
  query.sql = std::u16string(sql.substr(0, replace_from)) + replacement + std::u16string(sql.substr(clause_end));
  return query;
}

TkxBaseLikeQuery base_like_query(const TkxSqliteStore& s, std::u16string_view sql, std::u16string_view pattern) {
  return build_base_like_query(sql, pattern, base_pinyin_has_no_capitals(s));
}

bool bind_base_like_query(TkxSqliteConnection& db, TkxSqliteStmt* stmt, const TkxBaseLikeQuery& query,
                          std::u16string_view pattern) {
  // A query without ranges binds only this one.
  if (!db.bind_text(stmt, 1, pattern)) return false;
  for (std::size_t k = 0; k < query.ranges.size(); ++k) {
    if (!db.bind_text(stmt, static_cast<int>(2 * k + 3), query.ranges[k].first) ||
        !db.bind_text(stmt, static_cast<int>(2 * k + 4), query.ranges[k].second))
      return false;
  }
  return true;
}

bool prepare_base_like_query(TkxSqliteStore& s, std::u16string_view sql, std::u16string_view pattern,
                             TkxSqliteStmt*& stmt) {
  // Cleared first, so the caller has a defined pointer to finalise on every path.
  stmt = nullptr;
  // An unopened connection would open itself read-write on prepare.
  if (!base_usable(s)) return false;
  TkxSqliteConnection& db = *s.m_base_connection;
  const TkxBaseLikeQuery query = base_like_query(s, sql, pattern);
  if (!db.prepare(query.sql, stmt) || stmt == nullptr) return false;
  // When a bind fails, stmt stays set and remains the caller's to finalise.
  return bind_base_like_query(db, stmt, query, pattern);
}

}  // namespace kx
