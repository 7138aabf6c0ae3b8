// The delayed segment road.
#include "engine/roads/kx_roads_delayed.h"
#include "engine/roads/kx_roads_state.h"

#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_shared_rows.h"
#include "engine/roads/kx_roads_visible_promotions.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"
#include "engine/finishing/kx_finishing_early_exits.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/solvers/kx_solvers_sub_query.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {
namespace {

// Form B with the marker before "typofast=".
std::u16string delayed_line(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  // With the marker "fastdp=1" the line is the head, " lightweight=1 delayed=1 ", "fastdp=1 ",
  // then the typo, fqexact and allinit parts.
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=1 ";
  // sub_query_exit answers an empty marker and finishes through this form; without the test its
  // line would carry two spaces in a row.
  if (!marker.empty()) {
    line += marker;
    line += u" ";
  }
  return line + road_typo_fqexact(ctx) + road_allinit(ctx);
}

// Form B with the marker after "fqexact=".
std::u16string delayed_line_marker_last(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  // This form has no test for an empty marker, and the space before the marker is written either
  // way. The exits that finish through it here (fastfqv=1, postrepairfast=1 and stablecons=1) all
  // bring a text.
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=1 " + road_typo_fqexact(ctx) + u" ";
  line += marker;
  return line + road_allinit(ctx);
}

// A top counts as partial when its comment still holds something after trimming, so a comment of
// blanks counts as none. The empty test has to come first, because an empty list has no front to
// read.
bool partial_top(const TkxCandidateList& list) { return !list.empty() && !trim_view(list.front().comment).empty(); }

using F = TkxSequenceFrame;

// Finishers of the delayed road's own line forms; the exit answers the marker.
void finish_delayed(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, delayed_line(f.ctx, marker)); }
// Differs from finish_delayed only in where the marker stands in the line; both end in
// finalize_candidate_list.
void finish_delayed_marker_last(F& f, const std::u16string& marker) {
  finalize_candidate_list(f.ctx, delayed_line_marker_last(f.ctx, marker));
}
// Takes the same line as finish_delayed but ends in finish_fast_path_lookup. The exits earlycons,
// earlychain and latecons use it.
void finish_delayed_fast(F& f, const std::u16string& marker) {
  finish_fast_path_lookup(f.ctx, delayed_line(f.ctx, marker));
}
// Joins the marker-last line with the fast ending; stablecons is the one exit of this road that
// finishes so.
void finish_delayed_fast_marker_last(F& f, const std::u16string& marker) {
  finish_fast_path_lookup(f.ctx, delayed_line_marker_last(f.ctx, marker));
}
void finish_delayed_inline(F& f, const std::u16string& marker) {
  // The marker is joined on with no space of its own, so a marker that needs one must bring it:
  // fast_oracle_exit answers " fastoracle=1" with the space in front, and the closing exit's empty
  // marker leaves no gap.
  finish_road_inline(f.ctx, road_summary_head(f.ctx) + u" lightweight=1 delayed=1 " + road_typo_fqexact(f.ctx) +
                                marker + road_allinit(f.ctx));
}
// The visible promotions, then the delayed line.
void finish_visible_delayed(F& f, const std::u16string& marker) {
  // The promotions work on the list before the line is built and the list is finalized, so the
  // road ends on the order they leave.
  run_visible_promotions(f.ctx, f.out);
  finish_delayed(f, marker);
}
// The exact-chain fast finish: the oracle sentences (the strict one first on
// keys over 9 syllables), the visible promotions, then " exactchainfast=1".
void finish_exact_chain_fast(F& f, const std::u16string& marker) {
  // A key of 10 syllables tries the strict sentence here and one of 9 does not. The plain oracle
  // promotion comes second and therefore works on the list the strict one left.
  if (f.n > 9) promote_strict_oracle_sentence(f.ctx, f.out);
  promote_oracle_sentence(f.ctx, f.out);
  run_visible_promotions(f.ctx, f.out);
  finish_delayed(f, marker);
}
// The same at step 14, never with the strict sentence.
void finish_short_exact_chain_fast(F& f, const std::u16string& marker) {
  // The row that ends here is guarded by at_most_eight, so the over-nine test of
  // finish_exact_chain_fast would fail for each key that arrives and needs no repeating.
  promote_oracle_sentence(f.ctx, f.out);
  run_visible_promotions(f.ctx, f.out);
  finish_delayed(f, marker);
}

// Asked at steps 14 and 17, which differ only in their finisher. Six syllables are the least: a
// key of 5 goes on even with a supported top. A one-syllable tail partial within the pages also
// keeps the road going, and the top is looked at only when the other conditions hold.
bool exact_chain_fast_applies(F& f) {
  return f.full_pinyin && f.n > 5 && !has_one_syllable_tail_partial_in_pages(f.ctx, f.out) &&
         top_is(f.ctx, is_supported_complete_candidate);
}

