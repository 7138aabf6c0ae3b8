// Constructed top, learned-choice top and the constructed filter.
#include "engine/finishing/kx_finishing_constructed_top.h"

#include <algorithm>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/finishing/kx_finishing_leaders.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

using namespace pipeline_terms;

// Completes a partial candidate with the best exact word for the pinyin left in its comment, and
// puts the best such text on top of the list. The result is also left in the frame, where
// filter_rivals_of_constructed_top reads it, so this has to run before that filter.
void compose_partial_with_tail_completion(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame,
                                          TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  // Cleared before any early return, so that a text from an earlier run cannot steer the later
  // filter.
  frame.constructed_text.clear();
  frame.constructed_score = 0;
  const std::int32_t n = ctx.syllable_count;
  // Three syllables are the least that can work: two for the partial text and one for the tail.
  if (list.empty() || !provider_of(ctx) || n <= 2 || !key_is_full_pinyin(ctx)) return;
  for (const TkxCandidate& c : list) {
    const std::u16string tail_key = normalize_lookup_key(trim_view(c.comment));
    if (trim_view(c.text).empty() || tail_key.empty() || !reading.is_full_pinyin_key(tail_key)) continue;
    const std::int32_t a = length_of(ctx, c);
    const std::int32_t b = reading.count_key_syllables(tail_key, false);
    // Text and tail together must cover the key exactly. With five syllables, a text of three
    // characters needs a tail of two.
    if (a <= 1 || b < 1 || b > 4 || a + b != n) continue;
    TkxCandidateList tails;
    lookup_exact_full_pinyin_cached(ctx, tail_key, tails);
    const TkxCandidate* best = nullptr;
    // Only the first 12 entries are looked at, and on equal weight the earlier one stays.
    for (std::size_t i = 0; i < tails.size() && i < 12; ++i) {
      const TkxCandidate& t = tails[i];
      if (t.is_complete() && !trim_view(t.text).empty() && length_of(ctx, t) == b &&
          (!best || t.weight() > best->weight()))
        best = &t;
    }
    if (!best || best->weight() < 260) continue;
    // A tail word of weight 900 with one syllable after a partial of score 5000 gives 900 + 5000 +
    // 1200 + 50000 = 57100. The sum is in 64 bits and is cut to the 32-bit maximum when stored.
    const std::int64_t value = static_cast<std::int64_t>(best->weight()) + c.score + b * 1200 + 50000;
    if (value > frame.constructed_score) {
      frame.constructed_score = static_cast<std::int32_t>(std::min<std::int64_t>(value, 2147483647));
      frame.constructed_text = trim(c.text) + trim(best->text);
    }
  }
  if (frame.constructed_text.empty()) return;
  // A strong listed word for the whole key beats a composed text, so the composition is dropped
  // from the frame as well as kept out of the list.
  if (has_rival_full_length_entry(ctx, frame.constructed_text)) {
    frame.constructed_text.clear();
    frame.constructed_score = 0;
    return;
  }
  const std::int32_t at = find_complete(list, frame.constructed_text);
  if (at >= 0) {
    // The text is already listed, so its entry is raised instead of adding a duplicate. The score
    // is raised first because the weight is then taken from it, and the move comes last because c
    // refers to a slot of the list.
    TkxCandidate& c = list[static_cast<std::size_t>(at)];
    c.score = std::max(c.score, frame.constructed_score);
    c.dict_weight = c.has_dict_weight ? std::max(c.dict_weight, c.score) : c.score;
    c.has_dict_weight = true;
    move_to_top(list, static_cast<std::size_t>(at));
    return;
  }
  insert_top(list, weighted_rule_candidate(frame.constructed_text, frame.constructed_score));
}

// True when the provider lists another complete text of full length with a weight of at least 500.
// The same text is no rival to itself.
bool has_rival_full_length_entry(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  if (!provider_of(ctx)) return false;
  TkxCandidateList exact;
  timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(ctx.lookup_key, exact); });
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && !trim_view(c.text).empty() && !same_text(c.text, text) &&
        length_of(ctx, c) == ctx.syllable_count && c.weight() >= 500)
      return true;
  return false;
}

