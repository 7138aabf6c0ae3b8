// The exact leader of the final candidate pipeline and the tests it shares.
#include "engine/finishing/kx_finishing_leaders.h"

#include <algorithm>
#include <array>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {

using namespace pipeline_terms;

namespace {

// A set for membership tests, so the order carries no meaning. It covers one to ten and 两; a
// larger numeral such as 百 is not in it, nor is a numeral of several characters.
constexpr std::u16string_view kx_numeral_chars = u"一七三两九二五八六十四";
constexpr std::u16string_view kx_measure_chars = u"个列字层条次步段点种章类节行轮页项";

}  // namespace

// Adds up what the user's earlier choices say for this text under the current key. Being the
// latest choice counts 200000 in each of two sources, and a positive bonus counts 20 times its
// value plus 50000. With both sources and a bonus of 100 the result is 400000 + 2000 + 50000 =
// 452000. No provider, an empty key or an empty text gives 0.
std::int32_t learned_choice_strength(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  TkxDictionaryProvider* provider = provider_of(ctx);
  const std::u16string trimmed = trim(text);
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  if (!provider || key.empty() || trimmed.empty()) return 0;
  std::int64_t sum = 0;
  if (learned_evidence(ctx).is_latest_choice(trimmed)) sum += 200000;
  if (same_text(ranking_services(ctx).get_query_latest_choice_text_cached(key), trimmed)) sum += 200000;
  const std::int32_t bonus = provider->get_query_choice_bonus(key, trimmed);
  if (bonus > 0) sum += static_cast<std::int64_t>(bonus) * 20 + 50000;
  // The sum is kept in 64 bits because a large bonus times 20 can pass the 32-bit range; it is
  // capped here instead of wrapping to a negative strength.
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, 2147483647));
}

// The user source alone is not enough: without a recorded choice for the current key the strength
// is 0 and the word does not count as learned.
bool is_learned_user_word(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  return candidate.is_complete() && is_user_word(candidate) && learned_choice_strength(ctx, candidate.text) > 0;
}

// True when the text has exactly one character per syllable and each character can be read as the
// syllable at its place.
bool is_single_char_spelling(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::u16string trimmed = trim(text);
  if (trimmed.empty()) return false;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  const TkxStringArray units = reading.split_text_units(trimmed);
  const auto n = static_cast<std::size_t>(ctx.syllable_count);
  // Both sizes must equal n before the loop, which indexes the two lists side by side.
  if (syllables.size() != n || units.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // Required by the call but not used afterwards: a reading that matches is enough, whatever is
    // reported here.
    bool strong = false;
    if (reading.count_text_units(units[i]) != 1 ||
        !reading.single_char_matches_key(syllables[i].text, units[i], strong))
      return false;
  }
  return true;
}

bool is_full_length_exact_entry(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  if (!provider_of(ctx) || ctx.syllable_count <= 1 || !key_is_full_pinyin(ctx) || trim_view(text).empty()) return false;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  for (const TkxCandidate& c : exact)
    if (is_full_length(ctx, c) && same_text(c.text, text)) return true;
  return false;
}

// Looks for a stored word that begins with the text and goes on past the key. For the key nihao
// and the text 你好, an entry 你好吗 has 3 units against 2 syllables, and its first 2 units match, so
// the answer is true.
bool has_longer_prefix_word(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const std::u16string trimmed = trim(text);
  if (!provider_of(ctx) || trimmed.empty()) return false;
  TkxCandidateList prefix;
  timed_provider_call(ctx,
                      [&](TkxDictionaryProvider& p) { return p.lookup_full_pinyin_prefix(ctx.lookup_key, prefix); });
  const auto n = static_cast<std::size_t>(ctx.syllable_count);
  for (const TkxCandidate& c : prefix) {
    if (!c.is_complete()) continue;
    const TkxStringArray units = key_reading(ctx).split_text_units(trim(c.text));
    if (units.size() <= n) continue;
    if (same_text(join_text_units(units, 0, ctx.syllable_count), trimmed)) return true;
  }
  return false;
}

// Read the score only when the result is true. On false it may hold kx_no_score or the score of a
// path that was too weak.
bool spelling_support(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t& score) {
  score = kx_no_score;
  if (ctx.syllable_count <= 1 || trim_view(text).empty() || text_length(ctx, text) != ctx.syllable_count) return false;
  if (has_longer_prefix_word(ctx, text)) {
    // One above the limit of 4095 used below, so support from a longer word passes the same bar as
    // the weakest accepted path.
    score = 4096;
    return true;
  }
  std::int32_t path_score = 0;
  std::int32_t segments = 0;
  const std::u16string path = ranking_services(ctx).infer_segment_path_for_query_text_with_score(
      ctx.lookup_key, trim(text), path_score, segments, false);
  score = path_score;
  return !path.empty() && path_score > 4095;
}

// Returns -1 when no entry matches, which keeps a missing entry apart from one of weight 0. Unlike
// is_full_length_exact_entry it accepts one-syllable keys and does not compare lengths.
std::int32_t max_exact_entry_strength(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  if (!provider_of(ctx) || !key_is_full_pinyin(ctx) || trim_view(text).empty()) return -1;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  std::int32_t best = -1;
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && same_text(c.text, text)) best = std::max(best, c.weight());
  return best;
}