// This exit and the next share the label "previsible". The rows ask this one first, so a page that
// would meet both ends as a locked one.
TkxRowExit locked_exit_previsible(F& f) { return incremental_locked_exit(f.ctx, u"previsible"); }
TkxRowExit early_exit_previsible(F& f) { return incremental_early_exit(f.ctx, u"previsible", false, 0); }

// Ten syllables are the longest let in, and long_unextendable takes over at 11. An unextendable
// key thus matches exactly one of the two guards, and an extendable key matches neither. Changing
// one bound without the other would open a gap or an overlap.
bool short_unextendable(F& f) { return !f.extendable && f.n <= 10; }
// Together with over_eight this splits the keys without overlap: one of 8 syllables takes the
// early chain of step 14, one of 9 the fast chain of step 16.
bool at_most_eight(F& f) { return f.n <= 8; }
bool over_eight(F& f) { return f.n > 8; }
// Stricter than over_eight: a key of 9 syllables that is not full pinyin runs the fast chain of
// step 16 but not the long chains of step 22.
bool full_over_eight(F& f) { return f.full_pinyin && f.n > 8; }

// The prefix-partial finish of the delayed road's partial tops.
void finish_delayed_prefix_partial(F& f, const std::u16string& marker) {
  // Serves rawprefixfast, by way of finish_raw_prefix, and naturalprefixfast directly. The three
  // flags are fixed here so that both exits end in the same way.
  try_prefix_partial_fast_path(f.ctx, delayed_line(f.ctx, marker), false, true, true);
}

// Skip notes of the passes a long complete top skips.
constexpr std::u16string_view kSkipDelayedFx = u" tfx=[skip-long-partial]";
// The second full exact chain pass has a note of its own, so the line tells which pass was
// skipped: tfx belongs to step 26, tfx2 to step 30.
constexpr std::u16string_view kSkipDelayedFx2 = u" tfx2=[skip-long-partial]";

// Answers false whatever the promotion did, so the row only changes the list. The length test sits
// inside because the groups that hold this row also admit shorter keys: over_eight lets a key of 9
// into step 22, and this row then leaves its list as it was.
bool strict_oracle_over_nine_row(F& f) {
  if (f.n > 9) promote_strict_oracle_sentence(f.ctx, f.out);
  return false;
}

// 1.-2. The seed: the working list capped per kind, the road's list seeded
// from it, then the incomplete tail's completion.
bool cap_working_list_row(F& f) {
  // This caps the context's working list, not f.out. The next row seeds f.out from it, so the cap
  // has to come first; after the seeding it would no longer limit what the road starts with.
  cap_candidates_per_kind_after_light_sort(f.ctx, f.ctx.working_list);
  return false;
}

constexpr TkxSequenceRow kx_delayed_seed_rows[] = {
    {.name = "cap-per-kind", .run = cap_working_list_row},
    {.name = "seed-from-working-list", .run = list_row<seed_from_working_list>},
    {.name = "incomplete-tail-seed", .run = list_row<promote_incomplete_tail_completion>},
};

// 3. rawprefixfast: the ranked partial over a weak complete top, unless the
// key ends in a particle syllable.
bool ranked_partial_row(F& f) {
  // f.answer carries the result from a row's run to its own exit, and later rows reuse the field,
  // so it is good only until the next row that writes it. When the key ends in a particle syllable
  // the && stops before the promotion: the list stays as it was and the answer is false.
  f.answer = !key_ends_with_particle_syllable(f.ctx.lookup_key) &&
             promote_ranked_partial_unless_weak_complete(f.ctx, f.out, 2);
  return false;
}
// Both conditions are needed: even after a true answer, a list headed by a candidate with a blank
// comment does not end here but goes on to step 4.
TkxRowExit raw_prefix_exit(F& f) { return exit_when(f.answer && partial_top(f.out), u"rawprefixfast=1"); }
void finish_raw_prefix(F& f, const std::u16string& marker) {
  // The cap of step 1 was laid on the working list, and f.out has passed through more promotions
  // since. This exit ends the road before the later passes, so the list is capped once more here.
  cap_candidates_per_kind_after_light_sort(f.ctx, f.out);
  finish_delayed_prefix_partial(f, marker);
}

// 5. rawcompletefast.
TkxRowExit supported_complete_top_exit(F& f) {
  // There is no length test: a supported complete top ends the road for a key of any length here,
  // whereas completefast at step 8 asks for 11 syllables.
  return exit_when(top_is(f.ctx, is_supported_complete_candidate), u"rawcompletefast=1");
}
void finish_raw_complete(F& f, const std::u16string& marker) {
  // The chunk chain pass of this same row may have changed the list, so the cap is applied again
  // before the line is finished.
  cap_candidates_per_kind_after_light_sort(f.ctx, f.out);
  finish_delayed(f, marker);
}

