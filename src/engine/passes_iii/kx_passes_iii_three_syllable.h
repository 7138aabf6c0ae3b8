#pragma once
// Three-syllable head and tail compositions and the 1+2 prefix pass.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Three-syllable keys: 2+1 and 1+2 head/tail compositions ranked by prefix
// popularity and context.
void promote_three_syllable_head_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Makes three-syllable 1+2 complete candidates visible.
void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& ctx,
                                                                           TkxCandidateList& list);

}  // namespace kx
