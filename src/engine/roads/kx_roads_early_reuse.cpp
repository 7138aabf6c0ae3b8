// The reuse and short exact rows. A row tests its condition, asks its source
// and, when the source succeeds, fills m_candidates and answers the summary
// line its finisher (named beside it in the cascade's table) ends the lookup
// with; otherwise it answers none and the next row runs.
#include "engine/roads/kx_roads_early_reuse.h"
#include "engine/roads/kx_roads_state.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/sources/kx_sources_short_pairs.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/sorting/kx_sorting_short_scoring.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/promotions/kx_promotions_whole_key.h"
#include "engine/reuse/kx_reuse_incremental.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

std::u16string flag(bool b) { return b ? u"1" : u"0"; }

// "multi=%d seg=0 dangling=0 head_only=0 runtime=0 redup=0 <marker> allinit=%d"
std::u16string reuse_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  // seg and dangling are literal zeros here, whatever the context holds; short_summary and
  // head_summary print the context's own flags in those places.
  return u"multi=" + flag(ctx.multi_syllable) + u" seg=0 dangling=0 head_only=0 runtime=0 redup=0 " +
         std::u16string(marker) + u" allinit=" + flag(ctx.all_initials);
}

// "multi=%d seg=%d dangling=%d head_only=0 runtime=0 redup=0 <marker> allinit=%d"
std::u16string short_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  return u"multi=" + flag(ctx.multi_syllable) + u" seg=" + flag(ctx.segment_candidates_added) + u" dangling=" +
         flag(ctx.has_dangling_initial) + u" head_only=0 runtime=0 redup=0 " + std::u16string(marker) + u" allinit=" +
         flag(ctx.all_initials);
}

// "multi=%d seg=%d dangling=%d head_only=%d runtime=0 redup=0 <marker> allinit=%d"
std::u16string head_summary(const TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  return u"multi=" + flag(ctx.multi_syllable) + u" seg=" + flag(ctx.segment_candidates_added) + u" dangling=" +
         flag(ctx.has_dangling_initial) + u" head_only=" + flag(ctx.head_only) + u" runtime=0 redup=0 " +
         std::u16string(marker) + u" allinit=" + flag(ctx.all_initials);
}

// The reuse rows share their ending: the ready list and the reuse flags;
// the reuse finisher takes the line.
TkxRowExit reused_list(TkxCandidateBuildContext& ctx, const TkxCandidateList& reused, bool partial_reuse,
                       std::u16string_view marker) {
  // The reused list replaces the current one whole, with no test for emptiness here. The callers
  // test it first, so that a source which succeeds with no rows cannot end the lookup with nothing
  // to show.
  ctx.candidate_list() = reused;
  // The flag is only raised, not cleared: partial_reuse = false leaves whatever value it already
  // had.
  if (partial_reuse) ctx.last_lookup().m_last_lookup_incremental_partial_reuse = true;
  ctx.last_lookup().m_last_lookup_prefix_partial_fast = true;
  return reuse_summary(ctx, marker);
}

// The weight by which exact rows are compared. With score 900 and dictionary weight 700, the
// result is 700 when dict_weight_when_present is true and 900 (the larger) when it is false.
// Without a dictionary weight the score stands alone. A user entry gains 1000 in both modes, so a
// user row of 300 (1300) beats a dictionary row of 1200.
std::int32_t entry_weight(const TkxCandidate& c, bool dict_weight_when_present) {
  std::int32_t w = c.score;
  if (c.has_dict_weight) w = dict_weight_when_present ? c.dict_weight : std::max(c.score, c.dict_weight);
  if (c.source == cs_user) w += 1000;
  return w;
}

}  // namespace

bool row_incremental_prefix_top(TkxCandidateBuildContext& ctx) {
  TkxCandidate top;
  // The only result is the forced visible top kept for later; the cascade goes on whether or not
  // the reuse succeeds.
  if (try_long_incomplete_tail_reuse(ctx, top)) set_forced_visible_top(ctx, top, true);
  return false;
}

