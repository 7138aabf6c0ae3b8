#include "engine/passes_i/kx_passes_i_apostrophe.h"

namespace kx {

bool lookup_apostrophe_key_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the apostrophe passes land: finds nothing.
  return false;
}

void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the apostrophe passes land: changes nothing.
}

void promote_explicit_apostrophe_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the apostrophe passes land: changes nothing.
}

void drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                              std::int32_t& /*dropped_count*/) {
  // Stand-in until the apostrophe passes land: changes nothing.
}

}  // namespace kx
