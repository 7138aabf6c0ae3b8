#pragma once
// The whole engine state behind a build context, for the roads alone. A road
// made the context's reach from the state (TkxPassReach(e)) and may take the
// state back from it; a pass reaches only the parts the reach names, through
// the context's accessors, and cannot include this header (the layers and the
// pass order forbid it).
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

struct TkxRoadStateAccess {
  static TkxEngineState& state(const TkxPassReach& reach) { return *reach.m_state; }
};

// The state the context's lookup runs on.
inline TkxEngineState& road_state(const TkxCandidateBuildContext& ctx) { return TkxRoadStateAccess::state(ctx.reach); }

}  // namespace kx