// Finds the text last chosen for this key and turns it into a candidate. A choice from the current
// session goes before the one known to the ranking services. On false, out is left as it was,
// since it is written only after the last test.
bool build_learned_choice_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxDictionaryProvider* provider = provider_of(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (ctx.lookup_key.empty() || n <= 1 || !key_is_full_pinyin(ctx)) return false;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  std::u16string chosen;
  bool session_choice = false;
  if (auto it = ctx.session().m_session_query_latest_text.find(key);
      it != ctx.session().m_session_query_latest_text.end())
    chosen = trim(it->second);
  session_choice = !chosen.empty();
  if (chosen.empty() && provider) chosen = trim(ranking.get_query_latest_choice_text_cached(key));
  if (chosen.empty() || text_length(ctx, chosen) != n) return false;
  // A penalty rules out a learned text, but not one that is a base entry of the dictionary.
  if (provider && provider->get_candidate_penalty(key, chosen) > 0 && !provider->is_base_entry(key, chosen))
    return false;
  const TkxPinyinParseResult syllables = reading.split_syllables(key, false);
  const TkxStringArray units = reading.split_text_units(chosen);
  // Both counts must equal n before the loop below pairs syllable i with character i.
  if (static_cast<std::int32_t>(syllables.size()) != n || static_cast<std::int32_t>(units.size()) != n) return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    bool strong = false;
    if (reading.count_text_units(units[i]) != 1 ||
        !reading.single_char_matches_key(syllables[i].text, units[i], strong))
      return false;
  }
  std::int64_t s = learned_choice_strength(ctx, chosen);
  if (session_choice) s += 200000;
  // The query bonus is only a fallback for a choice without strength of its own; it is not added
  // to a positive strength.
  if (s <= 0) s = text_bonuses(ctx).query_choice_bonus(chosen);
  if (s <= 0) return false;
  // A choice made in this session is not subject to this test.
  if (!session_choice && ranking.is_low_evidence_admin_place_alias_cached(key, chosen)) return false;

  out = TkxCandidate{};
  out.text = chosen;
  if (provider && provider->is_base_entry(key, chosen)) {
    out.source = cs_rule;
    TkxCandidateList exact;
    lookup_exact_full_pinyin_cached(ctx, key, exact);
    // Stays at -1 when the exact entries do not hold the text; the weight is then marked as
    // absent.
    std::int32_t h = -1;
    for (const TkxCandidate& c : exact)
      if (c.is_complete() && same_text(c.text, chosen)) h = std::max(h, c.weight());
    out.has_dict_weight = h > 0;
    out.dict_weight = h;
  } else {
    out.source = cs_user;
  }
  // The two branches meet at s = 70000, which gives 120000, the same as the fixed score. The upper
  // bound is the largest s for which adding 50000 still fits in 32 bits.
  out.score = (s >= 70000 && s <= 2147433647) ? static_cast<std::int32_t>(s + 50000) : 120000;
  return true;
}

void promote_learned_choice_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxCandidate learned;
  if (!build_learned_choice_candidate(ctx, learned)) return;
  // Added in 64 bits and cut, so a top score near the 32-bit maximum does not wrap round.
  const auto above_top = [&](std::int32_t score) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(score) + 4096, 2147483647));
  };
  // With a top score of 150000 and a learned score of 120000, the learned score becomes 154096.
  // This also happens when the top is the learned text itself.
  if (!list.empty() && list.front().score >= learned.score) learned.score = above_top(list.front().score);
  if (!list.empty() && list.front().is_complete() && same_text(list.front().text, learned.text)) {
    // Already on top, so the entry is updated in place, and a listed weight is never lowered.
    TkxCandidate& top = list.front();
    top.score = std::max(top.score, learned.score);
    top.source = learned.source;
    if (learned.has_dict_weight) {
      top.dict_weight = top.has_dict_weight ? std::max(top.dict_weight, learned.dict_weight) : learned.dict_weight;
      top.has_dict_weight = true;
    }
    return;
  }
  const std::int32_t at = find_complete(list, learned.text);
  if (at >= 0) {
    // The existing entry's score and weight are taken over before the erase, which would leave
    // this reference invalid.
    const TkxCandidate& existing = list[static_cast<std::size_t>(at)];
    learned.score = std::max(learned.score, existing.score);
    if (existing.has_dict_weight) {
      learned.dict_weight =
          learned.has_dict_weight ? std::max(learned.dict_weight, existing.dict_weight) : existing.dict_weight;
      learned.has_dict_weight = true;
    }
    // Taking over a score does not by itself keep the 4096 lead over the top, so the lead is
    // applied again here.
    learned.score = std::max(learned.score, above_top(list.front().score));
    list.erase(list.begin() + at);
  }
  insert_top(list, std::move(learned));
}

