/*
 * Passes engine events to each state member, and copies or swaps only the part a deferred page
 * restores.
 */
#include "engine/roads/kx_roads_pass_states.h"

#include <memory>
#include <utility>

#include "engine/core/kx_engine_state.h"

namespace kx {

void TkxPassStates::on_event(TkxStateEvent event) {
  for_each_state([event](auto& state) { notify_part(state, event); });
}

std::unique_ptr<IkxPassStates> TkxPassStates::copy_page_states() const {
  auto copy = std::make_unique<TkxPassStates>();
  // The copy's other members stay freshly constructed.
  copy->tab_bases = tab_bases;
  return copy;
}

void TkxPassStates::swap_page_states(IkxPassStates& other) {
  using std::swap;
  swap(tab_bases, static_cast<TkxPassStates&>(other).tab_bases);
}

TkxPassStates& pass_states(TkxEngineState& e) {
  if (!e.pass_states) e.pass_states = std::make_unique<TkxPassStates>();
  // Unchecked cast: a pipeline's make_pass_states must return null or a TkxPassStates.
  return static_cast<TkxPassStates&>(*e.pass_states);
}

}  // namespace kx
