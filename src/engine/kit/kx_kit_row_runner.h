#pragma once
// The one row type of the lookup's roads and the runner of a table of rows.
// The cascade, the main road, its sub-roads' sequences and page assembly are
// each one table, in the order its rows run; a row's name is what traces and
// tests see. A finisher that runs a series of timed steps of its own (the
// final pipeline's two roads, the fast paths' stages) runs it as a table of
// the same rows through the same runner, which is why both live in the kit:
// every stage time and perf counter of a lookup is the runner's.
//
// A row has up to five parts, each optional:
//   stage  - the timing field the runner appends after the step, in debug
//            mode (" name=ms"), counted from the tick stage_from names: the
//            row's start (the default), the row's start kept in the
//            lookup's stage_tick, the tick an earlier row kept there, or
//            the lookup's start; a row without a stage whose stage_from
//            is row_kept keeps its start in stage_tick all the same, for
//            a stage of a later row (stage_from kept) that times it;
//            a row whose stage_span is through_exit times its step and its
//            exit together, and appends the field after the exit, only when
//            the exit lets the lookup go on; one whose stage_span is
//            step_if_elapsed appends its field only when time has passed
//            during the step;
//   guard  - the row runs only when it answers true (nullptr: always);
//   run    - the row's step; it answers true only when it handed the lookup
//            on to another table (a road's sub-road, an early row's own
//            table) and a row there ended it;
//   exit   - asked after the step: a summary line ends the lookup, and the
//            runner hands it to the row's finisher; no answer goes on;
//   finish - the finisher of the exit;
//   finish_stage - the finisher's timing field, appended after it in debug
//            mode, counted from the finisher's start kept in stage_tick (or
//            from a later start a finishing step kept there);
//   perf_time - a perf counter of the lookup (post_ms, sort_ms) the step's
//            time is added to, in every mode;
//   exit_perf_time - a perf counter the exit's placing of what it found is
//            added to, in every mode, when the exit ends the road: from the
//            start the exit kept in stage_tick once its source answered to
//            the exit's answer, before the finisher (the early rows' sorts);
//   note   - the debug note the runner appends to the lookup's notes in
//            debug mode, after the step (and its stage field) and before the
//            exit is asked (the skip a row's guard chose:
//            " tprep_fast=[skip-ultra-long]");
//   note_of - the same for a note made of what the step left in the frame
//            (the top it placed), asked in debug mode only; an empty answer
//            appends nothing.
// A row's notes go where row_notes answers for its frame: the lookup's
// full-path notes for a frame of the lookup, the lookup's line for the
// frames that run after the line was written (the closing rows', the page's).
// A pass never finishes a lookup: it changes the list, and the exit row
// that follows it says whether the road ends there and through which
// finisher. A row runs one pass; a sequence of passes is a named group of
// rows (group_rows, kx_roads_frame.h), whose rows follow its name in the
// trace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// Where a row's stage time counts from.
enum class TkxStageTick : std::uint8_t {
  row,       // the row's start
  row_kept,  // the row's start, kept in the lookup's stage_tick as well
  kept,      // the tick an earlier row kept in stage_tick (a stage that
             // times that row and the rows after it)
  lookup,    // the lookup's start (start_tick)
};

// What a row's stage times.
enum class TkxStageSpan : std::uint8_t {
  step,             // the step, the field appended before the exit is asked
  through_exit,     // the step and the exit, the field appended after the exit
                    // when the lookup goes on (an exit that times its own test)
  step_if_elapsed,  // the step, the field appended only when time has passed
                    // during it (the fast paths' many stages, most of which
                    // take no time)
};

template <class... Frame>
struct TkxRoadRow {
  const char* name;
  bool (*run)(Frame&...) = nullptr;
  bool (*guard)(Frame&...) = nullptr;
  TkxRowExit (*exit)(Frame&...) = nullptr;
  void (*finish)(Frame&..., const std::u16string& summary) = nullptr;
  std::u16string_view stage = {};
  TkxStageTick stage_from = TkxStageTick::row;
  TkxStageSpan stage_span = TkxStageSpan::step;
  std::uint64_t TkxCandidateBuildContext::*perf_time = nullptr;
  std::u16string_view finish_stage = {};
  std::u16string_view note = {};
  std::u16string (*note_of)(Frame&...) = nullptr;
  std::uint64_t TkxCandidateBuildContext::*exit_perf_time = nullptr;
};

// An exit's answer: the marker when the road ends there, else none.
inline TkxRowExit exit_when(bool ends, std::u16string_view marker) {
  if (!ends) return std::nullopt;
  return std::u16string(marker);
}

// The lookup a frame belongs to, for the rows' stage times: a frame of the
// lookup's rows is the build context itself or holds it (row_context
// overloads beside the frame's type).
inline TkxCandidateBuildContext& row_context(TkxCandidateBuildContext& ctx) { return ctx; }

// The notes a row of the lookup writes to in debug mode (the full-path
// notes), nullptr outside it. A frame whose rows write elsewhere has a
// row_notes overload beside its type.
inline std::u16string* row_notes(TkxCandidateBuildContext& ctx) {
  return ctx.mode().debug_mode ? &ctx.last_lookup().m_last_full_path_debug_info : nullptr;
}

