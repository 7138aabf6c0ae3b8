// The main road's steps and their order. Steps 1-6 (seed settlement, the
// early exits, the further seeding, the raw single-syllable road, the
// letter-split seed and the short exact road) are built here or in
// kx_roads_short; the short partial road, long-key seeding and road
// choice, and the light, full and delayed segment roads have units of their
// own.
#include "engine/roads/kx_roads_main_road.h"
#include "engine/roads/kx_roads_state.h"

#include <iterator>

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/roads/kx_roads_delayed.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/roads/kx_roads_full.h"
#include "engine/roads/kx_roads_light.h"
#include "engine/roads/kx_roads_partial.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_letters.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/roads/kx_roads_short.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {
namespace {

void drop_overlong_seed_partials(TkxCandidateBuildContext& ctx) {
  if (!ctx.seeded) return;
  drop_overlong_partials(ctx, ctx.working_list);
  if (ctx.working_list.empty()) {
    ctx.seeded = false;
    ctx.seed_from_lookup = false;
    ctx.incomplete_tail_seed = false;
  }
}

// Step 1.
bool step_seed_settlement(TkxCandidateBuildContext& ctx) {
  settle_main_road_seed(ctx);
  return false;
}

using C = TkxCandidateBuildContext;

// Step 2: the all-initials, raw prefix partial and trailing prefix exits.
bool all_initials_seed(C& ctx) { return ctx.all_initials && ctx.syllable_count > 4 && ctx.seeded; }
bool raw_prefix_seed(C& ctx) {
  const std::int32_t n = ctx.syllable_count;
  return ctx.short_full_pinyin && ctx.seeded && n >= 3 && n <= 6 && !key_ends_with_particle_syllable(ctx.lookup_key) &&
         (ctx.has_initial_tail || key_has_open_or_extendable_tail(ctx));
}
bool trailing_prefix_seed(C& ctx) {
  return ctx.incomplete_tail_seed && ctx.seeded &&
         has_non_user_complete_near_length(ctx, ctx.working_list, ctx.syllable_count);
}

// The sorted seed becomes the road's list.
bool take_sorted_seed(C& ctx) {
  TkxCandidateList& out = road_list(ctx);
  out = ctx.working_list;
  sort_candidates_lightweight(ctx, out);
  return false;
}

bool step_raw_prefix_list(C& ctx) {
  take_sorted_seed(ctx);
  TkxCandidateList& out = road_list(ctx);
  drop_overlong_partials(ctx, out);
  add_leading_char_partials_limited(ctx, out, 0);
  return false;
}

// A raw prefix partial answer is a prefix-partial answer for the display
// routes too.
TkxRowExit raw_prefix_exit(C& ctx) {
  const bool ends = top_is(ctx, is_covering_partial_candidate) && !partial_top_fast_path_declines(ctx);
  if (ends) road_state(ctx).last_lookup.note_route_marker(TkxRouteMarker::prefix_partial);
  return exit_when(ends, u"rawprefixpartialfast=1");
}

// Step 3: the leading-prefix seed of an unseeded short full-pinyin key of
// more than three syllables (its exact leading prefixes, else the partials of
// its leading syllables), then the runtime common-pattern candidate.
bool unseeded_short_key(C& ctx) { return ctx.short_full_pinyin && ctx.syllable_count > 3 && !ctx.seeded; }
bool leading_prefix_seed_row(C& ctx) {
  ctx.scratch_list.clear();
  bool found = lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.scratch_list);
  if (!found) {
    ctx.scratch_list.clear();
    found = build_leading_syllables_partials(ctx, ctx.lookup_key, ctx.scratch_list);
  }
  if (found) {
    ctx.working_list = ctx.scratch_list;
    ctx.seeded = true;
    ctx.seed_from_lookup = true;
  }
  return false;
}
bool runtime_pattern_seed_row(C& ctx) {
  TkxEngineState& e = road_state(ctx);
  TkxCandidate erhua;
  if (build_erhua_candidate(ctx, erhua)) {
    const TkxCandidateList erhua_list = {erhua};
    if (ctx.seeded) {
      ctx.working_list = merge_candidate_lists(e, ctx.working_list, erhua_list, 0);
    } else {
      ctx.working_list = erhua_list;
      ctx.seeded = true;
      ctx.runtime_pattern_seed = true;
    }
    ctx.runtime_pattern_found = true;
    e.long_search.m_runtime_common_pattern_text = erhua.text;
  }
  return false;
}

