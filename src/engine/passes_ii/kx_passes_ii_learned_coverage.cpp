#include "engine/passes_ii/kx_passes_ii_learned_coverage.h"

namespace kx {

bool key_covered_by_learned_choices(TkxCandidateBuildContext& /*ctx*/, bool /*with_function_words*/) {
  // Stand-in until the learned-choice coverage tests land: finds nothing.
  return false;
}

bool complete_candidate_covered_by_learned_choices(TkxCandidateBuildContext& /*ctx*/,
                                                   const TkxCandidate& /*candidate*/) {
  // Stand-in until the learned-choice coverage tests land: finds nothing.
  return false;
}

bool partial_candidate_covered_by_learned_choices(TkxCandidateBuildContext& /*ctx*/,
                                                  const TkxCandidate& /*candidate*/) {
  // Stand-in until the learned-choice coverage tests land: finds nothing.
  return false;
}

bool top_partial_covered_by_learned_choices(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the learned-choice coverage tests land: finds nothing.
  return false;
}

}  // namespace kx
