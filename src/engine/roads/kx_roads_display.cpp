/*
 * Turns the candidate list left by a lookup into the list for the page, as an ordered table of
 * steps that share the engine state and one page frame. A step that answers true closes the
 * sequence and false hands on to the next one. The steps pass results through frame fields:
 * prepare clears the route fields and later rows fill and read them, so the table order is part of
 * the logic. A one-syllable lookup with a non-empty list branches into a second table with guards
 * of its own. Other lookups go past the exact ranking only when it accepted the query.
 */
#include "engine/roads/kx_roads_display.h"

#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_additions.h"
#include "engine/ranking/kx_ranking_full_query.h"
#include "engine/ranking/kx_ranking_head_splits.h"
#include "engine/ranking/kx_ranking_noted_top.h"
#include "engine/ranking/kx_ranking_particle_tails.h"
#include "engine/ranking/kx_ranking_prefix_partials.h"
#include "engine/ranking/kx_ranking_pruning.h"
#include "engine/ranking/kx_ranking_query_shapes.h"
#include "engine/ranking/kx_ranking_self_composed.h"
#include "engine/ranking/kx_ranking_short_exact.h"
#include "engine/ranking/kx_ranking_short_route.h"
#include "engine/ranking/kx_ranking_single_syllable.h"
#include "engine/page/kx_page_char_lm.h"
#include "engine/roads/kx_roads_pass_states.h"
#include "engine/roads/kx_roads_services.h"

