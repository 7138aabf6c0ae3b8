#pragma once
// The candidate pipeline the programs give their engines: a lookup runs the
// cascade and its roads (build_candidates_core), a page request runs page
// assembly over a frame prepared for the composition.
#include <memory>

#include "engine/core/kx_engine_pipeline_intf.h"

namespace kx {

// The one pipeline every engine may share: it keeps no state of its own.
std::shared_ptr<IkxCandidatePipeline> candidate_pipeline();

}  // namespace kx
