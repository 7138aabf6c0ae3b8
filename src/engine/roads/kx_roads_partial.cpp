// The short partial road, the long-key seeding and the road choice.
#include "engine/roads/kx_roads_partial.h"
#include "engine/roads/kx_roads_state.h"

#include <algorithm>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_shared_rows.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/promotions/kx_promotions_whole_key.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/spans/kx_spans_lightweight.h"

namespace kx {
namespace {

bool fuzzy_rules_active(const TkxCandidateBuildContext& ctx) {
  const TkxEngineConfig& config = road_state(ctx).settings.m_config;
  return config.fuzzy_pinyin_enabled && !config.fuzzy_pinyin_rules.empty();
}

using F = TkxSequenceFrame;

// Finishers of the short partial road's lines; the exit answers the marker.
void finish_summary(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, road_summary(f.ctx, marker)); }
void finish_prefix_partial_line(F& f, const std::u16string& marker) {
  try_prefix_partial_fast_path(f.ctx, road_summary(f.ctx, marker), false, true, true);
}

bool one_syllable_top(F& f) { return f.full_pinyin && !top_comment_has_several_syllables(f.ctx, f.out); }

// The guards, exits and finishers of the short partial road's rows.
bool simple_chain_key(F& f) { return !f.ctx.head_only && one_syllable_top(f); }
bool weak_user_complete_key(F& f) { return has_weak_user_complete(f.ctx, f.out, f.n); }
bool on_branch(F& f) { return f.branch; }
bool on_branch_without_stable_prefix(F& f) { return f.branch && !f.stable_prefix; }
bool on_branch_with_fragment(F& f) { return f.branch && f.built; }
bool full_pinyin_not_head_only(F& f) { return !f.ctx.head_only && f.full_pinyin; }

TkxRowExit partial_simple_exit(F& f) { return exit_when(trusted_top(f), u"lightweight=0 shortpartialsimple=1"); }
TkxRowExit partial_particle_tail_exit(F& f) {
  return exit_when(trusted_top(f) && !key_has_open_or_extendable_tail(f.ctx) && !top_is_user_word(f.ctx),
                   u"lightweight=0 shortpartialptail=1");
}
TkxRowExit partial_ranked_exit(F& f) { return exit_when(f.answer, u"lightweight=0 shortpartialprefix=1"); }
TkxRowExit partial_chain_exit(F& f) { return exit_when(trusted_top(f), u"lightweight=0 shortpartialchain=1"); }
TkxRowExit partial_stable_prefix_exit(F&) { return exit_when(true, u"lightweight=0 shortstableprefix=1"); }
TkxRowExit partial_finish_exit(F&) { return exit_when(true, u"lightweight=0 shortpartial=1"); }

// The rows' steps that are not one pass over the road's list.
bool seed_from_working_row(F& f) {
  f.out = f.ctx.working_list;
  return false;
}
bool final_particle_behind_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.scratch_list.clear();
  if (build_sentence_final_particle_candidates(ctx, ctx.lookup_key, ctx.scratch_list))
    merge_behind(ctx, f.out, ctx.scratch_list);
  return false;
}
// The rows up to the stable prefix run on the branch this row takes.
bool particle_tail_branch_row(F& f) {
  f.branch = true;
  ensure_sentence_particle_tail_visible(f.ctx, f.out);
  return false;
}
bool head_split_partials_row(F& f) {
  f.built = gather_leading_partials(f, TkxHeadSources::head_splits, true);
  return false;
}
void promote_short_chains_without_dp(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  promote_short_chains(ctx, out, false);
}
// The safe fragment alone with the leading single-character partials, and
// the note of the fragment placed, which the runner writes.
std::u16string stable_prefix_note(F& f) {
  const TkxCandidate& fragment = f.ctx.safe_fragment_candidate;
  return u" stable=[" + fragment.text + u"/" + fragment.comment + u"]";
}

