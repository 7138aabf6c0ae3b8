#pragma once
// Window repair of the top sentence and its prefix and particle repair.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Full-pinyin keys over 4 syllables with an exact-length complete top:
// windows replaced by better exact words, the repaired text inserted.
void apply_exact_window_repair(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Repairs the top sentence by prefix and particle analysis and moves or
// inserts the repaired text at the top.
void apply_prefix_repair(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
