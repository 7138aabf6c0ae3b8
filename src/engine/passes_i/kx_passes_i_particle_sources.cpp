#include "engine/passes_i/kx_passes_i_particle_sources.h"

namespace kx {

bool build_trailing_particle_split_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                              TkxCandidateList& /*out*/) {
  // Stand-in until the particle sources land: finds nothing.
  return false;
}

bool attach_trailing_particle_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                         const TkxCandidateList& /*list*/, TkxCandidateList& /*out*/) {
  // Stand-in until the particle sources land: finds nothing.
  return false;
}

bool build_sentence_final_particle_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                              TkxCandidateList& /*out*/) {
  // Stand-in until the particle sources land: finds nothing.
  return false;
}

void promote_sentence_final_particle_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the particle sources land: changes nothing.
}

void add_particle_tail_rewrite_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the particle sources land: changes nothing.
}

void apply_particle_and_measure_word_tails(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the particle sources land: changes nothing.
}

}  // namespace kx