// The scored seed: the working list, the sentence-final particles behind it,
// the scores, the order, the partial page and the particle tails.
constexpr TkxSequenceRow kx_short_partial_seed_rows[] = {
    {.name = "seed-from-working-list", .run = seed_from_working_row},
    {.name = "final-particles", .run = final_particle_behind_row},
    {.name = "score-adjusted-sort", .run = group_rows<kx_adjusted_light_sort_rows>},
    {.name = "partial-page", .run = list_row<tidy_partial_page>},
    {.name = "particle-tail-rewrite", .run = list_row<add_particle_tail_rewrite_candidate>},
    {.name = "particle-tails-seed", .run = list_row<apply_particle_tails>},
};

// The plain finish.
constexpr TkxSequenceRow kx_short_partial_finish_rows[] = {
    {.name = "full-query-visible", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "tails-and-learned-choice-finish", .run = group_rows<kx_tails_and_learned_choice_rows>},
    {.name = "best-exact-complete", .run = list_row<promote_best_exact_complete_candidate>},
    {.name = "weak-long-partial", .run = list_row<promote_first_weak_long_partial>},
    {.name = "single-char-chain",
     .run = list_row<ensure_single_char_chain_visible>,
     .guard = full_pinyin_not_head_only},
    {.name = "partial-finish", .exit = partial_finish_exit, .finish = finish_summary},
};

// The short partial road in order: the scored seed, the simple chain, the
// particle tail and its partials (full-pinyin keys whose top leaves at most
// one syllable open), the ranked partial, the chains, the stable prefix and
// the plain finish.
constexpr TkxSequenceRow kx_short_partial_rows[] = {
    {.name = "partial-seed", .run = group_rows<kx_short_partial_seed_rows>},
    {.name = "partial-simple",
     .run = list_row<ensure_single_char_chain_visible>,
     .guard = simple_chain_key,
     .exit = partial_simple_exit,
     .finish = finish_summary},
    {.name = "partial-weak-user-dp",
     .run = list_row<build_short_segment_dp_candidate>,
     .guard = weak_user_complete_key},
    {.name = "partial-particle-tail",
     .run = particle_tail_branch_row,
     .guard = one_syllable_top,
     .exit = partial_particle_tail_exit,
     .finish = finish_summary},
    {.name = "partial-partials", .run = head_split_partials_row, .guard = on_branch},
    {.name = "partial-ranked",
     .run = ranked_partial_page_row,
     .guard = on_branch_without_stable_prefix,
     .exit = partial_ranked_exit,
     .finish = finish_prefix_partial_line},
    {.name = "partial-chains",
     .run = list_row<promote_short_chains_without_dp>,
     .guard = on_branch_without_stable_prefix,
     .exit = partial_chain_exit,
     .finish = finish_summary},
    // The stable prefix: the safe fragment alone with the leading
    // single-character partials. Without a fragment there is nothing to put
    // first, and the road goes on to its plain finish instead of showing an
    // empty candidate.
    {.name = "partial-stable-prefix",
     .run = stable_prefix_row,
     .guard = on_branch_with_fragment,
     .exit = partial_stable_prefix_exit,
     .finish = finish_prefix_partial_line,
     .note_of = stable_prefix_note},
    {.name = "partial-finish-passes", .run = group_rows<kx_short_partial_finish_rows>},
};

void run_short_partial_road(TkxCandidateBuildContext& ctx) {
  TkxSequenceFrame frame = sequence_frame(ctx);
  run_sequence(kx_short_partial_rows, std::size(kx_short_partial_rows), frame);
}

bool long_key_base_condition(TkxCandidateBuildContext& ctx) {
  return ctx.multi_syllable && key_is_full_pinyin(ctx) && ctx.syllable_count > 6 && !ctx.all_initials &&
         (!ctx.has_dangling_initial || ctx.repaired_dangling_key);
}

void seed_with_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  if (ctx.seeded) {
    merge_behind(ctx, ctx.working_list, TkxCandidateList{candidate});
  } else {
    ctx.working_list.assign(1, candidate);
    ctx.seeded = true;
  }
}

std::u16string form_b_summary(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=1 ";
  line += marker;
  return line + u" " + road_typo_fqexact(ctx) + road_allinit(ctx);
}

