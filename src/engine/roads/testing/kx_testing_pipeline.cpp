/*
 * Gives tests the candidate pipeline that the roads code itself provides.
 */
#include "engine/kit/testing/kx_testing_pipeline.h"

#include "engine/roads/kx_roads_pipeline.h"

namespace kx::testing {

std::shared_ptr<IkxCandidatePipeline> testing_candidate_pipeline() { return candidate_pipeline(); }

}  // namespace kx::testing
