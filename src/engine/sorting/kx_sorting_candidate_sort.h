#pragma once
// The engine's full candidate sort and its sort evidence.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// The full candidate sort (rank scores, rule passes, front-row guard), the
// order written back into the list.
void sort_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The function-word character of a syllable; empty when none.
std::u16string function_word_char_of_syllable(TkxCandidateBuildContext& ctx, const std::u16string& syllable);

}  // namespace kx