// The long-key seeding; true when one of its exits ended the lookup.
// What the rows of the long-key seeding share.
struct TkxLongSeedFrame {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& out;
  std::int32_t n = 0;
  bool full_pinyin = false;
  bool base = false;    // long_key_base_condition
  bool answer = false;  // what a row's pass answered, for its exit
};
using S = TkxLongSeedFrame;

void finish_form_b(S& f, const std::u16string& marker) {
  finalize_candidate_list(f.ctx, form_b_summary(f.ctx, marker));
}
void finish_prefix_partial(S& f, const std::u16string& marker) {
  try_prefix_partial_fast_path(f.ctx, road_summary(f.ctx, marker), false, true, true);
}
bool multi(S& f) { return f.ctx.multi_syllable; }

// The lookup of the long-key seeding's rows, for their stage times.
TkxCandidateBuildContext& row_context(S& f) { return f.ctx; }

// 5. The light sentences of a multi-syllable key the seed does not settle:
// joined ahead of the seed, or the seed.
bool light_sentences_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (ctx.multi_syllable && !ctx.all_initials && !ctx.has_dangling_initial &&
      (!ctx.seeded || !ctx.seed_from_lookup || !has_exact_complete_dictionary_candidate(ctx, ctx.working_list)) &&
      !can_defer_to_safe_initial_fragment(ctx)) {
    TkxCandidateList light_sentences;
    if (build_lightweight_sentence_candidates(ctx, ctx.lookup_key, light_sentences)) {
      if (ctx.seeded) {
        merge_ahead(ctx, ctx.working_list, light_sentences);
      } else {
        ctx.working_list = light_sentences;
        ctx.seeded = true;
      }
      ctx.lightweight_mode = true;
    }
  }
  return false;
}

