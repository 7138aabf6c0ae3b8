#include "engine/passes_i/kx_passes_i_leading_prefix.h"

namespace kx {

bool parse_key_syllables(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                         TkxPinyinParseResult& /*out_syllables*/) {
  // Stand-in until the leading-prefix sources land: finds nothing.
  return false;
}

bool is_place_direction_suffix_char(TkxCandidateBuildContext& /*ctx*/, const TkxStringArray& /*characters*/,
                                    std::int32_t /*index*/) {
  // Stand-in until the leading-prefix sources land: finds nothing.
  return false;
}

bool lookup_exact_leading_prefix_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                            TkxCandidateList& /*out*/) {
  // Stand-in until the leading-prefix sources land: finds nothing.
  return false;
}

bool build_leading_prefix_partial_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                             TkxCandidateList& /*out*/) {
  // Stand-in until the leading-prefix sources land: finds nothing.
  return false;
}

bool lookup_string_prefix_exact_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                           TkxCandidateList& /*out*/) {
  // Stand-in until the leading-prefix sources land: finds nothing.
  return false;
}

bool build_leading_syllables_partials(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                      TkxCandidateList& /*out*/) {
  // Stand-in until the leading-prefix sources land: finds nothing.
  return false;
}

}  // namespace kx
