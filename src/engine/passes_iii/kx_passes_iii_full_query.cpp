#include "engine/passes_iii/kx_passes_iii_full_query.h"

namespace kx {

void ensure_full_query_exact_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                        TkxCandidateList& /*list*/) {
  // Stand-in until the full-query passes land: changes nothing.
}

void promote_span_dp_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the full-query passes land: changes nothing.
}

}  // namespace kx
