#pragma once
// Candidate list filters by kind and length.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// When the first n entries are all complete and the list is longer, the first
// partial behind them moves to position n.
void keep_partial_candidate_in_top_n(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Keeps only candidates with at least n characters (n above 1).
void drop_candidates_shorter_than(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Removes comment-free one-character candidates.
void drop_single_char_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// With an exact-length weighted or user complete candidate, drops
// multi-character complete candidates that are neither weighted nor user words.
void drop_unweighted_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
