#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/roads/kx_roads_frame.h"
#include "platform/kx_clock.h"
#include "platform/testing/kx_clock_guard.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::find_candidate;
using testing::rule_candidate;
using testing::TkxLookupFixture;

// The clock the timed rows below advance: each step takes a known time.
TkxManualClock* g_timed_row_clock = nullptr;

bool timed_step_of_five(TkxSequenceFrame&) {
  g_timed_row_clock->advance(5);
  return false;
}

bool timed_step_of_three(TkxSequenceFrame&) {
  g_timed_row_clock->advance(3);
  return false;
}

// Keeps where stage_tick stood during the step, in the frame's answer.
bool timed_step_reading_stage_tick(TkxSequenceFrame& f) {
  f.answer = f.ctx.stage_tick == g_timed_row_clock->now_ms();
  g_timed_row_clock->advance(7);
  return false;
}

bool row_never_runs(TkxSequenceFrame&) { return false; }

// Ends the road when the row's stage time is already in the notes.
TkxRowExit exit_after_stage_time(TkxSequenceFrame& f) {
  f.built = f.ctx.last_lookup().m_last_full_path_debug_info.ends_with(u" tkept=7");
  return exit_when(true, u"");
}

void finish_nothing(TkxSequenceFrame&, const std::u16string&) {}
void finish_after_four_for_perf(TkxSequenceFrame&, const std::u16string&) { g_timed_row_clock->advance(4); }

constexpr TkxSequenceRow kx_timed_group_rows[] = {
    {.name = "grouped-first", .run = timed_step_of_three},
    {.name = "grouped-second", .run = timed_step_of_three},
};

constexpr TkxSequenceRow kx_timed_rows[] = {
    {.name = "own-start", .run = timed_step_of_five, .stage = u"town"},
    {.name = "lookup-start", .run = timed_step_of_three, .stage = u"tabs", .stage_from = TkxStageTick::lookup},
    {.name = "guarded-out", .run = timed_step_of_five, .guard = row_never_runs, .stage = u"tskipped"},
    {.name = "no-step", .stage = u"tnone"},
    {.name = "group", .run = group_rows<kx_timed_group_rows>, .stage = u"tgroup"},
    {.name = "keep-start", .run = timed_step_of_three, .stage = u"tkeep", .stage_from = TkxStageTick::row_kept},
    {.name = "since-kept", .run = timed_step_of_five, .stage = u"tsince", .stage_from = TkxStageTick::kept},
    {.name = "keeps-start-only", .run = timed_step_of_three, .stage_from = TkxStageTick::row_kept},
    {.name = "since-untimed", .stage = u"tuntimed", .stage_from = TkxStageTick::kept},
    {.name = "kept",
     .run = timed_step_reading_stage_tick,
     .exit = exit_after_stage_time,
     .finish = finish_nothing,
     .stage = u"tkept",
     .stage_from = TkxStageTick::row_kept},
    {.name = "after-the-end", .run = timed_step_of_five, .stage = u"tafter"},
};

// A lookup of "nihao" under a manual clock from 1000, which the timed rows
// above advance; run() runs a table of rows on it as a sub-road's sequence.
class TkxTimedRowRun {
 public:
  explicit TkxTimedRowRun(bool debug) : f(debug), ctx(f.set_up(u"nihao")), before_(notes()) {
    g_timed_row_clock = &clock;
    ctx.road_trace.clear();
  }
  ~TkxTimedRowRun() { g_timed_row_clock = nullptr; }
  TkxTimedRowRun(const TkxTimedRowRun&) = delete;
  TkxTimedRowRun& operator=(const TkxTimedRowRun&) = delete;

  bool run(const TkxSequenceRow* rows, std::size_t count) { return run_sequence(rows, count, frame); }
  // What the rows appended to the lookup's notes since the last call.
  std::string added() {
    const std::string text = u8(notes().substr(before_.size()));
    before_ = notes();
    return text;
  }

