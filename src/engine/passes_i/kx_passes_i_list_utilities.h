#pragma once
// Candidate tests and list utilities of the build: whole-key exact tests,
// best full-length pick, comment clearing, duplicate merge, debug target stages.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Empties the comment of every candidate of the list.
void clear_candidate_comments(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Multi-syllable full-pinyin key of 2+ syllables whose exact lookup holds a
// full-length complete entry that is a user word or weighs at least minimum.
bool has_full_key_exact_or_user_entry(TkxCandidateBuildContext& ctx, std::int32_t minimum);
// The exact lookup holds a full-length complete entry weighing at least
// minimum (the cascade passes 512).
bool has_full_key_exact_entry(TkxCandidateBuildContext& ctx, std::int32_t minimum);
// The complete candidate with one character per syllable and the highest of
// score and dictionary weight, its comment cleared.
bool pick_best_full_length_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                     TkxCandidate& out);
// The partial candidate with the most characters (at least 2; ties: higher
// score) moves to the front.
void promote_longest_partial_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// ORs stage_bit into m_debug_target_candidate_stage_mask when the debug
// target recall text is set and present in the list; never changes the list.
void note_debug_target_stage(TkxCandidateBuildContext& ctx, std::int32_t stage_bit, const TkxCandidateList& list);
// Four-syllable key and parse, a complete candidate, and pair evidence for
// (query key, trimmed text).
bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Merges rows of the same text into the first one (weight and user source
// kept); merged_count is the number of rows merged away.
void merge_duplicate_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t& merged_count);

}  // namespace kx
