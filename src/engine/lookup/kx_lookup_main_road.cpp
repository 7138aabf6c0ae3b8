// The main road's steps and their order.
#include "engine/lookup/kx_lookup_main_road.h"

#include <algorithm>

#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_state.h"
#include "engine/lookup/kx_lookup_cascade.h"

namespace kx {
namespace {

// Stands in for the sub-roads of the main road until they are built: the
// provider's ranked list of the key, else the composition itself as the one
// candidate. Always ends the lookup.
bool step_provider_list(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  std::u16string marker = u"lookup=1";
  if (e.dictionary.m_dictionary && !ctx.lookup_key.empty()) {
    timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup(ctx.lookup_key, e.candidates.m_candidates); });
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int32_t>(candidate_lookup_limit(e), 0));
    if (e.candidates.m_candidates.size() > limit) e.candidates.m_candidates.resize(limit);
  }
  if (e.candidates.m_candidates.empty()) {
    TkxCandidate fallback;
    fallback.text = e.composition.m_composition_display_text.empty() ? e.composition.m_composition_text : e.composition.m_composition_display_text;
    fallback.comment = ctx.key_syllable_text;
    e.candidates.m_candidates.push_back(std::move(fallback));
    marker = u"fallback=1";
  }
  // The road's debug text carries its stage times between the summary and
  // the top's line.
  finish_inline(ctx, six_flag_summary(ctx, marker) + e.last_lookup.m_last_full_path_debug_info);
  return true;
}

// The main road in order.
constexpr TkxMainRoadStep kx_main_road_steps[] = {
    {"provider-list", step_provider_list},
};

}  // namespace

const TkxMainRoadStep* main_road_steps(std::size_t& count) {
  count = std::size(kx_main_road_steps);
  return kx_main_road_steps;
}

bool run_main_road(TkxCandidateBuildContext& ctx) {
  for (const TkxMainRoadStep& step : kx_main_road_steps) {
    if (step.run(ctx)) {
      ctx.ended_at_main_road_step = step.name;
      return true;
    }
  }
  return false;
}

}  // namespace kx
