#pragma once
// Exact full-pinyin lookups as the main and fuzzy lookups call them.
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lru_cache.h"

namespace kx {

struct TkxSqliteStore;

// Bounds of the two result caches (least recently used out first): entries,
// and bytes of keys and candidate lists.
inline constexpr std::size_t k_exact_lookup_cache_limit = 16384;
inline constexpr std::size_t k_exact_lookup_cache_bytes = std::size_t{4} << 20;
inline constexpr std::size_t k_exact_component_cache_limit = 8192;
inline constexpr std::size_t k_exact_component_cache_bytes = std::size_t{1} << 20;

// Exact and component lookups. State the store keeps across calls, held as
// TkxSqliteStore::m_exact_lookup; every cache registers the events that empty
// it.
struct TkxExactLookupState : TkxStoreTopicState {
  using TkxStoreTopicState::TkxStoreTopicState;

  TkxStoreCache<TkxLruCache<TkxCandidateList>> m_exact_lookup_result_cache{
      m_registries.m_caches, u"m_exact_lookup_result_cache", sce_user_derived, k_exact_lookup_cache_limit,
      k_exact_lookup_cache_bytes};
  TkxStoreCache<TkxLruCache<TkxCandidateList>> m_exact_component_lookup_cache{
      m_registries.m_caches, u"m_exact_component_lookup_cache", sce_user_derived, k_exact_component_cache_limit,
      k_exact_component_cache_bytes};
  TkxKeptStatement m_stmt_exact_user{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_component_user{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_base{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_base_alias{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_component_base{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_component_base_alias{m_registries.m_statements};
  TkxKeptStatement m_stmt_exact_admin_prefix{m_registries.m_statements};
};

// Words whose pinyin is exactly the typed full pinyin, user and base rows
// merged, one candidate per text. keep_separators keeps the typed
// apostrophes in the query (and caches apart from the letters-only form).
// Falls back to the main lookup for a query that is not full pinyin.
bool lookup_exact_full_pinyin_internal(TkxSqliteStore& s, const std::u16string& pinyin, TkxCandidateList& results,
                                       bool keep_separators);
// The same for one component of a longer query: no learned lifts, no place
// names, no fallback; require_bloom skips the base query for spellings the
// Bloom filter excludes.
bool lookup_isolated_exact_component_internal(TkxSqliteStore& s, const std::u16string& pinyin,
                                              TkxCandidateList& results, bool require_bloom);

}  // namespace kx
