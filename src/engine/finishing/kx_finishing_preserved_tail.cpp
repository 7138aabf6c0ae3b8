/*
 * Finishes a lookup around one preserved candidate, kept in the call state as the pinned one and
 * placed at the front of the list. The pinned text may first be completed by a function-syllable
 * tail or replaced by a single-character chain, and later steps put back whatever is pinned by
 * then. Long plain keys with an extendable tail close at once with a few merges and partials.
 * Other keys go through a table of timed stages, where gate functions look at the key, the pinned
 * candidate and the current top to choose the sort and the quality passes. Both ways end with the
 * penalized filter, a cleared page and the first candidate selected.
 */
#include "engine/finishing/kx_finishing_preserved_tail.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_preserved_tail_support.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/partials/kx_partials_particle_phrase.h"
#include "engine/partials/kx_partials_top_path.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/sorting/kx_sorting_candidate_sort.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/sources/kx_sources_compositions.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/sources/kx_sources_three_syllable.h"
#include "engine/spans/kx_spans_path_quality.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// Characters of the pinned text (0 when empty).
std::int32_t pinned_chars(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call) {
  return candidate_char_count(key_reading(ctx), call.pinned);
}

// A key that fails this never closes early, and the quality gate finds no reason to skip for it.
bool plain_full_key(const TkxCandidateBuildContext& ctx) { return !ctx.all_initials && !ctx.has_dangling_initial; }

// The key has an initial tail, or is full pinyin followed by one initial.
bool ends_with_initial_letter(const TkxCandidateBuildContext& ctx) {
  return ctx.has_initial_tail || ctx.full_pinyin_plus_initial;
}

bool pinned_shorter_than_key(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call) {
  // A count of 0, from an empty pinned text, does not pass as shorter: with four syllables, 1 to 3
  // characters give true, while 0 and 4 give false.
  const std::int32_t p = pinned_chars(ctx, call);
  return p >= 1 && p < ctx.syllable_count;
}

// The list's first entry becomes the pinned candidate (an empty list gets one).
void pin_first(TkxCandidateBuildContext& ctx, const TkxCandidate& pinned) {
  // Index 0 is overwritten rather than pushed down, so the list grows only when it was empty.
  TkxCandidateList& list = ctx.candidate_list();
  if (list.empty()) list.emplace_back();
  list.front() = pinned;
}

// A close rival among indices 1 to 4: a different full-length sentence at
// most 5200 weaker than a full-length top.
bool has_close_rival(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ctx.candidate_list();
  // A top that is not full-length has no rival by this test, so a plain key of seven or more
  // syllables then skips the quality passes unless the call is full.
  if (list.size() < 2 || !is_exact_length_complete(ctx, list.front())) return false;
  const std::int32_t top = list.front().weight();
  // The size is at least 2 here, so the unsigned subtraction cannot wrap. Three entries give a
  // last index of 2, twenty give 4.
  const std::size_t last = std::min<std::size_t>(list.size() - 1, 4);
  for (std::size_t i = 1; i <= last; ++i) {
    if (!is_exact_length_complete(ctx, list[i]) || same_candidate_text(list[i], list.front().text)) continue;
    // The bound is inclusive: with a top of 20000 a sentence at 14800 is a rival and one at 14799
    // is not.
    if (list[i].weight() >= top - 5200) return true;
  }
  return false;
}

}  // namespace

// Looks only at a full-length top and counts the segments of its recorded path; a path of one
// segment is not enough. The gates ask this anew each time, so the answer follows whatever stands
// first at that moment.
bool top_is_multi_segment_sentence(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ctx.candidate_list();
  if (list.empty() || !is_exact_length_complete(ctx, list.front())) return false;
  return count_path_segments(ranking_services(ctx).get_candidate_segment_path(list.front(), 0)) > 1;
}

// Tells whether the full-length top is itself an entry for the whole key. The base entry check
// comes first, and the timed exact lookup is made only when that check says no. Partial entries
// among its results are ignored. Without a provider, a key or a list the answer is false.
bool top_is_key_entry(TkxCandidateBuildContext& ctx) {
  TkxDictionaryProvider* d = ctx.provider();
  const TkxCandidateList& list = ctx.candidate_list();
  if (!d || ctx.lookup_key.empty() || list.empty() || !is_exact_length_complete(ctx, list.front())) return false;
  const std::u16string text = trim(list.front().text);
  if (d->is_base_entry(ctx.lookup_key, text)) return true;
  TkxCandidateList entries;
  timed_provider_call(ctx,
                      [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(ctx.lookup_key, entries); });
  for (const TkxCandidate& entry : entries)
    if (!is_partial_candidate(entry) && same_candidate_text(entry, text)) return true;
  return false;
}

