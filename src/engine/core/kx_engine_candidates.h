#pragma once
// The visible caches that page assembly fills and paging reads. get_candidates
// is in kx_engine_ops.h.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state.h"

namespace kx {

// Composition, display text, lookup key, confirmed text, the three left
// contexts and the page size joined with U+0000.
std::u16string visible_pool_cache_key(const TkxEngineState& e, std::int32_t page_size);
// 64-bit hash of m_candidates and their segment paths.
std::uint64_t candidate_list_signature(const TkxEngineState& e);
bool visible_cache_matches(const TkxEngineState& e, std::int32_t page_size);
bool long_visible_pool_cache_matches(const TkxEngineState& e, std::int32_t page_size);
// Stores the page as the visible cache (converted for dv_traditional) and
// clamps the selection into it; unpaired arrays raise std::invalid_argument.
void store_visible_candidates_cache(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                    std::int32_t page_size);

}  // namespace kx
