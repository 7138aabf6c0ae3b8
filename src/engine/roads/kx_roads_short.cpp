// The short exact road.
#include "engine/roads/kx_roads_short.h"
#include "engine/roads/kx_roads_state.h"

#include <algorithm>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_shared_rows.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/partials/kx_partials_zero_initial.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/sources/kx_sources_three_syllable.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {
namespace {

// A two-syllable full-pinyin key keeps the order its list already has: raw_sort_row and
// second_sort_row both ask this test and pass over the light sort. A three-syllable key is sorted
// in both places. The light-sort-finish row sorts without asking.
bool skips_light_sort(const TkxCandidateBuildContext& ctx) { return ctx.short_full_pinyin && ctx.syllable_count == 2; }

// Learned-choice bonuses of complete candidates: the session's latest choice,
// the provider's latest choice text and the provider's query-choice bonus.
void add_short_choice_bonuses(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Runs in the seed over the road's list, after latest_choice_row has had its chance to fill
  // ctx.latest_choice_text.
  TkxEngineState& e = road_state(ctx);
  const std::u16string normalized = normalize_lookup_key(ctx.lookup_key);
  for (TkxCandidate& c : list) {
    // A non-blank comment shuts a candidate out of all three bonuses below, so the test has to
    // come first.
    if (!trim_view(c.comment).empty()) continue;
    // The bonuses add up: a text that is both the session's latest choice and the provider's
    // latest gains 820 + 760 = 1580 before the provider's own bonus is added.
    if (is_latest_query_choice(e, c.text)) c.score += 820;
    // The emptiness test keeps an absent latest choice from matching a candidate whose trimmed
    // text is empty.
    if (!ctx.latest_choice_text.empty() && same_text_ascii_ci(ctx.latest_choice_text, trim_view(c.text)))
      c.score += 760;
    // The dictionary pointer may be null, in which case only the two fixed bonuses apply. The
    // provider is asked with the normalized key, the same form latest_choice_row uses.
    if (e.dictionary.m_dictionary) c.score += e.dictionary.m_dictionary->get_query_choice_bonus(normalized, c.text);
  }
}

using F = TkxSequenceFrame;

// Finishers of the short road's lines; the exit answers the marker.
void finish_summary(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, road_summary(f.ctx, marker)); }
// Shared by the two-partial, six-stable-prefix and six-ranked-partial rows, so a change to these
// flags reaches all three exits.
void finish_prefix_partial(F& f, const std::u16string& marker) {
  try_prefix_partial_fast_path(f.ctx, road_summary(f.ctx, marker), false, true, true);
}

// There is no lower bound, so a one-syllable key passes too. Rows meant for exactly two or three
// syllables narrow it with two_syllables or three_over_two.
bool up_to_three(F& f) { return f.ctx.short_full_pinyin && f.n <= 3; }
// Never true together with up_to_three. A key with short_full_pinyin unset, or with seven
// syllables, satisfies neither and runs on from the direct path to the short finish.
bool four_to_six(F& f) { return f.ctx.short_full_pinyin && f.n >= 4 && f.n <= 6; }

// The scored seed: the typed apostrophes, the learned choice, the raw
// list's bonuses, order and limit, the zero-initial segments, then the road
// list's choice bonuses, scores, leading prefixes, order and partials.
bool apostrophe_filter_row(F& f) {
  // Works on the raw working list, not on f.out. For a three-syllable key the second pass gets 3
  // as its minimum length, so it removes what the apostrophe filter left too short.
  TkxCandidateList& work = f.ctx.working_list;
  filter_candidates_by_apostrophes(f.ctx, work, work);
  drop_candidates_shorter_than(work, f.n);
  return false;
}

bool latest_choice_row(F& f) {
  // The text stays in the context for add_short_choice_bonuses, several rows later. Without a
  // dictionary the row's guard skips this and the field is left as it was.
  f.ctx.latest_choice_text =
      get_query_latest_choice_text_cached(road_state(f.ctx), normalize_lookup_key(f.ctx.lookup_key));
  return false;
}

