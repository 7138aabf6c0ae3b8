#include "engine/roads/kx_roads_pass_states.h"

#include <memory>

#include "engine/core/kx_engine_state.h"

namespace kx {

void TkxPassStates::on_event(TkxStateEvent event) {
  for_each_state([event](auto& state) { notify_part(state, event); });
}

TkxPassStates& pass_states(TkxEngineState& e) {
  if (!e.pass_states) e.pass_states = std::make_unique<TkxPassStates>();
  return static_cast<TkxPassStates&>(*e.pass_states);
}

}  // namespace kx
