#pragma once
// Segment-path evidence of the store: the loaders of the base dictionary's
// prebuilt query paths and language-model transitions, and the path test of
// the learned path penalties. Queries are trimmed and lower-cased pinyin,
// paths the segments' texts joined by U+0003.
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the pair-path evidence cache (least recently used out first).
inline constexpr std::size_t k_pair_path_evidence_cache_limit = 8192;
inline constexpr std::size_t k_pair_path_evidence_cache_bytes = std::size_t{4} << 20;

// Segment paths: base path bonuses, transition bonuses, pair evidence and path
// penalties. State the store keeps across calls, held as
// TkxSqliteStore::m_paths; every cache registers the events that empty it.
struct TkxPathsState {
  explicit TkxPathsState(TkxStoreRegistries& registries) : m_registries(registries) {}
  TkxPathsState(const TkxPathsState&) = delete;
  TkxPathsState& operator=(const TkxPathsState&) = delete;

  TkxStoreRegistries& m_registries;
  TkxStoreCache<TkxStringMap<std::int32_t>> m_query_path_bonus_cache{m_registries.m_caches, u"m_query_path_bonus_cache",
                                                                     sce_close};
  TkxStoreCacheValue<bool> m_query_path_bonus_cache_loaded{m_registries.m_caches, u"m_query_path_bonus_cache_loaded",
                                                           sce_close, false};
  TkxStoreCache<TkxStringMap<bool>> m_base_query_path_pinyin_cache{m_registries.m_caches,
                                                                   u"m_base_query_path_pinyin_cache", sce_close};
  TkxStoreCacheValue<bool> m_base_query_path_pinyin_cache_loaded{
      m_registries.m_caches, u"m_base_query_path_pinyin_cache_loaded", sce_close, false};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_lm_transition_bonus_cache{m_registries.m_caches,
                                                                        u"m_lm_transition_bonus_cache", sce_close};
  TkxStoreCache<TkxStringMap<bool>> m_lm_transition_loaded_queries{m_registries.m_caches,
                                                                   u"m_lm_transition_loaded_queries", sce_close};
  // Pair evidence of the most recently used queries within its bounds: a
  // query dropped is read again from the base, unchanged.
  TkxStoreCache<TkxLruCache<TkxPairPathEvidenceList>> m_exact_pair_path_evidence_cache{
      m_registries.m_caches, u"m_exact_pair_path_evidence_cache", sce_close, k_pair_path_evidence_cache_limit,
      k_pair_path_evidence_cache_bytes};
  TkxStoreCache<TkxStringMap<std::int32_t>> m_query_path_penalty_cache{m_registries.m_caches,
                                                                       u"m_query_path_penalty_cache", sce_user_derived};
  TkxKeptStatement m_stmt_query_path_penalty{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_pair_path_evidence{m_registries.m_statements};
  TkxKeptStatement m_stmt_lm_transition_query{m_registries.m_statements};
};

// Reads every row of dict_base_query_path once: the bonus of each weighted
// path under (query, U+0001, path) and the set of query pinyins. Marks both
// loaded even when the table cannot be read, so a base without it is asked
// once per open. The open runs it unless deferred; the bonus lookup runs it
// on first use otherwise.
void load_query_path_bonuses(TkxSqliteStore& s);
// The set of query pinyins alone ("SELECT DISTINCT query_pinyin ...").
void load_query_path_pinyins(TkxSqliteStore& s);
// The base dictionary holds segment paths for this query. False while the
// optional models are deferred and the set is not loaded.
bool is_query_path_pinyin(TkxSqliteStore& s, const std::u16string& query);
// The transition bonuses of one query, read once per query.
void load_lm_transition_bonuses(TkxSqliteStore& s, const std::u16string& query);
// At least two non-blank segments of 1 to 10 Han characters each, at most
// 10 in all.
bool is_han_segment_path(std::u16string_view path);

}  // namespace kx
