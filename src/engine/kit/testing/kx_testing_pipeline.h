#pragma once
// The candidate pipeline the test fixtures give the engines they make; it is
// reached through this declaration so that the fixtures of the lower layers
// name no road. The core's, the passes' and the roads' test programs get the
// programs' pipeline (the lookup's roads, defined in engine/roads/testing);
// the kit's test program, which runs no lookup, gets one that runs none
// (kx_testing_pipeline.cpp here).
#include <memory>

#include "engine/core/kx_engine_pipeline_intf.h"

namespace kx::testing {

std::shared_ptr<IkxCandidatePipeline> testing_candidate_pipeline();

}  // namespace kx::testing
