#pragma once
// The passes every lookup route ends with, and the self-drop filter.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// The passes at the end of every lookup route and the perf line
// "perf=[lk=.. seg=.. path=.. rt=.. post=.. sort=.. cache=h/m total=..]".
void finish_lookup_passes(TkxCandidateBuildContext& ctx);
// The self-drop filter of 2..5-syllable keys over m_candidates.
void apply_self_drop_filter(TkxCandidateBuildContext& ctx);

}  // namespace kx
