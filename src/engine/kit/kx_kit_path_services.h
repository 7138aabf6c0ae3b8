#pragma once
// The path services of the lookup a build context has set up, as a pass of
// the narrow contract takes them beside its facts and services: the evidence
// for a key's segment paths (TkxPathEvidence), the engine's path memory
// (TkxSegmentPathMemory), what the session learned of a key's choices and paths
// (TkxLearnedEvidence) and the rank evidence of a candidate (TkxRankEvidence).
// A road, or a pass that still takes the build context, makes them here.
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

inline TkxPathEvidence path_evidence(const TkxCandidateBuildContext& ctx) { return ctx.reach.path_evidence(); }

inline TkxSegmentPathMemory segment_path_memory(const TkxCandidateBuildContext& ctx) {
  return ctx.reach.segment_path_memory();
}

inline TkxLearnedEvidence learned_evidence(const TkxCandidateBuildContext& ctx) { return ctx.reach.learned_evidence(); }

inline TkxRankEvidence rank_evidence(const TkxCandidateBuildContext& ctx) { return ctx.reach.rank_evidence(); }

}  // namespace kx