bool is_unlisted_single_char_composition(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  if (!candidate.is_complete() || ctx.syllable_count < 2 || length_of(ctx, candidate) != ctx.syllable_count)
    return false;
  if (is_full_length_exact_entry(ctx, candidate.text)) return false;
  // A non-user candidate with a dictionary weight of 2500 or more is taken as a real word without
  // looking at its characters. User words are tested whatever their weight.
  if (is_user_word(candidate) || !candidate.has_dict_weight || candidate.dict_weight < 2500)
    return is_single_char_spelling(ctx, candidate.text);
  return false;
}

// Compares the text with the store's strongest word in every window of 2 to 5 syllables; agreement
// adds and disagreement subtracts, more for longer windows. If only 你好 and 世界 are found for
// nihaoshijie, the text 你好世界 gets 1200 + 1200 = 2400. Both tables are indexed by window length, so
// slots 0 and 1 are unused. The cost is one lookup per window, 6 for a four-syllable key.
std::int32_t sub_word_support(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  static constexpr std::array<std::int32_t, 6> match_bonus{0, 0, 1200, 4800, 12000, 18000};
  static constexpr std::array<std::int32_t, 6> mismatch_malus{0, 0, 1600, 6400, 18000, 24000};
  const TkxKeyReading reading = key_reading(ctx);
  TkxDictionaryProvider* provider = provider_of(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!provider || trim_view(text).empty()) return 0;
  const TkxStringArray units = reading.split_text_units(trim(text));
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(units.size()) != n || static_cast<std::int32_t>(syllables.size()) != n) return 0;
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 2; j <= std::min(5, n - i); ++j) {
      TkxCandidateList entries;
      const std::u16string key = join_syllable_keys(syllables, i, j);
      timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(key, entries); });
      const TkxCandidate* best = nullptr;
      // Only the first six entries of a window are looked at, and on equal weight the earlier one
      // stays.
      for (std::size_t k = 0; k < entries.size() && k < 6; ++k) {
        const TkxCandidate& c = entries[k];
        if (c.is_complete() && text_length(ctx, c.text) == j && (!best || c.stored_weight() > best->stored_weight()))
          best = &c;
      }
      if (!best) continue;
      // In windows of 2 or 3 syllables a differing word costs nothing while its weight is below
      // 12000: at 11999 it is ignored, at 12000 a pair costs 1600. In windows of 4 or 5 a
      // difference costs whatever the weight.
      if (same_text(join_text_units(units, i, j), best->text))
        total += match_bonus[static_cast<std::size_t>(j)];
      else if (!(j < 4 && best->stored_weight() < 12000))
        total -= mismatch_malus[static_cast<std::size_t>(j)];
    }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, -2147483647 - 1, 2147483647));
}

// Ranks the exact entries of the key by weight plus path, learned and sub-word support, and copies
// out the best. On false the text is empty and the leader is left as it was passed in.
bool pick_exact_leader(TkxCandidateBuildContext& ctx, const TkxFinalPipelineFrame& frame, TkxCandidate& leader,
                       std::u16string& text) {
  TkxDictionaryProvider* provider = provider_of(ctx);
  text.clear();
  if (!provider || ctx.lookup_key.empty() || ctx.syllable_count <= 1 || !key_is_full_pinyin(ctx)) return false;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  const TkxCandidate* best = nullptr;
  std::int64_t best_total = 0;
  for (const TkxCandidate& c : exact) {
    const std::u16string entry_text = trim(c.text);
    if (!c.is_complete() || entry_text.empty() || length_of(ctx, c) != ctx.syllable_count) continue;
    if (!c.has_dict_weight && !is_user_word(c)) continue;
    // A penalised entry is dropped unless it is a base entry that is not a user word, so a penalty
    // cannot remove the dictionary's own words from this choice.
    if (provider->get_candidate_penalty(ctx.lookup_key, entry_text) > 0 &&
        (is_user_word(c) || !provider->is_base_entry(ctx.lookup_key, entry_text)))
      continue;
    std::int64_t total = c.stored_weight();
    // When the frame holds a constructed text, a different entry needs a weight of at least 301 to
    // compete with it.
    if (!frame.constructed_text.empty() && !same_text(entry_text, frame.constructed_text) && c.stored_weight() < 301)
      continue;
    std::int32_t path_score = 0;
    std::int32_t segments = 0;
    const std::u16string path = ranking_services(ctx).infer_segment_path_for_query_text_with_score(
        ctx.lookup_key, entry_text, path_score, segments, false);
    // A path of more than two segments brings a further 12000. Weight 5000 with a path score of
    // 4200 over three segments makes 21200 before learned choices and sub-words are added.
    if (!path.empty() && path_score > 0) {
      total += path_score;
      if (segments > 2) total += 12000;
    }
    total += learned_choice_strength(ctx, entry_text);
    total += sub_word_support(ctx, entry_text);
    // The strict comparison leaves a tie with the entry that came first in the store's list.
    if (!best || total > best_total) {
      best = &c;
      best_total = total;
    }
  }
  if (!best) return false;
  leader = *best;
  leader.comment.clear();
  text = trim(best->text);
  return true;
}