TkxRowExit row_long_tail_partial_reuse(TkxCandidateBuildContext& ctx) {
  TkxCandidateList reused;
  // Success with an empty list counts as a miss, and the next row gets its turn.
  if (!try_long_tail_partial_reuse(ctx, reused) || reused.empty()) return std::nullopt;
  return reused_list(ctx, reused, true, u"longincompletetailreuse=1");
}

bool early_function_word_fragment_key(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  // This guard carries all the tests of the key's shape. The row itself checks only that the
  // fragment was built, so it relies on the guard and the step having run before it.
  return has_provider(ctx) && ctx.multi_syllable && ctx.full_pinyin_plus_initial && n > 6 && n <= 8 && plain_shape(ctx);
}

TkxRowExit row_early_function_word_fragment(TkxCandidateBuildContext& ctx) {
  if (!ctx.function_word_fragment_built) return std::nullopt;
  const TkxCandidate fragment = ctx.function_word_fragment;
  road_state(ctx).candidates.m_candidates = {fragment};
  // The line has the reuse format, but the row does not go through reused_list, so neither of the
  // reuse flags is set here.
  return reuse_summary(ctx, u"earlysafeinitialfrag=1 lighttail=1");
}

TkxRowExit row_pronoun_connector_early(TkxCandidateBuildContext& ctx) {
  // Tested before the source is asked: the pronoun-connector rows apply only when the key grew by
  // an incremental step of the composition.
  if (!is_incremental_composition_step(ctx)) return std::nullopt;
  TkxCandidateList reused;
  if (!try_pronoun_connector_partial_early(ctx, reused) || reused.empty()) return std::nullopt;
  return reused_list(ctx, reused, true, u"incrementalpartialearly=1");
}

TkxRowExit row_pronoun_connector_predictive(TkxCandidateBuildContext& ctx) {
  if (!is_incremental_composition_step(ctx)) return std::nullopt;
  TkxCandidateList reused;
  if (!try_pronoun_connector_predictive(ctx, reused) || reused.empty()) return std::nullopt;
  // The one row of this family that passes false, so the list is not marked as a partial reuse.
  return reused_list(ctx, reused, false, u"pronounconnectorpredictivefast=1");
}

TkxRowExit row_pronoun_connector_tail(TkxCandidateBuildContext& ctx) {
  if (!is_incremental_composition_step(ctx)) return std::nullopt;
  TkxCandidateList reused;
  if (!try_pronoun_connector_tail(ctx, reused) || reused.empty()) return std::nullopt;
  return reused_list(ctx, reused, true, u"pronounconnectortailfast=1");
}

// Takes the cached exact lookup of the key, provided it holds a complete dictionary word, and
// ranks it in a fixed order: bonuses and penalties on the scores, one light sort, then the passes
// that move or add rows. A pass that changes scores belongs before the sort, and one that places
// rows belongs after it, or the sort would undo its work.
TkxRowExit row_short_exact_word(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.short_full_pinyin || n < 2 || n > 5 || ctx.has_apostrophe) return std::nullopt;
  ctx.working_list.clear();
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, ctx.working_list)) return std::nullopt;
  // Exact rows alone are not enough. When this test fails, working_list keeps the rows looked up;
  // the rows below that use that list clear it first.
  if (!has_exact_complete_dictionary_candidate(ctx, ctx.working_list)) return std::nullopt;

  TkxCandidateList& list = e.candidates.m_candidates;
  list = ctx.working_list;
  // Where the placing starts: the runner adds its time to sort_ms.
  ctx.stage_tick = lookup_tick();
  // The choice history is asked with the normalized key, while the dictionary lookup above used
  // the key as it stands in the context.
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  if (has_provider(ctx)) ctx.latest_choice_text = get_query_latest_choice_text_cached(e, key);
  // The user's own recent choices for the key rise before the light sort.
  for (TkxCandidate& c : list) {
    // A comment holds the part of the key that the text leaves uncovered, so only candidates for
    // the whole key earn the bonuses.
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string text = trim(c.text);
    // The bonuses add up. A candidate of score 500 that passes both latest-choice tests reaches
    // 500 + 820 + 760 = 2080, and the provider's own bonus for the pair of key and text comes on
    // top of that.
    if (is_latest_query_choice(e, c.text)) c.score += 820;
    if (!ctx.latest_choice_text.empty() && same_text_ascii_ci(ctx.latest_choice_text, text)) c.score += 760;
    if (has_provider(ctx)) c.score += e.dictionary.m_dictionary->get_query_choice_bonus(key, c.text);
  }
  apply_candidate_penalties(pass_services(ctx), ctx.lookup_key, list);
  drop_single_astral_char_candidates(list);
  sort_candidates_lightweight(ctx, list);
  promote_repeated_or_strongest_exact_candidate(ctx, list);
  ensure_two_syllable_single_pairs_visible(ctx, list);
  if (!e.confirmed.m_confirmed_text.empty() || !ctx.literal_user_words.empty()) {
    // The single-character partial is reordered only when the prefix merge reports success.
    if (prefix_merge(ctx)) reorder_around_single_char_partial(ctx, list);
  }
  // Comes after the last pass that changes the list, so the completions are recorded from its
  // final order.
  record_short_exact_lexicon_completions(ctx, list);
  return short_summary(ctx, u"shortexactfast=1");
}

