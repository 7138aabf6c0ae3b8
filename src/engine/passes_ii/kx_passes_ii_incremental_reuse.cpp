#include "engine/passes_ii/kx_passes_ii_incremental_reuse.h"

namespace kx {

bool try_incremental_single_tail_reuse(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                       std::u16string& /*out_path*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_incremental_tail_reuse(TkxCandidateBuildContext& /*ctx*/, std::int32_t /*n*/, TkxCandidate& /*out*/,
                                std::u16string& /*out_path*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_long_tail_partial_reuse(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool build_incremental_partial_reuse(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/,
                                     bool /*skip_tail_check*/, std::int32_t /*min_chars*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_short_321_tail_reuse(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/,
                              std::int32_t /*min_chars*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_long_incomplete_tail_reuse(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_pronoun_connector_partial_early(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_pronoun_connector_tail(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_pronoun_connector_predictive(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_stable_tail_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                               std::u16string& /*out_path*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_directional_previous_reuse(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                    std::u16string& /*out_path*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool try_directional_previous_path(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                   std::u16string& /*out_path*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

bool extend_with_direction_tail(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/,
                                const std::u16string& /*path*/, TkxCandidate& /*out*/,
                                std::u16string& /*out_path*/) {
  // Stand-in until the incremental reuse passes land: finds nothing.
  return false;
}

}  // namespace kx
