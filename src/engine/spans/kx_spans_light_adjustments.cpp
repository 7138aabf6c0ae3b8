// Segment score terms of the lightweight beam: the word-segment rules (their
// sum is stored once per chunk and candidate), the single-character rules
// that look at the reading being extended, and the final-particle term.
#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/spans/kx_spans_light_adjustments.h"

namespace kx {
namespace {

// The text ends with the suffix, ASCII case ignored.
bool ends_with_text(const std::u16string& text, const std::u16string& suffix) {
  // An empty suffix is refused, so a blank text never passes as the end of a longer word.
  if (suffix.empty() || text.size() < suffix.size()) return false;
  return same_text_ascii_ci(std::u16string_view(text).substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// Adds up the terms that depend on the segment alone and not on the reading before it, which is
// what allows the sum to be stored and used again. Here v is the candidate's value, index its
// place, and best the word it competes with.
TLightSentenceStaticAdjustment TkxLightSentenceContext::light_static_adjustment(std::int32_t p, std::int32_t len,
                                                                                const TkxCandidate& c,
                                                                                const std::u16string& text,
                                                                                std::int32_t v, std::int32_t index,
                                                                                const TLightBestWord& best) {
  // A further input to the terms below has to join this key, or sums of different segments would
  // be mixed up. The colons matter: without them position 1 with length 12 and position 11 with
  // length 2 would both begin 112.
  const std::u16string key = int_to_text(p) + u":" + int_to_text(len) + u":" + int_to_text(index) + u":" +
                             int_to_text(v) + u":" + int_to_text(best.value) + u":" + int_to_text(best.index) + u":" +
                             text + u'\t' + best.text;
  auto it = m_static_adjustments.find(key);
  if (it != m_static_adjustments.end()) return it->second;
  const std::int32_t u = units(text);
  // Summed in 64 bits and clamped only at the end. A 3-syllable, 3-unit word with a dictionary
  // weight and v 950 starts at 72 + 280 + 560 + 6000 = 6912 before the competition terms.
  std::int64_t delta = 24 * static_cast<std::int64_t>(len) + 280;
  TLightSentenceStaticAdjustment result;
  if (len == 2 && u == 2 && c.has_dict_weight) delta += 900;
  if (len >= 3) delta += 160 * static_cast<std::int64_t>(len - 3) + 560;
  if (len == 3 && c.has_dict_weight && v >= 900 && u == len) delta += 6000;
  if (len >= 4 && c.has_dict_weight && u == len) delta += 1800 * static_cast<std::int64_t>(len - 4) + 4200;
  // Serves words under the 900 that the three-syllable bonus asks for, in keys of 5 or more
  // syllables: 3 syllables with v 500 gain 6300. For 4 or more syllables it comes on top of the
  // term above.
  if (m_n >= 5 && len >= 3 && u == len && c.has_dict_weight && v >= 260 && v < 900)
    delta += 900 * static_cast<std::int64_t>(len - 3) + v + 5800;
  delta -= weaker_word_penalty(len, text, v, index, best);
  const std::int32_t g = function_pair_competition_penalty(p, len, text, v);
  // A weak pair is refused outright when its two syllables, read as single characters, are worth
  // at least 500 more than v. The refusal is stored as well, and the remaining terms are not
  // computed.
  if (len == 2 && u == 2 && g >= 760 && v <= 360) {
    result.score_delta = light_clamp(delta);
    result.reject_candidate = true;
    m_static_adjustments.emplace(key, result);
    return result;
  }
  delta -= g;
  delta -= right_extension_penalty(p, len, text, v);
  delta -= two_part_split_penalty(p, len, text, v);
  delta -= prefix_char_split_penalty(p, len, text, v);
  delta -= function_char_word_split_penalty(p, len, text, v);
  delta += function_char_agreement_adjustment(p, len, text);
  delta += right_extension_bonus(p, len, text);
  delta += left_extension_bonus(p, len, text, v);
  result.score_delta = light_clamp(delta);
  m_static_adjustments.emplace(key, result);
  return result;
}

// Costs a word that is clearly below the best one; a gap under 160 or a best value under 700 is
// free. With best 1000 at index 0 and v 800 at index 2 the cost is 16000 + 2800 + 1920 + 2200 =
// 22920. The cap is 48000.
std::int32_t TkxLightSentenceContext::weaker_word_penalty(std::int32_t len, const std::u16string& text, std::int32_t v,
                                                          std::int32_t index, const TLightBestWord& best) {
  if (len < 2 || text.empty() || best.text.empty() || same_text_ascii_ci(text, best.text) || best.value < 700 ||
      units(text) != len || static_cast<std::int64_t>(best.value) - v < 160)
    return 0;
  std::int64_t r = 80 * (static_cast<std::int64_t>(best.value) - v) + 2800;
  if (best.index >= 0 && index > best.index) r += 960 * static_cast<std::int64_t>(index - best.index);
  if (best.value >= 1000) r += 2200;
  if (v < 700) r += 1800;
  return light_clamp(std::min<std::int64_t>(r, 48000));
}

// Sets a two-character word against the sum of the best single characters for its syllables. With
// v 200 and characters worth 400 and 350, the sum of 750 reaches v + 500 and costs 760, just
// enough for light_static_adjustment to reject the pair. Words of 360 or more are not contested.
std::int32_t TkxLightSentenceContext::function_pair_competition_penalty(std::int32_t p, std::int32_t len,
                                                                        const std::u16string& text, std::int32_t v) {
  if (len != 2 || units(text) != 2 || v >= 360 || p < 0) return 0;
  std::u16string c0;
  std::u16string c1;
  std::int32_t s0 = 0;
  std::int32_t s1 = 0;
  if (!best_function_or_single_char(piece(p), c0, s0) || !best_function_or_single_char(piece(p + 1), c1, s1)) return 0;
  const std::int64_t d = static_cast<std::int64_t>(s0) + s1;
  if (d >= static_cast<std::int64_t>(v) + 700) return 980;
  if (d >= static_cast<std::int64_t>(v) + 500) return 760;
  if (d >= static_cast<std::int64_t>(v) + 320) return 520;
  return 0;
}

// Searches longer exact words from the same start that begin with this text and grades the
// heaviest against v. With v 500, an extension of 490 reaches v - 20 and costs 680.
std::int32_t TkxLightSentenceContext::right_extension_penalty(std::int32_t p, std::int32_t len,
                                                              const std::u16string& text, std::int32_t v) {
  const std::int32_t u = units(text);
  // A segment that ends the key has no syllable to grow into.
  if (len < 2 || p < 0 || p + len >= m_n || u < 2) return 0;
  bool found = false;
  std::int32_t best = 0;
  for (std::int32_t l = len + 1; l <= std::min(m_max_segment_syllables, m_n - p); ++l) {
    TLightResolution r;
    if (!try_resolve_best_exact_sentence_subspan(p, l, r)) continue;
    // A longer span can still resolve to a text that is no longer or that starts differently;
    // neither extends this word.
    if (units(r.text) <= u || !starts_with(r.text, trim(text))) continue;
    if (!found || r.weight > best) best = r.weight;
    found = true;
  }
  if (!found) return 0;
  const std::int64_t b = best;
  if (b >= static_cast<std::int64_t>(v) + 80) return 920;
  if (b >= static_cast<std::int64_t>(v) - 20) return 680;
  if (b >= static_cast<std::int64_t>(v) - 160) return 420;
  return 0;
}

// Cuts the segment at each inner boundary, takes the best exact reading of both sides, and grades
// the strongest pair against v. A cut with an unresolved side is passed over.
std::int32_t TkxLightSentenceContext::two_part_split_penalty(std::int32_t p, std::int32_t len,
                                                             const std::u16string& text, std::int32_t v) {
  if (len < 3 || units(text) < 2 || p < 0 || p + len > m_n) return 0;
  bool found = false;
  std::int64_t best = 0;
  for (std::int32_t i = 1; i <= len - 1; ++i) {
    TLightResolution r1;
    TLightResolution r2;
    if (!try_resolve_best_exact_sentence_subspan(p, i, r1) ||
        !try_resolve_best_exact_sentence_subspan(p + i, len - i, r2))
      continue;
    // A pair that spells the same text is not a rival reading.
    if (same_text_ascii_ci(r1.text + r2.text, trim_view(text))) continue;
    std::int64_t e = static_cast<std::int64_t>(r1.weight) + r2.weight + light_context_bonus(r1.text, r2.text) +
                     320 * static_cast<std::int64_t>(r1.anchor_units + r2.anchor_units);
    // A function character alone at either edge speaks for the cut. The emptiness test keeps a
    // syllable without one from matching an empty reading.
    if (i == 1 && same_text_ascii_ci(r1.text, light_function_char(piece(p))) && !r1.text.empty()) e += 260;
    if (i == len - 1 && same_text_ascii_ci(r2.text, light_function_char(piece(p + len - 1))) && !r2.text.empty())
      e += 260;
    if (!found || e > best) best = e;
    found = true;
  }
  if (!found) return 0;
  const std::int64_t w = v;
  // Three-syllable words of 900 or more are shielded: a pair must lead by 2200 and then costs only
  // 480, where other words already pay 4200 for a lead of 960.
  if (len == 3 && v >= 900) return best >= w + 2200 ? 480 : 0;
  if (best >= w + 960) return 4200;
  if (best >= w + 520) return 2600;
  if (best >= w + 220) return 1400;
  if (best >= w - 40) return 720;
  return 0;
}

// Asks whether the pair should give up its second syllable to a longer word, leaving one character
// at p. Words from p + 1 have at least 2 syllables and so run past the pair, which is why a
// syllable must follow it.
std::int32_t TkxLightSentenceContext::prefix_char_split_penalty(std::int32_t p, std::int32_t len,
                                                                const std::u16string& text, std::int32_t v) {
  if (len != 2 || units(text) != 2 || p < 0 || p + 2 >= m_n) return 0;
  std::u16string c;
  std::int32_t s = 0;
  bool strong = true;
  // A character from the prefix lookup counts as strong; one from the fallback does so only if it
  // is itself a prefix character. Strong splits cost more and need a smaller lead.
  if (!best_prefix_char(piece(p), c, s)) {
    if (!best_function_or_single_char(piece(p), c, s)) return 0;
    strong = is_light_prefix_char(c);
  }
  bool found = false;
  std::int32_t best = 0;
  for (std::int32_t l = 2; l <= std::min(m_max_segment_syllables, m_n - p - 1); ++l) {
    TkxCandidateList list;
    if (!lookup_exact_candidates_cached(m_ctx, light_span_key(p + 1, l), list)) continue;
    // Only the first six rows of each span are considered, so a heavier word further down has no
    // effect.
    for (std::size_t i = 0; i < list.size() && i < 6; ++i) {
      const TkxCandidate& e = list[i];
      if (!trim_view(e.comment).empty() || !accepts_chunk_candidate(e, p + 1, l) || units(e.text) <= 1) continue;
      const std::int32_t w = e.has_dict_weight ? e.dict_weight : e.score;
      if (!found || w > best) best = w;
      found = true;
    }
  }
  if (!found) return 0;
  // With v 600, a strong character of 200 and a word of 700, the sum of 900 reaches v + 220 and
  // costs 2400.
  const std::int64_t h = static_cast<std::int64_t>(best) + s;
  const std::int64_t w = v;
  if (strong) {
    if (h >= w + 420) return 3200;
    if (h >= w + 220) return 2400;
    if (h >= w + 80) return 1600;
    // Even without a lead, a following word of 700 or more on its own keeps a moderate cost.
    return best >= 700 ? 960 : 0;
  }
  if (h >= w + 520) return 880;
  if (h >= w + 320) return 640;
  if (h >= w + 180) return 420;
  return 0;
}

// Tries two splits of the pair: one character and a word from p + 1, then two characters and a
// word from p + 2. The first that yields a cost decides, so the second is reached only when the
// first gives none.
std::int32_t TkxLightSentenceContext::function_char_word_split_penalty(std::int32_t p, std::int32_t len,
                                                                       const std::u16string& text, std::int32_t v) {
  if (len != 2 || units(text) != 2 || p < 0 || p + 1 >= m_n) return 0;
  const std::u16string f0 = light_function_char(piece(p));
  const std::u16string f1 = light_function_char(piece(p + 1));
  const std::int64_t value = v;
  std::u16string c;
  std::int32_t s = 0;
  // Where syllable p has no function character, only a prefix character may head the split.
  const bool head = f0.empty() ? best_prefix_char(piece(p), c, s) : best_function_or_single_char(piece(p), c, s);
  std::int32_t w = 0;
  if (head && best_multi_char_resolution_from(p + 1, 2, w)) {
    const std::int64_t d = static_cast<std::int64_t>(s) + w;
    if (d >= value + 520) return 5200;
    if (d >= value + 320) return 3800;
    if (d >= value + 160) return 2600;
    // A heavy following word costs this much even if the sum stays below v + 160.
    if (w >= 700) return 1680;
  }
  // The second split needs a function character on the pair's last syllable and at least one
  // syllable after the pair.
  if (f1.empty() || p + 2 >= m_n) return 0;
  std::u16string c0;
  std::u16string c1;
  std::int32_t s0 = 0;
  std::int32_t s1 = 0;
  std::int32_t w2 = 0;
  if (!best_function_or_single_char(piece(p), c0, s0) || !best_function_or_single_char(piece(p + 1), c1, s1) ||
      !best_multi_char_resolution_from(p + 2, 2, w2))
    return 0;
  // With v 400, characters of 200 and 250 and a word of 500, the sum of 950 reaches v + 420 and
  // costs 2600.
  const std::int64_t d = static_cast<std::int64_t>(s0) + s1 + w2;
  if (d >= value + 640) return 3600;
  if (d >= value + 420) return 2600;
  if (d >= value + 220) return 1720;
  return 0;
}

// A mild counterweight to right_extension_penalty: it looks one syllable further only, wants
// exactly one more unit, and goes by the longer word's weight without regard to v. Both can apply
// at once: if the heaviest extension is one syllable longer and weighs 600, v 560 pays 680 and
// gets 72 back.
std::int32_t TkxLightSentenceContext::right_extension_bonus(std::int32_t p, std::int32_t len,
                                                            const std::u16string& text) {
  const std::int32_t u = units(text);
  if (len < 2 || p < 0 || p + len >= m_n || u < 2) return 0;
  TLightResolution r;
  if (!try_resolve_best_exact_sentence_subspan(p, len + 1, r)) return 0;
  if (units(r.text) != u + 1 || !starts_with(r.text, trim(text))) return 0;
  if (r.weight >= 760) return 96;
  if (r.weight >= 560) return 72;
  if (r.weight >= 360) return 48;
  return 0;
}

// Rewards a text that is the tail of a longer exact word reaching back before p; the heavier that
// word is against v, the larger the bonus, up to 240.
std::int32_t TkxLightSentenceContext::left_extension_bonus(std::int32_t p, std::int32_t len, const std::u16string& text,
                                                           std::int32_t v) {
  const std::int32_t u = units(text);
  if (len <= 0 || trim_view(text).empty() || p <= 0 || u <= 0) return 0;
  bool found = false;
  std::int32_t best = 0;
  // The end stays at p + len while the start moves left. For p 3 and len 2, starts 2, 1 and 0 are
  // tried as far as the segment limit allows.
  for (std::int32_t l = len + 1; l <= std::min(m_max_segment_syllables, p + len); ++l) {
    const std::int32_t start = p + len - l;
    if (start < 0) continue;
    TLightResolution r;
    if (!try_resolve_best_exact_sentence_subspan(start, l, r)) continue;
    if (units(r.text) <= u || !ends_with_text(r.text, trim(text))) continue;
    if (!found || r.weight > best) best = r.weight;
    found = true;
  }
  if (!found) return 0;
  const std::int64_t b = best;
  const std::int64_t w = v;
  if (b >= w + 240) return 240;
  if (b >= w + 80) return 180;
  if (b >= w - 80) return 120;
  if (b >= w - 240) return 72;
  return 0;
}

// Rewards a lone prefix character that completes an exact word together with the previous segment.
// A joined word worth 800 gives 1220; below 520 there is nothing, and the bonus stops at 2600.
std::int32_t TkxLightSentenceContext::joined_previous_word_bonus(std::int32_t p, const std::u16string& prev,
                                                                 std::int32_t prev_len, const std::u16string& text) {
  if (prev_len < 1 || prev_len > 4 || p <= 0 || prev.empty() || text.empty()) return 0;
  if (units(text) != 1 || !is_light_prefix_char(trim(text))) return 0;
  const std::int32_t start = p - prev_len;
  if (start < 0) return 0;
  const std::int32_t l = prev_len + 1;
  const std::u16string key = light_span_key(start, l);
  const std::u16string joined = trim(prev) + trim(text);
  // The previous text must have had one unit per syllable, or the joined text could not match a
  // word of the widened span.
  if (key.empty() || units(joined) != l) return 0;
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(m_ctx, key, list)) return 0;
  bool found = false;
  std::int32_t best = 0;
  for (std::size_t i = 0; i < list.size() && i < 12; ++i) {
    const TkxCandidate& e = list[i];
    if (!trim_view(e.comment).empty() || !same_text_ascii_ci(trim_view(e.text), joined)) continue;
    const std::int32_t value = light_candidate_value(e, key, trim(e.text));
    if (!found || value > best) best = value;
    found = true;
  }
  if (!found || best < 520) return 0;
  return light_clamp(std::min<std::int64_t>(static_cast<std::int64_t>(best) + 420, 2600));
}

// Costs a one-syllable step when the previous segment and this syllable form a window whose best
// exact word the two pieces do not spell. A window of 3 with a word of 500 at index 0 costs 2700 +
// 500 + 2500 + 1200 = 6900.
std::int32_t TkxLightSentenceContext::split_window_penalty(const TLightSentenceState& s, std::int32_t p,
                                                           std::int32_t len, const std::u16string& text) {
  const std::int32_t c = s.last_segment_syllable_count;
  // The window is kept to five syllables, so a previous segment of 5 or more is not checked.
  if (c < 2 || len != 1 || text.empty() || p - c < 0 || c + 1 > 5) return 0;
  const std::int32_t l = c + 1;
  TLightBestWord word;
  if (!best_exact_window_word(p - c, l, word) || word.value < 260) return 0;
  // Spelling the window's word in two pieces is no disagreement.
  if (same_text_ascii_ci(trim(s.prev_text) + trim(text), word.text)) return 0;
  std::int64_t penalty = 900 * static_cast<std::int64_t>(l) + std::min(word.value, 1800) + 2500;
  if (word.index == 0) penalty += 1200;
  return light_clamp(penalty);
}

// Tells whether a previous segment of 2 or more syllables and this single syllable resolve
// together to more than one unit. The resolved text is not compared with the pieces, so it may
// differ from both.
bool TkxLightSentenceContext::previous_word_resolves_longer(const TLightSentenceState& s, std::int32_t p,
                                                            std::int32_t len) {
  const std::int32_t c = s.last_segment_syllable_count;
  if (c < 2 || len != 1 || p - c < 0) return false;
  TLightResolution r;
  return try_resolve_best_exact_sentence_subspan(p - c, c + 1, r) && units(r.text) > 1;
}

// The same question for a previous segment of exactly one syllable, so for one state at most one
// of the two answers true.
bool TkxLightSentenceContext::previous_char_resolves_pair(const TLightSentenceState& s, std::int32_t p,
                                                          std::int32_t len) {
  if (s.last_segment_syllable_count != 1 || len != 1 || p <= 0) return false;
  TLightResolution r;
  return try_resolve_best_exact_sentence_subspan(p - 1, 2, r) && units(r.text) > 1;
}

// A prefix character is worth as much as the word that can follow it from p + 1: a weight of 900
// gives 3400, and below 520 or without such a word there is no bonus.
std::int32_t TkxLightSentenceContext::prefix_char_bonus(std::int32_t p, const std::u16string& text) {
  if (!is_light_prefix_char(trim(text))) return 0;
  std::int32_t w = 0;
  if (!best_multi_char_resolution_from(p + 1, 2, w)) return 0;
  if (w >= 1400) return 4600;
  if (w >= 900) return 3400;
  if (w >= 700) return 2400;
  if (w >= 520) return 1480;
  return 0;
}

// At the end of the sentence, a syllable that has a final particle favours it: the particle gains
// 760, another single character loses 720, and longer texts are left alone.
std::int32_t TkxLightSentenceContext::final_particle_adjustment(const std::u16string& key, const std::u16string& text,
                                                                bool at_end) {
  if (!at_end || trim_view(text).empty()) return 0;
  const std::u16string k = normalize_lookup_key(key);
  // Neither the particle for le nor its other characters are shifted by this term.
  if (k == u"le") return 0;
  const std::u16string particle = syllable_table_char(kx_sentence_final_particle_chars, k, traditional());
  if (particle.empty()) return 0;
  const std::u16string t = trim(text);
  if (t == particle) return 760;
  if (units(t) == 1) return -720;
  return 0;
}

}  // namespace kx
