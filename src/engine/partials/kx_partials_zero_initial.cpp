/*
 * Works on keys whose letters allow a second cut with a vowel-initial later syllable, as zhanang
 * can be zhan ang beside zha nang. One entry point moves the partial whose comment equals that
 * second rest forward and, for two-syllable keys, tries to complete it into a whole word with a
 * dictionary character. The other looks up the first syllable and inserts its best character as a
 * partial. Both take the split from the composition text, fall back to the lookup key, and edit
 * the caller's list in place.
 */
#include "engine/partials/kx_partials_zero_initial.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

namespace {

// The 64-bit b makes the addition run in 64 bits, so a sum above the int32 maximum is capped
// instead of overflowing.
std::int32_t add_capped(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(a + b, std::numeric_limits<std::int32_t>::max()));
}

TkxPinyinParseResult parse_text(const std::u16string& text, bool zero_initial_splits) {
  return zero_initial_splits ? parse_with_zero_initial_splits(text) : TkxPinyinParser().parse(text);
}

// The syllables after the first as parsed, concatenated; empty for fewer
// than two syllables.
std::u16string syllables_after_first(const std::u16string& text, bool zero_initial_splits) {
  if (text.empty()) return {};
  const TkxPinyinParseResult parse = parse_text(text, zero_initial_splits);
  if (parse.size() < 2) return {};
  std::u16string rest;
  for (std::size_t i = 1; i < parse.size(); ++i) rest += parse[i].text;
  return rest;
}

// The rest of the key after its first syllable under the zero-initial
// parse of the composition (or of the key when the composition gives none).
std::u16string zero_initial_rest(TkxCandidateBuildContext& ctx) {
  const std::u16string rest = syllables_after_first(ctx.composition().m_composition_text, true);
  return rest.empty() ? syllables_after_first(ctx.lookup_key, true) : rest;
}

// Tests one UTF-16 unit in U+4E00..U+9FFF, so characters stored as surrogate pairs do not count.
bool is_single_cjk_char(const std::u16string& text) {
  const std::u16string t = trim(text);
  return t.size() == 1 && t[0] >= u'\u4E00' && t[0] <= u'\u9FFF';
}

// A whole word of the partial's head and the strongest single character
// read as the zero-initial rest.
bool build_first_syllable_char_completion(TkxCandidateBuildContext& ctx, const TkxCandidate& partial,
                                          const std::u16string& rest, TkxCandidate& out) {
  TkxDictionaryProvider* provider = ctx.provider();
  const std::u16string head = trim(partial.text);
  // A rest of several syllables fails this test, because one character could not cover it.
  if (provider == nullptr || head.empty() || !is_zero_initial_syllable(rest)) return false;
  TkxCandidateList entries;
  provider->lookup(rest, entries);
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& c : entries) {
    if (!c.is_complete() || !is_single_cjk_char(c.text)) continue;
    // The strict comparison keeps the earlier entry on equal weight.
    if (best == nullptr || c.weight() > best->weight()) best = &c;
  }
  if (best == nullptr) return false;
  // out is written on success alone. Copying the partial first carries over its other fields;
  // clearing the comment then makes the entry complete.
  out = partial;
  out.text = head + trim(best->text);
  out.comment.clear();
  // The larger of the two strengths is the base: a partial of 500 and a character of 900 give
  // 68900.
  out.score = add_capped(std::max(partial.score, best->weight()), 68000);
  out.source = cs_rule;
  out.has_dict_weight = true;
  out.dict_weight = out.score;
  return true;
}

// Two-syllable keys whose zero-initial rest is a zero-initial syllable:
// drops the two-character complete words that do not read as the two
// zero-initial syllables.
void drop_mismatched_two_char_completes(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                        const std::u16string& rest) {
  if (ctx.syllable_count != 2 || !is_zero_initial_syllable(rest)) return;
  const TkxKeyReading reading = key_reading(ctx);
  TkxPinyinParseResult parse = parse_with_zero_initial_splits(ctx.composition().m_composition_text);
  if (parse.size() != 2) parse = parse_with_zero_initial_splits(ctx.lookup_key);
  // Without exactly two syllables there is no pair to check the characters against, so the list
  // stays whole.
  if (parse.size() != 2) return;
  const std::u16string first = normalize_lookup_key(parse[0].text);
  const std::u16string second = normalize_lookup_key(parse[1].text);
  // Both characters must fit their syllable: for zhan ang, 扎囊 goes when 扎 has no reading zhan.
  // Partials and words of other lengths are kept. The strong flag is required by the call and not
  // used.
  std::erase_if(list, [&](const TkxCandidate& c) {
    if (!c.is_complete()) return false;
    const TkxStringArray chars = reading.split_text_units(trim(c.text));
    if (chars.size() != 2) return false;
    bool strong = false;
    return !reading.single_char_matches_key(first, chars[0], strong) ||
           !reading.single_char_matches_key(second, chars[1], strong);
  });
}