TkxRowExit row_incremental_single_tail(TkxCandidateBuildContext& ctx) {
  // A key with a strong exact entry of its own, or a strong exact word at its end (tried with 2
  // and 3), is left to the rows after this one.
  if (!long_key_gate(ctx) || has_strong_exact_complete_entry(ctx) || has_strong_exact_suffix_word(ctx, 2) ||
      has_strong_exact_suffix_word(ctx, 3))
    return std::nullopt;
  // The alternate candidate and its path live in the context and are shared by the tail rows, so
  // each clears them first; a failed attempt of an earlier row must not leak into this one.
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  if (!try_incremental_single_tail_reuse(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path))
    return std::nullopt;
  road_state(ctx).candidates.m_candidates = {ctx.alternate_candidate};
  // The path is recorded with score 0, whereas the other tail rows record the candidate's own
  // score.
  record_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path, 0);
  // Below nine syllables the prefix merge runs on the list, and put_first then returns the reused
  // candidate to the top whatever the merge did to the order. From nine syllables on, the list
  // leaves this row with that single candidate.
  if (ctx.syllable_count < 9) {
    prefix_merge(ctx);
    put_first(ctx, ctx.alternate_candidate);
  }
  return six_flag_summary(ctx, u"incrementalsingletailfast=1");
}

TkxRowExit row_directional_previous(TkxCandidateBuildContext& ctx) {
  if (!long_key_gate(ctx) || !has_direction_or_place_tail_word(ctx)) return std::nullopt;
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  // The second source is asked only when the first fails, and both write to the same candidate and
  // path.
  if (!try_directional_previous_reuse(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path) &&
      !try_directional_previous_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path))
    return std::nullopt;
  road_state(ctx).candidates.m_candidates = {ctx.alternate_candidate};
  record_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path, ctx.alternate_candidate.score);
  return six_flag_summary(ctx, u"directionalpreviousfast=1");
}

TkxRowExit row_incremental_tail(TkxCandidateBuildContext& ctx) {
  if (!long_key_gate(ctx)) return std::nullopt;
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  // The attempt with 4 goes first; the one with 3 runs only when it fails, so a match for 4 wins
  // even if 3 would match too.
  if (!try_incremental_tail_reuse(ctx, 4, ctx.alternate_candidate, ctx.alternate_candidate_path) &&
      !try_incremental_tail_reuse(ctx, 3, ctx.alternate_candidate, ctx.alternate_candidate_path))
    return std::nullopt;
  road_state(ctx).candidates.m_candidates = {ctx.alternate_candidate};
  record_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path, ctx.alternate_candidate.score);
  if (ctx.syllable_count < 9) {
    prefix_merge(ctx);
    put_first(ctx, ctx.alternate_candidate);
  }
  return six_flag_summary(ctx, u"incrementaltailfast=1");
}

TkxRowExit row_stable_tail(TkxCandidateBuildContext& ctx) {
  if (!long_key_gate(ctx) || !has_supported_exact_tail_word(ctx, 4)) return std::nullopt;
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  if (!try_stable_tail_candidate(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path)) return std::nullopt;
  road_state(ctx).candidates.m_candidates = {ctx.alternate_candidate};
  record_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path, ctx.alternate_candidate.score);
  // Unlike the incremental tail rows, this one does not put its candidate first again after the
  // merge.
  if (ctx.syllable_count < 9) prefix_merge(ctx);
  return six_flag_summary(ctx, u"stabletailfast=1");
}

