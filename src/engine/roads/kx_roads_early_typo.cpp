// The typo, apostrophe and dangling-initial rows of the cascade.
#include "engine/roads/kx_roads_early_typo.h"
#include "engine/roads/kx_roads_state.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/sources/kx_sources_short_pairs.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_letters.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/reuse/kx_reuse_incremental.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

// The sources of the typo prefix rows: string-prefix exact words, else the
// exact leading-prefix words, of one key.
bool lookup_prefix_words_of(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  // Callers may read out only after a true answer: a false one can leave behind whatever the
  // second lookup put there. An empty key answers false at once, which lets row_typo_short_prefix
  // pass the pre-repair text without testing it first.
  out.clear();
  if (key.empty()) return false;
  if (lookup_string_prefix_exact_candidates(ctx, key, out) && !out.empty()) return true;
  // The first source may fail with entries already written, so the second one starts from an empty
  // list again.
  out.clear();
  return lookup_exact_leading_prefix_candidates(ctx, key, out) && !out.empty();
}

// The prefix rows that end in the prefix-partial finisher after placement:
// the found list placed, and the row's line.
TkxRowExit placed_prefix_list(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  // The found list replaces m_candidates whole, and it must be there before prefix_placement,
  // which works on m_candidates and not on working_list.
  road_state(ctx).candidates.m_candidates = ctx.working_list;
  prefix_placement(ctx);
  return six_flag_summary(ctx, marker);
}

// The dangling prefix candidate with a text and a comment, as the only
// entry of m_candidates.
bool take_dangling_prefix_candidate(TkxCandidateBuildContext& ctx) {
  // The list is emptied before the candidate is tried, so an early false return also drops
  // whatever an earlier row left in it. The shared fragment slot is reset for the same reason.
  road_state(ctx).candidates.m_candidates.clear();
  ctx.safe_fragment_candidate = {};
  if (!build_dangling_initial_prefix_candidate(ctx, ctx.safe_fragment_candidate)) return false;
  // Both parts must hold more than blanks. The comment carries the rest of the composition:
  // womenxhao gives 我们 with the comment xhao, so a blank comment means no rest is left to show.
  if (trim_view(ctx.safe_fragment_candidate.text).empty() || trim_view(ctx.safe_fragment_candidate.comment).empty())
    return false;
  road_state(ctx).candidates.m_candidates = {ctx.safe_fragment_candidate};
  return true;
}

}  // namespace

// Looks the whole key up through the cache and publishes the sorted result. m_candidates is
// written only after the lookup has succeeded with at least one entry, so a row that goes on has
// changed working_list at most.
TkxRowExit row_repeated_initial(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || !is_repeated_initial_key(ctx, ctx.lookup_key)) return std::nullopt;
  ctx.working_list.clear();
  if (!lookup_candidates_cached(ctx, ctx.lookup_key, ctx.working_list) || ctx.working_list.empty()) return std::nullopt;
  publish_working_list_sorted(ctx);
  return six_flag_summary(ctx, u"repeatedinit=1");
}

// There is no shape test here: the apostrophe lookup decides by its answer whether the row
// applies. The list is copied before the sort, so working_list keeps the order the source gave.
TkxRowExit row_explicit_apostrophe(TkxCandidateBuildContext& ctx) {
  if (!lookup_apostrophe_key_candidates(ctx, ctx.working_list)) return std::nullopt;
  ctx.candidate_list() = ctx.working_list;
  sort_candidates_lightweight(ctx, ctx.candidate_list());
  return six_flag_summary(ctx, u"explicitapostrophe=1");
}

