// The light road.
#include "engine/roads/kx_roads_light.h"
#include "engine/roads/kx_roads_state.h"

#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"

namespace kx {
namespace {

// Form C: the light head, a blank and the marker.
std::u16string light_line(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_light_head(ctx);
  if (!marker.empty()) {
    line += u" ";
    line += marker;
  }
  return line;
}

bool has_weighted_or_segmented_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return has_weighted_complete_candidate(ctx, list, ctx.syllable_count) ||
         has_segmented_complete_candidate(ctx, list, ctx.syllable_count);
}

void merge_direct_path_first(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out = merge_candidate_lists(road_state(ctx), TkxCandidateList{ctx.direct_path_candidate}, out, 0);
  add_leading_single_char_partials(ctx, out);
  tidy_partial_window(ctx, out);
}

using F = TkxSequenceFrame;

// Finishers of the light road's lines; the exit answers the marker.
void finish_light(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, light_line(f.ctx, marker)); }
void finish_light_ultrafast(F& f, const std::u16string& marker) {
  finalize_candidate_list(f.ctx, light_line(f.ctx, marker) + road_allinit_ultrafast(f.ctx));
}
void finish_light_fast(F& f, const std::u16string& marker) { finish_fast_path_lookup(f.ctx, light_line(f.ctx, marker)); }
void finish_light_inline(F& f, const std::u16string& marker) {
  finish_road_inline(f.ctx, light_line(f.ctx, marker) + road_allinit(f.ctx));
}
void finish_light_inline_ultrafast(F& f, const std::u16string& marker) {
  finish_road_inline(f.ctx, light_line(f.ctx, marker) + road_allinit_ultrafast(f.ctx));
}
void finish_light_direct(F& f, const std::u16string& marker) {
  finish_direct_lite_lookup(f.ctx, light_line(f.ctx, marker) + road_allinit_ultrafast(f.ctx));
}

bool direct_path_key(F& f) {
  const TkxCandidateBuildContext& ctx = f.ctx;
  return f.full_pinyin && f.n > 6 && ctx.lightweight_mode && !ctx.all_initials &&
         (!ctx.has_dangling_initial || ctx.repaired_dangling_key);
}
bool repaired_key(F& f) { return f.ctx.repaired_dangling_key && f.full_pinyin && f.n > 5 && f.ctx.lightweight_mode; }
bool long_light_key(F& f) { return f.full_pinyin && f.n > 7 && f.ctx.lightweight_mode; }
bool medium_light_key(F& f) { return f.full_pinyin && f.n > 5 && f.ctx.lightweight_mode; }

// The passes of the long-stable-mid row, in order.
constexpr TkxSequenceRow kx_light_long_stable_mid_rows[] = {
    {.name = "ensure-full-query-exact-complete-candidate-visible",
     .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "promote-window-supported-candidate", .run = list_row<promote_window_supported_candidate>},
    {.name = "promote-locked-complete-candidate", .run = list_row<promote_locked_complete_candidate>},
    {.name = "long-stable-mid-exit",
     .exit =
         [](F& f) {
           return exit_when(f.full_pinyin && f.n > 9 && has_weighted_complete_candidate(f.ctx, f.out, f.n) &&
                           top_is(f.ctx, is_supported_complete_candidate),
                       u"stablemid=1");
         },
     .finish = finish_light},
};

// The passes of the long-consensus row, in order.
constexpr TkxSequenceRow kx_light_long_consensus_rows[] = {
    {.name = "promote-best-full-window-candidate", .run = list_row<promote_best_full_window_candidate>},
    {.name = "ensure-best-exact-window-consensus-complete-candidate-visible",
     .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>},
    {.name = "long-consensus-exit",
     .exit =
         [](F& f) { return exit_when(f.full_pinyin && f.n > 7 && has_exact_length_complete_top(f.ctx, f.out), u"stablecons=1"); },
     .finish = finish_light_fast},
};

// The passes of the medium-extendable-tail row, in order.
constexpr TkxSequenceRow kx_light_medium_extendable_tail_rows[] = {
    {.name = "promote-incomplete-tail-completion", .run = list_row<promote_incomplete_tail_completion>},
    {.name = "promote-partial-heads", .run = list_row<promote_partial_heads>},
    {.name = "tidy-partial-page", .run = list_row<tidy_partial_page>},
    {.name = "medium-extendable-tail-exit",
     .exit = [](F&) { return exit_when(true, u""); },
     .finish =
         [](F& f, const std::u16string&) {
           TkxCandidateBuildContext& ctx = f.ctx;
           std::u16string line = road_summary_head(ctx) + u" lightweight=" +
                                 std::u16string(road_flag(ctx.lightweight_mode)) + u" xtailfast=1 " +
                                 road_typo_fqexact(ctx);
           finish_road_inline(ctx, line + road_allinit_ultrafast(ctx));
         }},
};

