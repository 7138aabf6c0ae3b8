#pragma once
// Typed apostrophe syllable boundaries.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Keeps the candidates consistent with the typed syllable boundaries or
// supported by reference, de-duplicated by lower-cased text.
void filter_candidates_by_apostrophes(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                      const TkxCandidateList& reference);
// Once per build: the syllables of the apostrophe-separated pieces; true
// when they are exactly syllable_count.
bool parse_apostrophe_syllables(TkxCandidateBuildContext& ctx);

}  // namespace kx
