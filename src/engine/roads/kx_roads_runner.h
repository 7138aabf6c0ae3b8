#pragma once
// The one row type of the lookup's roads and the runner of a table of rows.
// The cascade, the main road, its sub-roads' sequences and page assembly are
// each one table, in the order its rows run; a row's name is what traces and
// tests see.
//
// A row has up to four parts, each optional:
//   guard  - the row runs only when it answers true (nullptr: always);
//   run    - the row's step; it answers true only when it handed the lookup
//            on to another table (a road's sub-road, an early row's own
//            table) and a row there ended it;
//   exit   - asked after the step: a summary line ends the lookup, and the
//            runner hands it to the row's finisher; no answer goes on;
//   finish - the finisher of the exit.
// A pass never finishes a lookup: it changes the list, and the exit row
// that follows it says whether the road ends there and through which
// finisher.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

template <class... Frame>
struct TkxRoadRow {
  const char* name;
  bool (*run)(Frame&...) = nullptr;
  bool (*guard)(Frame&...) = nullptr;
  TkxRowExit (*exit)(Frame&...) = nullptr;
  void (*finish)(Frame&..., const std::u16string& summary) = nullptr;
};

// An exit's answer: the marker when the road ends there, else none.
inline TkxRowExit exit_when(bool ends, std::u16string_view marker) {
  if (!ends) return std::nullopt;
  return std::u16string(marker);
}

// Runs the rows in order until one ends the road and answers that row's name,
// or nullptr when every row ran. The name of each row run (its guard held) is
// appended to trace.
template <class... Frame>
const char* run_road_rows(const TkxRoadRow<Frame...>* rows, std::size_t count, TkxRoadTrace& trace,
                          Frame&... frame) {
  for (std::size_t i = 0; i < count; ++i) {
    const TkxRoadRow<Frame...>& row = rows[i];
    if (row.guard && !row.guard(frame...)) continue;
    trace.push_back(row.name);
    if (row.run && row.run(frame...)) return row.name;
    if (row.exit) {
      if (TkxRowExit summary = row.exit(frame...)) {
        row.finish(frame..., *summary);
        return row.name;
      }
    }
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