bool raw_bonus_row(F& f) {
  // The bonuses must be in the scores before raw-sort orders the list and raw-limit cuts it; added
  // later, they could not save a learned choice from the cut.
  add_learned_query_choice_bonuses(f.ctx, f.ctx.lookup_key, f.ctx.working_list);
  return false;
}

// Only the sort depends on the key's length; the drop of single astral characters runs for
// two-syllable keys as well.
bool raw_sort_row(F& f) {
  if (!skips_light_sort(f.ctx)) sort_candidates_lightweight(f.ctx, f.ctx.working_list);
  drop_single_astral_char_candidates(f.ctx.working_list);
  return false;
}

bool raw_limit_row(F& f) {
  limit_working_list(f.ctx);
  // When the list is still longer than lookup_limit after limiting, the working list is replaced
  // by a copy of the road's list. With a limit of 50, 60 remaining entries are replaced and 50 are
  // kept.
  if (f.ctx.working_list.size() > static_cast<std::size_t>(f.ctx.lookup_limit)) f.ctx.working_list = f.out;
  return false;
}

// Builds into a local list and merges only when the builder reports success, so a failed build
// leaves the road's list as it was.
bool zero_initial_segments_row(F& f) {
  TkxCandidateList zero_initial_segments;
  if (build_segment_candidates_timed(f.ctx, zero_initial_segments, false, true))
    f.out = merge_candidate_lists(road_state(f.ctx), f.out, zero_initial_segments, 0);
  return false;
}

// The pass takes the lookup facts and the services instead of the context, so it cannot be named
// through list_row and needs this adapter.
bool length_scores_row(F& f) {
  shape_scores_by_length(lookup_facts(f.ctx), pass_services(f.ctx), f.out);
  return false;
}

bool leading_prefixes_row(F& f) {
  // The scratch list is shared by the road's steps; without the clear, candidates left by an
  // earlier one would be merged here as leading prefixes.
  f.ctx.scratch_list.clear();
  if (build_leading_prefix_partial_candidates(f.ctx, f.ctx.lookup_key, f.ctx.scratch_list))
    f.out = merge_candidate_lists(road_state(f.ctx), f.out, f.ctx.scratch_list, 0);
  return false;
}

// Comes after the leading prefixes are merged so that they are ordered with the rest. For a
// two-syllable key they stay where the merge put them.
bool second_sort_row(F& f) {
  if (!skips_light_sort(f.ctx)) sort_candidates_lightweight(f.ctx, f.out);
  return false;
}

// Must follow the second sort, which orders by score and could undo this promotion.
bool word_over_first_char_row(F& f) {
  promote_word_over_first_char_partial(lookup_facts(f.ctx), pass_services(f.ctx), f.out);
  return false;
}

// A one-syllable key skips the filter even when an apostrophe was typed.
bool apostrophe_key(F& f) { return f.ctx.has_apostrophe && f.n > 1; }
bool has_dictionary(F& f) { return road_state(f.ctx).dictionary.m_dictionary != nullptr; }
// Both facts are needed: a differing parse alone does not bring the extra segments in.
bool zero_initial_resplit(F& f) { return f.ctx.zero_initial_parse_differs && f.ctx.zero_initial_resplit; }

constexpr TkxSequenceRow kx_short_choice_rows[] = {
    {.name = "user-continuations", .run = list_row<add_confirmed_prefix_user_continuations>},
    {.name = "short-choice-bonuses", .run = list_row<add_short_choice_bonuses>},
};

// The leading single characters go in first so that the length scores and the bonuses are applied
// to them too.
constexpr TkxSequenceRow kx_short_score_rows[] = {
    {.name = "leading-single-chars", .run = list_row<add_leading_single_char_partials>},
    {.name = "length-scores", .run = length_scores_row},
    {.name = "score-bonuses", .run = group_rows<kx_score_bonus_rows>},
};

