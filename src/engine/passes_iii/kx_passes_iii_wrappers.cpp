/*
 * Answers yes-or-no questions about the lookup key and the candidate list, such as whether a
 * complete word of a given length is present or whether the top entry should hold its place. These
 * checks leave the list as it is. Lengths are counted in text units of the trimmed text and
 * compared with a syllable count, either passed in or taken from the context. The checks on the
 * top entry build on each other, each adding a condition to the exact-length test.
 */
#include "engine/passes_iii/kx_passes_iii_wrappers.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/passes_ii/kx_passes_ii_candidate_predicates.h"
#include "engine/passes_iii/kx_passes_iii_windows.h"

namespace kx {
namespace {

std::int32_t length_of(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return count_text_units(*ctx.engine, trim(c.text));
}

// dict_weight when present, else score.
std::int32_t weight_of(const TkxCandidate& c) { return c.has_dict_weight ? c.dict_weight : c.score; }

// The switch alone is not enough: with an empty rule set, fuzzy matching counts as off.
bool fuzzy_on(const TkxCandidateBuildContext& ctx) {
  const TkxEngineConfig& config = ctx.engine->settings.m_config;
  return config.fuzzy_pinyin_enabled && !config.fuzzy_pinyin_rules.empty();
}

}  // namespace

// The top is a blank-complete exact-length text and a user word or locked.
bool is_user_or_locked_exact_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (list.empty()) return false;
  const TkxCandidate& top = list.front();
  const std::u16string t = trim(top.text);
  // A comment of spaces passes here because it is trimmed, whereas the list checks that use
  // comment.empty() take such a row for a partial.
  if (!trim(top.comment).empty() || t.empty() || count_text_units(*ctx.engine, t) != ctx.syllable_count) return false;
  return top.source == cs_user || is_locked_complete_candidate(ctx, top);
}

bool build_segment_candidates_timed(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/,
                                    bool /*wide_prefixes*/, bool /*zero_initial_split*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

void sort_candidates_timed(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

void run_visible_promotions(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

void cap_candidates_per_kind(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

void cap_candidates_per_kind_after_light_sort(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

bool has_weighted_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  // Without this guard a row with empty text would match n = 0.
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return c.comment.empty() && length_of(ctx, c) == n && (c.has_dict_weight || c.source == cs_user);
  });
}

bool has_segmented_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                      std::int32_t /*n*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

// Tells whether one more letter can still belong to the last syllable. It appends each letter from
// a to z and looks for a split with the same count: woxihuanni has four syllables and so has
// woxihuannin, while a letter after zhuang starts a fifth. Keys of fewer than four syllables are
// refused before any letter is tried.
bool key_has_extendable_tail(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  if (key.empty()) return false;
  TkxEngineState& e = *ctx.engine;
  const TkxPinyinParseResult parse = split_query_syllables(e, key, false);
  const std::int32_t n = static_cast<std::int32_t>(parse.size());
  if (n < 4 || trim(parse.back().text).empty()) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (count_key_syllables(e, key + letter, false) == n) return true;
  return false;
}

bool fuzzy_list_has_complete_of_length(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (!fuzzy_on(ctx) || n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    const std::int32_t m = length_of(ctx, c);
    // One unit more than asked for is accepted, one unit less is not: with n = 2, texts of two or
    // three characters count.
    return c.comment.empty() && (m == n || m == n + 1);
  });
}

bool fuzzy_list_has_fuzzy_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (!fuzzy_on(ctx) || n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // A cost above 0 is required, so an ordinary match of the right length does not count, and
    // here the length must be exactly n.
    return trim(c.comment).empty() && c.fuzzy_cost > 0 && length_of(ctx, c) == n;
  });
}

void ensure_fuzzy_complete_candidates_in_window(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                                std::int32_t /*window*/, std::int32_t /*count*/) {
  // Stand-in until the pass wrappers land: changes nothing.
}

bool has_non_user_complete_near_length(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    const std::int32_t m = length_of(ctx, c);
    // User words are left out, so this holds only if another source also supplies a text of n or n
    // + 1 units.
    return c.comment.empty() && c.source != cs_user && (m == n || m == n + 1);
  });
}

bool has_weak_user_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n) {
  if (n <= 0) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    // The dictionary weight takes precedence over the score: a user word with weight 100 and score
    // 5000 is weak, and one with weight 1201 is not.
    return c.comment.empty() && c.source == cs_user && length_of(ctx, c) == n && weight_of(c) <= 1200;
  });
}

// Narrows the exact-top check to full pinyin keys of at least four syllables; shorter keys give
// false even for a user word of matching length.
bool is_user_or_locked_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (ctx.syllable_count < 4 || !is_full_pinyin_key(*ctx.engine, ctx.lookup_key)) return false;
  return is_user_or_locked_exact_top(ctx, list);
}

bool has_structured_partial_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the pass wrappers land: finds nothing.
  return false;
}

bool is_trusted_user_or_locked_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  // The emptiness test has to come first, since front() on an empty list is undefined.
  return !list.empty() && is_trusted_complete_candidate(ctx, list.front()) && is_user_or_locked_exact_top(ctx, list);
}

// Looks for a partial that agrees with the top and lacks only its last syllable. For the top 我喜欢你,
// the row 我喜欢 with the comment ni qualifies: one syllable is open, its three characters reach 4 -
// 1, and they are the head of the top.
bool has_one_syllable_tail_partial_in_pages(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (list.empty()) return false;
  TkxEngineState& e = *ctx.engine;
  const TkxCandidate& top = list.front();
  const std::u16string top_text = trim(top.text);
  if (!trim(top.comment).empty() || top_text.empty()) return false;
  // Position 0 is the top itself, so the search covers two pages below it: with a page size of 9,
  // positions 1 to 18.
  const std::size_t last = std::min<std::size_t>(2 * max_candidate_page_size(), list.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    const TkxCandidate& c = list[i];
    const std::u16string tail = normalize_lookup_key(trim(c.comment));
    // The comment must normalise to exactly one full syllable, so ni passes while a bare n or
    // huanni is skipped.
    if (tail.empty() || !is_full_pinyin_key(e, tail) || count_key_syllables(e, tail, false) != 1) continue;
    const std::u16string t = trim(c.text);
    // The size check keeps a text longer than the top from being compared; the prefix below is cut
    // in the same UTF-16 units as t.size().
    if (t.empty() || count_text_units(e, t) < ctx.syllable_count - 1 || t.size() > top_text.size()) continue;
    if (same_text_ascii_ci(t, std::u16string_view(top_text).substr(0, t.size()))) return true;
  }
  return false;
}

}  // namespace kx
