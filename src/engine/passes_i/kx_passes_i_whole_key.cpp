#include "engine/passes_i/kx_passes_i_whole_key.h"

namespace kx {

bool build_single_char_head_partials(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                     TkxCandidateList& /*out*/) {
  // Stand-in until the whole-key passes land: finds nothing.
  return false;
}

bool lookup_partial_syllable_prefix_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the whole-key passes land: finds nothing.
  return false;
}

void merge_lookup_candidates_with_length_boost(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                               const std::u16string& /*key*/) {
  // Stand-in until the whole-key passes land: changes nothing.
}

void promote_learned_full_query_exact(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                      std::int32_t /*score*/) {
  // Stand-in until the whole-key passes land: changes nothing.
}

void promote_reduplicated_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                    std::int32_t /*n*/) {
  // Stand-in until the whole-key passes land: changes nothing.
}

void merge_full_length_exact_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                        const std::u16string& /*key*/) {
  // Stand-in until the whole-key passes land: changes nothing.
}

}  // namespace kx