// Step 4: a seeded key without a multi-syllable parse.
bool raw_single_syllable_seed(C& ctx) { return ctx.seeded && !ctx.multi_syllable; }

// A table of rows over the lookup run as one row's step, its rows traced
// apart.
template <const auto& rows>
bool table_rows(C& ctx) {
  TkxRoadTrace trace;
  return run_road_rows(std::data(rows), std::size(rows), trace, ctx) != nullptr;
}
// A pass over the road's list as a row over the lookup.
template <auto pass>
bool road_list_row(C& ctx) {
  pass(ctx, road_list(ctx));
  return false;
}

bool take_working_list_row(C& ctx) {
  road_list(ctx) = ctx.working_list;
  return false;
}
bool drop_astral_chars_row(C& ctx) {
  drop_single_astral_char_candidates(road_list(ctx));
  return false;
}
bool limit_road_list_row(C& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::size_t limit = static_cast<std::size_t>(std::max(candidate_lookup_limit(road_state(ctx)), 0));
  if (out.size() > limit) out.resize(limit);
  return false;
}

// The seed's list without astral single characters, with the learned
// penalties (the perf line's post time), sorted lightly and by the single
// characters' segment context (its sort time), at most the lookup's limit.
constexpr TkxMainRoadStep kx_further_seeding_rows[] = {
    {.name = "leading-prefix-seed", .run = leading_prefix_seed_row, .guard = unseeded_short_key},
    {.name = "runtime-pattern-seed", .run = runtime_pattern_seed_row},
};

constexpr TkxMainRoadStep kx_raw_single_filter_rows[] = {
    {"raw-single-astral", drop_astral_chars_row},
    {"raw-single-penalties", road_list_row<penalize_candidates>},
};
constexpr TkxMainRoadStep kx_raw_single_sort_rows[] = {
    {"raw-single-light-sort", road_list_row<sort_candidates_lightweight>},
    {"raw-single-segment-context", road_list_row<rank_single_chars_by_segment_context>},
};
constexpr TkxMainRoadStep kx_raw_single_rows[] = {
    {"raw-single-take", take_working_list_row},
    {.name = "raw-single-filters",
     .run = table_rows<kx_raw_single_filter_rows>,
     .perf_time = &TkxCandidateBuildContext::post_ms},
    {.name = "raw-single-sort",
     .run = table_rows<kx_raw_single_sort_rows>,
     .perf_time = &TkxCandidateBuildContext::sort_ms},
    {"raw-single-limit", limit_road_list_row},
};

TkxRowExit repeated_initial_exit(C& ctx) {
  const TkxCandidateList& out = road_list(ctx);
  return exit_when(!out.empty() && is_repeated_initial_key(ctx, ctx.lookup_key), u"repeatedinitraw=1");
}

// The top stays first through the preserved-tail path and is kept visible.
void finish_repeated_initial(C& ctx, const std::u16string& marker) {
  TkxCandidateList& out = road_list(ctx);
  try_preserved_tail_fast_path(ctx, road_summary(ctx, marker), out.front(), false);
  if (!out.empty()) set_forced_visible_top(ctx, out.front(), false);
}

// Step 5: the letter-split sentence seed of dangling-initial keys and the
// light mode of repaired keys.
bool step_letter_split_seed(TkxCandidateBuildContext& ctx) {
  if (ctx.multi_syllable && ctx.has_dangling_initial && ctx.syllable_count > 2) {
    ctx.scratch_list.clear();
    if (seed_by(ctx, build_letter_split_sentence_candidates(ctx, ctx.lookup_key, ctx.scratch_list)))
      ctx.seed_from_lookup = true;
  }
  if (ctx.repaired_dangling_key && ctx.seeded) ctx.lightweight_mode = true;
  return false;
}

// Step 6.
bool step_short_exact(TkxCandidateBuildContext& ctx) {
  if (!ctx.seeded || !ctx.seed_from_lookup || !has_exact_complete_dictionary_candidate(ctx, ctx.working_list))
    return false;
  run_short_exact_road(ctx);
  return true;
}

// Step 7.
bool step_short_partial_and_seeding(TkxCandidateBuildContext& ctx) { return run_short_partial_and_seeding(ctx); }

// Step 8.
bool step_light(TkxCandidateBuildContext& ctx) {
  if (ctx.main_road_choice != TkxMainRoadChoice::light) return false;
  run_light_road(ctx);
  return true;
}

// Step 9.
bool step_full_or_fallback(TkxCandidateBuildContext& ctx) {
  if (ctx.main_road_choice == TkxMainRoadChoice::full) {
    run_full_road(ctx);
    return true;
  }
  if (ctx.main_road_choice == TkxMainRoadChoice::fallback) {
    run_fallback(ctx);
    return true;
  }
  return false;
}

