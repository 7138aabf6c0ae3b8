#include "engine/passes_ii/kx_passes_ii_resolved_query.h"

namespace kx {

// ensure_resolved_full_query_candidate_visible and promote_subspan_assembled_sentence:
// kx_passes_ii_resolved_promotions.cpp.

bool seed_resolved_two_syllable_top(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the resolved-query passes land: finds nothing.
  return false;
}

bool has_exact_complete_dictionary_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the resolved-query passes land: finds nothing.
  return false;
}

void promote_repeated_or_strongest_exact_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the resolved-query passes land: changes nothing.
}

// promote_local_chunk_consensus_candidate: kx_passes_ii_resolved_promotions.cpp.

}  // namespace kx
