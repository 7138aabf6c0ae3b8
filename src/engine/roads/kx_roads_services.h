#pragma once
// The services a road hands a ranking stage, a page step or a long search,
// made of the state the road runs on through the record of a pass's reach
// (the services hold the parts, never the state).
#include <type_traits>

#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

inline TkxRankingServices ranking_services_of(TkxEngineState& e) { return TkxPassReach(e).ranking_services(); }
inline TkxPageServices page_services_of(TkxEngineState& e) { return TkxPassReach(e).page_services(); }
inline TkxLongSearchServices long_search_services_of(TkxEngineState& e) {
  return TkxLongSearchServices(TkxPassReach(e));
}

// A stage, a page step or a guard takes the state (a road's own step), the ranking
// services or the page services made of it, and the frame.
template <auto f>
decltype(auto) call_with_services(TkxEngineState& e, TkxPageFrame& frame) {
  if constexpr (std::is_invocable_v<decltype(f), TkxEngineState&, TkxPageFrame&>)
    return f(e, frame);
  else if constexpr (std::is_invocable_v<decltype(f), const TkxRankingServices&, TkxPageFrame&>)
    return f(ranking_services_of(e), frame);
  else
    return f(page_services_of(e), frame);
}

}  // namespace kx
