#pragma once
// The main road of the lookup cascade: the ordered steps a key takes when no
// fast row of the cascade has answered it. The steps are one table in
// kx_lookup_main_road.cpp, in the order they run; the first step that answers
// true has ended the lookup through its finisher. Only the stand-in step that
// asks the provider for the key's list is built so far; the sub-roads of the
// main road are added to the table in their order.
#include <cstddef>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

struct TkxMainRoadStep {
  const char* name;
  bool (*run)(TkxCandidateBuildContext&);
};

// The steps in order.
const TkxMainRoadStep* main_road_steps(std::size_t& count);

// Runs the steps in order until one ends the lookup and records its name in
// ctx.ended_at_main_road_step. False when no step ended it.
bool run_main_road(TkxCandidateBuildContext& ctx);

}  // namespace kx