// The raw rows and the apostrophe filter shape ctx.working_list; from zero-initial-segments on the
// rows work on f.out. None of the rows has an exit, so the seed always runs to its end. Keep
// latest-choice ahead of short-choice, which compares with its text, and each scoring row ahead of
// the sort that uses the scores.
constexpr TkxSequenceRow kx_short_seed_rows[] = {
    {.name = "apostrophe-filter", .run = apostrophe_filter_row, .guard = apostrophe_key},
    {.name = "latest-choice", .run = latest_choice_row, .guard = has_dictionary},
    {.name = "raw-bonus", .run = raw_bonus_row, .stage = u"trawbonus"},
    {.name = "raw-sort", .run = raw_sort_row, .stage = u"trawsort"},
    {.name = "raw-limit", .run = raw_limit_row, .stage = u"trawlimit"},
    {.name = "zero-initial-segments", .run = zero_initial_segments_row, .guard = zero_initial_resplit},
    {.name = "short-choice", .run = group_rows<kx_short_choice_rows>, .stage = u"tshortchoice"},
    {.name = "short-score", .run = group_rows<kx_short_score_rows>, .stage = u"tshortscore"},
    {.name = "short-leading-prefixes", .run = leading_prefixes_row, .stage = u"tshortlexprefix"},
    {.name = "short-sort", .run = second_sort_row, .stage = u"tshortsort2"},
    {.name = "short-partial-window", .run = list_row<tidy_partial_window>, .stage = u"tshortsingle"},
    {.name = "word-over-first-char", .run = word_over_first_char_row, .stage = u"tshortfilter2"},
};

// The six-syllable particle tail ends on a trusted top the key's tail does
// not extend and the user did not type as a word.
TkxRowExit six_particle_tail_exit(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The tests run left to right, so the key's tail is looked up only for a trusted top without an
  // open tail. If one test fails, the road goes on to six-partials.
  return exit_when(trusted_top(f) && !current_key_has_open_tail(ctx) &&
                       !key_has_extendable_tail_cached(ctx, ctx.lookup_key, f.n) && !top_is_user_word(ctx),
                   u"lightweight=0 shortptail=1 prefqv=0");
}

// The passes of the six-particle-tail row, in order.
constexpr TkxSequenceRow kx_short_six_particle_tail_rows[] = {
    {.name = "particle-tail-and-segment-dp", .run = group_rows<kx_particle_tail_and_segment_dp_rows>},
    {.name = "six-particle-tail-exit", .exit = six_particle_tail_exit, .finish = finish_summary},
};

// The guards, exits and finishers of the short road's rows.
bool not_head_only(F& f) { return !f.ctx.head_only; }
// A typed apostrophe keeps a two-syllable key out of the first-syllable passes in both the exact
// and the promotion group.
bool two_without_apostrophe(F& f) { return f.n == 2 && !f.ctx.has_apostrophe; }
// Tests full_pinyin and the length directly, not short_full_pinyin as four_to_six does. A top
// whose comment already has several syllables keeps the chain out.
bool simple_chain_key(F& f) {
  return !f.ctx.head_only && f.full_pinyin && f.n >= 4 && f.n <= 6 && !top_comment_has_several_syllables(f.ctx, f.out);
}
// No pinyin test here, and the row has no exit: the sentence it builds only joins the candidates
// that later rows weigh.
bool weak_user_complete_key(F& f) { return f.n >= 4 && f.n <= 6 && has_weak_user_complete(f.ctx, f.out, f.n); }
// Narrower than the simple chain: a four-syllable key may take that row but never this one.
bool direct_path_key(F& f) { return !f.ctx.head_only && f.ctx.multi_syllable && f.full_pinyin && f.n >= 5 && f.n <= 6; }
// With the upper bound of three from up_to_three, this leaves exactly three syllables.
bool three_over_two(F& f) { return up_to_three(f) && f.n > 2; }
// Tested again after the particle tail row, which may have changed the top.
bool three_over_two_trusted(F& f) { return three_over_two(f) && trusted_top(f); }
bool two_syllables(F& f) { return up_to_three(f) && f.n == 2; }
bool six_stable_prefix_key(F& f) { return four_to_six(f) && f.stable_prefix; }

