#include "engine/passes_i/kx_passes_i_list_utilities.h"

namespace kx {

void clear_candidate_comments(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list utilities land: changes nothing.
}

bool has_full_key_exact_or_user_entry(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*minimum*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

bool has_full_key_exact_entry(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*minimum*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

bool pick_best_full_length_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                     TkxCandidate& /*out*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

void promote_longest_partial_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list utilities land: changes nothing.
}

void note_debug_target_stage(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*stage_bit*/,
                             const TkxCandidateList& /*list*/) {
  // Stand-in until the list utilities land: changes nothing.
}

bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/) {
  // Stand-in until the list utilities land: finds nothing.
  return false;
}

void merge_duplicate_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                std::int32_t& /*merged_count*/) {
  // Stand-in until the list utilities land: changes nothing.
}

}  // namespace kx