// The steps, guards, exits and finishers of the long-key seeding's rows.
bool typo_prefix_seed_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!key_ends_with_particle_syllable(ctx.lookup_key) && key_has_open_or_extendable_tail(ctx) &&
      build_typo_prefix_candidate(ctx, ctx.safe_fragment_candidate, false, true))
    seed_with_candidate(ctx, ctx.safe_fragment_candidate);
  return false;
}
bool long_key_base(S& f) { return f.base; }
bool direct_phrase_paths_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!can_defer_to_safe_initial_fragment(ctx) && key_ends_with_particle_syllable(ctx.lookup_key) &&
      key_covered_by_learned_choices(ctx, true) && build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate))
    ctx.direct_path_found = true;
  if (!is_long_unresolved_tail_key(ctx) && !can_defer_to_safe_initial_fragment(ctx) &&
      key_covered_by_learned_choices(ctx, true) && build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate))
    ctx.direct_path_found = true;
  return false;
}
bool prebuilt_chain_row(S& f) {
  f.out = f.ctx.working_list;
  ensure_best_exact_chunk_chain_complete_candidate_visible(f.ctx, f.out, false, true, false);
  return false;
}
bool prebuilt_chain_guard(S& f) {
  const TkxCandidateBuildContext& ctx = f.ctx;
  return ctx.delayed_segment_key && ctx.seeded && ctx.multi_syllable && f.full_pinyin && f.n > 6 && f.n <= 40 &&
         !ctx.all_initials && !ctx.has_dangling_initial;
}
TkxRowExit prebuilt_chain_exit(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!f.out.empty() && f.out.front().source == cs_rule && has_exact_length_complete_top(ctx, f.out))
    return std::u16string(u"prefastdp=1");
  if (!road_state(ctx).settings.m_config.debug_mode) return std::nullopt;
  if (top_is(ctx, is_supported_complete_candidate)) road_debug_note(ctx, u" preexactchain=1");
  return exit_when(f.n > 8, u"prefastmissdebug=1");
}
bool long_head_partials_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.scratch_list.clear();
  if (seed_by(ctx, build_long_key_head_partials(ctx, ctx.lookup_key, ctx.scratch_list))) {
    ctx.seed_from_lookup = true;
    ctx.lightweight_mode = true;
  }
  return false;
}
bool long_head_partials_guard(S& f) { return f.ctx.multi_syllable && f.full_pinyin && f.n > 5; }
bool all_but_last_seed_row(S& f) {
  f.ctx.working_list.clear();
  if (build_all_but_last_syllable_partials(f.ctx, f.ctx.lookup_key, f.ctx.working_list)) f.ctx.seeded = true;
  return false;
}
bool unseeded_multi_syllable(S& f) { return !f.ctx.seeded && multi(f); }
bool incomplete_last_seed_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.working_list.clear();
  if (build_incomplete_last_syllable_candidates(ctx, ctx.lookup_key, ctx.working_list)) {
    ctx.seeded = true;
    ctx.seed_from_lookup = true;
    ctx.incomplete_tail_seed = true;
  }
  return false;
}
bool leading_prefix_seed_row(S& f) {
  f.ctx.working_list.clear();
  if (lookup_exact_leading_prefix_candidates(f.ctx, f.ctx.lookup_key, f.ctx.working_list)) f.ctx.seeded = true;
  return false;
}
bool single_char_seed_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.working_list.clear();
  add_leading_single_char_partials(ctx, ctx.working_list);
  return false;
}
// The runtime pattern state cleared (its time is the runtime counter's).
bool clear_runtime_pattern_row(S& f) {
  clear_runtime_pattern_state(f.ctx);
  return false;
}
bool seeded_by_single_chars_row(S& f) {
  f.ctx.seeded = !f.ctx.working_list.empty();
  return false;
}
bool pending_chain_and_direct_path_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (ctx.dictionary_chain_pending) {
    remember_candidate_segment_path(road_state(ctx), ctx.dictionary_chain_candidate.text,
                                    ctx.dictionary_chain_candidate.comment, ctx.dictionary_chain_path,
                                    ctx.dictionary_chain_candidate.dict_weight);
    seed_with_candidate(ctx, ctx.dictionary_chain_candidate);
  }
  if (ctx.direct_path_found && !ctx.seeded) {
    ctx.working_list.assign(1, ctx.direct_path_candidate);
    ctx.seeded = true;
  }
  if (ctx.seeded) ctx.ultrafast = is_ultrafast_long_partial_list(ctx, ctx.working_list);
  return false;
}
bool prefix_partial_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (f.full_pinyin && f.n > 6 && (!ctx.has_dangling_initial || ctx.repaired_dangling_key) &&
      key_covered_by_learned_choices(ctx, true))
    build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate);
  seed_from_working_list(ctx, f.out);
  f.answer =
      !key_ends_with_particle_syllable(ctx.lookup_key) && promote_ranked_partial_unless_weak_complete(ctx, f.out, 2);
  return false;
}
bool prefix_partial_guard(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  return ctx.seeded && ctx.multi_syllable && f.n > 4 && !ctx.all_initials &&
         (ctx.has_initial_tail || (f.full_pinyin && f.n > 6 && key_has_open_or_extendable_tail(ctx) &&
                                   !has_learned_tail_choice(ctx, 2) && !has_strong_exact_suffix_word(ctx, 2)));
}
TkxRowExit prefix_partial_exit(S& f) {
  if (f.answer) road_state(f.ctx).last_lookup.note_route_marker(TkxRouteMarker::prefix_partial);
  return exit_when(f.answer, u"prefixpartialfast=1");
}
bool stable_prefix_mid_row(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxEngineState& e = road_state(ctx);
  f.answer = false;
  if (!get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) return false;
  f.out = merge_candidate_lists(e, TkxCandidateList{ctx.safe_fragment_candidate}, ctx.working_list, 0);
  settle_long_partial_page(ctx, f.out);
  const TkxCandidate& fragment = ctx.safe_fragment_candidate;
  f.answer = !is_trusted_user_or_locked_top(ctx, f.out) && !fuzzy_list_has_complete_of_length(ctx, f.out, f.n) &&
             count_text_units(e, trim(fragment.text)) >= std::max(f.n - 4, 3) && !trim_view(fragment.comment).empty();
  return false;
}
bool stable_prefix_mid_guard(S& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  return ctx.seeded && ctx.multi_syllable && f.full_pinyin && f.n > 6 && f.n <= 8 && !ctx.all_initials &&
         !ctx.has_dangling_initial && !key_ends_with_particle_syllable(ctx.lookup_key);
}
TkxRowExit stable_prefix_mid_exit(S& f) { return exit_when(f.answer, u"stableprefixmid=1"); }
void stable_prefix_mid_finish(S& f, const std::u16string& marker) {
  put_candidate_first(f.ctx, f.out, f.ctx.safe_fragment_candidate);
  finish_prefix_partial(f, marker);
}
bool all_initials_row(S& f) {
  f.out = f.ctx.working_list;
  sort_candidates_lightweight(f.ctx, f.out);
  return false;
}
bool all_initials_guard(S& f) { return f.ctx.all_initials && f.n > 4 && f.ctx.seeded; }
TkxRowExit all_initials_exit(S&) { return exit_when(true, u"allinitfast=1"); }
void all_initials_finish(S& f, const std::u16string& marker) {
  finish_all_initial_fast_path(f.ctx, road_summary(f.ctx, marker));
}

