#include "engine/solvers/kx_solvers_sub_query.h"

namespace kx {

void ensure_best_subquery_sentence_candidate_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                                     bool& /*found*/) {
  // Stand-in until the sub-query solver lands: changes nothing.
}

}  // namespace kx