// Where a row's notes go: its frame's row_notes, else those of the lookup the
// frame belongs to; nullptr outside debug mode or for a frame of neither.
template <class... Frame>
std::u16string* row_note_target(Frame&... frame) {
  if constexpr (requires { row_notes(frame...); })
    return row_notes(frame...);
  else if constexpr (requires { row_context(frame...); })
    return row_notes(row_context(frame...));
  else
    return nullptr;
}

// A row's notes, its fixed note and then the one it makes, in debug mode.
template <class... Frame>
void append_row_notes(const TkxRoadRow<Frame...>& row, Frame&... frame) {
  if (row.note.empty() && !row.note_of) return;
  std::u16string* notes = row_note_target(frame...);
  if (!notes) return;
  *notes += row.note;
  if (row.note_of) *notes += row.note_of(frame...);
}

// The tick a timed row counts from, taken before its step.
template <class... Frame>
std::uint64_t start_row_stage(const TkxRoadRow<Frame...>& row, Frame&... frame) {
  TkxCandidateBuildContext& ctx = row_context(frame...);
  switch (row.stage_from) {
    case TkxStageTick::lookup: return ctx.start_tick;
    case TkxStageTick::kept: return ctx.stage_tick;
    case TkxStageTick::row_kept: ctx.stage_tick = lookup_tick(); return ctx.stage_tick;
    case TkxStageTick::row: break;
  }
  return lookup_tick();
}

// A row's step, timed when the row has a stage and its frame belongs to a
// lookup; answers what the step answered.
template <class... Frame>
bool run_row_stage_step(const TkxRoadRow<Frame...>& row, Frame&... frame) {
  if constexpr (requires { row_context(frame...); }) {
    if (!row.stage.empty() && row.stage_span != TkxStageSpan::through_exit) {
      const std::uint64_t tick = start_row_stage(row, frame...);
      const bool ended = row.run && row.run(frame...);
      if (row.stage_span == TkxStageSpan::step || lookup_tick() != tick)
        append_stage_time(row_context(frame...), row.stage, tick);
      return ended;
    }
    if (row.stage_from == TkxStageTick::row_kept) row_context(frame...).stage_tick = lookup_tick();
  }
  return row.run && row.run(frame...);
}

// The same, its time added to the row's perf counter when it names one.
template <class... Frame>
bool run_row_step(const TkxRoadRow<Frame...>& row, Frame&... frame) {
  if constexpr (requires { row_context(frame...); }) {
    if (row.perf_time) {
      const std::uint64_t tick = lookup_tick();
      const bool ended = run_row_stage_step(row, frame...);
      row_context(frame...).*row.perf_time += lookup_tick() - tick;
      return ended;
    }
  }
  return run_row_stage_step(row, frame...);
}

// A row's step and exit; true when the row ended the road. A row whose stage
// spans its exit is timed here, its field appended when the road goes on.
template <class... Frame>
bool run_row_step_and_exit(const TkxRoadRow<Frame...>& row, Frame&... frame) {
  std::uint64_t tick = 0;
  bool through_exit = false;
  if constexpr (requires { row_context(frame...); }) {
    through_exit = !row.stage.empty() && row.stage_span == TkxStageSpan::through_exit;
    if (through_exit) tick = start_row_stage(row, frame...);
  }
  if (run_row_step(row, frame...)) return true;
  append_row_notes(row, frame...);
  if (row.exit) {
    if (TkxRowExit summary = row.exit(frame...)) {
      if constexpr (requires { row_context(frame...); }) {
        if (row.exit_perf_time) {
          TkxCandidateBuildContext& ctx = row_context(frame...);
          ctx.*row.exit_perf_time += lookup_tick() - ctx.stage_tick;
        }
        if (!row.finish_stage.empty()) {
          TkxCandidateBuildContext& ctx = row_context(frame...);
          ctx.stage_tick = lookup_tick();
          row.finish(frame..., *summary);
          append_stage_time(ctx, row.finish_stage, ctx.stage_tick);
          return true;
        }
      }
      row.finish(frame..., *summary);
      return true;
    }
  }
  if constexpr (requires { row_context(frame...); }) {
    if (through_exit) append_stage_time(row_context(frame...), row.stage, tick);
  }
  return false;
}

// Runs the rows in order until one ends the road and answers that row's name,
// or nullptr when every row ran. The name of each row run (its guard held) is
// appended to trace; a row with a stage has its stage time appended to the
// lookup's timing fields right after its step, before its exit is asked (or,
// spanning its exit, after the exit when the road goes on).
template <class... Frame>
const char* run_road_rows(const TkxRoadRow<Frame...>* rows, std::size_t count, TkxRoadTrace& trace, Frame&... frame) {
  for (std::size_t i = 0; i < count; ++i) {
    const TkxRoadRow<Frame...>& row = rows[i];
    if (row.guard && !row.guard(frame...)) continue;
    trace.push_back(row.name);
    if (run_row_step_and_exit(row, frame...)) return row.name;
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
