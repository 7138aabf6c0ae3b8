#include "engine/passes_ii/kx_passes_ii_learned_choice.h"

namespace kx {

bool learned_choice_overridden(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                               const std::u16string& /*text*/) {
  // Stand-in until the learned-choice passes land: finds nothing.
  return false;
}

void add_learned_query_choice_bonuses(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                      TkxCandidateList& /*list*/) {
  // Stand-in until the learned-choice passes land: changes nothing.
}

void ensure_learned_query_choice_visible(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                         TkxCandidateList& /*list*/) {
  // Stand-in until the learned-choice passes land: changes nothing.
}

}  // namespace kx
