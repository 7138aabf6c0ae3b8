#include "engine/passes_iii/kx_passes_iii_full_query.h"

namespace kx {

void ensure_full_query_exact_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                        TkxCandidateList& /*list*/) {
  // Stand-in until the full-query passes land: changes nothing.
}

// promote_span_dp_sentence: kx_passes_iii_span_dp.cpp.

void promote_two_word_split_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the full-query passes land: changes nothing.
}

}  // namespace kx