// An exit is asked after its row's run, so this judges the top as the chain left it.
TkxRowExit simple_chain_exit(F& f) { return exit_when(trusted_top(f), u"lightweight=0 shortsimple=1"); }
// Reads the flag direct_path_row has just set; a path that was not built lets the road continue
// with the seed's list.
TkxRowExit direct_path_exit(F& f) { return exit_when(f.built, u"shortprefdirect=1"); }
void finish_direct_path(F& f, const std::u16string& marker) {
  finish_direct_lite_lookup(f.ctx, road_summary(f.ctx, marker));
}
// The fast path is asked whether it declines before the exit is taken, because taking it ends the
// road and no later row could supply an answer.
TkxRowExit three_partial_top_exit(F& f) {
  return exit_when(top_is(f.ctx, is_covering_partial_candidate) && !partial_top_fast_path_declines(f.ctx),
                   u"lightweight=0 shortpartialfast=1 prefqv=0");
}
void finish_partial_top(F& f, const std::u16string& marker) {
  finish_partial_top_fast_path(f.ctx, road_summary(f.ctx, marker));
}
// Unconditional, since three_over_two_trusted has already decided; the row's partials and its exit
// go together.
TkxRowExit three_particle_tail_exit(F&) { return exit_when(true, u"lightweight=0 shortptail=1 prefqv=0"); }
TkxRowExit two_complete_exit(F& f) {
  // The group also runs for one and three syllables, so the length is tested here. Those keys go
  // on to the promotions, where three_fast_exit accepts a trusted top of any length.
  return exit_when(f.n == 2 && trusted_top(f), u"lightweight=0 short2completefast=1 prefqv=0");
}
TkxRowExit three_fast_exit(F& f) { return exit_when(trusted_top(f), u"lightweight=0 shortfast=1 prefqv=0"); }
// Ends every two-syllable key that reaches it, so such a key never comes to the short finish.
TkxRowExit two_partial_exit(F&) { return exit_when(true, u"lightweight=0 short2partialfast=1 prefqv=0"); }
TkxRowExit stable_prefix_exit(F&) { return exit_when(true, u"lightweight=0 shortstableprefix=1"); }
// f.answer is written by ranked_partial_page_row just before; when it is false the road continues
// with the chain passes.
TkxRowExit ranked_partial_exit(F& f) { return exit_when(f.answer, u"lightweight=0 shortptailprefix=1 prefqv=0"); }
TkxRowExit short_chain_exit(F& f) { return exit_when(trusted_top(f), u"lightweight=0 shortchain=1 prefqv=0"); }
// Unconditional and on the last row, so a key that took no earlier exit still ends its lookup
// here.
TkxRowExit short_finish_exit(F&) { return exit_when(true, u"lightweight=0 shortfast=1"); }
void finish_short_inline(F& f, const std::u16string& marker) { finish_road_inline(f.ctx, road_summary(f.ctx, marker)); }

// The rows' steps that are not one pass over the road's list.
// The direct phrase path's candidate alone with the leading single
// characters, the partial window and the particle tails.
bool direct_path_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The result is kept in the frame because the row's return value does not carry it: the row
  // returns false either way, and direct_path_exit reads f.built.
  f.built = build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate);
  if (!f.built) return false;
  // Replaces the whole seed with the one path candidate. This happens only after a successful
  // build; otherwise later rows still need the seed.
  f.out.assign(1, ctx.direct_path_candidate);
  add_leading_single_char_partials(ctx, f.out);
  tidy_partial_window(ctx, f.out);
  apply_particle_tails(ctx, f.out);
  return false;
}
// The all-but-last-syllable partials behind a trusted top, which keeps its
// place (the best exact complete candidate first).
bool particle_tail_partials_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList& out = f.out;
  TkxCandidate best_exact;
  // Taken before the merge and the sort, which can both move it. It is a copy, so it stays valid
  // while the list is rebuilt.
  const bool best_exact_found = best_exact_complete_candidate(ctx, out, best_exact);
  ctx.scratch_list.clear();
  if (build_all_but_last_syllable_partials(ctx, ctx.lookup_key, ctx.scratch_list)) {
    out = merge_candidate_lists(road_state(ctx), out, ctx.scratch_list, 0);
    sort_candidates_lightweight(ctx, out);
    // Put back after the sort and before the tidy, so the window is tidied around the final top.
    // Without an exact candidate the sorted order stands. When no partials were built the list is
    // untouched, and the row's exit still ends the lookup.
    if (best_exact_found) put_candidate_first(ctx, out, best_exact);
    tidy_partial_window(ctx, out);
  }
  return false;
}
bool head_split_partials_row(F& f) {
  gather_leading_partials(f, TkxHeadSources::head_splits, true);
  return false;
}
// list_row calls a pass with the context and the list alone; this wrapper fixes the third
// argument.
void promote_short_chains_with_dp(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  promote_short_chains(ctx, out, true);
}

