#pragma once
// Exact full-pinyin lookups as the main and fuzzy lookups call them.
#include <string>

#include "common/kx_types.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {

// Bounds of the two result caches (FIFO, oldest key evicted).
inline constexpr std::size_t k_exact_lookup_cache_limit = 16384;
inline constexpr std::size_t k_exact_component_cache_limit = 8192;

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
