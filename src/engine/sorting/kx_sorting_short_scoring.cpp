/*
 * Adjusts a candidate list after lookup: it drops or lowers penalised entries, adds the rest of
 * user words whose beginning is already confirmed, and shifts scores by length, character rank and
 * rival two-character words. The passes work in place on the caller's list and share one
 * convention, that a non-empty comment marks a partial candidate. None of them sorts, so a changed
 * score takes effect only when the list is next ordered by score. The last pass is the reverse
 * case: it moves an entry and leaves scores alone, so it needs a list already in its final order.
 */
#include "engine/sorting/kx_sorting_short_scoring.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// Because the comment is the only mark, clearing it elsewhere in these passes turns a candidate
// into a complete one.
bool is_partial(const TkxCandidate& c) { return !c.comment.empty(); }

// A one-letter syllable must be a, e or o; a longer one must hold a vowel.
bool syllable_has_vowel(std::u16string_view syllable) {
  if (syllable.size() == 1) return syllable[0] == u'a' || syllable[0] == u'e' || syllable[0] == u'o';
  return syllable.find_first_of(u"aeiouv") != std::u16string_view::npos;
}

// The first threshold reached wins, so steps must run from high to low; in rising order a heavy
// word would stop at the smallest value.
std::int32_t tier(std::int32_t weight, std::initializer_list<std::pair<std::int32_t, std::int32_t>> steps) {
  for (const auto& [threshold, value] : steps)
    if (weight >= threshold) return value;
  return 0;
}

// Here c is the word's character count and n the key's syllable count. Weight 500 earns 84 for
// four characters on four syllables but 24 for three on four; one or two characters earn nothing.
std::int32_t dict_weight_length_bonus(std::int32_t c, std::int32_t n, std::int32_t dict_weight) {
  if (c < 3) return 0;
  if (c == n) return tier(dict_weight, {{760, 180}, {620, 128}, {480, 84}, {360, 40}});
  if (n > 3 && c == n - 1) return tier(dict_weight, {{720, 72}, {560, 48}, {420, 24}});
  return 0;
}

}  // namespace

std::u16string fixed_function_char_for_syllable(const TkxEngineConfig& mode, std::u16string_view syllable) {
  return syllable_table_char(kx_fixed_function_chars, syllable, mode.traditional_script());
}

// Rebuilds the list in its old order. Partial candidates and base dictionary entries stay with a
// lower score, while a user word, or one the base dictionary lacks, is removed by any positive
// penalty whatever its size.
bool apply_candidate_penalties(const TkxPassServices& services, const std::u16string& key, TkxCandidateList& list) {
  TkxDictionaryProvider* provider = services.provider;
  if (!provider || key.empty()) return false;
  const std::size_t before = list.size();
  bool penalised = false;
  TkxCandidateList kept;
  kept.reserve(list.size());
  for (TkxCandidate& c : list) {
    if (c.text.empty()) continue;
    const std::int32_t penalty = provider->get_candidate_penalty(key, c.text);
    if (penalty > 0) {
      penalised = true;
      if (is_partial(c)) {
        c.score -= penalty;
      } else if (c.source == cs_user || !provider->is_base_entry(key, c.text)) {
        continue;
      } else {
        c.score -= penalty;
      }
    }
    kept.push_back(std::move(c));
  }
  list = std::move(kept);
  // The size test also reports a list that lost only empty texts, where no penalty was seen.
  return penalised || list.size() != before;
}

