#include "engine/passes_i/kx_passes_i_head_tail_partials.h"

namespace kx {

bool build_incomplete_last_syllable_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                               TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool build_apostrophe_head_partial_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool build_three_plus_one_partials(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                   TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool build_all_but_last_syllable_partials(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                          TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool build_head_split_partials(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                               TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool build_long_key_head_partials(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                  TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool build_fuzzy_head_partial_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                         TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

bool get_three_syllable_char_pair_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                             TkxCandidateList& /*out*/) {
  // Stand-in until the head-and-tail partial sources land: finds nothing.
  return false;
}

}  // namespace kx