namespace kx {
namespace {

// The route fields start clear on every request; the query is prepared and
// the lists the page may need are remembered before any stage edits the list.
bool prepare(TkxEngineState& e, TkxPageFrame& frame) {
  // Later rows branch on these flags without knowing whether an earlier row wrote them. A true
  // left in short_exact or predicted_prefix from another request would send this one down the
  // wrong route.
  frame.u_v_heads_collected = false;
  frame.head_tail_split_found = false;
  frame.head_tail_split_done = false;
  frame.short_exact = false;
  frame.predicted_prefix = false;
  frame.head_tail_head_key.clear();
  frame.head_tail_tail_key.clear();
  frame.short_no_context_text.clear();
  frame.head_tail_head_syllables = 0;
  frame.head_tail_tail_syllables = 0;
  frame.short_no_context_value = 0;
  prepare_display_query(ranking_services_of(e), frame);
  remember_repeated_initial_candidates(ranking_services_of(e), frame);
  remember_apostrophe_partial_top(ranking_services_of(e), frame);
  return false;
}

// The lookup answered through its literal user-word or all-initials path, or
// the key is one repeated initial: the list goes to the page as it is.
bool early_routes(TkxEngineState& e, TkxPageFrame& frame) {
  // The two lookup flags count only together with a non-empty list. With an empty one the request
  // goes on to the empty row, which may still fill it.
  const bool listed = !e.candidates.working_list().empty();
  if (e.last_lookup.m_last_lookup_literal_user_fast && listed) {
    mark_display_stage(ranking_services_of(e), frame, u"literaluser");
    return true;
  }
  if (e.last_lookup.m_last_lookup_all_initial_fast && listed) {
    mark_display_stage(ranking_services_of(e), frame, u"allinit");
    return true;
  }
  // Tests the list remembered by prepare, not the working list, so this exit depends on prepare
  // having run first.
  if (is_repeated_initial_query(frame) && !frame.repeated_initial_candidates.empty()) {
    mark_display_stage(ranking_services_of(e), frame, u"repeatedinit");
    return true;
  }
  return false;
}

// The drops come first, so the particle-tail compositions are made on a list without boundary
// violations or empty texts. The query is prepared a second time because the list may have changed
// since prepare.
bool first_stages(TkxEngineState& e, TkxPageFrame& frame) {
  drop_apostrophe_boundary_violations(ranking_services_of(e), frame);
  drop_empty_text_candidates(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"pre");
  prepare_display_query(ranking_services_of(e), frame);
  ensure_particle_tail_compositions(ranking_services_of(e), frame);
  return false;
}

// An empty list: only the short-query exact ranking can fill it.
bool empty_list(TkxEngineState& e, TkxPageFrame& frame) {
  if (!e.candidates.working_list().empty()) return false;
  frame.short_exact = apply_short_query_exact_display_ranking(ranking_services_of(e), frame);
  if (frame.short_exact && !e.candidates.working_list().empty())
    mark_display_stage(ranking_services_of(e), frame, u"shortexact");
  // Ends the sequence even when the ranking found nothing, so the rows below can count on at least
  // one candidate on entry to clamp. Only a filled list gets the stage mark.
  return true;
}

// Every route of a non-empty list works on a page that exists.
bool clamp_selection(TkxEngineState& e, TkxPageFrame&) {
  clamp_page_selection(e);
  return false;
}

// A one-syllable lookup: the split-syllable partials are held out while the
// list is ranked (under fuzzy pinyin), filtered and its single characters
// ordered by the character LM after the left context.
bool hold_split_syllable_partials(TkxEngineState& e, TkxPageFrame& frame) {
  frame.split_syllable_partials = extract_split_syllable_partials(e);
  frame.syllable_count = 1;
  return false;
}
// Guard for the rows that look for another reading of the key: under shuangpin they are skipped
// and syllable_count keeps the 1 set by the hold row.
bool full_syllable_input(TkxEngineState& e, TkxPageFrame&) { return !shuangpin_active(e); }
// A key that also reads as a head + zero-initial syllable (xian as xi + an)
// is ranked with the syllables of that reading.
bool head_split_partials(TkxEngineState& e, TkxPageFrame& frame) {
  add_head_split_partial_candidates(ranking_services_of(e), frame);
  return false;
}
bool zero_initial_reading(TkxEngineState& e, TkxPageFrame& frame) {
  frame.zero_initial_parse = parse_with_zero_initial_splits(frame.query_key);
  const auto split = static_cast<std::int32_t>(frame.zero_initial_parse.size());
  // A parse of two parts gives 2 at once. A parse of one part or none falls back to the split
  // count, and a result of 0 or 1 there still ends as 1, so syllable_count never drops below 1.
  const std::int32_t n = split > 1 ? split : zero_initial_split_syllable_count(ranking_services_of(e), frame);
  frame.syllable_count = n > 1 ? n : 1;
  return false;
}
// Asks for a real parse of two or more parts, not for syllable_count: the fallback count can be 2
// while the parse holds one part, and then the split top is left alone. Testing shuangpin first
// matters because the parse is not filled in that mode.
bool zero_initial_split_reading(TkxEngineState& e, TkxPageFrame& frame) {
  return !shuangpin_active(e) && frame.zero_initial_parse.size() > 1;
}
bool head_tail_split_top(TkxEngineState& e, TkxPageFrame& frame) {
  promote_head_tail_split_complete_candidate(ranking_services_of(e), frame);
  return false;
}
bool fuzzy_single_syllable(TkxEngineState& e, TkxPageFrame&) {
  return display_fuzzy_rules_active(ranking_services_of(e));
}
// Evaluated after the ranking row. The shortexact row of the main table has not run at this point,
// so a true flag cannot come from there.
bool fuzzy_short_exact(TkxEngineState& e, TkxPageFrame& frame) {
  return display_fuzzy_rules_active(ranking_services_of(e)) && frame.short_exact;
}
bool single_syllable_exact_ranking(TkxEngineState& e, TkxPageFrame& frame) {
  apply_single_syllable_exact_ranking(ranking_services_of(e), frame);
  return false;
}
bool single_syllable_fixed_top(TkxEngineState& e, TkxPageFrame& frame) {
  pin_fixed_top_candidate(ranking_services_of(e), frame);
  return false;
}
bool single_syllable_filter(TkxEngineState& e, TkxPageFrame& frame) {
  filter_single_syllable_candidates(ranking_services_of(e), frame);
  return false;
}
bool single_char_lm_order(TkxEngineState& e, TkxPageFrame& frame) {
  // The left context is stored in the frame before the ordering reads it. The ordering works with
  // state kept in the engine's pass states, and its answer is noted in the frame.
  frame.left_context = page_pass_left_context(page_services_of(e));
  frame.single_char_lm_ordered = apply_single_char_lm_order(page_services_of(e), pass_states(e).single_char_lm,
                                                            frame.left_context, frame.query_key);
  return false;
}
// The held partials back, the stage marked; the display sequence ends here.
bool restore_split_syllable_partials_row(TkxEngineState& e, TkxPageFrame& frame) {
  restore_split_syllable_partials(e, frame.split_syllable_partials);
  mark_display_stage(ranking_services_of(e), frame, u"single");
  return true;
}

// The first row takes partials out of the list and the last puts them back, so the rows between
// must all answer false and the last must stay unguarded; an early end would lose the held
// partials. The filter runs before the character ordering, so only what it leaves is ordered.
constexpr TkxDisplayRow kx_single_syllable_rows[] = {
    {.name = "single-hold-split-partials", .run = hold_split_syllable_partials},
    {.name = "single-head-split-partials", .run = head_split_partials, .guard = full_syllable_input},
    {.name = "single-zero-initial-reading", .run = zero_initial_reading, .guard = full_syllable_input},
    {.name = "single-head-tail-split", .run = head_tail_split_top, .guard = zero_initial_split_reading},
    {.name = "single-exact-ranking", .run = single_syllable_exact_ranking, .guard = fuzzy_single_syllable},
    {.name = "single-fixed-top", .run = single_syllable_fixed_top, .guard = fuzzy_short_exact},
    {.name = "single-filter", .run = single_syllable_filter},
    {.name = "single-char-lm", .run = single_char_lm_order},
    {.name = "single-restore", .run = restore_split_syllable_partials_row},
};

// Its rows run only for a one-syllable lookup (traced apart from the display
// sequence's).
bool single_syllable(TkxEngineState& e, TkxPageFrame& frame) {
  // Any other count falls through to shortexact. For a count of 1 the answer is true, since the
  // restore row ends the inner table, and the rest of the main table is skipped.
  if (e.last_lookup.m_last_lookup_syllable_count != 1) return false;
  TkxRoadTrace rows;
  return run_road_rows(kx_single_syllable_rows, std::size(kx_single_syllable_rows), rows, e, frame) != nullptr;
}

// The short-query exact ranking; a query it declines keeps its list.
bool short_exact(TkxEngineState& e, TkxPageFrame& frame) {
  // The top's path has to be noted before the ranking, which may put another candidate on top.
  note_top_segment_path(ranking_services_of(e), frame);
  frame.short_exact = apply_short_query_exact_display_ranking(ranking_services_of(e), frame);
  if (frame.short_exact) pin_fixed_top_candidate(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"init");
  // The answer is inverted: an accepted query continues with the rows below, a declined one ends
  // here. The rows from reject to repair can therefore rely on short_exact having been true.
  return !frame.short_exact;
}

// Runs ahead of the predicted-prefix exit, so both that route and the longer one start without the
// penalized candidates.
bool reject(TkxEngineState& e, TkxPageFrame& frame) {
  drop_penalized_non_base_candidates(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"reject");
  return false;
}

// A predicted-prefix query keeps the ranked completions as they are.
bool predicted_prefix(TkxEngineState& e, TkxPageFrame& frame) {
  if (!frame.predicted_prefix) return false;
  add_head_split_partial_candidates(ranking_services_of(e), frame);
  promote_head_tail_split_complete_candidate(ranking_services_of(e), frame);
  // The sort comes last because the two calls above may add partials or move the top.
  sort_partial_candidate_runs(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"predictprefix");
  return true;
}

// A lookup flagged short312 head fast skips the pruning and keeps its partials. The stage is
// marked either way.
bool partial(TkxEngineState& e, TkxPageFrame& frame) {
  if (!e.last_lookup.m_last_lookup_short312_head_fast) prune_unbacked_partial_candidates(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"partial");
  return false;
}

bool self_composed(TkxEngineState& e, TkxPageFrame& frame) {
  drop_self_composed_three_syllable_candidates(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"short123");
  return false;
}

// The promotions settle the top before the appends add partials to the list. Answering true gives
// the sequence the name "repair" as its ending.
bool repair(TkxEngineState& e, TkxPageFrame& frame) {
  promote_head_tail_split_complete_candidate(ranking_services_of(e), frame);
  promote_full_cover_partial_over_composed_user_top(ranking_services_of(e), frame);
  append_first_syllable_partials(ranking_services_of(e), frame);
  append_zero_initial_tail_partials(ranking_services_of(e), frame);
  mark_display_stage(ranking_services_of(e), frame, u"repair");
  return true;
}

// These rows carry no guard; each function decides for itself. Empty must stand before clamp,
// which expects a page that exists, and single before shortexact, so that one-syllable lookups
// never reach the general ranking.
constexpr TkxDisplayRow kx_display_rows[] = {
    {"prepare", prepare},        {"early", early_routes},     {"first", first_stages},
    {"empty", empty_list},       {"clamp", clamp_selection},  {"single", single_syllable},
    {"shortexact", short_exact}, {"reject", reject},          {"predictprefix", predicted_prefix},
    {"partial", partial},        {"short123", self_composed}, {"repair", repair},
};

}  // namespace

// Hands out the static table itself, so the caller owns nothing and must take the length from
// count, as no empty row marks the end.
const TkxDisplayRow* display_rows(std::size_t& count) {
  count = std::size(kx_display_rows);
  return kx_display_rows;
}

// Because repair answers true, a run through this table always ends on a named row. The trace is
// appended to and is not among the fields prepare resets, so a reused frame may still hold earlier
// names.
const char* run_display_stages(TkxEngineState& e, TkxPageFrame& frame) {
  return run_road_rows(kx_display_rows, std::size(kx_display_rows), frame.trace, e, frame);
}

}  // namespace kx