namespace {

// The strongest three-character exact word of the head, a row of exact
// (which receives the head's exact lookup); nullptr when there is none.
const TkxCandidate* strongest_three_char_word(TkxCandidateBuildContext& ctx, const std::u16string& head,
                                              TkxCandidateList& exact) {
  TkxEngineState& e = road_state(ctx);
  const TkxCandidate* best = nullptr;
  if (!lookup_exact_full_pinyin_cached(ctx, head, exact)) return nullptr;
  for (const TkxCandidate& c : exact) {
    if (!trim_view(c.comment).empty() || count_text_units(e, trim(c.text)) != 3) continue;
    // Only a strictly greater weight replaces the best, so of two equal rows the earlier one
    // stays. The pointer refers into exact, so the caller must copy the row before that list
    // changes or goes out of scope.
    if (!best || entry_weight(c, false) > entry_weight(*best, false)) best = &c;
  }
  return best;
}

// The strongest two-character word of pair_key that the store has and the
// pair evidence knows after the head's leading character, a row of pairs
// (which receives pair_key's exact lookup); nullptr when there is none.
const TkxCandidate* best_known_pair_word(TkxCandidateBuildContext& ctx, const std::u16string& head,
                                         const std::u16string& lead_char, const std::u16string& pair_key,
                                         TkxCandidateList& pairs) {
  TkxEngineState& e = road_state(ctx);
  const TkxCandidate* best_pair = nullptr;
  if (!lookup_exact_candidates_cached(ctx, pair_key, pairs)) return nullptr;
  // The provider is used without a test here; the calling row has already refused a context
  // without one.
  TkxDictionaryProvider& d = *e.dictionary.m_dictionary;
  for (const TkxCandidate& c : pairs) {
    const std::u16string text = trim(c.text);
    if (!trim_view(c.comment).empty() || count_text_units(e, text) != 2) continue;
    // The evidence is asked about the whole three-character text, the leading character joined to
    // the pair, and not about the pair alone.
    if (!is_short_three_exact_pair_text(e, head, lead_char + text)) continue;
    // The pair must also be stored under its own key, as a base or a user entry; evidence alone
    // does not admit it.
    if (!d.is_base_entry(pair_key, text) && !d.is_user_entry(pair_key, text)) continue;
    // Here a dictionary weight replaces the score even when it is lower, unlike in the
    // three-character search.
    if (!best_pair || entry_weight(c, true) > entry_weight(*best_pair, true)) best_pair = &c;
  }
  return best_pair;
}

}  // namespace

