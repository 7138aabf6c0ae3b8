#include "engine/passes_ii/kx_passes_ii_long_list_tests.h"

namespace kx {

bool is_long_complete_top(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the long-key list tests land: finds nothing.
  return false;
}

bool long_list_has_exact_complete(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the long-key list tests land: finds nothing.
  return false;
}

bool is_ultrafast_long_partial_list(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the long-key list tests land: finds nothing.
  return false;
}

bool is_unsettled_long_partial_top(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the long-key list tests land: finds nothing.
  return false;
}

bool subquery_missed_on_partial_top(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the long-key list tests land: finds nothing.
  return false;
}

bool list_has_segment_structure(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the long-key list tests land: finds nothing.
  return false;
}

}  // namespace kx