// The long-key seeding in order; an exit ends the lookup.
constexpr TkxRoadRow<S> kx_long_seed_rows[] = {
    // 1. Typo prefix seed.
    {.name = "typo-prefix-seed", .run = typo_prefix_seed_row, .guard = long_key_base},
    // 2.-3. Direct phrase paths of keys the learned choices cover.
    {.name = "direct-phrase-paths", .run = direct_phrase_paths_row, .guard = long_key_base},
    // 4. The pre-built chunk chain.
    {.name = "prebuilt-chain",
     .run = prebuilt_chain_row,
     .guard = prebuilt_chain_guard,
     .exit = prebuilt_chain_exit,
     .finish = finish_form_b},
    // 5. Light sentences.
    {.name = "light-sentences", .run = light_sentences_row, .stage = u"tlite", .stage_from = TkxStageTick::row_kept},
    // 6. Long head partials.
    {.name = "long-head-partials", .run = long_head_partials_row, .guard = long_head_partials_guard},
    // 7. Fallback seeds, each writing the working list directly, while
    // nothing seeded the road.
    {.name = "all-but-last-seed", .run = all_but_last_seed_row, .guard = unseeded_multi_syllable},
    {.name = "incomplete-last-seed", .run = incomplete_last_seed_row, .guard = unseeded_multi_syllable},
    {.name = "leading-prefix-seed", .run = leading_prefix_seed_row, .guard = unseeded_multi_syllable},
    {.name = "single-char-seed", .run = single_char_seed_row, .guard = unseeded_multi_syllable},
    {.name = "single-char-seed-runtime-pattern",
     .run = clear_runtime_pattern_row,
     .guard = unseeded_multi_syllable,
     .perf_time = &TkxCandidateBuildContext::runtime_ms},
    {.name = "single-char-seeded", .run = seeded_by_single_chars_row, .guard = unseeded_multi_syllable},
    // 8.-10. The dictionary chain the early cascade built but did not place,
    // the direct path, the ultrafast test.
    {.name = "pending-chain-and-direct-path", .run = pending_chain_and_direct_path_row},
    // 11. The prefix partial exit.
    {.name = "prefix-partial",
     .run = prefix_partial_row,
     .guard = prefix_partial_guard,
     .exit = prefix_partial_exit,
     .finish = finish_prefix_partial},
    // 12. The stable prefix of medium keys.
    {.name = "stable-prefix-mid",
     .run = stable_prefix_mid_row,
     .guard = stable_prefix_mid_guard,
     .exit = stable_prefix_mid_exit,
     .finish = stable_prefix_mid_finish},
    // 13. The second all-initials exit.
    {.name = "all-initials",
     .run = all_initials_row,
     .guard = all_initials_guard,
     .exit = all_initials_exit,
     .finish = all_initials_finish},
};

bool run_long_key_seeding(TkxCandidateBuildContext& ctx) {
  TkxLongSeedFrame frame{ctx, road_list(ctx)};
  frame.n = ctx.syllable_count;
  frame.full_pinyin = key_is_full_pinyin(ctx);
  frame.base = long_key_base_condition(ctx);
  TkxRoadTrace rows;
  return run_road_rows(kx_long_seed_rows, std::size(kx_long_seed_rows), rows, frame) != nullptr;
}

}  // namespace

