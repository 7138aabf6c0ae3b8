#pragma once
// Runs one row of the lookup cascade the way the cascade runs it, for the
// tests of the early rows: the row's guard (none: the row does not run and
// answers none), its step (timed as the runner times it), its exit, then,
// when the exit answers a line, the finisher the cascade's table names beside
// it.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "engine/roads/kx_roads_state.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx::testing {

// Answers the exit's line (none: the row went on). Checks that the exit
// itself wrote no perf line: only the finisher ends the lookup.
inline TkxRowExit run_cascade_row(TkxCandidateBuildContext& ctx, std::string_view name) {
  const TkxCascadeRow* row = find_cascade_row(name);
  if (!row || !row->exit || !row->finish) {
    ADD_FAILURE() << "the cascade has no exit row " << name;
    return std::nullopt;
  }
  if (row->guard && !row->guard(ctx)) return std::nullopt;
  const std::u16string timing_before = road_state(ctx).last_lookup.m_last_lookup_timing_info;
  if (run_row_step(*row, ctx)) {
    ADD_FAILURE() << name << ": an exit row's step hands the lookup on to no table";
    return std::nullopt;
  }
  TkxRowExit line = row->exit(ctx);
  EXPECT_EQ(road_state(ctx).last_lookup.m_last_lookup_timing_info, timing_before)
      << name << ": the exit finishes nothing";
  if (line) row->finish(ctx, *line);
  return line;
}

}  // namespace kx::testing