// 6. stableprefixseed: the safe initial fragment behind the list; the road
// ends on it when the learned choices cover it.
bool safe_fragment_behind_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The fragment is written to the context rather than to a local because this row's exit and
  // finisher read it after the run has returned.
  f.answer = get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate);
  // The fragment goes behind the list so that the rows after this one still see the earlier order
  // if the road does not end here. Only the finisher moves it to the front.
  if (f.answer) merge_behind(ctx, f.out, TkxCandidateList{ctx.safe_fragment_candidate});
  return false;
}
TkxRowExit stable_prefix_seed_exit(F& f) {
  // f.answer is tested first, so the stored fragment is read only when this row's run has reported
  // one.
  return exit_when(f.answer && partial_candidate_covered_by_learned_choices(f.ctx, f.ctx.safe_fragment_candidate),
                   u"stableprefixseed=1");
}
void finish_stable_prefix_seed(F& f, const std::u16string& marker) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The order matters: the page is settled before the fragment is put first, so settling cannot
  // move it away again. The tail completion comes last and works on a list that the fragment
  // already heads.
  settle_long_partial_page(ctx, f.out);
  put_candidate_first(ctx, f.out, ctx.safe_fragment_candidate);
  promote_incomplete_tail_completion(ctx, f.out);
  // The top is taken by value, so it stays whole even if the call below changes the list. The
  // fallback to the stored fragment keeps front() from being read on an empty list.
  const TkxCandidate top = f.out.empty() ? ctx.safe_fragment_candidate : f.out.front();
  try_preserved_tail_fast_path(ctx, delayed_line(ctx, marker), top, false);
}

// 8. completefast.
TkxRowExit complete_fast_exit(F& f) {
  // Eleven syllables are the least: a key of 10 goes on even with an exact-length complete top.
  // The row has no run, so the test judges the list exactly as the enrichment of step 7 left it.
  return exit_when(f.n >= 11 && has_exact_length_complete_top(f.ctx, f.out), u"completefast=1");
}

// 12. The visible promotions before the tail, for a key of at most 10
// syllables without an extendable tail; a longer one leaves its skip note.
bool long_unextendable(F& f) { return !f.extendable && f.n > 10; }
// The row that carries this note has only a guard and does no work. The line of a key of 11
// syllables or more thus shows that the promotions were left out.
constexpr std::u16string_view kSkipLongPrevisible = u" tprep_previs=[skip-long]";

// 13. partialfinal: a key with an extendable tail (and no dictionary chain
// pending) ends on its tails and completions.
bool over_eleven(F& f) { return f.n > 11; }
// Nothing is tested here because the guard of the partial-final row has already chosen the keys. A
// key let into that group ends with it and does not reach step 14.
TkxRowExit partial_final_exit(F&) { return exit_when(true, u"partialfinal=1 xtail=1"); }

// The typo prefixes join only from 12 syllables on; a key of 11 starts with the tails and the
// learned choice. The last row both promotes and ends the road, so a row added behind it would not
// run.
constexpr TkxSequenceRow kx_delayed_partial_final_rows[] = {
    {.name = "typo-prefix-final", .run = typo_prefix_behind_row, .guard = over_eleven},
    {.name = "tails-and-learned-choice-final", .run = group_rows<kx_tails_and_learned_choice_rows>},
    {.name = "incomplete-tail-final", .run = list_row<promote_incomplete_tail_completion>},
    {.name = "partialfinal",
     .run = list_row<promote_complete_extension_of_top_partial>,
     .exit = partial_final_exit,
     .finish = finish_delayed},
};

// 14. Early chain for keys of at most 8 syllables: the exact chunk chain, with
// the top it leaves noted by the runner.
std::u16string chunk_chain_top_note(F& f) {
  // With no candidate there is nothing to describe, and front() below must not be read, so the
  // note stays empty.
  if (f.out.empty()) return {};
  // The trimmed text is both printed and counted. For a top 上学 with source number 3 that counts as
  // 2 units the note reads " afterxfast=[top=上学 src=3 units=2]".
  const std::u16string text = trim(f.out.front().text);
  return u" afterxfast=[top=" + text + u" src=" + int_to_text(static_cast<int>(f.out.front().source)) + u" units=" +
         int_to_text(count_text_units(road_state(f.ctx), text)) + u"]";
}
TkxRowExit rule_exact_top_exit(F& f) {
  // The empty test protects the two reads of the first candidate. A top from another source goes
  // on even when it has the full length; the next row may still end the road through the
  // exact-chain test.
  return exit_when(!f.out.empty() && f.out.front().source == cs_rule && has_exact_length_complete_top(f.ctx, f.out),
                   u"fastdp=1");
}
// The road asks this in two rows, early-chain-exact-fast and exact-fast, each time right after the
// best exact complete candidate has been promoted, so the test sees the result of that promotion.
TkxRowExit exact_chain_fast_exit(F& f) { return exit_when(exact_chain_fast_applies(f), u"exactchainfast=1"); }

// 15. The budget's exits around the tail.
TkxRowExit budget_before_tail_exit(F& f) { return budget_early_exit(f.ctx, u"beforetail"); }