// The first syllable's character partial, then its head partial.
constexpr TkxSequenceRow kx_short_first_syllable_rows[] = {
    {.name = "first-syllable-char", .run = list_row<insert_first_syllable_char_partial>},
    {.name = "first-syllable-head", .run = list_row<promote_first_syllable_head_partial>},
};
// The single-character chain (unless the key is its head only), then the
// self-drop filter.
constexpr TkxSequenceRow kx_short_chain_and_self_drop_rows[] = {
    {.name = "single-char-chain", .run = list_row<ensure_single_char_chain_visible>, .guard = not_head_only},
    {.name = "self-drop", .run = context_row<apply_self_drop_filter>},
};

// The first syllable's character and head partial of a two-syllable key.
constexpr TkxSequenceRow kx_short_two_exact_rows[] = {
    {.name = "numeral-measure-word", .run = list_row<ensure_numeral_measure_word_candidate>},
    {.name = "first-syllable-exact", .run = group_rows<kx_short_first_syllable_rows>},
};

// Two-syllable keys get their numeral and first-syllable passes before the exit looks at the top,
// so a head partial promoted there can still decide whether the top is trusted.
constexpr TkxSequenceRow kx_short_three_exact_rows[] = {
    {.name = "strongest-short-exact-three", .run = list_row<promote_strongest_short_exact_candidate>},
    {.name = "two-syllable-exact", .run = group_rows<kx_short_two_exact_rows>, .guard = two_without_apostrophe},
    {.name = "three-exact", .exit = two_complete_exit, .finish = finish_summary},
};

// The first-syllable rows run a second time for two syllables because the merges and the self-drop
// filter between may have changed the list. If the top is still not trusted, two syllables end on
// two-partial, while one or three go on to the short finish.
constexpr TkxSequenceRow kx_short_three_promotion_rows[] = {
    {.name = "head-tail-and-user-choice-three", .run = group_rows<kx_head_tail_and_user_choice_rows>},
    {.name = "segment-dp-three", .run = list_row<build_short_segment_dp_candidate>},
    {.name = "learned-choice-three", .run = list_row<ensure_key_learned_choice_visible>},
    {.name = "short-exact-merge-three", .run = list_row<merge_short_exact_candidates>},
    {.name = "chain-and-self-drop-three", .run = group_rows<kx_short_chain_and_self_drop_rows>},
    {.name = "two-syllable-promotions",
     .run = group_rows<kx_short_first_syllable_rows>,
     .guard = two_without_apostrophe},
    {.name = "three-promotions", .exit = three_fast_exit, .finish = finish_summary},
};

// The exit stands last so that it judges the top after the user's choice, the self-drop filter and
// the learned choice. An untrusted top falls through to the short finish.
constexpr TkxSequenceRow kx_short_six_chain_rows[] = {
    {.name = "short-chains-six", .run = list_row<promote_short_chains_with_dp>},
    {.name = "latest-user-choice-six", .run = list_row<promote_latest_user_choice>},
    {.name = "self-drop-six", .run = context_row<apply_self_drop_filter>},
    {.name = "learned-choice-six", .run = list_row<ensure_key_learned_choice_visible>},
    {.name = "six-chains", .exit = short_chain_exit, .finish = finish_summary},
};