bool has_multi_segment_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  return count_path_segments(ranking_services(ctx).get_candidate_segment_path(candidate, -1)) > 1;
}

// A weak rival is a different text of full length with little behind it. User words are judged
// only by whether they were learned. Others are weak without a listed weight; with one, spelling
// support or a path of several segments saves them, and failing that an exact strength above 300.
bool is_weak_rival_of_constructed(TkxCandidateBuildContext& ctx, const TkxFinalPipelineFrame& frame,
                                  const TkxCandidate& candidate) {
  if (frame.constructed_text.empty() || !candidate.is_complete() || trim_view(candidate.text).empty() ||
      same_text(candidate.text, frame.constructed_text) || length_of(ctx, candidate) != ctx.syllable_count)
    return false;
  if (is_user_word(candidate)) return !is_learned_user_word(ctx, candidate);
  if (!candidate.has_dict_weight) return true;
  std::int32_t score = 0;
  if (spelling_support(ctx, candidate.text, score) || has_multi_segment_path(ctx, candidate)) return false;
  return max_exact_entry_strength(ctx, candidate.text) <= 300;
}

// Removes poorly supported candidates once a leader or a constructed text is known, and counts
// them in the frame. With neither text there is nothing to compare against, so the list stays as
// it is.
void filter_rivals_of_constructed_top(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame,
                                      TkxCandidateList& list) {
  frame.constructed_filter_count = 0;
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n <= 1 || (frame.leader_text.empty() && frame.constructed_text.empty()) ||
      !key_is_full_pinyin(ctx))
    return;
  const bool has_leader = !frame.leader_text.empty();
  const auto differs_from_both = [&](const TkxCandidate& c) {
    return !same_text(c.text, frame.leader_text) &&
           (frame.constructed_text.empty() || !same_text(c.text, frame.constructed_text));
  };
  // The order of the tests matters: the exemptions for fuzzy matches, the leader and the
  // constructed text come before the tests that remove.
  const auto keep = [&](const TkxCandidate& c) {
    const bool complete = c.is_complete();
    const bool full = complete && length_of(ctx, c) == n;
    if (fuzzy_on(ctx) && c.fuzzy_cost > 0 && full) return true;
    if (complete) {
      // Even the leader loses its exemption when it is a weak rival of the constructed text, and
      // then goes through the tests below.
      if (same_text(c.text, frame.leader_text) && !trim_view(frame.leader_text).empty() &&
          !is_weak_rival_of_constructed(ctx, frame, c))
        return true;
      if (!frame.constructed_text.empty() && same_text(c.text, frame.constructed_text)) return true;
    }
    if (is_unlisted_single_char_composition(ctx, c) && !is_learned_user_word(ctx, c)) return false;
    if (has_leader && full && !trim_view(c.text).empty() && differs_from_both(c) && !is_user_word(c) &&
        !c.has_dict_weight)
      return false;
    // What gets here is a user word or has a listed weight. It goes only if it has no exact entry,
    // no spelling support, was not learned, and lacks either a path of several segments or a
    // weight.
    if (has_leader && full && differs_from_both(c)) {
      std::int32_t score = 0;
      if (max_exact_entry_strength(ctx, c.text) < 0 && (!has_multi_segment_path(ctx, c) || !c.has_dict_weight) &&
          !spelling_support(ctx, c.text, score) && !is_learned_user_word(ctx, c))
        return false;
    }
    return !is_weak_rival_of_constructed(ctx, frame, c);
  };
  TkxCandidateList kept;
  kept.reserve(list.size());
  for (TkxCandidate& c : list) {
    // The candidate is judged before it is moved from, and those kept stay in their old order.
    if (keep(c))
      kept.push_back(std::move(c));
    else
      ++frame.constructed_filter_count;
  }
  list = std::move(kept);
}

}  // namespace kx
