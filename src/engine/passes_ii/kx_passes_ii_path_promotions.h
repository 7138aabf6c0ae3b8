#pragma once
// Direct phrase path, three-syllable partial order, longest partial
// promotion and the top-stage path promotions.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Greedy left-to-right phrase path for full-pinyin keys over 5 syllables;
// score syllables x 640 + 50000.
bool build_direct_phrase_path_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out);
// Three-syllable lookups: reorders the first n entries after
// m_last_three_syllable_partial_preference_kind.
void apply_three_syllable_partial_order(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Unless the top is settled, the longest weighted partial moves to the top.
void promote_longest_partial_unless_settled(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Full-pinyin keys over 2 syllables: the first exact-length complete
// candidate with a qualifying segment path moves to the top.
void promote_first_segmented_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Exact-length complete top: the best later one with a path of 2+ segments
// moves to the top.
void promote_segmented_over_pathless_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// First 6 entries: exact-length complete candidates with a one-segment path
// get an inferred multi-segment path.
void infer_paths_for_top_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keys over 2 syllables: the best of the first 6 by score plus inferred-path
// score moves to the top.
void promote_best_path_scored_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
