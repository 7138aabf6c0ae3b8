#pragma once
// The strict exact sentence and sub-query sentence solver.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Keys over 9 syllables: the strict exact sentence and sub-query solver;
// found is set when it placed a sentence.
void ensure_best_subquery_sentence_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                     bool& found);

}  // namespace kx