// 16. The fast chain ends the road on a trusted top (as the segment-path
// order left it): the visible promotions (a key over 20 syllables skips them
// with a note), then the time since the lookup began.
bool note_trusted_top_row(F& f) {
  // The verdict is stored once because the visible promotions that follow may put another
  // candidate on top. Asking again at the fastdp row could then give a different answer from the
  // one that let the promotions run.
  f.answer = top_is(f.ctx, is_trusted_complete_candidate);
  return false;
}
bool fast_chain_trusted(F& f) { return f.answer; }
// The bound splits at 20: a key of 20 syllables gets the promotions, one of 21 only the note, and
// both end at the fastdp row.
bool fast_chain_trusted_up_to_twenty(F& f) { return f.answer && f.n <= 20; }
bool fast_chain_trusted_over_twenty(F& f) { return f.answer && f.n > 20; }
constexpr std::u16string_view kSkipUltraLongPromotions = u" tprep_fast=[skip-ultra-long]";
// Step 14 answers the same marker. The two cannot meet on one key, since that exit asks for at
// most 8 syllables and this one for more than 8.
TkxRowExit fast_chain_exit(F&) { return exit_when(true, u"fastdp=1"); }

// 19.-20. The window consensus and the oracle sentences; faststrong for a
// locked top.
TkxRowExit locked_top_exit(F& f) {
  // Only a locked top counts here, whatever the key's length or spelling. The exit of step 27 is
  // wider and takes a user word as well.
  return exit_when(is_locked_complete_candidate(f.ctx, road_list(f.ctx)), u"faststrong=1");
}

// The strict oracle sentence over nine syllables, then the oracle sentence.
constexpr TkxSequenceRow kx_delayed_oracle_pair_rows[] = {
    {.name = "strict-oracle-over-nine", .run = strict_oracle_over_nine_row},
    {.name = "oracle-sentence-after-strict", .run = list_row<promote_oracle_sentence>},
};

// The faststrong row has no run of its own, so its exit judges the list after the consensus, the
// oracle sentences and the visible promotions have all had their turn.
constexpr TkxSequenceRow kx_delayed_consensus_rows[] = {
    {.name = "window-consensus-1", .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>},
    {.name = "oracle-pair-1", .run = group_rows<kx_delayed_oracle_pair_rows>},
    {.name = "visible-promotions-1", .run = group_rows<kx_visible_promotion_rows>},
    {.name = "faststrong", .exit = locked_top_exit, .finish = finish_delayed},
};

// 21. earlycons, 32. stablecons, 36. latecons: an exact-length complete top
// of a full-pinyin key over 7 syllables.
bool long_exact_top(F& f) { return f.full_pinyin && f.n > 7 && has_exact_length_complete_top(f.ctx, f.out); }
// The test of steps 21, 32 and 36 is the same, but each asks it after more passes have worked on
// the list, so a key that fails here may pass later. The marker tells which one ended the road.
// Eight syllables are the least; a key of 7 goes on.
TkxRowExit early_consensus_exit(F& f) { return exit_when(long_exact_top(f), u"earlycons=1"); }
TkxRowExit stable_consensus_exit(F& f) { return exit_when(long_exact_top(f), u"stablecons=1"); }

// 22. earlychain.
TkxRowExit early_chain_exit(F& f) { return exit_when(has_exact_length_complete_top(f.ctx, f.out), u"earlychain=1"); }

// 23.-24.
TkxRowExit full_query_exit(F& f) {
  // The seed alone does not end the road, because the passes in between may have put something
  // else on top. So the top is tested as well, and only for a full-pinyin key of at least 8
  // syllables.
  return exit_when(
      f.ctx.full_query_exact_seed && f.full_pinyin && f.n > 7 && top_is(f.ctx, is_trusted_complete_candidate),
      u"fastfqv=1");
}

// 25. The sub-query solver's answer with a trusted, user or locked top.
TkxRowExit sub_query_exit(F& f) {
  // A solver result is not enough by itself: the top must also pass one of the two tests. Without
  // a result the && stops at once, and the road goes on to the chains of step 26.
  return exit_when(f.ctx.subquery_result &&
                       (top_is(f.ctx, is_trusted_complete_candidate) || is_user_or_locked_complete_top(f.ctx, f.out)),
                   u"");
}

// 27. postrepairfast.
TkxRowExit post_repair_exit(F& f) {
  // Either test is enough, and neither length nor spelling is asked for, so a short key can end
  // here too.
  return exit_when(
      is_locked_complete_candidate(f.ctx, road_list(f.ctx)) || is_user_or_locked_complete_top(f.ctx, f.out),
      u"postrepairfast=1");
}

// 28. The chain prefix, unless a full-pinyin key already has a weighted or
// segmented complete candidate.
bool chain_prefix_wanted(F& f) { return !(f.full_pinyin && has_weighted_or_segmented_complete(f.ctx, f.out)); }
// This exit stands in a row without a guard, so it is asked also for the keys whose chain prefix
// group was skipped by chain_prefix_wanted.
TkxRowExit post_chain_exit(F& f) { return incremental_early_exit(f.ctx, u"postchain", true, 0); }

