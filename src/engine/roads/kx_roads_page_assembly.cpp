#include "engine/roads/kx_roads_page_assembly.h"

#include <iterator>

#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_state.h"
#include "engine/page/kx_page_long_pool_step.h"
#include "engine/roads/kx_roads_display.h"

namespace kx {
namespace {

// The window of the current page, each entry with its row of m_candidates.
void cut_window(TkxEngineState& e, TkxDisplayStageContext& frame) {
  TkxIntArray rows(e.candidates.m_candidates.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::int32_t>(i);
  slice_candidate_page(e.candidates.m_candidates, rows, e.paging.m_page_index, frame.page_size, frame.page,
                       frame.page_sources);
}

void store_page(TkxEngineState& e, TkxDisplayStageContext& frame) {
  if (frame.page.empty()) return;
  store_visible_candidates_cache(e, frame.page, frame.page_sources, frame.page_size);
}

// A page step changes the frame and never ends the assembly.
template <void (*step)(TkxEngineState&, TkxDisplayStageContext&)>
bool page_step(TkxEngineState& e, TkxDisplayStageContext& frame) {
  step(e, frame);
  return false;
}

// The display sequence's rows run inside their own row, so their names join
// the trace after it.
bool display_stages(TkxEngineState& e, TkxDisplayStageContext& frame) {
  run_display_stages(e, frame);
  return false;
}

constexpr TkxPageStep kx_page_steps[] = {
    {"display", display_stages},
    {"exactfull", page_step<collect_exact_full_candidates>},
    {"window", page_step<cut_window>},
    {"longpool", page_step<run_long_pool_page_step>},
    {"store", page_step<store_page>},
};

}  // namespace

const TkxPageStep* page_steps(std::size_t& count) {
  count = std::size(kx_page_steps);
  return kx_page_steps;
}

void assemble_visible_page(TkxEngineState& e, TkxDisplayStageContext& frame) {
  run_road_rows(kx_page_steps, std::size(kx_page_steps), frame.trace, e, frame);
}

}  // namespace kx
