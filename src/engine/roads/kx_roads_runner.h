#pragma once
// The one row type of the lookup's roads and the runner of a table of rows.
// The cascade, the main road and page assembly are each one table, in the
// order its rows run; a row's name is what traces and tests see.
#include <cstddef>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// One row: its name and its step. The step answers true when it ended the
// road, and the rows after it do not run (a page step never ends its road).
template <class... Frame>
struct TkxRoadRow {
  const char* name;
  bool (*run)(Frame&...);
};

// Runs the rows in order until one ends the road and answers that row's name,
// or nullptr when every row ran. The name of each row run is appended to trace.
template <class... Frame>
const char* run_road_rows(const TkxRoadRow<Frame...>* rows, std::size_t count, TkxRoadTrace& trace,
                          Frame&... frame) {
  for (std::size_t i = 0; i < count; ++i) {
    trace.push_back(rows[i].name);
    if (rows[i].run(frame...)) return rows[i].name;
  }
  return nullptr;
}

// The names of a table's rows, in order.
template <class... Frame>
TkxRoadTrace road_row_names(const TkxRoadRow<Frame...>* rows, std::size_t count) {
  TkxRoadTrace names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(rows[i].name);
  return names;
}

}  // namespace kx