  TkxManualClock clock{1000};
  TkxClockGuard guard{clock};
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx;
  TkxSequenceFrame frame = sequence_frame(ctx);

 private:
  const std::u16string& notes() { return f.e().last_lookup.m_last_full_path_debug_info; }
  std::u16string before_;
};

// The runner times a row with a stage in debug mode only: from the row's
// start (or the lookup's, or the start an earlier row kept, timed or not),
// after the step and before the exit; a guarded-out row leaves no field, a
// row without a step its field of 0, and a group one field for all its rows,
// whose names follow the group's in the trace.
TEST(RoadRunner, ARowsStageTimeIsAppendedAfterItsStep) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    r.ctx.start_tick = 980;
    EXPECT_TRUE(r.run(kx_timed_rows, std::size(kx_timed_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " town=5 tabs=28 tnone=0 tgroup=6 tkeep=3 tsince=8 tuntimed=3 tkept=7" : "") << debug;
    EXPECT_EQ(testing::spelt_trace(r.ctx.road_trace),
              "own-start > lookup-start > no-step > group > grouped-first > "
              "grouped-second > keep-start > since-kept > keeps-start-only > since-untimed > kept")
        << debug;
    EXPECT_TRUE(r.frame.answer) << "the kept row's start is the lookup's stage_tick during its step";
    EXPECT_EQ(r.frame.built, debug) << "the exit is asked after the stage time is appended";
    EXPECT_EQ(r.clock.now_ms(), 1000u + 5 + 3 + 6 + 3 + 5 + 3 + 7) << debug;
  }
}

bool step_taking_no_time(TkxSequenceFrame&) { return false; }

constexpr TkxSequenceRow kx_elapsed_rows[] = {
    {.name = "took-time", .run = timed_step_of_three, .stage = u"ttook", .stage_span = TkxStageSpan::step_if_elapsed},
    {.name = "took-none", .run = step_taking_no_time, .stage = u"tnone", .stage_span = TkxStageSpan::step_if_elapsed},
    {.name = "no-step", .stage = u"tnostep", .stage_span = TkxStageSpan::step_if_elapsed},
    {.name = "kept-start",
     .run = timed_step_of_five,
     .stage = u"tkept",
     .stage_from = TkxStageTick::row_kept,
     .stage_span = TkxStageSpan::step_if_elapsed},
};

// A stage appended only when time passed leaves its field, in debug mode,
// for a step that took time, and none for a step (or a row without one) that
// took none.
TEST(RoadRunner, AStageIfElapsedIsAppendedOnlyWhenTheStepTookTime) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    EXPECT_FALSE(r.run(kx_elapsed_rows, std::size(kx_elapsed_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " ttook=3 tkept=5" : "") << debug;
    EXPECT_EQ(r.ctx.stage_tick, 1000u + 3) << "the kept row keeps its start as well";
  }
}

// Exits that take a known time: two let the road go on (the second keeps, in
// the frame's branch, whether the field " tboth" was written before it was
// asked), one ends it.
TkxRowExit exit_going_on_after_four(TkxSequenceFrame&) {
  g_timed_row_clock->advance(4);
  return std::nullopt;
}
TkxRowExit exit_reading_tboth_after_four(TkxSequenceFrame& f) {
  f.branch = f.ctx.last_lookup().m_last_full_path_debug_info.find(u"tboth") != std::u16string::npos;
  g_timed_row_clock->advance(4);
  return std::nullopt;
}
TkxRowExit exit_ending_after_six(TkxSequenceFrame&) {
  g_timed_row_clock->advance(6);
  return exit_when(true, u"");
}