// Step 10.
bool step_delayed_segment(TkxCandidateBuildContext& ctx) {
  if (ctx.main_road_choice != TkxMainRoadChoice::delayed_segment) return false;
  run_delayed_segment_road(ctx);
  return true;
}

void finish_summary(C& ctx, const std::u16string& marker) { finalize_candidate_list(ctx, road_summary(ctx, marker)); }
void finish_all_initials(C& ctx, const std::u16string& marker) {
  finish_all_initial_fast_path(ctx, road_summary(ctx, marker));
}
void finish_raw_prefix_partial(C& ctx, const std::u16string& marker) {
  finish_partial_top_fast_path(ctx, road_summary(ctx, marker));
}
TkxRowExit all_initials_exit(C&) { return exit_when(true, u"allinitfast=1"); }
TkxRowExit trailing_prefix_exit(C&) { return exit_when(true, u"trailingprefix=1"); }
TkxRowExit single_fast_exit(C&) { return exit_when(true, u"singlefast=1"); }

// The main road in order. The road's own exits are rows with an exit and its
// finisher; the sub-roads' steps hand the lookup to their tables.
constexpr TkxMainRoadStep kx_main_road_steps[] = {
    {.name = "seed-settlement", .run = step_seed_settlement},
    {.name = "all-initials-exit",
     .run = take_sorted_seed,
     .guard = all_initials_seed,
     .exit = all_initials_exit,
     .finish = finish_all_initials},
    {.name = "raw-prefix-partial",
     .run = step_raw_prefix_list,
     .guard = raw_prefix_seed,
     .exit = raw_prefix_exit,
     .finish = finish_raw_prefix_partial},
    {.name = "trailing-prefix",
     .run = take_sorted_seed,
     .guard = trailing_prefix_seed,
     .exit = trailing_prefix_exit,
     .finish = finish_summary},
    {.name = "further-seeding", .run = table_rows<kx_further_seeding_rows>},
    {.name = "raw-single-syllable",
     .run = table_rows<kx_raw_single_rows>,
     .guard = raw_single_syllable_seed,
     .exit = repeated_initial_exit,
     .finish = finish_repeated_initial},
    {.name = "single-fast", .guard = raw_single_syllable_seed, .exit = single_fast_exit, .finish = finish_summary},
    {.name = "letter-split-seed", .run = step_letter_split_seed},
    {.name = "short-exact", .run = step_short_exact},
    {.name = "short-partial-and-seeding", .run = step_short_partial_and_seeding},
    {.name = "light", .run = step_light},
    {.name = "full-or-fallback", .run = step_full_or_fallback},
    {.name = "delayed-segment", .run = step_delayed_segment},
};

}  // namespace

void settle_main_road_seed(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (ctx.multi_syllable && n <= 4 &&
      (!ctx.seeded || !has_exact_complete_dictionary_candidate(ctx, ctx.working_list))) {
    ctx.scratch_list.clear();
    if (build_incomplete_last_syllable_candidates(ctx, ctx.lookup_key, ctx.scratch_list)) {
      if (ctx.seeded) {
        ctx.working_list = merge_candidate_lists(road_state(ctx), ctx.scratch_list, ctx.working_list, 0);
        drop_commented_duplicates(ctx, ctx.working_list);
      } else {
        ctx.working_list = ctx.scratch_list;
        ctx.seeded = true;
      }
      ctx.seed_from_lookup = true;
      ctx.incomplete_tail_seed = true;
    }
  }
  drop_overlong_seed_partials(ctx);
  if (ctx.short_full_pinyin &&
      (!ctx.seeded || !ctx.seed_from_lookup || !has_exact_complete_dictionary_candidate(ctx, ctx.working_list))) {
    if (seed_resolved_two_syllable_top(ctx, ctx.working_list)) {
      ctx.seeded = true;
      ctx.seed_from_lookup = true;
    }
  }
  drop_overlong_seed_partials(ctx);
}

const TkxMainRoadStep* main_road_steps(std::size_t& count) {
  count = std::size(kx_main_road_steps);
  return kx_main_road_steps;
}

bool run_main_road(TkxCandidateBuildContext& ctx) {
  ctx.ended_at_main_road_step = run_road_rows(kx_main_road_steps, std::size(kx_main_road_steps), ctx.road_trace, ctx);
  return ctx.ended_at_main_road_step != nullptr;
}

}  // namespace kx