// With 你 confirmed from ni and hao still being typed, this looks up nihao, finds the user word 你好
// and offers 好 at that word's score plus 480. Without a provider, confirmed text and confirmed
// segments the list is left alone.
void add_confirmed_prefix_user_continuations(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!ctx.provider() || ctx.composition().m_composition_text.empty() || ctx.confirmed().m_confirmed_text.empty() ||
      ctx.confirmed().m_confirmed_segments.empty())
    return;
  const std::u16string key = normalize_lookup_key(ctx.composition().m_composition_text);
  std::u16string prefix;
  for (const TkxConfirmedSegment& s : ctx.confirmed().m_confirmed_segments)
    if (!s.pinyin.empty()) prefix += normalize_lookup_key(s.pinyin);
  if (key.empty() || prefix.empty()) return;
  TkxCandidateList found;
  if (!lookup_candidates_cached(ctx, prefix + key, found)) return;

  const std::u16string& confirmed = ctx.confirmed().m_confirmed_text;
  for (const TkxCandidate& user : found) {
    // The user word must be strictly longer than the confirmed text and begin with it, otherwise
    // nothing would remain to offer.
    if (user.source != cs_user || user.text.size() <= confirmed.size() || !starts_with(user.text, confirmed)) continue;
    const std::u16string rest = trim(std::u16string_view(user.text).substr(confirmed.size()));
    if (rest.empty()) continue;
    auto existing =
        std::find_if(list.begin(), list.end(), [&](const TkxCandidate& c) { return same_text_ascii_ci(c.text, rest); });
    // The same text is upgraded in place instead of listed twice, and its score can only rise. The
    // search runs on the growing list, so two user words with the same remainder also end up as
    // one entry.
    if (existing != list.end()) {
      existing->comment.clear();
      existing->score = std::max(existing->score, user.score + 480);
      existing->source = cs_user;
      // Both copies of this step drop the dictionary weight, which belongs to another entry or to
      // the whole word and not to this remainder as a user candidate.
      existing->has_dict_weight = false;
      existing->dict_weight = 0;
      continue;
    }
    TkxCandidate continuation = user;
    continuation.text = rest;
    continuation.comment.clear();
    continuation.score = user.score + 480;
    continuation.source = cs_user;
    continuation.has_dict_weight = false;
    continuation.dict_weight = 0;
    list.push_back(std::move(continuation));
  }
}

// Works in two rounds: the first learns which kinds of complete words the list holds, the second
// turns that into a change for each candidate. It returns true only if some score really moved.
bool shape_scores_by_length(const TkxLookupFacts& facts, const TkxPassServices& services, TkxCandidateList& list) {
  const std::int32_t n = services.reading.count_key_syllables(facts.composition(), false);
  if (!facts.key.multi_syllable || list.empty() || n <= 1) return false;

  // Matched to the list by index, so nothing may be inserted or reordered until the second round
  // ends.
  std::vector<std::int32_t> counts;
  counts.reserve(list.size());
  for (const TkxCandidate& c : list) counts.push_back(count_code_points(trim_view(c.text)));

  bool any_complete = false;
  bool full_weighted = false;
  bool short_weighted = false;
  std::int32_t best = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (is_partial(c) || counts[i] <= 1) continue;
    any_complete = true;
    if (!c.has_dict_weight) continue;
    if (counts[i] == n) {
      // The first weight replaces the initial 0, so best is a real weight even if all of them are
      // negative.
      best = full_weighted ? std::max(best, c.dict_weight) : c.dict_weight;
      full_weighted = true;
    }
    if (n > 3 && counts[i] == n - 1) short_weighted = true;
  }
  // With only partial candidates and single characters there is nothing to favour by length, so
  // all scores stay.
  if (!any_complete) return false;
  const bool full_pinyin = facts.key.full_pinyin;
  bool changed = false;

  for (std::size_t i = 0; i < list.size(); ++i) {
    TkxCandidate& cand = list[i];
    const std::int32_t c = counts[i];
    if (c <= 0) continue;
    std::int64_t delta = 0;
    if (!is_partial(cand) && c > 1) {
      // For n = 4, a four-character word of weight 800 that is also the best gets 364 + 260 + 580
      // + 180 = 1384, while a two-character one gets 292 - 360 = -68. Taking min(c, n) keeps extra
      // characters from earning more.
      delta += 36 * std::min(c, n) + 220;
      if (n > 2) {
        const std::int32_t d = n - c;
        if (d == 0)
          delta += 260;
        else if (d == 1)
          delta += 80;
        else if (d >= 2)
          delta -= 180 * d;
        else {
          // Here d is negative, so -d counts the surplus characters. One too many on a full pinyin
          // key costs 90 + 180 + 5200.
          delta -= 90 * -d;
          if (full_pinyin) delta -= 180 * -d + 5200;
        }
        if (cand.has_dict_weight) {
          // Applies only beside a strong rival: with best at 900, full-length words below weight
          // 600 drop by 4200.
          if (best >= 700 && c == n && cand.dict_weight < best - 300) delta -= 4200;
          if (c == n) delta += n <= 4 ? 580 : 360;
          if (n > 3 && c == n - 1) delta += n <= 4 ? 176 : 96;
          delta += dict_weight_length_bonus(c, n, cand.dict_weight);
        } else if (full_weighted) {
          if (c == n) delta -= n <= 4 ? 540 : 320;
          if (n > 3 && c == n - 1) delta -= n <= 4 ? 240 : 160;
        } else if (short_weighted && n > 3 && c >= n - 1) {
          delta -= 48;
        }
      }
    } else if (!is_partial(cand)) {
      if (n > 2) delta -= 520;
    } else {
      // Partial candidates lose this much even on a two-syllable key, where single characters lose
      // nothing.
      delta -= 620;
      if (full_weighted && n > 2) delta -= 180;
      if (n > 2) {
        if (c <= 1)
          delta -= 360;
        else if (c + 1 < n)
          delta -= 180;
      }
    }
    // The sum is made in 64 bits and then saturated, so a score near the limit cannot wrap round
    // and change sides.
    const std::int32_t shaped = saturate_int32(cand.score + delta);
    changed = changed || shaped != cand.score;
    cand.score = shaped;
  }
  return changed;
}