constexpr TkxSequenceRow kx_exit_timed_rows[] = {
    {.name = "exit-alone",
     .exit = exit_going_on_after_four,
     .finish = finish_nothing,
     .stage = u"texit",
     .stage_span = TkxStageSpan::through_exit},
    {.name = "step-and-exit",
     .run = timed_step_of_three,
     .exit = exit_reading_tboth_after_four,
     .finish = finish_nothing,
     .stage = u"tboth",
     .stage_span = TkxStageSpan::through_exit},
    {.name = "step-before-exit",
     .run = timed_step_of_five,
     .exit = exit_going_on_after_four,
     .finish = finish_nothing,
     .stage = u"tstep"},
    {.name = "exit-ends",
     .run = timed_step_of_three,
     .exit = exit_ending_after_six,
     .finish = finish_nothing,
     .stage = u"tends",
     .stage_span = TkxStageSpan::through_exit},
    {.name = "after-the-end", .run = timed_step_of_five, .stage = u"tafter"},
};

// A stage that spans its row's exit times the step and the exit together and
// is appended after the exit, in debug mode, only when the road goes on; a
// row that ends the road there leaves no field.
TEST(RoadRunner, AStageThroughTheExitIsAppendedOnlyWhenTheRoadGoesOn) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    EXPECT_TRUE(r.run(kx_exit_timed_rows, std::size(kx_exit_timed_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " texit=4 tboth=7 tstep=5" : "") << debug;
    EXPECT_EQ(testing::spelt_trace(r.ctx.road_trace), "exit-alone > step-and-exit > step-before-exit > exit-ends")
        << debug;
    EXPECT_FALSE(r.frame.branch) << "the stage through the exit is appended after the exit, not before it";
    EXPECT_EQ(r.clock.now_ms(), 1000u + 4 + 3 + 4 + 5 + 4 + 3 + 6) << debug;
  }
}

constexpr TkxSequenceRow kx_perf_timed_rows[] = {
    {.name = "post", .run = timed_step_of_five, .perf_time = &TkxCandidateBuildContext::post_ms},
    {.name = "post-guarded-out",
     .run = timed_step_of_five,
     .guard = row_never_runs,
     .perf_time = &TkxCandidateBuildContext::post_ms},
    {.name = "untimed", .run = timed_step_of_three},
    {.name = "sort-and-stage",
     .run = timed_step_of_three,
     .stage = u"tsorted",
     .perf_time = &TkxCandidateBuildContext::sort_ms},
    {.name = "post-group", .run = group_rows<kx_timed_group_rows>, .perf_time = &TkxCandidateBuildContext::post_ms},
};

// A row that names a perf counter adds its step's time to it in either mode
// (beside its stage field, in debug mode, when it has one); a guarded-out row
// adds nothing, a group the time of all its rows.
TEST(RoadRunner, ARowsStepTimeIsAddedToItsPerfCounterInEitherMode) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    r.ctx.post_ms = 1;
    r.ctx.sort_ms = 2;
    EXPECT_FALSE(r.run(kx_perf_timed_rows, std::size(kx_perf_timed_rows))) << debug;
    EXPECT_EQ(r.ctx.post_ms, 1u + 5 + 6) << debug;
    EXPECT_EQ(r.ctx.sort_ms, 2u + 3) << debug;
    EXPECT_EQ(r.added(), debug ? " tsorted=3" : "") << debug;
  }
}

// Exits that take a known time to find their source (not timed) and then to
// place it, keeping the placing's start in stage_tick between the two: the
// first ends the road, the second goes on.
TkxRowExit exit_placing_for_two_after_four(TkxSequenceFrame& f) {
  g_timed_row_clock->advance(4);
  f.ctx.stage_tick = g_timed_row_clock->now_ms();
  g_timed_row_clock->advance(2);
  return exit_when(true, u"");
}
TkxRowExit exit_placing_and_going_on(TkxSequenceFrame& f) {
  f.ctx.stage_tick = g_timed_row_clock->now_ms();
  g_timed_row_clock->advance(9);
  return std::nullopt;
}

