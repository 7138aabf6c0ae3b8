#pragma once
// The candidate pipeline the test fixtures give the engines they make. It is
// the programs' pipeline (the lookup's roads); it is reached through this
// declaration so that the fixtures of the lower layers name no road. Defined
// in engine/roads/testing, which every engine test program links.
#include <memory>

#include "engine/core/kx_engine_pipeline_intf.h"

namespace kx::testing {

std::shared_ptr<IkxCandidatePipeline> testing_candidate_pipeline();

}  // namespace kx::testing
