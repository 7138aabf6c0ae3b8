/*
 * Runs the late promotions over a finished list as one table of guarded rows, cutting them short
 * when a long key has used up its time. No row has an exit: the first sets the frame's skip flag,
 * a later one may raise it, and the guards of the promotions read it, so the budget row must stay
 * first. Keys up to 10 syllables and longer ones then take separate rows. run_visible_promotions
 * drives the same table with a frame and a trace of its own.
 */
#include "engine/roads/kx_roads_visible_promotions.h"

#include <cstdint>
#include <iterator>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/spans/kx_spans_windows.h"

namespace kx {
namespace {

using F = TkxSequenceFrame;

constexpr std::u16string_view kSkipBudget = u" tpvrs=[skip-budget]";
constexpr std::u16string_view kSkipLongComplete = u" tpvrs=[skip-long-complete-postprocess]";
constexpr std::u16string_view kSkipLongTopBudget = u" tppromlg=[skip-budget]";

// The visible promotions' budget: wall_clock_ms on the wall clock, 320 ms of
// production time since the lookup began.
bool visible_budget_spent(TkxCandidateBuildContext& ctx, std::uint64_t wall_clock_ms) {
  return check_search_budget(ctx.search_budget(), ctx.composition().m_composition_built_incrementally, ctx.start_tick,
                             0, 0, wall_clock_ms, 320, true);
}

bool check_visible_budget_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Evaluated left to right, so the clock matters only for a delayed key of 11 or more syllables
  // built incrementally. The plain assignment also clears a value left by an earlier run on the
  // same frame.
  f.visible_skipped = ctx.composition().m_composition_built_incrementally && ctx.delayed_segment_key &&
                      ctx.syllable_count > 10 && visible_budget_spent(ctx, 1200);
  // Reset here because the row that sets it runs for long keys only.
  f.visible_long_top_budget_spent = false;
  return false;
}
bool visible_skipped(F& f) { return f.visible_skipped; }

bool long_complete_top_unskipped(F& f) {
  const std::int32_t n = f.ctx.syllable_count;
  // The list is tested for emptiness before front() is read. A 25-syllable key needs a complete
  // top of exactly 25 text units; one of 24 does not count.
  return !f.visible_skipped && n > 24 && !f.out.empty() && f.out.front().is_complete() &&
         key_reading(f.ctx).count_text_units(trim(f.out.front().text)) == n;
}
// Raising the flag closes the guards of all later rows. The budget's note row stands earlier, so
// it does not fire for this skip.
bool skip_visible_row(F& f) {
  f.visible_skipped = true;
  return false;
}

bool visible_going(F& f) { return !f.visible_skipped; }
// Splits with visible_going_long at 10: a key of 10 syllables goes here, one of 11 there.
bool visible_going_short(F& f) { return !f.visible_skipped && f.ctx.syllable_count <= 10; }
bool visible_going_long(F& f) { return !f.visible_skipped && f.ctx.syllable_count > 10; }

bool check_long_top_budget_row(F& f) {
  // A composition not built incrementally never counts as spent, so its long top is always tried.
  f.visible_long_top_budget_spent =
      f.ctx.composition().m_composition_built_incrementally && visible_budget_spent(f.ctx, 700);
  return false;
}
bool long_top_within_budget(F& f) { return visible_going_long(f) && !f.visible_long_top_budget_spent; }
// The complement of long_top_within_budget: a long key still going gets either the promotion or
// the note.
bool long_top_budget_spent(F& f) { return visible_going_long(f) && f.visible_long_top_budget_spent; }

}  // namespace

// The size is repeated in the header's declaration, so adding a row means changing both.
const TkxSequenceRow kx_visible_promotion_rows[11] = {
    {.name = "visible-budget", .run = check_visible_budget_row},
    {.name = "visible-budget-skip", .guard = visible_skipped, .note = kSkipBudget},
    {.name = "visible-long-complete-skip",
     .run = skip_visible_row,
     .guard = long_complete_top_unskipped,
     .note = kSkipLongComplete},
    {.name = "visible-resolved-query",
     .run = list_row<ensure_resolved_full_query_candidate_visible>,
     .guard = visible_going,
     .stage = u"tpvrs"},
    {.name = "visible-full-window",
     .run = list_row<promote_best_full_window_candidate>,
     .guard = visible_going_short,
     .stage = u"tpvfull"},
    {.name = "visible-window-support",
     .run = list_row<promote_window_supported_candidate>,
     .guard = visible_going_short,
     .stage = u"tpvsup"},
    {.name = "visible-window-top",
     .run = list_row<promote_window_supported_top>,
     .guard = visible_going_short,
     .stage = u"tpprom"},
    {.name = "visible-locked-complete",
     .run = list_row<promote_locked_complete_candidate>,
     .guard = visible_going_short,
     .stage = u"tplock"},
    {.name = "visible-long-top-budget", .run = check_long_top_budget_row, .guard = visible_going_long},
    {.name = "visible-long-window-top",
     .run = list_row<promote_window_supported_top>,
     .guard = long_top_within_budget,
     .stage = u"tppromlg"},
    {.name = "visible-long-top-skip", .guard = long_top_budget_spent, .note = kSkipLongTopBudget},
};

void run_visible_promotions(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Only the context and the list are given; the first row sets both budget flags before a guard
  // reads them.
  TkxSequenceFrame frame{.ctx = ctx, .out = list};
  TkxRoadTrace untraced;
  run_road_rows(std::data(kx_visible_promotion_rows), std::size(kx_visible_promotion_rows), untraced, frame);
}

}  // namespace kx
