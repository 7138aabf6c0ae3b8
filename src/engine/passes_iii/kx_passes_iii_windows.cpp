#include "engine/passes_iii/kx_passes_iii_windows.h"

namespace kx {

void promote_window_assembled_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void promote_best_full_window_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void promote_window_supported_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void promote_locked_complete_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void ensure_best_exact_window_consensus_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                                   TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void ensure_best_exact_window_repair_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                                TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

}  // namespace kx