// 33.-34. fastoracle: the top or else the strict oracle sentence took the top
// of a full-pinyin key over 9 syllables, and it is a user or locked word.
bool top_or_strict_oracle_row(F& f) {
  // The || stops at the first success: the strict sentence is tried only when the top sentence was
  // not promoted. The result goes to f.oracle, which the exit of this same row reads.
  f.oracle = promote_top_oracle_sentence(f.ctx, f.out) || promote_strict_oracle_sentence(f.ctx, f.out);
  return false;
}
TkxRowExit fast_oracle_exit(F& f) {
  // The length test stands only in the exit. A key of 9 syllables or fewer still gets the
  // promotions of this row's run, but it does not end here.
  return exit_when(f.oracle && f.full_pinyin && f.n > 9 && is_user_or_locked_complete_top(f.ctx, f.out),
                   u" fastoracle=1");
}

// The passes before the last row work on the same list, so the sentence promoted at the end
// competes with what they made visible. A key that does not exit carries the new order into step
// 35.
constexpr TkxSequenceRow kx_delayed_oracle_rows[] = {
    {.name = "full-query-visible-4", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "particle-tails-1", .run = list_row<apply_particle_tails>},
    {.name = "resolved-full-query", .run = list_row<ensure_resolved_full_query_candidate_visible>},
    {.name = "oracle-sentence-2", .run = list_row<promote_oracle_sentence>},
    {.name = "top-or-strict-oracle",
     .run = top_or_strict_oracle_row,
     .exit = fast_oracle_exit,
     .finish = finish_delayed_inline},
};

// 7. Seed enrichment.

constexpr TkxSequenceRow kx_delayed_enrichment_rows[] = {
    {.name = "long-head-partials", .run = long_head_partials_row, .stage = u"tdhead"},
    {.name = "particle-tail-rewrite", .run = list_row<add_particle_tail_rewrite_candidate>, .stage = u"tdmodal"},
    {.name = "user-continuations", .run = list_row<add_confirmed_prefix_user_continuations>, .stage = u"tduserext"},
    {.name = "bonuses", .run = group_rows<kx_score_bonus_rows>, .stage = u"tdbonus"},
    {.name = "light-sort", .run = list_row<sort_candidates_lightweight>, .stage = u"tdsort"},
    {.name = "partial-page", .run = list_row<tidy_partial_page>, .stage = u"tdpartial"},
};

// 9.-10.
TkxRowExit natural_prefix_exit(F& f) {
  return exit_when(top_partial_covered_by_learned_choices(f.ctx, f.out), u"naturalprefixfast=1");
}

// The exit hangs on the second row, so both promotions have run before the top partial is held
// against the learned choices.
constexpr TkxSequenceRow kx_delayed_natural_prefix_rows[] = {
    {.name = "structure-leader", .run = list_row<promote_long_key_structure_leader>, .stage = u"tdnatprefix"},
    {.name = "incomplete-tail-0",
     .run = list_row<promote_incomplete_tail_completion>,
     .exit = natural_prefix_exit,
     .finish = finish_delayed_prefix_partial,
     .stage = u"tdincomplete"},
};

// 11. tdexact: the exact and tail order of an unextendable key, then the
// three-syllable partial order.
bool exact_order_row(F& f) {
  // Only an unextendable key takes these three steps. Each works on the order the one before it
  // left, so the partial step at the end sees what the exact and tail steps put forward. Swapping
  // them could change which candidate ends on top.
  if (!f.extendable) {
    promote_first_segmented_exact_candidate(f.ctx, f.out);
    promote_single_char_tail_candidate(f.ctx, f.out);
    promote_longest_partial_unless_settled(f.ctx, f.out, max_candidate_page_size());
  }
  // This stands outside the test because it applies to extendable keys too, and it comes last so
  // that it orders what the steps above left.
  apply_three_syllable_partial_order(f.ctx, f.out, max_candidate_page_size());
  return false;
}

// Only the first row does work. The others carry just a stage name, and after-exact-time counts
// from the start of the lookup instead of from the row before it.
constexpr TkxSequenceRow kx_delayed_exact_order_rows[] = {
    {.name = "exact-and-tail-order", .run = exact_order_row, .stage = u"tdexact"},
    {.name = "after-exact-time", .stage = u"tabs_after_tdexact", .stage_from = TkxStageTick::lookup},
    {.name = "short-filter", .stage = u"tfiltershort"},
    {.name = "best-lite", .stage = u"tbestlite"},
};

// 15. Budgeted tail.
TkxRowExit budget_after_tail_exit(F& f) { return budget_early_exit(f.ctx, u"aftertail"); }

// The second row runs nothing; it gives the budget a second chance to end the road, once the
// two-word split has been promoted.
constexpr TkxSequenceRow kx_delayed_budgeted_tail_rows[] = {
    {.name = "two-word-split-0", .run = list_row<promote_two_word_split_candidate>, .stage = u"tdtail_fast"},
    {.name = "prefix-repair-fast", .exit = budget_after_tail_exit, .finish = finish_line, .stage = u"tpref_fast"},
};

