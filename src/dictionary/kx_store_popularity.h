#pragma once
// Popularity sums over the base dictionary (how much base weight lies in
// words that contain a text, that begin with a text, or whose pinyin extends
// a typed pinyin) and the indexed form of "pinyin LIKE" statements.
//
// Each text counts once in the sums: a row counts when it is popularity
// eligible, or when it stands for a text with no eligible row (the heaviest
// row, the smallest id among equals). The three caches live until close;
// user-data changes leave them alone. The contains and prefix caches keep the
// most recently used answers within their bounds; the follow-up cache is
// keyed by pinyin letter keys, a small set.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the contains and prefix popularity caches (least recently used
// out first): their answers are sums the base gives again, so a dropped one
// costs a query, never a changed answer.
inline constexpr std::size_t k_popularity_cache_limit = 16384;
inline constexpr std::size_t k_popularity_cache_bytes = std::size_t{2} << 20;

// Popularity counts of the base dictionary, cached per query. State the store
// keeps across calls, held as TkxSqliteStore::m_popularity; every cache
// registers the events that empty it.
struct TkxPopularityState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxFlatLruCache<std::int32_t>> m_contains_popularity_cache{
      m_registries.m_caches, u"m_contains_popularity_cache", sce_close, k_popularity_cache_limit,
      k_popularity_cache_bytes};
  TkxStoreCache<TkxFlatLruCache<std::int32_t>> m_prefix_popularity_cache{
      m_registries.m_caches, u"m_prefix_popularity_cache", sce_close, k_popularity_cache_limit,
      k_popularity_cache_bytes};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_pinyin_followup_popularity_cache{
      m_registries.m_caches, u"m_pinyin_followup_popularity_cache", sce_close};
  TkxStoreCacheValue<bool> m_contains_popularity_index_checked{
      m_registries.m_caches, u"m_contains_popularity_index_checked", sce_close, false};
  TkxStoreCacheValue<bool> m_contains_popularity_index_ready{m_registries.m_caches,
                                                             u"m_contains_popularity_index_ready", sce_close, false};
  TkxKeptStatement m_stmt_prefix_popularity{m_registries.m_statements};
  TkxKeptStatement m_stmt_pinyin_followup_popularity{m_registries.m_statements};
  TkxKeptStatement m_stmt_contains_popularity{m_registries.m_statements};
};

// Kept statements (base connection); the prewarm may prepare them early.
inline constexpr std::u16string_view kx_sql_prefix_popularity =
    u"SELECT COALESCE(SUM(b.weight), 0) FROM dict_base AS b WHERE b.text >= ?1 AND b.text < ?2 AND "
    u"(b.contains_popularity_eligible <> 0 OR NOT EXISTS (SELECT 1 FROM dict_base AS counted WHERE "
    u"counted.text = b.text AND (counted.contains_popularity_eligible <> 0 OR counted.weight > b.weight OR "
    u"(counted.weight = b.weight AND counted.id < b.id))))";
inline constexpr std::u16string_view kx_sql_pinyin_followup_popularity =
    u"SELECT COALESCE(SUM(weight), 0) FROM dict_base WHERE pinyin >= ?1 AND pinyin < ?2 AND pinyin <> ?1";

// Base weight of the words whose text contains the token (as given).
std::int32_t get_contains_popularity(TkxSqliteStore& s, const std::u16string& token);
// Base weight of the words whose text begins with the prefix (as given).
std::int32_t get_prefix_popularity(TkxSqliteStore& s, const std::u16string& text_prefix);
// Base weight of the words whose pinyin strictly extends the pinyin's
// letter key.
std::int32_t get_pinyin_followup_popularity(TkxSqliteStore& s, std::u16string_view pinyin);

// Batch forms: each distinct trimmed text (resp. pinyin letter key) not yet
// in the map gets its popularity; the database is asked once per key. A null
// map does nothing.
void fill_prefix_popularity(TkxSqliteStore& s, const std::vector<std::u16string>& texts,
                            TkxStringMap<std::int32_t>* map);
void fill_pinyin_followup_popularity(TkxSqliteStore& s, const std::vector<std::u16string>& pinyins,
                                     TkxStringMap<std::int32_t>* map);

// LIKE patterns use the backslash as their escape character: a text taken
// from the user goes into a pattern through escape_like_text, so a % or _ in
// it matches only itself.
std::u16string escape_like_text(std::u16string_view text);

// The indexed form of a "pinyin LIKE ?1" statement for one pattern: the
// statement text and, per range k, the values of ?(2k + 3) and ?(2k + 4).
// The LIKE test itself gets an ESCAPE clause with the backslash, so escaped
// patterns hold. The ranges cover the first three literal characters in
// every letter case, tested in a subquery of dict_base ids
// ("id IN (SELECT id ...)"); with lower_case_pinyin (the base holds no ASCII
// capital letter, base_pinyin_has_no_capitals) one range covers the whole
// literal head in lower case and joins the LIKE test in the statement's own
// condition. Either way the statement finds the rows the LIKE test finds;
// their order is its ORDER BY's, so one that may tie ends with the row id.
struct TkxBaseLikeQuery {
  std::u16string sql;
  std::vector<std::pair<std::u16string, std::u16string>> ranges;
};
TkxBaseLikeQuery build_base_like_query(std::u16string_view sql, std::u16string_view pattern, bool lower_case_pinyin);
// build_base_like_query with what the store's open learned of the base's
// letter case. The SQL text depends on the pattern only through the number
// of ranges, so a kept statement serves every pattern of the same shape.
TkxBaseLikeQuery base_like_query(const TkxSqliteStore& s, std::u16string_view sql, std::u16string_view pattern);
// Binds ?1 = pattern and the ranges to a statement prepared from query.sql;
// true when every bind succeeded. The caller binds ?2.
bool bind_base_like_query(TkxSqliteConnection& db, TkxSqliteStmt* stmt, const TkxBaseLikeQuery& query,
                          std::u16string_view pattern);

// Prepares on the base connection a statement whose text holds
// "pinyin LIKE ?1" (an optional "b." before it) and binds ?1 = pattern. The
// LIKE test is confined to pinyin ranges of the pattern's literal head
// (build_base_like_query), so the pinyin index serves it. The caller binds ?2 and
// on, steps, and finalises stmt on the base connection whatever the answer.
// True when the prepare and every bind succeeded.
bool prepare_base_like_query(TkxSqliteStore& s, std::u16string_view sql, std::u16string_view pattern,
                             TkxSqliteStmt*& stmt);

}  // namespace kx
