#include "engine/passes_i/kx_passes_i_prefix_fast_path_filters.h"

namespace kx {

void filter_misaligned_prefix_fast_path_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                                   std::int32_t& misaligned) {
  // Stand-in until the prefix fast-path filters land: removes nothing.
  misaligned = 0;
}

void filter_unspelled_prefix_fast_path_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the prefix fast-path filters land: removes nothing.
}

void filter_unsupported_three_syllable_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                                  std::int32_t& /*misaligned*/) {
  // Stand-in until the prefix fast-path filters land: removes nothing.
}

}  // namespace kx