// Serves keys of up to four syllables that have no exact or user entry for the whole key; with
// such an entry the cascade goes on. The head-tail pairs seed the list, shorter prefix words join
// them, and the visibility passes then settle the page.
TkxRowExit row_fixed_head_tail_early(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || n > 4 || !plain_shape(ctx) || has_full_key_exact_or_user_entry(ctx, n)) return std::nullopt;
  if (!fetch_fixed_head_tail(ctx)) return std::nullopt;
  ctx.candidate_list() = ctx.fixed_head_tail_list;
  // prefix_merge has already joined its words to the list when it answers true. The
  // leading-syllable partials are only a fallback for a key whose prefix lookup found nothing.
  if (!prefix_merge(ctx)) {
    TkxCandidateList leading;
    if (build_leading_syllables_partials(ctx, ctx.lookup_key, leading)) merge_into_candidates(ctx, leading);
  }
  TkxCandidateList& list = ctx.candidate_list();
  // Duplicates go before the sort, and the two visibility passes come after it, because a later
  // sort could move the pairs they have placed.
  drop_commented_duplicates(ctx, list);
  sort_candidates_lightweight(ctx, list);
  ensure_two_syllable_single_pairs_visible(ctx, list);
  ensure_three_syllable_pairs_visible(ctx, list);
  return six_flag_summary(ctx, u"fixedheadtailprefast=1");
}

// Answers a repaired key of several syllables with a single candidate, which replaces the whole
// list. The shared fragment slot is reset first, so a fragment from an earlier row cannot be
// mistaken for this one's.
TkxRowExit row_typo_relaxed_prefix(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.key_repaired() || !ctx.multi_syllable) return std::nullopt;
  ctx.safe_fragment_candidate = {};
  if (!build_typo_relaxed_prefix_candidate(ctx, ctx.lookup_key, ctx.safe_fragment_candidate)) return std::nullopt;
  road_state(ctx).candidates.m_candidates = {ctx.safe_fragment_candidate};
  return six_flag_summary(ctx, u"typorelaxedprefix=1");
}

// Unlike the other typo rows, this one does not test key_repaired. It takes abbreviations that mix
// initials with fuller syllables and tries the text from before the repair first, then lookup_key.
// With no earlier text recorded, the first attempt fails on the empty key and the second decides.
TkxRowExit row_typo_short_prefix(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.mixed_abbreviation || ctx.all_initials) return std::nullopt;
  const std::u16string& before_repair = road_state(ctx).last_lookup.m_last_lookup_normalized_from;
  if (!lookup_prefix_words_of(ctx, before_repair, ctx.working_list) &&
      !lookup_prefix_words_of(ctx, ctx.lookup_key, ctx.working_list))
    return std::nullopt;
  // The marker is noted only once words were found, so a row that goes on leaves no trace of
  // itself in the last-lookup state.
  road_state(ctx).last_lookup.note_route_marker(TkxRouteMarker::typo_short_prefix);
  return placed_prefix_list(ctx, u"typoshortprefixfast=1");
}

// Takes repaired keys of at most four syllables without abbreviations. Of all exact full-pinyin
// entries only the best full-length one is kept, and m_candidates stays untouched when none
// qualifies.
TkxRowExit row_typo_exact(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.key_repaired() || !ctx.multi_syllable || ctx.syllable_count > 4 ||
      ctx.mixed_abbreviation)
    return std::nullopt;
  ctx.working_list.clear();
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, ctx.working_list)) return std::nullopt;
  TkxCandidate typo_exact;
  if (!pick_best_full_length_candidate(ctx, ctx.working_list, typo_exact)) return std::nullopt;
  road_state(ctx).candidates.m_candidates = {typo_exact};
  return six_flag_summary(ctx, u"typoexact=1");
}

// Answers false in every case, so the cascade goes on. direct_path_found is set on success and not
// cleared on failure. The builder stands last in the condition and so runs only for a repaired
// dangling key that is not all initials.
bool row_direct_phrase_path(TkxCandidateBuildContext& ctx) {
  if (has_provider(ctx) && ctx.repaired_dangling_key && !ctx.all_initials &&
      build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate))
    ctx.direct_path_found = true;
  return false;
}