// The passes of the medium-exact row, in order.
constexpr TkxSequenceRow kx_light_medium_exact_rows[] = {
    {.name = "ensure-full-query-exact-complete-candidate-visible-2",
     .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "promote-best-exact-complete-candidate", .run = list_row<promote_best_exact_complete_candidate>},
    {.name = "medium-exact-exit",
     .exit = [](F& f) { return exit_when(is_locked_complete_candidate(f.ctx, f.out), u"postlockfast=1"); },
     .finish = finish_light_inline_ultrafast},
};

// The passes of the medium-promotions row, in order.
constexpr TkxSequenceRow kx_light_medium_promotions_rows[] = {
    {.name = "ensure-resolved-full-query-candidate-visible",
     .run = list_row<ensure_resolved_full_query_candidate_visible>},
    {.name = "promote-window-supported-candidate-2", .run = list_row<promote_window_supported_candidate>},
    {.name = "promote-best-full-window-candidate-2", .run = list_row<promote_best_full_window_candidate>},
    {.name = "promote-oracle-sentence", .run = list_row<promote_oracle_sentence>},
    {.name = "promote-exact-oracle-sentence", .run = list_row<promote_exact_oracle_sentence>},
    {.name = "promote-local-chunk-consensus-candidate", .run = list_row<promote_local_chunk_consensus_candidate>},
    {.name = "promote-subspan-assembled-sentence", .run = list_row<promote_subspan_assembled_sentence>},
};

