#pragma once
// Row makers for the display stages' tables (the driver's routes and the
// sequences they run): a stage as a row, a stage mark, a whole table run as
// one row, and the guards that bound a row by the query's syllable count.
#include <cstdint>
#include <iterator>

#include "engine/kit/kx_kit_page_frame.h"
#include "engine/roads/kx_roads_display.h"
#include "engine/roads/kx_roads_services.h"

namespace kx {

// A stage as a row: it changes the list and never ends the route.
template <auto stage>
bool stage_row(TkxEngineState& e, TkxPageFrame& frame) {
  call_with_services<stage>(e, frame);
  return false;
}

// A stage mark: closes the interval the previous mark began.
template <const char16_t* label>
bool mark_row(TkxEngineState& e, TkxPageFrame& frame) {
  mark_display_stage(ranking_services_of(e), frame, label);
  return false;
}

// Every row of a table, in order, as one row (their names follow its own in
// the trace). The row ends the route when a row of the table did, and leaves
// that row's name in frame.group_end.
template <const auto& rows>
bool sequence_row(TkxEngineState& e, TkxPageFrame& frame) {
  const char* ended = run_road_rows(std::data(rows), std::size(rows), frame.trace, e, frame);
  if (!ended) return false;
  frame.group_end = ended;
  return true;
}

// Guards: a test of the state or of the ranking services, and the frame.
template <auto test>
bool unless(TkxEngineState& e, TkxPageFrame& frame) {
  return !call_with_services<test>(e, frame);
}

template <auto test>
bool when(TkxEngineState& e, TkxPageFrame& frame) {
  return call_with_services<test>(e, frame);
}

template <std::int32_t n>
bool at_least_syllables(TkxEngineState&, TkxPageFrame& frame) {
  return frame.syllable_count >= n;
}

template <std::int32_t n>
bool at_most_syllables(TkxEngineState&, TkxPageFrame& frame) {
  return frame.syllable_count <= n;
}

}  // namespace kx