// Decides whether the lookup may close without sort and quality passes. It needs at least nine
// syllables, a plain key and an extendable tail. At exactly nine syllables the last one must also
// differ from q in either case, and a key that cannot be split does not exit; from ten on no such
// check is made.
bool is_preserved_tail_early_exit(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (n < 9 || !plain_full_key(ctx) || !key_has_extendable_tail(ctx, ctx.lookup_key)) return false;
  if (n == 9) {
    const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
    if (syllables.empty() || same_text_ascii_ci(syllables.back().text, u"q")) return false;
  }
  return true;
}

// A full call never skips. The short312head test stands before the plain-key test on purpose of
// order: up to three syllables it applies to keys of initials too. Plain keys skip from seven
// syllables on; with four to six it takes a multi-segment top or a pinned text shorter than the
// key, and with five or six an open or incomplete key ending also suffices. The gate is asked
// before and after the sort, and the answers may differ because the top may have changed.
bool should_skip_preserved_exact_merges(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call) {
  if (call.full) return false;
  const std::int32_t n = ctx.syllable_count;
  if (n <= 3 && call.summary.find(u"short312head=1") != std::u16string::npos) return true;
  if (!plain_full_key(ctx)) return false;
  if (n >= 7) return true;
  if (n >= 4 && (top_is_multi_segment_sentence(ctx) || pinned_shorter_than_key(ctx, call))) return true;
  if (n >= 5 && (!key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || key_has_extendable_tail(ctx, ctx.lookup_key) ||
                 ends_with_initial_letter(ctx)))
    return true;
  return false;
}

// When this holds, the list keeps the order the merges left it in. Both conditions are needed: a
// multi-segment sentence on top and a pinned candidate whose boosted strength is at least 50000,
// so 49999 still leads to a sort.
bool should_skip_preserved_sort(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call) {
  if (call.full || ctx.syllable_count < 5 || ctx.candidate_list().empty()) return false;
  return top_is_multi_segment_sentence(ctx) && boosted_strength(call.pinned) >= 50000;
}

// Above six syllables any list that is not empty gets the light sort, even in a full call. With
// three to six syllables a full call gets it only when the top is a multi-segment sentence or a
// key entry. Below three the full sort is used. The note is reset first and names a refusal for an
// empty list or a short key, such as " pslite_skip=short2"; it is printed behind the summary in
// debug mode.
bool should_use_light_preserved_sort(TkxCandidateBuildContext& ctx, TkxPreservedTailCall& call) {
  call.light_sort_note.clear();
  const std::int32_t n = ctx.syllable_count;
  if (n > 6) {
    if (!ctx.candidate_list().empty()) return true;
    call.light_sort_note = u" pslite_skip=empty";
    return false;
  }
  if (n >= 3 && !call.full) return true;
  if (n >= 3 && (top_is_multi_segment_sentence(ctx) || top_is_key_entry(ctx))) return true;
  if (n < 3) call.light_sort_note = u" pslite_skip=short" + int_to_text(n);
  return false;
}

// From seven syllables on only a close rival keeps the passes alive. Below that a settled top,
// either a multi-segment sentence or a key entry, makes them needless, and with five or six
// syllables so does an open or incomplete key ending or a pinned text shorter than the key. With
// four syllables only the top decides.
bool should_skip_preserved_quality_passes(TkxCandidateBuildContext& ctx, const TkxPreservedTailCall& call) {
  if (call.full || !plain_full_key(ctx)) return false;
  const std::int32_t n = ctx.syllable_count;
  if (n >= 7) return !has_close_rival(ctx);
  if (top_is_multi_segment_sentence(ctx) || top_is_key_entry(ctx)) return true;
  if (n == 5 || n == 6)
    return !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) || key_has_extendable_tail(ctx, ctx.lookup_key) ||
           ends_with_initial_letter(ctx) || pinned_shorter_than_key(ctx, call);
  return false;
}

