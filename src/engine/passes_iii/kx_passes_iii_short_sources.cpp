#include "engine/passes_iii/kx_passes_iii_short_sources.h"

namespace kx {

void ensure_sentence_particle_tail_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the short-key passes land: changes nothing.
}

void ensure_numeral_measure_word_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the short-key passes land: changes nothing.
}

void build_short_segment_dp_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the short-key passes land: changes nothing.
}

void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the short-key passes land: changes nothing.
}

}  // namespace kx