// Splits a four-syllable key into a complete three-syllable head and a tail of one or two letters,
// and shows the head's word with the tail as its comment. For each split an exact three-character
// word is tried first, then a word composed from a leading character and a known pair.
TkxRowExit row_four_syllable_head_short_tail(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (!has_provider(ctx) || !ctx.multi_syllable || ctx.syllable_count != 4 || ctx.has_apostrophe || ctx.all_initials)
    return std::nullopt;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  const std::int32_t letters = static_cast<std::int32_t>(key.size());
  // The longer tail comes first: a key of 9 letters is cut at 7 and then at 8, leaving tails of
  // two letters and one. A key of two letters starts at 1 so that the head is not empty, and
  // shorter keys skip the loop.
  for (std::int32_t p = letters < 3 ? 1 : letters - 2; p <= letters - 1; ++p) {
    const std::u16string head = key.substr(0, static_cast<std::size_t>(p));
    const std::u16string tail = key.substr(static_cast<std::size_t>(p));
    if (tail.empty() || tail.size() > 2) continue;
    // A cut that leaves the head with an unfinished syllable, or with other than three syllables,
    // is passed over.
    if (!is_full_pinyin_key(e, head) || count_key_syllables(e, head, false) != 3) continue;

    TkxCandidateList exact;
    if (const TkxCandidate* best = strongest_three_char_word(ctx, head, exact)) {
      // Copied because the row found belongs to the local exact list and is const, while the top
      // needs the tail as its comment.
      TkxCandidate top = *best;
      top.comment = tail;
      e.candidates.m_candidates = {top};
      complete_leading_prefix_candidates(ctx, e.candidates.m_candidates);
      // The completion pass works on the whole list, so the word is put first after it, and then
      // also set as the forced visible top for the passes that follow.
      put_first(ctx, top);
      set_forced_visible_top(ctx, top, false);
      return head_summary(ctx, u"short3tailreuse=1");
    }

    // A leading character and a two-syllable word the pair evidence knows.
    std::u16string lead_key, lead_char, pair_key;
    std::int32_t split = 0;
    if (!split_short_three_exact_pair(e, head, 3, lead_key, lead_char, pair_key, split) || split != 2) continue;
    TkxCandidateList pairs;
    const TkxCandidate* best_pair = best_known_pair_word(ctx, head, lead_char, pair_key, pairs);
    // Goes on to the other split; the row gives up only when both have failed.
    if (!best_pair) continue;
    TkxCandidate composed;
    composed.text = lead_char + trim(best_pair->text);
    composed.comment = tail;
    // A fixed score, not one derived from the pair's weight; record_path below gets the same
    // number, so the candidate and its path agree.
    composed.score = 15920;
    composed.source = cs_rule;
    composed.display_kind = cdk_lm_compound;
    e.candidates.m_candidates = {composed};
    // The path keeps the leading character and the pair apart with the U+0003 separator, while the
    // candidate's text joins them without it.
    record_path(ctx, composed, lead_char + u'\u0003' + trim(best_pair->text), 15920);
    // The leading-syllable partials are built only as a fallback, when the prefix merge answers
    // false.
    if (!prefix_merge(ctx)) {
      TkxCandidateList leading;
      if (build_leading_syllables_partials(ctx, ctx.lookup_key, leading)) merge_into_candidates(ctx, leading);
    }
    return head_summary(ctx, u"short3fixedtailreuse=1");
  }
  return std::nullopt;
}

TkxRowExit row_predicted_prefix(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (ctx.has_apostrophe || !has_provider(ctx)) return std::nullopt;
  // The range test counts the syllables of the lookup key afresh; the particle step further down
  // goes by the context's own count.
  const std::int32_t count = count_key_syllables(e, ctx.lookup_key, false);
  if (count < 2 || count > 4) return std::nullopt;
  ctx.working_list.clear();
  e.dictionary.m_dictionary->lookup_full_pinyin_prefix(ctx.lookup_key, ctx.working_list);
  TkxCandidate best;
  if (!pick_best_short_complete_candidate(ctx, ctx.working_list, best)) return std::nullopt;
  // Only the picked candidate is published; the other prefix rows stay behind in working_list.
  e.candidates.m_candidates = {best};
  if (ctx.syllable_count == 4) ensure_sentence_particle_tail_visible(ctx, e.candidates.m_candidates);
  return short_summary(ctx, u"predictprefix=1");
}

TkxRowExit row_single_syllable_prefix(TkxCandidateBuildContext& ctx) {
  ctx.working_list.clear();
  if (!lookup_partial_syllable_prefix_candidates(ctx, ctx.working_list) || ctx.working_list.empty())
    return std::nullopt;
  publish_working_list_sorted(ctx);
  return short_summary(ctx, u"singleprefix=1");
}

TkxRowExit row_two_syllable_single_head(TkxCandidateBuildContext& ctx) {
  if (ctx.has_apostrophe || ctx.all_initials) return std::nullopt;
  ctx.working_list.clear();
  if (!build_single_char_head_partials(ctx, ctx.lookup_key, ctx.working_list) || ctx.working_list.empty())
    return std::nullopt;
  ctx.candidate_list() = ctx.working_list;
  // Both passes use the largest page size as their window: the first keeps a partial candidate
  // inside it, and the second then does the same for the single-character partials.
  keep_partial_candidate_in_top_n(ctx.candidate_list(), max_candidate_page_size());
  ensure_single_char_partials_in_window(ctx, ctx.candidate_list(), max_candidate_page_size(), 1);
  return short_summary(ctx, u"short2singleprefix=1");
}

}  // namespace kx
