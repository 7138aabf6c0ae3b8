#pragma once
// Four-syllable pair candidates and the split-support filters of
// four-syllable keys.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Keys of 5..8 syllables: a 2+2 compound of the first four syllables backed
// by pair evidence becomes a partial candidate.
void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& ctx, const TkxStringArray& syllables,
                                             TkxCandidateList& list);
// Four-syllable full-pinyin key: 2+2 pair promotion, then drops unsupported
// complete four-character candidates.
void filter_four_syllable_split_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Four-syllable full-pinyin key: removes 2..3-character partials whose text
// and comment cover the key without support.
void drop_unsupported_four_syllable_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The partial-candidate filter of four-syllable keys, in place.
void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