// Needs a repaired key with a bare initial and at least four syllables, with no upper bound,
// whereas row_typo_prefix stops at eight. One fragment becomes the whole list.
TkxRowExit row_typo_stable_prefix(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.key_repaired() || !ctx.has_dangling_initial || ctx.syllable_count <= 3 ||
      ctx.all_initials)
    return std::nullopt;
  ctx.safe_fragment_candidate = {};
  // Normalized key only; single-syllable chunks not allowed.
  if (!build_typo_prefix_candidate(ctx, ctx.safe_fragment_candidate, true, false)) return std::nullopt;
  road_state(ctx).candidates.m_candidates = {ctx.safe_fragment_candidate};
  return six_flag_summary(ctx, u"typostable=1");
}

// The window is four to eight syllables: n = 3 and n = 9 both go on. It differs from
// row_typo_short_prefix in looking up the repaired key alone.
TkxRowExit row_typo_prefix(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.key_repaired() || !ctx.has_dangling_initial || n <= 3 || n > 8 || ctx.all_initials)
    return std::nullopt;
  if (!lookup_prefix_words_of(ctx, ctx.lookup_key, ctx.working_list)) return std::nullopt;
  return placed_prefix_list(ctx, u"typoprefixfast=1");
}

// The swap lookup is given the text from before the repair, not lookup_key. No bare initial is
// required, only several syllables within the same window of four to eight.
TkxRowExit row_swapped_typo_prefix(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.key_repaired() || !ctx.multi_syllable || n <= 3 || n > 8 || ctx.all_initials)
    return std::nullopt;
  ctx.working_list.clear();
  if (!lookup_swapped_letter_candidates(ctx, road_state(ctx).last_lookup.m_last_lookup_normalized_from,
                                        ctx.working_list) ||
      ctx.working_list.empty())
    return std::nullopt;
  return placed_prefix_list(ctx, u"typoswapprefixfast=1");
}

namespace {

// The trailing-initial rows' common start: the key's prefix words placed.
bool place_trailing_initial_prefix(TkxCandidateBuildContext& ctx) {
  // Accepts three to six syllables. The two rows that call this split that range between them,
  // three on one side and four to six on the other, so a change to these bounds affects both.
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || !ctx.full_pinyin_plus_initial || n <= 2 || n > 6 || ctx.all_initials)
    return false;
  // m_candidates is written only after words were found; a false answer leaves it as it was,
  // though working_list may have changed.
  if (!lookup_prefix_words_of(ctx, ctx.lookup_key, ctx.working_list)) return false;
  road_state(ctx).candidates.m_candidates = ctx.working_list;
  prefix_placement(ctx);
  return true;
}

}  // namespace

// The syllable count is tested first, so a key of another length never reaches the placement,
// which would overwrite m_candidates.
TkxRowExit row_trailing_initial_prefix_three(TkxCandidateBuildContext& ctx) {
  if (ctx.syllable_count != 3 || !place_trailing_initial_prefix(ctx)) return std::nullopt;
  road_state(ctx).last_lookup.note_route_marker(TkxRouteMarker::trailing_prefix);
  return six_flag_summary(ctx, u"trailingprefixfast=1");
}

