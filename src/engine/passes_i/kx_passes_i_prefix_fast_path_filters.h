#pragma once
// The candidate filters of the prefix-partial fast path.
#include <cstdint>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Removes misaligned complete candidates; misaligned is set to 0, then counts them.
void filter_misaligned_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                   std::int32_t& misaligned);
// Removes candidates without spelling support; does not count.
void filter_unspelled_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Three-syllable keys; misaligned rises by one per removal.
void filter_unsupported_three_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                  std::int32_t& misaligned);

}  // namespace kx