// 16. Fast chain for keys over 8 syllables.
bool rerank_unless_trusted_top_row(F& f) {
  // A top that already passes the test keeps its place, since reordering by segment path could
  // push it down just before the next row notes whether the top passes.
  if (!top_is(f.ctx, is_trusted_complete_candidate)) rerank_full_candidates_by_segment_path(f.ctx, f.out);
  return false;
}

// The third row writes f.answer and the guards of the rows behind it read it, so a row placed
// among them must leave that field alone. When the answer is false, all of those rows are skipped
// and the road goes on to step 17.
constexpr TkxSequenceRow kx_delayed_fast_chain_rows[] = {
    {.name = "chunk-chain-fast", .run = list_row<ensure_chunk_chain_visible>, .stage = u"txfastdp"},
    {.name = "segment-path-rerank", .run = rerank_unless_trusted_top_row, .stage = u"txfastpromote"},
    {.name = "fast-chain-trusted-top", .run = note_trusted_top_row},
    {.name = "visible-promotions-fast",
     .run = group_rows<kx_visible_promotion_rows>,
     .guard = fast_chain_trusted_up_to_twenty,
     .stage = u"tprep_fast"},
    {.name = "visible-promotions-fast-skip", .guard = fast_chain_trusted_over_twenty, .note = kSkipUltraLongPromotions},
    {.name = "fastdp",
     .guard = fast_chain_trusted,
     .exit = fast_chain_exit,
     .finish = finish_delayed,
     .stage = u"tabs_fastdone",
     .stage_from = TkxStageTick::lookup},
};

// 22.
constexpr TkxSequenceRow kx_delayed_long_chain_rows[] = {
    {.name = "full-exact-chain-early", .run = list_row<ensure_full_exact_chain_visible>, .stage = u"tfxe"},
    {.name = "chunk-chain-early", .run = list_row<ensure_chunk_chain_visible>, .stage = u"txcce"},
    {.name = "strict-oracle-early", .run = strict_oracle_over_nine_row},
    {.name = "visible-promotions-early", .run = group_rows<kx_visible_promotion_rows>},
    {.name = "window-consensus-early",
     .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>,
     .exit = early_chain_exit,
     .finish = finish_delayed_fast},
};

// 25. Sub-query solver between the strict oracle sentences.
constexpr TkxSequenceRow kx_delayed_subquery_rows[] = {
    {.name = "strict-oracle-before-sub-query", .run = list_row<promote_strict_oracle_sentence>},
    {.name = "sub-query-solver", .run = group_rows<kx_subquery_solver_rows>, .stage = u"tss"},
    {.name = "sub-query-settled", .run = list_row<mark_subquery_skipped>},
    {.name = "strict-oracle-after-sub-query", .run = list_row<promote_strict_oracle_sentence>},
};

// 26.-27. Chains.
constexpr TkxSequenceRow kx_delayed_chain_rows[] = {
    {.name = "full-exact-chain-0",
     .run = unless_long_top_row<ensure_full_exact_chain_visible, kSkipDelayedFx>,
     .stage = u"tfx"},
    {.name = "chunk-chain-0", .run = list_row<ensure_chunk_chain_visible>, .stage = u"txcc"},
    {.name = "full-query-visible-0", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "best-exact-complete-0", .run = list_row<promote_best_exact_complete_candidate>},
    {.name = "oracle-pair-0", .run = group_rows<kx_delayed_oracle_pair_rows>},
    {.name = "visible-promotions-0",
     .run = list_row<run_visible_promotions>,
     .exit = post_repair_exit,
     .finish = finish_delayed_marker_last},
};

// 28.
constexpr TkxSequenceRow kx_delayed_chain_prefix_rows[] = {
    {.name = "chain-prefix-visible", .run = list_row<ensure_chain_prefix_candidate_visible>, .stage = u"txcp"},
    {.name = "window-assembled", .run = list_row<promote_window_assembled_sentence>, .stage = u"tvpc"},
};

// 29.-32.
bool has_weighted_or_segmented_complete_list(F& f) { return has_weighted_or_segmented_complete(f.ctx, f.out); }
// 30. The full exact chain again, when the list has neither an exact-length
// complete top nor a weighted or segmented complete candidate.
bool no_complete_of_the_key(F& f) {
  // The guard is asked when its row comes up, so it sees the list after the partial and tail
  // promotions before it. The chain runs again only if both tests fail; one fitting candidate is
  // enough to skip it.
  return !has_exact_length_complete_top(f.ctx, f.out) && !has_weighted_or_segmented_complete_list(f);
}