// Reached by keys no earlier row ended. The short exact merge runs on both sides of the light
// sort, so the sort is not the last pass to shape the list before the exit.
constexpr TkxSequenceRow kx_short_finish_rows[] = {
    {.name = "top-paths", .run = group_rows<kx_top_path_rows>},
    {.name = "head-tail-finish-0", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "particle-tails-finish", .run = list_row<apply_particle_tails>},
    {.name = "strongest-short-exact-finish", .run = list_row<promote_strongest_short_exact_candidate>},
    {.name = "head-tail-and-user-choice-finish", .run = group_rows<kx_head_tail_and_user_choice_rows>},
    {.name = "learned-choice-finish", .run = list_row<ensure_key_learned_choice_visible>},
    {.name = "chain-and-self-drop-finish", .run = group_rows<kx_short_chain_and_self_drop_rows>},
    {.name = "short-exact-merge-finish-0", .run = list_row<merge_short_exact_candidates>},
    {.name = "light-sort-finish", .run = list_row<sort_candidates_lightweight>},
    {.name = "short-exact-merge-finish-1", .run = list_row<merge_short_exact_candidates>},
    {.name = "short-finish", .exit = short_finish_exit, .finish = finish_short_inline},
};

// The short exact road in order: the scored seed, the simple chain and the
// direct path, the keys of up to three syllables, the keys of four to six,
// and the short finish.
constexpr TkxSequenceRow kx_short_rows[] = {
    {.name = "short-seed", .run = group_rows<kx_short_seed_rows>},
    {.name = "short-simple",
     .run = list_row<ensure_single_char_chain_visible>,
     .guard = simple_chain_key,
     .exit = simple_chain_exit,
     .finish = finish_summary},
    {.name = "short-weak-user-dp", .run = list_row<build_short_segment_dp_candidate>, .guard = weak_user_complete_key},
    {.name = "short-direct-path",
     .run = direct_path_row,
     .guard = direct_path_key,
     .exit = direct_path_exit,
     .finish = finish_direct_path},
    // Keys of up to three syllables.
    {.name = "three-partial-top", .guard = up_to_three, .exit = three_partial_top_exit, .finish = finish_partial_top},
    {.name = "three-particle-tail", .run = list_row<ensure_sentence_particle_tail_visible>, .guard = three_over_two},
    {.name = "three-particle-tail-partials",
     .run = particle_tail_partials_row,
     .guard = three_over_two_trusted,
     .exit = three_particle_tail_exit,
     .finish = finish_summary},
    {.name = "three-exact-passes", .run = group_rows<kx_short_three_exact_rows>, .guard = up_to_three},
    {.name = "three-promotion-passes", .run = group_rows<kx_short_three_promotion_rows>, .guard = up_to_three},
    {.name = "two-partial",
     .run = list_row<tidy_partial_window>,
     .guard = two_syllables,
     .exit = two_partial_exit,
     .finish = finish_prefix_partial},
    // Keys of four to six syllables.
    {.name = "six-particle-tail", .run = group_rows<kx_short_six_particle_tail_rows>, .guard = four_to_six},
    {.name = "six-partials", .run = head_split_partials_row, .guard = four_to_six},
    // The safe fragment alone with the leading single-character partials.
    {.name = "six-stable-prefix",
     .run = stable_prefix_row,
     .guard = six_stable_prefix_key,
     .exit = stable_prefix_exit,
     .finish = finish_prefix_partial},
    {.name = "six-ranked-partial",
     .run = ranked_partial_page_row,
     .guard = four_to_six,
     .exit = ranked_partial_exit,
     .finish = finish_prefix_partial},
    {.name = "six-chain-passes", .run = group_rows<kx_short_six_chain_rows>, .guard = four_to_six},
    // The short finish.
    {.name = "short-finish-passes", .run = group_rows<kx_short_finish_rows>},
};

}  // namespace

// Runs the table top to bottom until an exit is taken. A three-syllable key skips the simple chain
// and the direct path, then may end on a covering partial top, on the particle tail, after the
// promotions or at the short finish. A five-syllable full-pinyin key may end on the chain or the
// direct path before the rows for four to six syllables see it.
void run_short_exact_road(TkxCandidateBuildContext& ctx) {
  // The frame lives for one run: flags such as built and answer pass from a row's run to its exit
  // and are gone when the road returns.
  TkxSequenceFrame frame = sequence_frame(ctx);
  run_sequence(kx_short_rows, std::size(kx_short_rows), frame);
}

}  // namespace kx