// Comment empty as stored, two or more characters, and a weighted, user or
// (not runtime-composed) rule entry.
bool is_settled_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  // The comment is tested untrimmed, so even a blank one disqualifies the entry.
  if (!c.comment.empty() || reading.count_text_units(trim(c.text)) < 2) return false;
  if (c.has_dict_weight || c.source == cs_user) return true;
  return c.source == cs_rule && !ranking.is_runtime_chain_candidate(c) && !ranking.is_runtime_pattern_candidate(c) &&
         !ranking.is_runtime_redup_candidate(c);
}

}  // namespace

void promote_first_syllable_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() <= 1) return;
  const std::u16string rest = zero_initial_rest(ctx);
  std::u16string plain = syllables_after_first(ctx.composition().m_composition_text, false);
  if (plain.empty()) plain = syllables_after_first(ctx.lookup_key, false);
  // Equal rests mean both parses cut after the same first syllable, as with nihao and hao. The
  // work still goes on if that shared rest is itself a zero-initial syllable.
  if (rest.empty() || (same_text_ascii_ci(rest, plain) && !is_zero_initial_syllable(rest))) return;

  // Must run before the search below, since erasing entries shifts the indexes that i and j hold.
  drop_mismatched_two_char_completes(ctx, list, rest);
  std::size_t i = list.size();
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (same_text_ascii_ci(list[k].comment, rest)) {
      i = k;
      break;
    }
  }
  if (i == list.size()) return;
  const bool two = ctx.syllable_count == 2;
  std::size_t j = 0;
  // Longer keys keep their leading run of settled words in front, and j stops at the first entry
  // after it. Two-syllable keys leave j at 0, so the partial competes for the top.
  if (!two)
    while (j < list.size() && is_settled_complete_candidate(ctx, list[j])) ++j;
  // The partial already stands at or ahead of its target, so it is not moved back.
  if (j >= list.size() || j >= i) return;

  TkxCandidate completion;
  if (!two || !build_first_syllable_char_completion(ctx, list[i], rest, completion)) {
    // Reached for longer keys, which are moved with their scores untouched, and for two-syllable
    // keys without a completion. The latter are raised to at least 64000 to match their place at
    // the top.
    if (two) {
      TkxCandidate& c = list[i];
      c.score = std::max(c.score, 64000);
      c.has_dict_weight = true;
      c.dict_weight = std::max(c.dict_weight, c.score);
    }
    move_entry_to(list, i, j);
    return;
  }
  const std::u16string text = trim(completion.text);
  // An entry that already has the completed text is raised and moved, which avoids a duplicate.
  // The partial itself stays in the list in either case.
  for (std::size_t k = 0; k < list.size(); ++k) {
    TkxCandidate& c = list[k];
    if (!c.is_complete() || !same_text_ascii_ci(trim_view(c.text), text)) continue;
    c.score = std::max(c.score, completion.score);
    c.has_dict_weight = true;
    c.dict_weight = std::max(c.dict_weight, c.score);
    move_entry_to(list, k, 0);
    return;
  }
  list.insert(list.begin(), completion);
}

void insert_first_syllable_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  TkxDictionaryProvider* provider = ctx.provider();
  // A multi-syllable key also needs the resplit flag; a key not marked multi-syllable gets by with
  // differing parses.
  if (provider == nullptr || !ctx.zero_initial_parse_differs || (!ctx.zero_initial_resplit && ctx.multi_syllable))
    return;
  TkxPinyinParseResult parse = parse_with_zero_initial_splits(ctx.composition().m_composition_text);
  if (parse.size() <= 1) parse = parse_with_zero_initial_splits(ctx.lookup_key);
  if (parse.size() <= 1) return;
  const std::u16string first = normalize_lookup_key(parse[0].text);
  std::u16string rest;
  for (std::size_t k = 1; k < parse.size(); ++k) rest += normalize_lookup_key(parse[k].text);
  if (first.empty() || rest.empty()) return;
  // One character already offering this rest is enough, whichever character it is.
  for (const TkxCandidate& c : list)
    if (same_text_ascii_ci(trim_view(c.comment), rest) && reading.count_text_units(trim(c.text)) == 1) return;

  TkxCandidateList entries;
  provider->lookup(first, entries);
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& c : entries) {
    if (!c.is_complete() || !is_single_cjk_char(c.text)) continue;
    // Ranks by score, unlike the completion above, which compares weight(). The first entry wins a
    // tie.
    if (best == nullptr || c.score > best->score) best = &c;
  }
  if (best == nullptr) return;
  // Copied by value because best points into the local lookup result. The rest as comment turns
  // the complete character into a partial.
  TkxCandidate partial = *best;
  partial.comment = rest;
  partial.score = add_capped(partial.score, 64);

  // Default is second place, or the front of an empty list. A complete word of several characters
  // at index k overrides this with k + 1, so a word at index 1 puts the partial at index 2.
  std::size_t position = list.empty() ? 0 : 1;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list[k].is_complete() && reading.count_text_units(trim(list[k].text)) > 1) {
      position = k + 1;
      break;
    }
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(position, list.size())), partial);
}

}  // namespace kx
