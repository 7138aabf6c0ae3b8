#include "engine/passes_ii/kx_passes_ii_exact_promotion.h"

namespace kx {

void promote_best_exact_complete_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the exact promotions land: changes nothing.
}

bool promote_ranked_partial_phrase(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                   std::int32_t /*min_units*/) {
  // Stand-in until the exact promotions land: finds nothing.
  return false;
}

bool promote_ranked_partial_unless_weak_complete(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                                 std::int32_t /*min_units*/) {
  // Stand-in until the exact promotions land: finds nothing.
  return false;
}

void promote_strongest_short_exact_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the exact promotions land: changes nothing.
}

void merge_short_exact_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the exact promotions land: changes nothing.
}

}  // namespace kx
