#include "engine/passes_ii/kx_passes_ii_list_filters.h"

namespace kx {

void keep_partial_candidate_in_top_n(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                     std::int32_t /*n*/) {
  // Stand-in until the list filters land: changes nothing.
}

void drop_candidates_shorter_than(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                  std::int32_t /*n*/) {
  // Stand-in until the list filters land: changes nothing.
}

void drop_single_char_complete_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list filters land: changes nothing.
}

void drop_unweighted_complete_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list filters land: changes nothing.
}

}  // namespace kx