// The light road in order: the limited seed, the direct phrase path, the
// repaired keys, the long keys, the medium keys and the plain finish.
constexpr TkxSequenceRow kx_light_rows[] = {
    {.name = "light-seed",
     .run =
         [](F& f) {
           TkxCandidateBuildContext& ctx = f.ctx;
           sort_candidates_lightweight(ctx, ctx.working_list);
           ensure_fuzzy_complete_candidates_in_window(ctx, ctx.working_list, max_candidate_page_size(), 3);
           drop_single_astral_char_candidates(ctx.working_list);
           limit_working_list(ctx);
           return false;
         }},
    // Long keys: the direct phrase path first.
    {.name = "direct-path",
     .run =
         [](F& f) {
           f.built = build_direct_phrase_path_candidate(f.ctx, f.ctx.direct_path_candidate);
           if (f.built) merge_direct_path_first(f.ctx, f.out);
           return false;
         },
     .guard = direct_path_key},
    {.name = "direct-path-short",
     .run = list_row<apply_particle_tails>,
     .guard = [](F& f) { return direct_path_key(f) && f.built && f.n < 9; },
     .exit = [](F&) { return exit_when(true, u"prefdirect=1 fastlight=1"); },
     .finish = finish_light_direct},
    {.name = "direct-path-partial",
     .run =
         [](F& f) {
           TkxCandidateBuildContext& ctx = f.ctx;
           f.answer = !trim(ctx.direct_path_candidate.comment).empty() &&
                      (top_is(ctx, is_covering_partial_candidate) ||
                       promote_ranked_partial_unless_weak_complete(ctx, f.out, 3));
           return false;
         },
     .guard = [](F& f) { return direct_path_key(f) && f.built; },
     .exit = [](F& f) { return exit_when(f.answer, u"prefdirect=1 longpartial=1"); },
     .finish = finish_light_direct},
    // Keys whose dangling initial was repaired.
    {.name = "typo-direct-path",
     .run =
         [](F& f) {
           f.built = build_direct_phrase_path_candidate(f.ctx, f.ctx.direct_path_candidate);
           if (f.built) {
             merge_direct_path_first(f.ctx, f.out);
             apply_particle_tails(f.ctx, f.out);
           }
           return false;
         },
     .guard = repaired_key,
     .exit = [](F& f) { return exit_when(f.built, u"fasttypo=1 prefdirect=1"); },
     .finish = finish_light_direct},
    {.name = "typo-passes",
     .run =
         [](F& f) {
           TkxCandidateBuildContext& ctx = f.ctx;
           TkxCandidateList& out = f.out;
           apply_score_adjustments(ctx, out);
           sort_candidates_lightweight(ctx, out);
           tidy_partial_page(ctx, out);
           promote_segmented_over_pathless_top(ctx, out);
           promote_strongest_short_exact_candidate(ctx, out);
           promote_latest_user_choice(ctx, out);
           promote_two_word_split_candidate(ctx, out);
           apply_particle_tails(ctx, out);
           if (out.empty() || !trim(out.front().comment).empty()) {
             promote_partial_heads(ctx, out);
             tidy_partial_page(ctx, out);
           }
           return false;
         },
     .guard = repaired_key,
     .exit = [](F&) { return exit_when(true, u"fasttypo=1"); },
     .finish = finish_light_ultrafast},
    // Long keys.
    {.name = "long-sources",
     .run =
         [](F& f) {
           TkxCandidateBuildContext& ctx = f.ctx;
           TkxCandidateList& out = f.out;
           gather_leading_partials(f, TkxHeadSources::particle_and_long_heads, false);
           add_particle_tail_rewrite_candidate(ctx, out);
           apply_score_adjustments(ctx, out);
           sort_candidates_lightweight(ctx, out);
           promote_two_word_split_candidate(ctx, out);
           apply_particle_tails(ctx, out);
           return false;
         },
     .guard = long_light_key},
    {.name = "long-visible-top",
     .run =
         [](F& f) {
           TkxCandidateBuildContext& ctx = f.ctx;
           TkxCandidateList& out = f.out;
           ensure_resolved_full_query_candidate_visible(ctx, out);
           promote_subspan_assembled_sentence(ctx, out);
           ensure_full_exact_chain_visible(ctx, out);
           ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false);
           ensure_full_query_exact_complete_candidate_visible(ctx, out);
           promote_strongest_short_exact_candidate(ctx, out);
           promote_latest_user_choice(ctx, out);
           promote_window_supported_candidate(ctx, out);
           promote_locked_complete_candidate(ctx, out);
           promote_best_exact_complete_candidate(ctx, out);
           return false;
         },
     .guard =
         [](F& f) {
           return long_light_key(f) &&
                  !(key_has_extendable_tail_cached(f.ctx, f.ctx.lookup_key, f.n) &&
                    !has_weighted_or_segmented_complete(f.ctx, f.out));
         }},
    {.name = "long-stable-final",
     .guard = long_light_key,
     .exit = [](F& f) { return exit_when(f.n > 9 && top_is(f.ctx, is_supported_complete_candidate), u"stablefinal=1"); },
     .finish = finish_light},
    {.name = "long-locked",
     .guard = long_light_key,
     .exit =
         [](F& f) { return exit_when(is_locked_complete_candidate(f.ctx, f.out), u"fastfinal=1 fastresolved=1"); },
     .finish = finish_light},
    {.name = "long-stable-mid", .run = group_rows<kx_light_long_stable_mid_rows>, .guard = long_light_key},
    {.name = "long-consensus", .run = group_rows<kx_light_long_consensus_rows>, .guard = long_light_key},
    {.name = "long-oracle",
     .run =
         [](F& f) {
           promote_best_full_window_candidate(f.ctx, f.out);
           promote_oracle_sentence(f.ctx, f.out);
           f.oracle = promote_top_oracle_sentence(f.ctx, f.out);
           return false;
         },
     .guard = long_light_key},
    {.name = "long-oracle-final",
     .guard = [](F& f) { return long_light_key(f) && f.oracle && f.ctx.long_full_pinyin && f.n > 9; },
     .exit = [](F&) { return exit_when(true, u"fastfinal=1 fastoracle=1"); },
     .finish = finish_light_inline},
    {.name = "long-final",
     .run =
         [](F& f) {
           TkxCandidateBuildContext& ctx = f.ctx;
           TkxCandidateList& out = f.out;
           promote_span_dp_sentence(ctx, out);
           ensure_resolved_full_query_candidate_visible(ctx, out);
           promote_incomplete_tail_completion(ctx, out);
           prefer_weighted_near_duplicate_top(ctx, out);
           promote_complete_extension_of_top_partial(ctx, out);
           if (!has_exact_length_complete_top(ctx, out)) {
             promote_partial_heads(ctx, out);
             tidy_partial_page(ctx, out);
           }
           return false;
         },
     .guard = long_light_key,
     .exit = [](F&) { return exit_when(true, u"fastfinal=1"); },
     .finish = finish_light_inline_ultrafast},
    // Medium keys.
    {.name = "medium-bonuses",
     .run =
         [](F& f) {
           add_learned_query_choice_bonuses(f.ctx, f.ctx.lookup_key, f.out);
           sort_candidates_lightweight(f.ctx, f.out);
           return false;
         },
     .guard = medium_light_key},
    {.name = "medium-extendable-tail", .run = group_rows<kx_light_medium_extendable_tail_rows>, .guard =
         [](F& f) { return medium_light_key(f) && key_has_extendable_tail_cached(f.ctx, f.ctx.lookup_key, f.n); }},
    {.name = "medium-exact", .run = group_rows<kx_light_medium_exact_rows>, .guard = medium_light_key},
    {.name = "medium-promotions", .run = group_rows<kx_light_medium_promotions_rows>, .guard = medium_light_key},
    {.name = "light-finish",
     .exit = [](F&) { return exit_when(true, u""); },
     .finish = finish_light_inline_ultrafast},
};

}  // namespace

void run_light_road(TkxCandidateBuildContext& ctx) {
  TkxSequenceFrame frame = sequence_frame(ctx);
  run_sequence(kx_light_rows, std::size(kx_light_rows), frame);
}

}  // namespace kx
