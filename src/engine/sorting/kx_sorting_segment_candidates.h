#pragma once
// The segment-candidate builder and the three-syllable head and tail analysis.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Partial-prefix (segment) candidates of 2..24-syllable compositions, scored,
// merged, sorted and capped; true when it produced candidates.
bool build_segment_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool wide_prefixes,
                              std::uint64_t& out_path_ms, bool zero_initial_split);
// Writes m_last_three_syllable_partial_preference_kind (0, 1 or 2) and
// m_last_three_syllable_head_strength.
void analyze_three_syllable_partials(TkxCandidateBuildContext& ctx);

}  // namespace kx