namespace {

// One call's run of the timed passes: the lookup, the call, the sort and the
// quality passes the gates chose, and the duplicate count of the merges. Each
// stage is a row the runner times, its field written (debug mode) only when
// time passed during it.
enum class TkxPreservedSort : std::uint8_t { skip, light, full };
struct TkxPreservedTailRun {
  TkxCandidateBuildContext& ctx;
  TkxPreservedTailCall& call;
  // The sort and quality values here are placeholders until the two choice rows have run, so rows
  // guarded by them must stand behind those rows. The two references mean that a run must not
  // outlive its context and call.
  TkxPreservedSort sort = TkxPreservedSort::full;
  bool quality = false;
  std::int32_t merged = 0;
};
using P = TkxPreservedTailRun;
using TkxPreservedTailRow = TkxRoadRow<P>;

TkxCandidateBuildContext& row_context(P& f) { return f.ctx; }

constexpr TkxStageSpan kIfElapsed = TkxStageSpan::step_if_elapsed;
constexpr std::u16string_view kTailNote = u" [ps-tail]";
constexpr std::u16string_view kOnePlusTwoNote = u" [ps123]";
constexpr std::u16string_view kStrongExactNote = u" [ps-fqfast]";

// Turns a pass that takes the context and the list into a stage the row tables can hold. It
// returns false like the other stages of this file, whatever the pass did.
template <void (*pass)(TkxCandidateBuildContext&, TkxCandidateList&)>
bool list_stage(P& f) {
  pass(f.ctx, f.ctx.candidate_list());
  return false;
}

// The pinned candidate is replaced only when a completion was composed; otherwise it stays as it
// was.
bool function_syllable_tail_stage(P& f) {
  TkxCandidate completed;
  if (compose_function_syllable_tail(f.ctx, f.call.pinned, completed)) f.call.pinned = completed;
  return false;
}

// These rows are kept apart from the pass rows because they run for both ways of closing, and
// before the pin, so that the list receives the completed text.
constexpr TkxPreservedTailRow kx_preserved_tail_head_rows[] = {
    {.name = "ps-tail", .note = kTailNote},
    {.name = "pstail1", .run = function_syllable_tail_stage, .stage = u"pstail1", .stage_span = kIfElapsed},
};

bool self_drop_stage(P& f) {
  apply_self_drop_filter(f.ctx);
  return false;
}
bool full_call(P& f) { return f.call.full; }
// Only the exact merge is subject to the gate; duplicates are merged in either case.
bool exact_merge_stage(P& f) {
  if (!should_skip_preserved_exact_merges(f.ctx, f.call)) merge_short_exact_candidates(f.ctx, f.ctx.candidate_list());
  merge_duplicate_candidates(f.ctx, f.ctx.candidate_list(), f.merged);
  return false;
}
// Settles the sort once and stores it. The guards of the three sort rows read the stored value
// instead of asking the gates again, because a sort may change the top and a second gate call
// could then pick another sort as well. When skipping is chosen, the light gate is not asked and
// leaves no note.
bool sort_choice_row(P& f) {
  if (should_skip_preserved_sort(f.ctx, f.call))
    f.sort = TkxPreservedSort::skip;
  else if (should_use_light_preserved_sort(f.ctx, f.call))
    f.sort = TkxPreservedSort::light;
  else
    f.sort = TkxPreservedSort::full;
  return false;
}
bool sort_skipped(P& f) { return f.sort == TkxPreservedSort::skip; }
bool light_sort(P& f) { return f.sort == TkxPreservedSort::light; }
bool full_sort(P& f) { return f.sort == TkxPreservedSort::full; }
// The cap per kind is applied after sorting, so it works on the ranked order, and only when the
// list has an exact complete candidate.
bool light_sort_stage(P& f) {
  TkxCandidateList& list = f.ctx.candidate_list();
  sort_candidates_lightweight(f.ctx, list);
  if (long_list_has_exact_complete(f.ctx, list)) cap_candidates_per_kind(f.ctx, list);
  return false;
}
bool full_sort_stage(P& f) {
  sort_candidates(f.ctx, f.ctx.candidate_list());
  return false;
}
// Repeats the exact merge on the sorted list. The gate is asked again and, when it says skip, the
// reordering around a single-character partial is left out too.
bool second_exact_merge_stage(P& f) {
  if (should_skip_preserved_exact_merges(f.ctx, f.call)) return false;
  merge_short_exact_candidates(f.ctx, f.ctx.candidate_list());
  reorder_around_single_char_partial(f.ctx, f.ctx.candidate_list());
  return false;
}
// The same filter runs again at the end of the lookup, since the stages and merges after this one
// can add candidates.
bool penalized_filter_stage(P& f) {
  ranking_services(f.ctx).filter_penalized_candidates();
  return false;
}
bool quality_choice_row(P& f) {
  // Up to three syllables a call that is not full goes straight to the reduced stage without
  // asking the gate; a three-syllable full call does ask it.
  f.quality = (f.ctx.syllable_count > 3 || f.call.full) && !should_skip_preserved_quality_passes(f.ctx, f.call);
  return false;
}
bool quality_passes(P& f) { return f.quality; }
bool without_quality_passes(P& f) { return !f.quality; }
// The order of the passes matters. The preserved sentence is restored after the promotions that
// can put something else first, and the longest partial is considered only after that. The
// self-drop filter comes last because the steps before it add candidates the earlier psself row
// never saw. The exact merge here is not gated, so it runs even when both earlier ones were
// skipped.
bool quality_stage(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList& list = ctx.candidate_list();
  promote_measure_word_candidate(ctx, list);
  merge_short_exact_candidates(ctx, list);
  add_leading_single_char_partials(ctx, list);
  add_top_candidate_prefix_partials(ctx, list);
  demote_admin_place_alias_top(ctx, list);
  promote_best_exact_complete_candidate(ctx, list);
  add_top_path_segment_prefix_partials(ctx, list);
  place_dangling_initial_candidates(ctx, list, f.call.pinned);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  promote_three_syllable_head_candidate(ctx, list);
  restore_preserved_sentence_top(ctx, f.call.pinned);
  promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
  apply_self_drop_filter(ctx);
  return false;
}
bool quality_skipped_stage(P& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList& list = ctx.candidate_list();
  add_leading_single_char_partials(ctx, list);
  add_top_candidate_prefix_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  restore_preserved_sentence_top(ctx, f.call.pinned);
  promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
  return false;
}

// The promotion passes of a lookup that does not close at once, in order;
// the sort and the quality passes are the ones their gates chose.
constexpr TkxPreservedTailRow kx_preserved_tail_pass_rows[] = {
    {.name = "ps123-noted", .note = kOnePlusTwoNote},
    {.name = "ps123",
     .run = list_stage<ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible>,
     .stage = u"ps123",
     .stage_span = kIfElapsed},
    {.name = "ps-fqfast-noted", .note = kStrongExactNote},
    {.name = "psfqfast",
     .run = list_stage<ensure_strong_exact_entry_visible>,
     .stage = u"psfqfast",
     .stage_span = kIfElapsed},
    {.name = "psself", .run = self_drop_stage, .stage = u"psself", .stage_span = kIfElapsed},
    {.name = "psexactspan",
     .run = list_stage<apply_exact_window_repair>,
     .guard = full_call,
     .stage = u"psexactspan",
     .stage_span = kIfElapsed},
    {.name = "psfqexact", .run = exact_merge_stage, .stage = u"psfqexact", .stage_span = kIfElapsed},
    {.name = "ps-sort-choice", .run = sort_choice_row},
    {.name = "pssortskip", .guard = sort_skipped, .stage = u"pssortskip", .stage_span = kIfElapsed},
    {.name = "pssortlite",
     .run = light_sort_stage,
     .guard = light_sort,
     .stage = u"pssortlite",
     .stage_span = kIfElapsed},
    {.name = "pssort", .run = full_sort_stage, .guard = full_sort, .stage = u"pssort", .stage_span = kIfElapsed},
    {.name = "psfqexact2", .run = second_exact_merge_stage, .stage = u"psfqexact2", .stage_span = kIfElapsed},
    {.name = "psrefresh1", .run = penalized_filter_stage, .stage = u"psrefresh1", .stage_span = kIfElapsed},
    {.name = "ps-quality-choice", .run = quality_choice_row},
    {.name = "psquality",
     .run = quality_stage,
     .guard = quality_passes,
     .stage = u"psquality",
     .stage_span = kIfElapsed},
    {.name = "psqualityskip",
     .run = quality_skipped_stage,
     .guard = without_quality_passes,
     .stage = u"psqualityskip",
     .stage_span = kIfElapsed},
};

// Taking the table by reference lets its length be deduced, so rows can be added without a count
// to update. Each table starts with a fresh trace, while the run carries the pinned candidate and
// the choices from one table to the next.
template <std::size_t count>
void run_preserved_tail_rows(TkxPreservedTailRun& run, const TkxPreservedTailRow (&rows)[count]) {
  TkxRoadTrace trace;
  run_road_rows(rows, count, trace, run);
}

}  // namespace