constexpr TkxSequenceRow kx_exit_perf_rows[] = {
    {.name = "places-and-goes-on",
     .exit = exit_placing_and_going_on,
     .finish = finish_nothing,
     .exit_perf_time = &TkxCandidateBuildContext::sort_ms},
    {.name = "places-and-ends",
     .run = timed_step_of_three,
     .exit = exit_placing_for_two_after_four,
     .finish = finish_after_four_for_perf,
     .exit_perf_time = &TkxCandidateBuildContext::sort_ms},
};

// An exit that ends the road has the time from the start it kept to its
// answer added to the row's exit perf counter, in either mode: not its
// source's lookup before that start, not the step, not the finisher after
// it; an exit that lets the road go on adds nothing.
TEST(RoadRunner, AnEndingExitsPlacingIsAddedToItsPerfCounter) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    r.ctx.sort_ms = 1;
    EXPECT_TRUE(r.run(kx_exit_perf_rows, std::size(kx_exit_perf_rows))) << debug;
    EXPECT_EQ(r.ctx.sort_ms, 1u + 2) << debug;
    EXPECT_EQ(r.clock.now_ms(), 1000u + 9 + 3 + 4 + 2 + 4) << debug;
    EXPECT_EQ(r.added(), "") << debug;
  }
}

// A finisher of a known time; the second keeps a later start in stage_tick
// halfway, as the final pipeline's timed steps do.
void finish_after_four(TkxSequenceFrame&, const std::u16string&) { g_timed_row_clock->advance(4); }
void finish_restarting_after_two(TkxSequenceFrame& f, const std::u16string&) {
  g_timed_row_clock->advance(2);
  f.ctx.stage_tick = g_timed_row_clock->now_ms();
  g_timed_row_clock->advance(5);
}
TkxRowExit exit_ending(TkxSequenceFrame&) { return exit_when(true, u""); }

constexpr TkxSequenceRow kx_finish_timed_rows[] = {
    {.name = "goes-on",
     .run = timed_step_of_three,
     .exit = exit_going_on_after_four,
     .finish = finish_after_four,
     .finish_stage = u"tunfinished"},
    {.name = "ends",
     .run = timed_step_of_three,
     .exit = exit_ending,
     .finish = finish_after_four,
     .stage = u"tstep",
     .finish_stage = u"tfinish"},
};
constexpr TkxSequenceRow kx_finish_restart_rows[] = {
    {.name = "ends-restarting", .exit = exit_ending, .finish = finish_restarting_after_two, .finish_stage = u"tfinish"},
};