// Nudges near-equal two-character words by how early each character comes in its own syllable's
// lookup. Both syllables must hold a vowel, so abbreviated keys are left alone.
void adjust_two_syllable_words_by_char_rank(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  if (!ctx.multi_syllable || !ctx.provider() || list.empty()) return;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.composition().m_composition_text, false);
  if (syllables.size() != 2) return;
  for (const TkxPinyinSyllable& s : syllables)
    if (!syllable_has_vowel(s.text)) return;

  std::vector<TkxStringMap<std::int32_t>> ranks(2);
  std::vector<bool> has_map(2, false);
  for (std::size_t k = 0; k < 2; ++k) {
    TkxCandidateList found;
    if (!lookup_candidates_cached(ctx, normalize_lookup_key(syllables[k].text), found)) continue;
    for (const TkxCandidate& c : found) {
      if (ranks[k].size() >= 10) break;
      const std::u16string t = trim(c.text);
      if (!is_single_code_point_text(t)) continue;
      // The size is read before the insertion, so ranks run 0, 1, 2 and on; a repeated character
      // keeps its first rank and uses up no number.
      ranks[k].emplace(t, static_cast<std::int32_t>(ranks[k].size()));
    }
    has_map[k] = !ranks[k].empty();
  }
  const std::int32_t maps = (has_map[0] ? 1 : 0) + (has_map[1] ? 1 : 0);
  if (maps == 0) return;

  // The top is fixed before any score changes, so the result does not depend on the order in which
  // candidates are adjusted.
  bool have_top = false;
  std::int32_t top = 0;
  for (const TkxCandidate& c : list)
    if (!is_partial(c) && (!have_top || c.score > top)) {
      top = c.score;
      have_top = true;
    }
  if (!have_top) return;

  for (TkxCandidate& c : list) {
    // Only complete, non-user words within 140 of the top take part; the subtraction is widened so
    // that a very low top cannot overflow.
    if (is_partial(c) || c.source == cs_user ||
        static_cast<std::int64_t>(c.score) < static_cast<std::int64_t>(top) - 140)
      continue;
    const TkxStringArray chars = reading.split_text_units(trim(c.text));
    if (chars.size() != 2) continue;
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      if (!has_map[k]) continue;
      const auto it = ranks[k].find(chars[k]);
      // Ranks 0 and 3 average to (100 + 70) / 2 = 85; rank 0 beside an unranked character gives
      // 26. Dividing by maps leaves out a syllable that had no single characters.
      sum += it == ranks[k].end() ? -48 : 100 - 10 * it->second;
    }
    c.score += std::clamp(sum / maps, -120, 120);
  }
}