// Starts from the placed prefix words, then puts fixed head-tail pairs and reused partials in
// front of them, sorts, and restores the reused head. partial_reuse_merged carries the outcome to
// finish_trailing_initial_prefix.
TkxRowExit row_trailing_initial_prefix(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (ctx.syllable_count == 3 || !place_trailing_initial_prefix(ctx)) return std::nullopt;
  const std::int32_t n = ctx.syllable_count;
  // The line is composed right after the placement, so anything it reads from the context predates
  // the merges below.
  const std::u16string summary = six_flag_summary(ctx, u"trailingprefixfast=1");
  TkxCandidateList& list = e.candidates.m_candidates;
  const bool fixed = fetch_fixed_head_tail(ctx);
  if (fixed) merge_in_front(ctx, ctx.fixed_head_tail_list);
  // Cleared here because the finisher reads this flag, and a value left from before would add the
  // reuse note wrongly.
  ctx.partial_reuse_merged = false;
  if (n == 4) ensure_sentence_particle_tail_visible(ctx, list);
  TkxCandidateList reused;
  // Earlier partials are brought back only while no complete candidate spans the full key.
  if (!has_full_length_complete_candidate(ctx, list) && build_incremental_partial_reuse(ctx, reused, false, 2) &&
      !reused.empty()) {
    merge_in_front(ctx, reused);
    ctx.partial_reuse_merged = true;
  }
  add_four_syllable_pair_prefix_candidate(ctx, key_syllable_texts(ctx), list);
  sort_candidates_lightweight(ctx, list);
  // The sort above may have moved the reused head, so it is put back in front, but only when its
  // text has more than one unit: 我们 counts two and returns to the top, 我 counts one and stays
  // where it was sorted. The reuse flag on the next line is set in both cases.
  if (ctx.partial_reuse_merged && count_text_units(e, trim(reused.front().text)) > 1) put_first(ctx, reused.front());
  if (ctx.partial_reuse_merged) e.last_lookup.m_last_lookup_incremental_partial_reuse = true;
  // With fixed pairs in the list their order is kept; otherwise this promotion runs last and can
  // still change the top set above.
  if (!fixed) promote_longest_partial_candidate(ctx, list);
  e.last_lookup.note_route_marker(TkxRouteMarker::trailing_prefix);
  return summary;
}

// Must run on the same context as row_trailing_initial_prefix, which leaves partial_reuse_merged
// for it.
void finish_trailing_initial_prefix(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finish_inline(ctx, summary, ctx.partial_reuse_merged ? u" incrementalpartialreuse=1" : u"");
}

// Takes five or more syllables, such as wonxihuanchi, which ends with 我 on top and nxihuanchi as
// its comment. Shorter keys belong to row_dangling_prefix_short.
TkxRowExit row_dangling_prefix_long(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count <= 4 || ctx.all_initials) return std::nullopt;
  // A key without a bare initial still qualifies as long as it is not full pinyin throughout.
  if (!ctx.has_dangling_initial && key_is_full_pinyin(ctx)) return std::nullopt;
  // A dangling candidate without a comment leaves the list empty and the
  // cascade goes on.
  if (!take_dangling_prefix_candidate(ctx)) return std::nullopt;
  TkxCandidateList& list = ctx.candidate_list();
  sort_candidates_lightweight(ctx, list);
  tidy_partial_window(ctx, list);
  place_first_syllable_char_partial(ctx, list);
  // The tidying may have put single characters ahead of the fragment, so it is moved back to the
  // front. It is copied before the erase because erasing destroys or overwrites the element. If no
  // entry matches, the order stays as it is.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!same_text_and_comment(list[i], ctx.safe_fragment_candidate)) continue;
    const TkxCandidate moved = list[i];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.insert(list.begin(), moved);
    break;
  }
  return six_flag_summary(ctx, u"danglingprefixfast=1");
}

// The counterpart for up to four syllables. Here the bare initial is required, and the candidate
// stays the only entry, so nothing needs sorting or moving.
TkxRowExit row_dangling_prefix_short(TkxCandidateBuildContext& ctx) {
  if (!has_provider(ctx) || !ctx.multi_syllable || !ctx.has_dangling_initial || ctx.syllable_count > 4 ||
      ctx.all_initials)
    return std::nullopt;
  if (!take_dangling_prefix_candidate(ctx)) return std::nullopt;
  return six_flag_summary(ctx, u"shortdanglingfast=1");
}

// Works on the composition text as typed, where row_swapped_typo_prefix uses the text from before
// a repair. Full-pinyin keys are left out, and the window is four to eight syllables.
TkxRowExit row_swapped_letters(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || n <= 3 || n > 8 || ctx.all_initials || key_is_full_pinyin(ctx))
    return std::nullopt;
  ctx.working_list.clear();
  if (!lookup_swapped_letter_candidates(ctx, road_state(ctx).composition.m_composition_text, ctx.working_list) ||
      ctx.working_list.empty())
    return std::nullopt;
  return placed_prefix_list(ctx, u"swapprefixfast=1");
}

}  // namespace kx
