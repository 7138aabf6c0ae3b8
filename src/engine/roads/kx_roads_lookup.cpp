// The lookup behind the refresh driver: one build context per lookup, the
// cascade, then the steps that close every lookup whichever path ended it
// (the short-evidence contract, literal user words in front, the
// penalised-candidate filter and the last ranked top path).
#include "engine/roads/kx_roads_lookup.h"
#include "engine/core/kx_engine_state.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_after_cascade.h"

namespace kx {

void build_candidates_core(TkxEngineState& e) {
  e.debug.clear_captures();
  if (normalize_lookup_key(e.composition.m_composition_text) != e.short_query.m_short_exact_pair_tail_query)
    e.short_query.clear_pair_tail();

  TkxCandidateBuildContext ctx;
  ctx.reach = TkxPassReach(e);
  ctx.build_lookup_cache = &e.lookup_caches.m_build_lookup_cache;
  run_lookup_cascade(ctx);
  e.last_lookup.m_last_road_trace = ctx.road_trace;
  e.last_lookup.m_last_closing_trace = close_lookup(ctx);
}

}  // namespace kx