TkxMainRoadChoice choose_main_road(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  TkxCandidateList& work = ctx.working_list;
  const bool full_pinyin = key_is_full_pinyin(ctx);
  if (ctx.seeded && !fuzzy_list_has_fuzzy_complete(ctx, work, n) &&
      (ctx.ultrafast || (ctx.lightweight_mode && (!(ctx.delayed_segment_key && full_pinyin) ||
                                                  fuzzy_list_has_complete_of_length(ctx, work, n) ||
                                                  has_weighted_or_segmented_complete(ctx, work)))))
    return TkxMainRoadChoice::light;
  if (ctx.seeded) return TkxMainRoadChoice::full;
  return TkxMainRoadChoice::fallback;
}

namespace {

using C = TkxCandidateBuildContext;

// The short partial road: a short full-pinyin key of 4 to 6 syllables seeded
// from the lookup, without fuzzy rules, whose seed lacks an exact complete
// dictionary entry.
bool short_partial_key(C& ctx) {
  const std::int32_t n = ctx.syllable_count;
  return ctx.short_full_pinyin && ctx.seeded && ctx.seed_from_lookup && n >= 4 && n <= 6 && !fuzzy_rules_active(ctx) &&
         !has_exact_complete_dictionary_candidate(ctx, ctx.working_list);
}
bool short_partial_road_row(C& ctx) {
  run_short_partial_road(ctx);
  return true;
}

// The delayed segment road's first tests: a delayed-segment key seeded, not
// ultrafast, without a fuzzy complete candidate, and not an extendable key
// the learned choices cover.
bool delayed_merge_key(C& ctx) {
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  return ctx.delayed_segment_key && ctx.seeded && !ctx.ultrafast &&
         !fuzzy_list_has_fuzzy_complete(ctx, ctx.working_list, n) &&
         !(key_has_extendable_tail_cached(ctx, key, n) && key_covered_by_learned_choices(ctx, false));
}
// Their merge ("tdmerge"): the full-length exact candidates, or the open
// tail's completions of an extendable key; the delayed segment road is chosen
// when a structured partial leads the seed then (and, for full pinyin, a
// weighted or segmented complete candidate backs it).
bool delayed_merge_row(C& ctx) {
  const std::u16string& key = ctx.lookup_key;
  TkxCandidateList& work = ctx.working_list;
  if (!key_has_extendable_tail(ctx, key))
    merge_full_length_exact_candidates(ctx, work, key);
  else
    seed_open_tail_completions(ctx, work, key);
  if (has_structured_partial_candidate(ctx, work) &&
      !(key_is_full_pinyin(ctx) && !has_weighted_or_segmented_complete(ctx, work)))
    ctx.main_road_choice = TkxMainRoadChoice::delayed_segment;
  return false;
}

bool road_not_chosen(C& ctx) { return ctx.main_road_choice == TkxMainRoadChoice::none; }
bool road_choice_row(C& ctx) {
  ctx.main_road_choice = choose_main_road(ctx);
  return false;
}

// Step 7 in order: the short partial road, the long-key seeding (a table of
// its own), the delayed segment road's merge, the choice among the others.
constexpr TkxRoadRow<C> kx_short_partial_and_seeding_rows[] = {
    {.name = "short-partial-road", .run = short_partial_road_row, .guard = short_partial_key},
    {.name = "long-key-seeding", .run = run_long_key_seeding},
    {.name = "delayed-merge", .run = delayed_merge_row, .guard = delayed_merge_key, .stage = u"tdmerge"},
    {.name = "road-choice", .run = road_choice_row, .guard = road_not_chosen},
};

}  // namespace

bool run_short_partial_and_seeding(TkxCandidateBuildContext& ctx) {
  TkxRoadTrace rows;
  return run_road_rows(kx_short_partial_and_seeding_rows, std::size(kx_short_partial_and_seeding_rows), rows, ctx) !=
         nullptr;
}

}  // namespace kx