// A finisher's stage is appended after the finisher, in debug mode, counted
// from its start (or from the start a finishing step kept in stage_tick
// after it), and only by a row whose exit ended the road.
TEST(RoadRunner, AFinishersStageIsAppendedAfterTheFinisher) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    EXPECT_TRUE(r.run(kx_finish_timed_rows, std::size(kx_finish_timed_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " tstep=3 tfinish=4" : "") << debug;
    EXPECT_TRUE(r.run(kx_finish_restart_rows, std::size(kx_finish_restart_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " tfinish=5" : "") << debug;
  }
}

// Ends the road, keeping in the frame's branch whether the note " tnoted2"
// was written before the exit was asked.
TkxRowExit exit_after_note(TkxSequenceFrame& f) {
  f.branch = f.ctx.last_lookup().m_last_full_path_debug_info.ends_with(u" tnoted2");
  return exit_when(true, u"");
}

constexpr std::u16string_view kFirstNote = u" tnoted1=[skip]";
constexpr std::u16string_view kGuardedOutNote = u" tnever";
constexpr std::u16string_view kSecondNote = u" tnoted2";

constexpr TkxSequenceRow kx_noted_rows[] = {
    {.name = "noted", .run = timed_step_of_three, .stage = u"tstepped", .note = kFirstNote},
    {.name = "noted-guarded-out", .guard = row_never_runs, .note = kGuardedOutNote},
    {.name = "noted-exit", .exit = exit_after_note, .finish = finish_nothing, .note = kSecondNote},
    {.name = "noted-after-the-end", .note = kGuardedOutNote},
};

// A row's note is appended in debug mode only, after its step and its stage
// field and before its exit is asked; a guarded-out row leaves none.
TEST(RoadRunner, ARowsNoteIsAppendedAfterItsStepInDebugModeOnly) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    EXPECT_TRUE(r.run(kx_noted_rows, std::size(kx_noted_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " tstepped=3 tnoted1=[skip] tnoted2" : "") << debug;
    EXPECT_EQ(r.frame.branch, debug) << "the note is written before the exit is asked";
    EXPECT_EQ(testing::spelt_trace(r.ctx.road_trace), "noted > noted-exit") << debug;
  }
}

// A made note: the frame's built flag as text, made only when asked.
std::u16string built_note(TkxSequenceFrame& f) {
  f.branch = true;
  return f.built ? u" tmade=[built]" : u"";
}
bool step_building(TkxSequenceFrame& f) {
  f.built = true;
  return false;
}
bool step_not_building(TkxSequenceFrame& f) {
  f.built = false;
  return false;
}

constexpr TkxSequenceRow kx_made_note_rows[] = {
    {.name = "made-after-the-step", .run = step_building, .note_of = built_note},
    {.name = "made-empty", .run = step_not_building, .note_of = built_note},
    {.name = "fixed-then-made", .run = step_building, .note = kSecondNote, .note_of = built_note},
    {.name = "made-guarded-out", .run = step_building, .guard = row_never_runs, .note_of = built_note},
};

// A note made of what the step left is made and appended in debug mode only,
// after the step and after the row's fixed note; an empty one appends
// nothing, a guarded-out row none.
TEST(RoadRunner, ARowsMadeNoteIsMadeAfterItsStepInDebugModeOnly) {
  for (const bool debug : {false, true}) {
    TkxTimedRowRun r(debug);
    EXPECT_FALSE(r.run(kx_made_note_rows, std::size(kx_made_note_rows))) << debug;
    EXPECT_EQ(r.added(), debug ? " tmade=[built] tnoted2 tmade=[built]" : "") << debug;
    EXPECT_EQ(r.frame.branch, debug) << "the note is made only in debug mode";
  }
}

// The stable-prefix page replaces the list it is given: the safe fragment
// leads, and behind it come the first syllable's single characters as
// partials (none where the store has no characters for it).
TEST(RoadFrame, TheStablePrefixPageLeadsWithTheFragmentAlone) {
  const TkxCandidate fragment = rule_candidate(u"你好", 900, u"shijie");
  for (const bool with_characters : {false, true}) {
    TkxLookupFixture f(/*debug_mode=*/false);
    if (with_characters) f.provider->m_lookup[u"ni"] = {fake_candidate(u"你", 900), fake_candidate(u"泥", 300)};
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
    ASSERT_EQ(ctx.syllable_count, 4);
    TkxCandidateList list = {fake_candidate(u"你好世界", 900), rule_candidate(u"拟", 5, u"haoshijie")};
    place_stable_prefix(ctx, list, fragment);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().text, fragment.text) << with_characters;
    EXPECT_EQ(list.front().comment, fragment.comment) << with_characters;
    EXPECT_EQ(find_candidate(list, u"你好世界"), nullptr) << "the list given is replaced";
    EXPECT_EQ(find_candidate(list, u"拟"), nullptr) << "the list given is replaced";
    if (!with_characters) {
      EXPECT_EQ(list.size(), 1u);
      continue;
    }
    const TkxCandidate* single = find_candidate(list, u"你");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->comment, u"haoshijie");
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(list[i].comment.empty()) << u8(list[i].text);
  }
}

}  // namespace
}  // namespace kx