// The score is written only on success and is kx_no_score otherwise. Texts merely composed of
// single characters are refused before a path is inferred.
bool has_strong_segment_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate, std::int32_t& score) {
  score = kx_no_score;
  const std::u16string text = trim(candidate.text);
  if (!candidate.is_complete() || text.empty() || length_of(ctx, candidate) != ctx.syllable_count) return false;
  if (ranking_services(ctx).is_char_composed_candidate(ctx.lookup_key, candidate)) return false;
  std::int32_t path_score = 0;
  std::int32_t segments = 0;
  const std::u16string path = ranking_services(ctx).infer_segment_path_for_query_text_with_score(
      ctx.lookup_key, text, path_score, segments, false);
  if (path.empty() || path_score <= 4095) return false;
  score = path_score;
  return true;
}

// Accepts a two-part path in three shapes: a numeral and a measure (三 + 个), 第 with more text and a
// measure (第三 + 次), or 第 alone followed by exactly one numeral and one measure (第 + 三次).
bool is_numeral_measure_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  if (!candidate.is_complete()) return false;
  std::u16string path = path_memory.candidate_path(candidate, -1);
  // The remembered path has priority; one is inferred only when nothing is stored for the
  // candidate.
  if (path.empty()) {
    std::int32_t score = 0;
    std::int32_t segments = 0;
    path = path_memory.infer_path(ctx.lookup_key, trim(candidate.text), score, segments, false);
  }
  const std::vector<std::u16string> parts = split_text(path, kx_path_separator);
  if (parts.size() != 2) return false;
  const std::u16string a = trim(parts[0]);
  const std::u16string b = trim(parts[1]);
  if (one_unit_of(b, kx_measure_chars) &&
      (one_unit_of(a, kx_numeral_chars) || (starts_with(a, u"第") && reading.count_text_units(a) >= 2)))
    return true;
  if (a == u"第") {
    const TkxStringArray units = reading.split_text_units(b);
    return units.size() == 2 && one_unit_of(units[0], kx_numeral_chars) && one_unit_of(units[1], kx_measure_chars);
  }
  return false;
}

// Decides whether the present top may stay above the exact leader. The tests run from the
// strongest reason to the weakest, and the first that applies settles it, so their order matters.
bool keeps_current_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, const TkxCandidate& leader) {
  TkxDictionaryProvider* provider = provider_of(ctx);
  if (list.empty()) return false;
  const TkxCandidate& top = list.front();
  if (length_of(ctx, top) != ctx.syllable_count) return false;
  // Stays 0 for a user word that has no dictionary weight and is not the latest choice, which
  // makes such a leader easy to hold off.
  std::int32_t base = 0;
  if (leader.has_dict_weight)
    base = leader.dict_weight;
  else if (!is_user_word(leader))
    base = leader.score;
  else if (learned_evidence(ctx).is_latest_choice(trim(leader.text)))
    base = leader.score;
  const bool leader_backed = is_user_word(leader) || leader.has_dict_weight;
  const bool top_backed = is_user_word(top) || top.has_dict_weight;
  if (leader_backed && !top_backed) return false;
  // On keys of up to 3 syllables a top that is neither a user word nor a base entry can stay only
  // as a numeral with its measure, and only if it outweighs the leader.
  if (ctx.syllable_count <= 3 && !is_user_word(top) && provider &&
      !provider->is_base_entry(ctx.lookup_key, trim(top.text)))
    return is_numeral_measure_path(ctx, top) && base < top.weight();
  // A leader below 700 is judged by weight alone, and on equal weight the top gives way. From 700
  // on, the segment paths decide.
  if (base < 700) return base < top.weight();
  std::int32_t top_path = 0;
  if (!has_strong_segment_path(ctx, top, top_path)) return false;
  std::int32_t leader_path = 0;
  if (!has_strong_segment_path(ctx, leader, leader_path)) return true;
  // The top may trail the leader's path score by up to 2048: 5000 holds against 7048 but not
  // against 7049. The sum is done in 64 bits so that it cannot overflow.
  return static_cast<std::int64_t>(top_path) + 2048 >= leader_path;
}

// The frame's leader text is set whenever a leader is found, even if the list then stays as it is,
// and is empty when there is none.
void promote_exact_leader(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame, TkxCandidateList& list) {
  frame.leader_text.clear();
  TkxCandidate leader;
  if (!pick_exact_leader(ctx, frame, leader, frame.leader_text)) return;
  if (!list.empty() && list.front().is_complete() && same_text(list.front().text, frame.leader_text)) return;
  if (keeps_current_top(ctx, list, leader)) return;
  // A complete candidate with the same text is moved up instead of inserting the leader, so the
  // text does not appear twice and the listed candidate keeps its own fields.
  const std::int32_t at = find_complete(list, frame.leader_text);
  if (at >= 0)
    move_to_top(list, static_cast<std::size_t>(at));
  else
    insert_top(list, std::move(leader));
}

}  // namespace kx