void try_preserved_tail_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  const TkxCandidate& preserved, bool full) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  TkxPreservedTailCall call;
  call.summary = summary;
  call.full = full;
  // The stages work on this copy, so changes to the list do not alter the pinned candidate.
  call.pinned = preserved;
  TkxPreservedTailRun run{ctx, call};
  run_preserved_tail_rows(run, kx_preserved_tail_head_rows);
  pin_first(ctx, call.pinned);

  append_full_path_note(ctx, u" [ps-dangling]");
  place_dangling_initial_candidates(ctx, list, call.pinned);

  append_full_path_note(ctx, u" [ps-chain]");
  // A visible chain takes over as the pinned candidate, so the later pins put back the chain and
  // not the candidate the caller passed in.
  if (ensure_single_char_chain_visible(ctx, list) && !list.empty()) call.pinned = list.front();

  TkxStringArray syllables;
  for (const TkxPinyinSyllable& s : reading.split_syllables(ctx.lookup_key, false)) syllables.push_back(s.text);
  add_four_syllable_pair_prefix_candidate(ctx, syllables, list);

  // The short close: no sort follows, so the pinned candidate is not placed again and the partials
  // are simply added to the merged list.
  if (is_preserved_tail_early_exit(ctx)) {
    merge_duplicate_candidates(ctx, list, run.merged);
    add_leading_single_char_partials(ctx, list);
    add_top_candidate_prefix_partials(ctx, list);
    write_full_perf_line(ctx);
    if (ctx.mode().debug_mode) {
      ctx.last_lookup().m_last_lookup_debug_extra = summary + u" preservedtailfast=1";
      // The top list is noted before the penalized filter runs, so the debug text can name a
      // candidate that the filter then removes. The other branch has the same order.
      ctx.last_lookup().m_last_lookup_debug_extra += top_list_note(ctx);
      ctx.last_lookup().m_last_lookup_debug_extra += ctx.last_lookup().m_last_full_path_debug_info;
    }
    ranking_services(ctx).filter_penalized_candidates();
  } else {
    run_preserved_tail_rows(run, kx_preserved_tail_pass_rows);
    TkxCandidateList pairs;
    if (get_three_syllable_char_pair_candidates(ctx, ctx.lookup_key, pairs)) {
      // The merge and the sort can move another entry to the front, so the pin is renewed
      // afterwards. The particle candidates below need the same three steps, in the same order.
      list = ranking.merge_candidate_lists(pairs, list, 0);
      sort_candidates_lightweight(ctx, list);
      pin_first(ctx, call.pinned);
    }
    TkxCandidateList particles;
    if (build_trailing_particle_split_candidates(ctx, ctx.lookup_key, particles)) {
      list = ranking.merge_candidate_lists(particles, list, 0);
      sort_candidates_lightweight(ctx, list);
      pin_first(ctx, call.pinned);
    }
    // Must follow the last pin, since a later pin would overwrite the sentence promoted here.
    promote_much_stronger_sentence(ctx, call.pinned, full);
    write_full_perf_line(ctx);
    if (ctx.mode().debug_mode) {
      std::u16string& extra = ctx.last_lookup().m_last_lookup_debug_extra;
      extra = summary + call.light_sort_note;
      const std::int32_t kind = ctx.last_lookup().m_last_three_syllable_partial_preference_kind;
      // The field appears only for a kind above 0: a kind of 2 adds " b3pref=2", and 0 adds
      // nothing.
      if (kind > 0) extra += u" b3pref=" + int_to_text(kind);
      extra += ctx.last_lookup().m_last_three_syllable_partial_debug_info;
      extra += top_list_note(ctx);
      extra += ctx.last_lookup().m_last_full_path_debug_info;
    }
    ranking_services(ctx).filter_penalized_candidates();
  }
  // Both branches meet here after their final filter, so the top path is taken from the list as it
  // will stay. The old page is cleared because it was built from an earlier list.
  ctx.visible().clear_page();
  ranking_services(ctx).update_last_ranked_top_path();
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

}  // namespace kx