// The passes for the long complete candidate and the full query stand here twice, so that they
// also judge what the tail passes between them left. The exit hangs on the last row and sees the
// result of the whole group; a row added behind it would run only for keys that did not end there.
constexpr TkxSequenceRow kx_delayed_partials_and_windows_rows[] = {
    {.name = "covering-partial", .run = list_row<promote_covering_weighted_partial>},
    {.name = "longest-partial", .run = list_row<promote_longest_weighted_partial>},
    {.name = "strong-long-0", .run = list_row<promote_best_complete_long_candidate>},
    {.name = "long-head-partial", .run = list_row<promote_long_head_partial>},
    {.name = "particle-measure-tails", .run = list_row<apply_particle_and_measure_word_tails>},
    {.name = "full-query-visible-1", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "strong-long-1", .run = list_row<promote_best_complete_long_candidate>},
    {.name = "full-exact-chain-1",
     .run = unless_long_top_row<ensure_full_exact_chain_visible, kSkipDelayedFx2>,
     .guard = no_complete_of_the_key,
     .stage = u"tfx2"},
    {.name = "top-partial-extension", .run = list_row<promote_complete_extension_of_top_partial>},
    {.name = "tails-and-learned-choice-0", .run = group_rows<kx_tails_and_learned_choice_rows>},
    {.name = "full-query-visible-2", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "full-window-and-support", .run = group_rows<kx_full_window_support_rows>},
    {.name = "window-repairs", .run = group_rows<kx_window_repair_rows>},
    {.name = "locked-complete-2", .run = list_row<promote_locked_complete_candidate>},
    {.name = "window-consensus-0",
     .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>,
     .exit = stable_consensus_exit,
     .finish = finish_delayed_fast_marker_last},
};

// The closing passes of the delayed road, the last of them ending it.
TkxRowExit delayed_finish_exit(F&) { return exit_when(true, u""); }

// The last row exits without a condition and with an empty marker, so a key that met no earlier
// exit is still finished here. It has to stay the last row of the whole road: rows behind it would
// not run, and without it such a key would leave the table with no finisher called.
constexpr TkxSequenceRow kx_delayed_closing_rows[] = {
    {.name = "tail-completion-and-near-duplicate", .run = group_rows<kx_tail_completion_and_near_duplicate_rows>},
    {.name = "closing-promotions", .run = group_rows<kx_closing_rows>},
    {.name = "strict-oracle-sentence",
     .run = list_row<promote_strict_oracle_sentence>,
     .exit = delayed_finish_exit,
     .finish = finish_delayed_inline},
};

// The passes of the long-sequence row, in order.
TkxRowExit predelay_exit(F& f) { return incremental_early_exit(f.ctx, u"predelay", true, 0); }

// The group has no guard, so a key of any length that gets this far runs it, in spite of the name.
// Its exit is a row of its own and looks at the list only after all the promotions above it.
constexpr TkxSequenceRow kx_delayed_long_sequence_rows[] = {
    {.name = "run-visible-promotions", .run = list_row<run_visible_promotions>},
    {.name = "top-paths", .run = group_rows<kx_top_path_rows>},
    {.name = "short-exact-and-user-choice", .run = group_rows<kx_short_exact_and_user_choice_rows>},
    {.name = "promote-incomplete-tail-completion", .run = list_row<promote_incomplete_tail_completion>},
    {.name = "promote-two-word-split-candidate", .run = list_row<promote_two_word_split_candidate>},
    {.name = "full-window-and-support-long", .run = group_rows<kx_full_window_support_rows>},
    {.name = "long-sequence-exit", .exit = predelay_exit, .finish = finish_fast_line},
};

// The passes of the late-consensus row, in order.
TkxRowExit late_consensus_exit(F& f) { return exit_when(long_exact_top(f), u"latecons=1"); }

// The span sentence and the window passes run first because they may bring up a complete top that
// steps 21 and 32 did not find. The exit row comes after the consensus for the same reason.
constexpr TkxSequenceRow kx_delayed_late_consensus_rows[] = {
    {.name = "promote-span-dp-sentence", .run = list_row<promote_span_dp_sentence>},
    {.name = "resolved-query-and-windows", .run = group_rows<kx_resolved_query_and_windows_rows>},
    {.name = "ensure-full-query-exact-complete-candidate-visible-2",
     .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "ensure-best-exact-window-consensus-complete-candidate-visible",
     .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>},
    {.name = "late-consensus-exit", .exit = late_consensus_exit, .finish = finish_delayed_fast},
};