// For full pinyin keys of four or more syllables, lowers sentences whose neighbouring characters
// differ from a strong dictionary word for the same two syllables.
void demote_pairs_against_best_words(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  if (list.empty() || !reading.is_full_pinyin_key(ctx.lookup_key) || ctx.syllable_count <= 3) return;
  const TkxPinyinParseResult parse =
      reading.split_syllables(normalize_lookup_key(ctx.last_lookup().m_last_lookup_key), false);
  // Characters are matched to syllables by position below, so a split that disagrees with the
  // recorded count is not used.
  if (static_cast<std::int32_t>(parse.size()) != ctx.last_lookup().m_last_lookup_syllable_count) return;
  TkxStringArray syllables;
  for (const TkxPinyinSyllable& s : parse) syllables.push_back(normalize_lookup_key(s.text));

  // The best two-character exact word of every adjacent pair (empty: none).
  std::vector<std::u16string> best_word(syllables.size());
  std::vector<std::int32_t> best_weight(syllables.size(), 0);
  for (std::size_t i = 0; i + 1 < syllables.size(); ++i) {
    TkxCandidateList found;
    if (!lookup_exact_full_pinyin_cached(ctx, syllables[i] + syllables[i + 1], found)) continue;
    for (std::size_t k = 0; k < std::min<std::size_t>(6, found.size()); ++k) {
      const TkxCandidate& c = found[k];
      if (is_partial(c) || reading.count_text_units(trim(c.text)) != 2) continue;
      const std::int32_t w = c.has_dict_weight ? c.dict_weight : c.score;
      // Strictly greater, so among equal weights the earlier entry stays; weights of zero or less
      // leave the slot empty.
      if (w > 0 && w > best_weight[i]) {
        best_weight[i] = w;
        best_word[i] = trim(c.text);
      }
    }
  }

  for (std::size_t index = 0; index < list.size(); ++index) {
    TkxCandidate& cand = list[index];
    if (is_partial(cand)) continue;
    const TkxStringArray chars = reading.split_text_units(trim(cand.text));
    if (chars.size() != syllables.size()) continue;
    const bool has_path = !path_memory.candidate_path(cand, static_cast<std::int32_t>(index)).empty();
    std::vector<bool> free(chars.size(), false);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // A syllable with a fixed function character stays out, and with it both pairs it belongs
      // to. For the others a recorded path is enough; without one the character must match the
      // syllable's key.
      if (!fixed_function_char_for_syllable(ctx.mode(), syllables[i]).empty()) continue;
      bool strong = false;
      free[i] = has_path || reading.single_char_matches_key(syllables[i], chars[i], strong);
    }
    std::int64_t cost = 0;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
      if (!free[i] || !free[i + 1] || best_word[i].empty() || best_weight[i] < 420) continue;
      // Pairs overlap, so one character can be charged twice: four characters that differ from the
      // best word in all three pairs lose 2760.
      if (!same_text_ascii_ci(best_word[i], chars[i] + chars[i + 1])) cost += 920;
    }
    cand.score = static_cast<std::int32_t>(std::max<std::int64_t>(cand.score - cost, INT32_MIN));
  }
}

// [excerpt pass] quoted in docs/adding-a-pass.md
bool promote_word_over_first_char_partial(const TkxLookupFacts& facts, const TkxPassServices& services,
                                          TkxCandidateList& list) {
  // With 你 as a partial first, then 您好 and 你好, the result is 你好, 你, 您好: the word goes directly
  // before the partial that shares its first character.
  if (facts.key.syllable_count != 2 || list.size() < 2) return false;
  std::size_t i = list.size();
  for (std::size_t k = 0; k < list.size(); ++k)
    if (is_partial(list[k]) && is_single_code_point_text(list[k].text)) {
      i = k;
      break;
    }
  if (i == list.size()) return false;
  const std::u16string head = trim(list[i].text);
  for (std::size_t j = 0; j < list.size(); ++j) {
    const TkxCandidate& c = list[j];
    if (is_partial(c) || (!c.has_dict_weight && c.source != cs_user)) continue;
    const TkxStringArray chars = services.reading.split_text_units(trim(c.text));
    if (chars.size() <= 1 || chars.front() != head) continue;
    // The first matching word decides; if it already stands before the partial, later ones are not
    // considered.
    if (j < i) return false;
    // Since j is greater than i here, erasing at j does not shift the partial, and i is still the
    // right place to insert.
    TkxCandidate moved = std::move(list[j]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), std::move(moved));
    return true;
  }
  return false;
}
// [excerpt end]

}  // namespace kx
