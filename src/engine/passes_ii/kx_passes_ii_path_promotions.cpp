#include "engine/passes_ii/kx_passes_ii_path_promotions.h"

namespace kx {

bool build_direct_phrase_path_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/) {
  // Stand-in until the path promotions land: finds nothing.
  return false;
}

void apply_three_syllable_partial_order(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                        std::int32_t /*n*/) {
  // Stand-in until the path promotions land: changes nothing.
}

void promote_longest_partial_unless_settled(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                            std::int32_t /*n*/) {
  // Stand-in until the path promotions land: changes nothing.
}

void promote_first_segmented_exact_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path promotions land: changes nothing.
}

void promote_segmented_over_pathless_top(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path promotions land: changes nothing.
}

void infer_paths_for_top_complete_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path promotions land: changes nothing.
}

void promote_best_path_scored_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path promotions land: changes nothing.
}

}  // namespace kx