// The delayed segment road in order.
constexpr TkxSequenceRow kx_delayed_rows[] = {
    // 1.-2.
    {.name = "seed", .run = group_rows<kx_delayed_seed_rows>},
    // 3. rawprefixfast.
    {.name = "raw-prefix", .run = ranked_partial_row, .exit = raw_prefix_exit, .finish = finish_raw_prefix},
    // 4.-5. rawcompletefast.
    {.name = "raw-complete",
     .run = list_row<ensure_chunk_chain_visible>,
     .exit = supported_complete_top_exit,
     .finish = finish_raw_complete},
    // 6. stableprefixseed.
    {.name = "stable-prefix-seed",
     .run = safe_fragment_behind_row,
     .exit = stable_prefix_seed_exit,
     .finish = finish_stable_prefix_seed},
    // 7. Seed enrichment.
    {.name = "seed-enrichment", .run = group_rows<kx_delayed_enrichment_rows>},
    // 8. completefast.
    {.name = "complete-fast", .exit = complete_fast_exit, .finish = finish_delayed},
    // 9.-10. naturalprefixfast.
    {.name = "natural-prefix", .run = group_rows<kx_delayed_natural_prefix_rows>},
    // 11. tdexact.
    {.name = "exact-order", .run = group_rows<kx_delayed_exact_order_rows>},
    // 12. Visible promotions before the tail.
    {.name = "previsible",
     .run = list_row<run_visible_promotions>,
     .guard = short_unextendable,
     .stage = u"tprep_previs"},
    {.name = "previsible-locked-exit",
     .guard = short_unextendable,
     .exit = locked_exit_previsible,
     .finish = finish_fast_line,
     .stage = u"tlock_previs",
     .stage_span = TkxStageSpan::through_exit},
    {.name = "previsible-stable-exit",
     .guard = short_unextendable,
     .exit = early_exit_previsible,
     .finish = finish_fast_line,
     .stage = u"tstable_previs",
     .stage_span = TkxStageSpan::through_exit},
    {.name = "previsible-skip-long", .guard = long_unextendable, .note = kSkipLongPrevisible},
    // 13. partialfinal.
    {.name = "partial-final",
     .run = group_rows<kx_delayed_partial_final_rows>,
     .guard = extendable_without_pending_chain},
    // 14. Early chain for keys of at most 8 syllables.
    {.name = "early-chain",
     .run = list_row<ensure_chunk_chain_visible>,
     .guard = at_most_eight,
     .exit = rule_exact_top_exit,
     .finish = finish_visible_delayed,
     .note_of = chunk_chain_top_note},
    {.name = "early-chain-exact-fast",
     .run = list_row<promote_best_exact_complete_candidate>,
     .guard = at_most_eight,
     .exit = exact_chain_fast_exit,
     .finish = finish_short_exact_chain_fast},
    // 15. Budgeted tail.
    {.name = "budget-before-tail",
     .exit = budget_before_tail_exit,
     .finish = finish_line,
     .stage = u"tabs_before_tail",
     .stage_from = TkxStageTick::lookup},
    {.name = "budgeted-tail", .run = group_rows<kx_delayed_budgeted_tail_rows>},
    // 16. Fast chain for keys over 8 syllables.
    {.name = "fast-chain", .run = group_rows<kx_delayed_fast_chain_rows>, .guard = over_eight},
    // 17. exactchainfast.
    {.name = "exact-fast",
     .run = list_row<promote_best_exact_complete_candidate>,
     .exit = exact_chain_fast_exit,
     .finish = finish_exact_chain_fast},
    // 18. Long sequence.
    {.name = "long-sequence", .run = group_rows<kx_delayed_long_sequence_rows>},
    // 19.-20. faststrong.
    {.name = "consensus", .run = group_rows<kx_delayed_consensus_rows>},
    // 21. earlycons.
    {.name = "early-consensus-exit", .exit = early_consensus_exit, .finish = finish_delayed_fast},
    // 22. earlychain.
    {.name = "early-chain-long", .run = group_rows<kx_delayed_long_chain_rows>, .guard = full_over_eight},
    // 23. fastrepair.
    {.name = "learned-repair-exit", .exit = learned_repair_exit, .finish = finish_delayed},
    // 24. fastfqv.
    {.name = "full-query-exit", .exit = full_query_exit, .finish = finish_delayed_marker_last},
    // 25. Sub-query solver.
    {.name = "sub-query", .run = group_rows<kx_delayed_subquery_rows>},
    {.name = "sub-query-exit", .exit = sub_query_exit, .finish = finish_delayed},
    // 26.-27. Chains; postrepairfast.
    {.name = "chains", .run = group_rows<kx_delayed_chain_rows>},
    // 28.
    {.name = "chain-prefix", .run = group_rows<kx_delayed_chain_prefix_rows>, .guard = chain_prefix_wanted},
    {.name = "post-chain-exit", .exit = post_chain_exit, .finish = finish_fast_line},
    // 29.-32. stablecons.
    {.name = "partials-and-windows", .run = group_rows<kx_delayed_partials_and_windows_rows>},
    // 33.-34. fastoracle.
    {.name = "oracle", .run = group_rows<kx_delayed_oracle_rows>},
    // 35.-36. latecons.
    {.name = "late-consensus", .run = group_rows<kx_delayed_late_consensus_rows>},
    // 37.-38.
    {.name = "closing", .run = group_rows<kx_delayed_closing_rows>},
};

}  // namespace

// Leaves its result in the context and returns nothing. The frame is built anew for each run, so
// f.answer and f.oracle do not carry over from one key to the next, while what a finisher needs
// later, such as the stored fragment, is kept in the context.
void run_delayed_segment_road(TkxCandidateBuildContext& ctx) {
  TkxSequenceFrame frame = sequence_frame(ctx);
  // The rows are walked in table order, and the first exit that applies hands its marker to the
  // finisher of its row and ends the road. Moving a row therefore changes both the list that later
  // rows see and the exit that wins.
  run_sequence(kx_delayed_rows, std::size(kx_delayed_rows), frame);
}

}  // namespace kx
