/*
 * Builds one sentence candidate from a full pinyin key by a greedy walk from left to right,
 * without going back over earlier choices. At each position choose_light_chain_segment looks for a
 * dictionary word of five down to two syllables, and a common single character fills in where none
 * survives its tests. The pieces collect in the walk's text, path, sum and word count, which the
 * later steps read and rewrite. Once the walk ends, the head may be exchanged and a tail dropped
 * before the score is formed. Sums are kept in 64 bits and saturated when they are handed out.
 */
#include "engine/chain/kx_chain_light_builder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_builders.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {

namespace {

using pipeline_terms::same_text;

TkxDictionaryProvider* provider(TkxLightChainWalk& w) { return pass_services(w.ctx).provider; }
TkxKeyReading reading(TkxLightChainWalk& w) { return key_reading(w.ctx); }
const TkxLongSearchRuntime& runtime(TkxLightChainWalk& w) { return w.ctx.long_search(); }

std::int32_t units(TkxLightChainWalk&, const std::u16string& text) { return count_text_units(trim(text)); }

std::u16string span_key(TkxLightChainWalk& w, std::int32_t s, std::int32_t k) {
  return join_syllable_keys(w.syllables, s, k);
}

// The exact list of the span; false for an empty key or a failed lookup.
bool exact_list(TkxLightChainWalk& w, std::int32_t s, std::int32_t k, TkxCandidateList& out) {
  out.clear();
  const std::u16string key = span_key(w, s, k);
  if (key.empty()) return false;
  return lookup_exact_candidates_cached(w.ctx, key, out);
}

// The list is cleared before the key is tested, so a caller that ignores the answer does not read
// entries of an earlier span when the key is empty.
bool general_list(TkxLightChainWalk& w, std::int32_t s, std::int32_t k, TkxCandidateList& out) {
  out.clear();
  const std::u16string key = span_key(w, s, k);
  if (key.empty()) return false;
  return lookup_candidates_cached(w.ctx, key, out);
}

std::int32_t context_bonus(TkxLightChainWalk& w, const std::u16string& left, const std::u16string& text) {
  TkxDictionaryProvider* p = provider(w);
  return p ? p->get_context_bonus(left, text) : 0;
}

std::u16string syllable_head_char(TkxLightChainWalk& w, std::int32_t p) {
  if (p < 0 || p >= static_cast<std::int32_t>(w.syllables.size())) return {};
  return light_head_char(w.ctx, w.syllables[p].text);
}

// The weight of an exact entry, replaced by the effective weight of the same
// text among the span's first six general entries, plus 600 per syllable.
std::int64_t weight_with_general(const TkxCandidate& entry, const TkxCandidateList& general, std::int32_t k) {
  // For example, a stored weight of 500 whose text has weight 700 in the general list gives 700 +
  // 1200 = 1900 for two syllables.
  std::int64_t v = entry.stored_weight();
  for (std::size_t g = 0; g < general.size() && g < 6; ++g) {
    if (general[g].is_complete() && same_text(general[g].text, entry.text)) {
      v = general[g].weight();
      break;
    }
  }
  return v + 600LL * k;
}

// The found flag lets the first fitting entry in even at a weight of 0 or less, and the strict
// comparison keeps the earlier entry on a tie. The weight includes 600 per syllable, so the sum
// over two adjoining spans compares directly with one longer word.
bool best_weighted_span_word(TkxLightChainWalk& w, std::int32_t s, std::int32_t k, std::int64_t& weight,
                             std::u16string& word) {
  weight = 0;
  word.clear();
  TkxCandidateList exact;
  if (!exact_list(w, s, k, exact)) return false;
  TkxCandidateList general;
  general_list(w, s, k, general);
  bool found = false;
  for (std::size_t x = 0; x < exact.size() && x < 6; ++x) {
    const TkxCandidate& c = exact[x];
    if (!c.is_complete() || units(w, c.text) != k) continue;
    const std::int64_t v = weight_with_general(c, general, k);
    if (!found || v > weight) {
      found = true;
      weight = v;
      word = trim(c.text);
    }
  }
  return found;
}

bool exact_word_weight_with_general(TkxLightChainWalk& w, std::int32_t s, std::int32_t k, const std::u16string& text,
                                    std::int64_t& weight) {
  weight = 0;
  TkxCandidateList exact;
  if (!exact_list(w, s, k, exact)) return false;
  TkxCandidateList general;
  general_list(w, s, k, general);
  for (std::size_t x = 0; x < exact.size() && x < 6; ++x) {
    const TkxCandidate& c = exact[x];
    if (!c.is_complete() || units(w, c.text) != k || !same_text(c.text, text)) continue;
    weight = weight_with_general(c, general, k);
    return true;
  }
  return false;
}

// --- Character lists ----------------------------------------------------------

constexpr std::array<TkxVariantChar, 22> kFunctionLeads = {{
    {u"是", u""}, {u"的", u""}, {u"了", u""},   {u"在", u""},   {u"于", u"於"}, {u"也", u""},
    {u"和", u""}, {u"不", u""}, {u"再", u""},   {u"高", u""},   {u"很", u""},   {u"太", u""},
    {u"最", u""}, {u"更", u""}, {u"没", u"沒"}, {u"要", u""},   {u"会", u"會"}, {u"能", u""},
    {u"把", u""}, {u"被", u""}, {u"让", u"讓"}, {u"给", u"給"},
}};

constexpr std::array<TkxVariantChar, 32> kModifierLeads = {{
    {u"对", u"對"}, {u"从", u"從"}, {u"向", u""},   {u"与", u"與"}, {u"都", u""},   {u"还", u"還"}, {u"才", u""},
    {u"就", u""},   {u"只", u""},   {u"别", u"別"}, {u"已", u""},   {u"将", u"將"}, {u"可", u""},   {u"想", u""},
    {u"无", u"無"}, {u"非", u""},   {u"未", u""},   {u"仍", u""},   {u"多", u""},   {u"少", u""},   {u"新", u""},
    {u"老", u""},   {u"小", u""},   {u"大", u""},   {u"全", u""},   {u"超", u""},   {u"真", u""},   {u"好", u""},
    {u"如", u""},   {u"挺", u""},   {u"较", u"較"}, {u"极", u"極"},
}};

// The whole trimmed text must equal the form for the current script; a word that merely begins
// with a listed character does not match.
template <std::size_t N>
bool in_lead_list(const TkxCandidateBuildContext& ctx, const std::array<TkxVariantChar, N>& list,
                  const std::u16string& text) {
  const bool trad = ctx.mode().traditional_script();
  const std::u16string t = trim(text);
  for (const TkxVariantChar& c : list) {
    if (t == variant_form(c, trad)) return true;
  }
  return false;
}

bool is_lead_char(const TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return is_function_lead_char(ctx, text) || is_modifier_lead_char(ctx, text);
}

// --- Rejection tests ----------------------------------------------------------

bool is_competing_span_word(std::int32_t k, std::int32_t rank, std::int32_t w2) {
  // Longer words need less weight: at rank 0 two syllables need 650, three need 420 and four need
  // 360. Rank 1 counts from three syllables on and with 900; later ranks do not compete.
  if (rank == 0) return k == 2 ? w2 >= 650 : (k == 3 ? w2 >= 420 : w2 >= 360);
  if (rank == 1) return k >= 3 && w2 >= 900;
  return false;
}

// The rank is the place in the raw list, so a skipped entry still uses one up: a word behind an
// incomplete first entry has rank 1 and needs 900. The outputs are set on success alone.
bool find_competing_span_word(TkxLightChainWalk& w, std::int32_t s, std::int32_t k, std::u16string& word,
                              std::int32_t& weight, std::int32_t& rank) {
  TkxCandidateList exact;
  if (!exact_list(w, s, k, exact)) return false;
  for (std::size_t x = 0; x < exact.size() && x < 4; ++x) {
    const TkxCandidate& c = exact[x];
    if (!c.is_complete() || is_runtime_made_candidate(runtime(w), c) || units(w, c.text) != k) continue;
    if (!is_competing_span_word(k, static_cast<std::int32_t>(x), c.stored_weight())) continue;
    word = trim(c.text);
    weight = c.stored_weight();
    rank = static_cast<std::int32_t>(x);
    return true;
  }
  return false;
}

// Looks for a listed word of two to four syllables that shares syllables with the segment and
// reads them differently or runs on past its end. The start goes back three syllables because a
// four-syllable word from there still reaches i. The segment must have one character per syllable,
// since characters are compared by syllable index.
bool conflicts_with_overlapping_word(TkxLightChainWalk& w, const TkxStringArray& chars, std::int32_t i, std::int32_t L,
                                     std::int32_t f) {
  if (L < 2 || static_cast<std::int32_t>(chars.size()) != L) return false;
  const std::int32_t N = w.n;
  for (std::int32_t j = std::max(i - 3, 0); j <= std::min(N - 2, i + L - 1); ++j) {
    for (std::int32_t k = std::min(N - j, 4); k >= 2; --k) {
      if (j == i && k == L) continue;
      std::u16string word;
      std::int32_t w2 = 0;
      std::int32_t r = 0;
      if (!find_competing_span_word(w, j, k, word, w2, r)) continue;
      const TkxStringArray other = reading(w).split_text_units(word);
      if (static_cast<std::int32_t>(other.size()) != k) continue;
      const std::int32_t lo = std::max(i, j);
      const std::int32_t ov = std::min(i + L, j + k) - lo;
      if (ov <= 0) continue;
      std::u16string a;
      std::u16string b;
      // Both indexes count from the shared start lo. With i = 2, L = 2 and a word at j = 1 with k
      // = 2, lo is 2 and one syllable overlaps: chars[0] against other[1].
      for (std::int32_t x = 0; x < ov; ++x) {
        a += chars[lo - i + x];
        b += other[lo - j + x];
      }
      const std::int64_t f64 = f;
      if (same_text(a, b)) {
        // Where the characters agree, the other word wins only if it starts at least two syllables
        // in and runs past the segment's end.
        if (j >= i + 2 && ov < k && k >= 3 && w2 >= 900 && f64 <= w2 + 520LL) return true;
      } else {
        // Two differing syllables are enough for a conflict, so 700 loses to a word of 650 because
        // 700 <= 870. A single one also needs a first-ranked word of 900.
        if (ov >= 2 && f64 <= w2 + 220LL) return true;
        if (ov == 1 && r == 0 && w2 >= 900 && f64 <= w2 + 220LL) return true;
      }
    }
  }
  return false;
}

// Both halves together carry the same 600 per syllable as the long word, so the length cancels
// out. For L = 4 and a score of 2480 the two stored weights must exceed 560 in sum when no general
// entry changes them: 2400 + 560 is the limit of 2960.
bool two_short_words_beat(TkxLightChainWalk& w, std::int32_t i, std::int32_t L, std::int64_t score) {
  if (L < 4) return false;
  for (std::int32_t b = 2; b <= L - 2; ++b) {
    std::int64_t w1 = 0;
    std::int64_t w2 = 0;
    std::u16string t1;
    std::u16string t2;
    if (best_weighted_span_word(w, i, b, w1, t1) && best_weighted_span_word(w, i + b, L - b, w2, t2) &&
        w1 + w2 > score + 480)
      return true;
  }
  return false;
}

// C is the weight plus 600 per syllable, so f is the bare weight again. The head is the first
// fitting entry, not the heaviest, and must reach f + 80 and 360. With L = 3 and f = 300, C is
// 2100; a head of 400 and the substitute tail of 1600 give 400 + 1200 + 1600 = 3200, above 2580,
// and the segment is rejected.
bool head_word_plus_char_beats(TkxLightChainWalk& w, std::int32_t i, std::int32_t L, std::int64_t C) {
  const std::int64_t f = C - 600LL * L;
  if (L < 3 || f < 50 || (L == 3 && f >= 1200)) return false;
  TkxCandidateList head;
  if (!exact_list(w, i, L - 1, head)) return false;
  TkxCandidateList tail;
  if (!general_list(w, i + L - 1, 1, tail)) return false;
  bool found = false;
  std::int64_t hw = 0;
  for (std::size_t x = 0; x < head.size() && x < 6; ++x) {
    if (head[x].is_complete() && units(w, head[x].text) == L - 1) {
      hw = head[x].stored_weight();
      found = true;
      break;
    }
  }
  if (!found || hw < std::max<std::int64_t>(f + 80, 360)) return false;
  std::int64_t tw = 0;
  bool tail_found = false;
  for (std::size_t x = 0; x < tail.size() && x < 6; ++x) {
    const TkxCandidate& c = tail[x];
    if (c.is_complete() && units(w, c.text) == 1 && is_single_cjk_candidate(c)) {
      tw = c.stored_weight() + 900LL;
      tail_found = true;
      break;
    }
  }
  if (!tail_found) {
    if (syllable_head_char(w, i + L - 1).empty()) return false;
    tw = 1600;
  }
  return hw + 600LL * (L - 1) + tw > C + 480;
}

bool strong_word_follows(TkxLightChainWalk& w, std::int32_t i) {
  const std::int32_t p = i + 2;
  if (p >= w.n) return false;
  for (std::int32_t k = std::min(w.n - p, 5); k >= 2; --k) {
    TkxCandidateList exact;
    if (!exact_list(w, p, k, exact)) continue;
    for (std::size_t x = 0; x < exact.size() && x < 6; ++x)
      if (exact[x].is_complete() && units(w, exact[x].text) == k && exact[x].weight() >= 700) return true;
  }
  return false;
}

// A pair of 520 or more is kept, and one from 400 on is kept when a strong word follows it.
// Otherwise two single characters count as 3000 plus four times their context bonus. Without a
// bonus, a score of 1700 loses because 3000 > 2060, while 2640 just holds.
bool weak_pair_loses_to_singles(TkxLightChainWalk& w, std::int32_t i, std::int32_t L, std::int32_t f,
                                std::int64_t score) {
  if (L != 2 || f >= 520 || i + 1 >= w.n) return false;
  if (f >= 400 && strong_word_follows(w, i)) return false;
  const std::u16string c1 = syllable_head_char(w, i);
  const std::u16string c2 = syllable_head_char(w, i + 1);
  if (c1.empty() || c2.empty()) return false;
  std::int64_t x = 3000;
  if (provider(w)) x += 4LL * context_bonus(w, c1, c2);
  return x > score + 360;
}

// Tests whether the pair should be read as a lead character followed by a word that starts at its
// second syllable. If the syllable's common character is no lead, the first twelve exact entries
// are searched for one. A pair of weight 2000 has C = 3200; a two-syllable word of weight 0
// already gives 1200 + 3300 = 4500 without context, above 3420, so the pair goes.
bool function_word_lead_beats(TkxLightChainWalk& w, std::int32_t i, std::int32_t L, std::int64_t C) {
  if (L != 2 || i + 2 > w.n) return false;
  std::u16string fc = syllable_head_char(w, i);
  if (fc.empty() || !is_lead_char(w.ctx, fc)) {
    fc.clear();
    const std::u16string key = normalize_lookup_key(w.syllables[i].text);
    TkxCandidateList exact;
    if (!key.empty()) lookup_exact_candidates_cached(w.ctx, key, exact);
    for (std::size_t x = 0; x < exact.size() && x < 12; ++x) {
      const std::u16string t = trim(exact[x].text);
      if (units(w, t) == 1 && is_lead_char(w.ctx, t)) {
        fc = t;
        break;
      }
    }
    if (fc.empty()) return false;
  }
  for (std::int32_t k = std::min(w.n - i - 1, 5); k >= 2; --k) {
    std::int64_t wt = 0;
    std::u16string t2;
    if (!best_weighted_span_word(w, i + 1, k, wt, t2) || wt < 900) continue;
    std::int64_t x = wt + 3300;
    if (provider(w)) x += 4LL * context_bonus(w, fc, t2);
    if (x > C + 220) return true;
  }
  return false;
}

// Looks for two words where the second starts inside the segment and ends beyond it. With L = 3
// and f = 300, C is 2100; two pairs of weight 400 count 1600 each, and 3200 > 2520 rejects the
// segment. The longer span counts in their favour, as its extra syllable brings another 600.
bool crossing_word_beats(TkxLightChainWalk& w, std::int32_t i, std::int32_t L, std::int64_t C) {
  if (L < 3 || i + L >= w.n) return false;
  for (std::int32_t a = 2; a <= L - 1; ++a) {
    std::int64_t w1 = 0;
    std::u16string t1;
    if (!best_weighted_span_word(w, i, a, w1, t1)) continue;
    const std::int32_t p = i + a;
    for (std::int32_t k = std::min(w.n - p, 5); k >= 2; --k) {
      if (a + k <= L) continue;
      std::int64_t w2 = 0;
      std::u16string t2;
      if (!best_weighted_span_word(w, p, k, w2, t2) || w2 < 1500) continue;
      std::int64_t x = w1 + w2;
      if (provider(w)) x += 4LL * context_bonus(w, t1, t2);
      if (x > C + 420) return true;
    }
  }
  return false;
}

// --- Bonuses --------------------------------------------------------------------

std::int32_t place_direction_bonus(TkxLightChainWalk& w, const std::u16string& text) {
  // The chain holds the words before this one, so 附近 earns the bonus when 学校 has just been
  // appended.
  const std::u16string chain = trim(w.text);
  return (is_direction_place_word(text) && !chain.empty() && ends_with_place_noun(chain)) ? 1200 : 0;
}

// Only one following word is weighed: the first complete entry at the greatest length that has
// one. A candidate well below the best of its span gets no more than 240 of context. With a
// context of 300 and a prefix bonus of 100 the result is 1400, or 1160 when the gap is 240 or
// more.
std::int64_t light_transition_bonus(TkxLightChainWalk& w, const std::u16string& text, std::int32_t e,
                                    std::int64_t gap) {
  const std::u16string t = trim(text);
  if (!provider(w) || t.empty() || e >= w.n) return 0;
  for (std::int32_t k = std::min(w.n - e, 5); k >= 1; --k) {
    TkxCandidateList general;
    if (!general_list(w, e, k, general)) continue;
    std::u16string next;
    for (std::size_t x = 0; x < general.size() && x < 6; ++x) {
      if (general[x].is_complete() && units(w, general[x].text) == k) {
        next = trim(general[x].text);
        break;
      }
    }
    if (next.empty()) continue;
    std::int64_t x = context_bonus(w, t, next);
    if (gap >= 240 && x >= 240) x = 240;
    const std::int64_t y = base_text_prefix_bonus(w.ctx, t + next);
    return std::min<std::int64_t>(4 * x + 2 * y, 2400);
  }
  return 0;
}

// --- The walk's own steps ---------------------------------------------------------

void append_light_segment(TkxLightChainWalk& w, const std::u16string& s, std::int64_t v, bool is_word) {
  // Single characters do not raise the word count, which is how build_light_chain_candidate knows
  // a chain made of them alone.
  w.text += s;
  if (!w.path.empty()) w.path += kx_path_separator;
  w.path += s;
  w.sum += v;
  if (is_word) ++w.words;
}

// Divides a chosen three-syllable word into a pair and a character when v + 260 < best + 2800; a
// pair of 700 does so for v below 3240. A false answer leaves the walk untouched, so the caller
// can still append the whole word.
bool split_three_syllable_segment(TkxLightChainWalk& w, std::int32_t p, std::int64_t v) {
  TkxCandidateList exact;
  exact_list(w, p, 2, exact);
  bool found = false;
  std::u16string t;
  std::int64_t best = 0;
  for (std::size_t x = 0; x < exact.size() && x < 6; ++x) {
    const TkxCandidate& c = exact[x];
    if (!c.is_complete() || units(w, c.text) != 2) continue;
    if (!found || c.stored_weight() > best) {
      found = true;
      best = c.stored_weight();
      t = trim(c.text);
    }
  }
  if (!found || best < 700) return false;
  const std::u16string c = syllable_head_char(w, p + 2);
  if (c.empty()) return false;
  if (!(v + 260 < best + 2800)) return false;
  append_light_segment(w, t, best + 1200, true);
  append_light_segment(w, c, 900, false);
  return true;
}

bool syllable_takes_one_more_letter(TkxLightChainWalk& w, const std::u16string& key) {
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    const std::u16string longer = key + letter;
    if (reading(w).is_full_pinyin_key(longer) && reading(w).count_key_syllables(longer, false) == 1) return true;
  }
  return false;
}

// The last syllable is open while another letter could still extend it, as gen can become geng.
// The walk then stops before it and leaves it in the remaining key.
bool is_open_last_syllable(TkxLightChainWalk& w, std::int32_t p) {
  if (p != w.n - 1) return false;
  const std::u16string key = normalize_lookup_key(w.syllables[p].text);
  return key.empty() || !reading(w).is_full_pinyin_key(key) || syllable_takes_one_more_letter(w, key);
}

// Needs a walk that covered the key, one character per syllable. A head that is itself an entry of
// 1500 or more stays; otherwise the first other such entry replaces it. Everything after the head
// becomes a single path segment, and drop_light_chain_tail later takes that as the last word.
void upgrade_three_char_head(TkxLightChainWalk& w) {
  if (w.n < 4 || trim_view(w.text).empty()) return;
  const TkxStringArray chars = reading(w).split_text_units(w.text);
  if (static_cast<std::int32_t>(chars.size()) != w.n) return;
  const std::u16string head3 = chars[0] + chars[1] + chars[2];
  TkxCandidateList exact;
  exact_list(w, 0, 3, exact);
  const std::size_t limit = std::min<std::size_t>(exact.size(), 6);
  for (std::size_t x = 0; x < limit; ++x) {
    const TkxCandidate& c = exact[x];
    if (c.is_complete() && units(w, c.text) == 3 && same_text(c.text, head3) && c.stored_weight() >= 1500) return;
  }
  for (std::size_t x = 0; x < limit; ++x) {
    const TkxCandidate& c = exact[x];
    if (!c.is_complete() || units(w, c.text) != 3 || same_text(c.text, head3) || c.stored_weight() < 1500) continue;
    std::u16string rest;
    for (std::size_t r = 3; r < chars.size(); ++r) rest += chars[r];
    const std::u16string u = trim(c.text);
    w.text = u + rest;
    w.path = u + kx_path_separator + rest;
    w.sum += static_cast<std::int64_t>(c.stored_weight()) + 2400;
    ++w.words;
    return;
  }
}

bool is_whole_key_exact_entry(TkxLightChainWalk& w, const std::u16string& text) {
  TkxCandidateList exact;
  lookup_exact_candidates_cached(w.ctx, w.ctx.lookup_key, exact);
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && same_text(c.text, text) && units(w, c.text) == w.n) return true;
  return false;
}

bool is_whole_key_user_entry(TkxLightChainWalk& w, const std::u16string& text) {
  if (trim_view(text).empty()) return false;
  TkxCandidateList exact;
  lookup_exact_candidates_cached(w.ctx, w.ctx.lookup_key, exact);
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && c.source == cs_user && same_text(c.text, text)) return true;
  return false;
}

// Shortens a finished chain of at most five syllables to a head that the dictionary lists and
// hands the rest back as unread key. A text that is itself an entry for the whole key is left
// alone. The walk is changed after the last test, so a false answer leaves it as it was.
bool drop_light_chain_tail(TkxLightChainWalk& w, std::u16string& remaining) {
  remaining.clear();
  if (w.n > 5 || w.text.empty() || w.path.empty() || w.path.find(kx_path_separator) == std::u16string::npos)
    return false;
  if (is_whole_key_exact_entry(w, w.text)) return false;
  const std::vector<std::u16string> segments = split_text(w.path, kx_path_separator);
  if (segments.size() < 2) return false;
  const std::int32_t a = units(w, segments.back());
  const std::int32_t d = w.n - a;
  if (a < 2 || d < 2) return false;
  const TkxStringArray chars = reading(w).split_text_units(w.text);
  if (static_cast<std::int32_t>(chars.size()) != w.n) return false;
  std::u16string head;
  for (std::int32_t x = 0; x < d; ++x) head += chars[x];
  if (units(w, head) != d) return false;
  TkxCandidateList exact;
  exact_list(w, 0, d, exact);
  bool listed = false;
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && same_text(c.text, head) && units(w, c.text) == d) listed = true;
  if (!listed) return false;
  std::u16string new_path;
  for (std::size_t s = 0; s + 1 < segments.size(); ++s) {
    if (s > 0) new_path += kx_path_separator;
    new_path += trim(segments[s]);
  }
  const std::u16string rest = span_key(w, d, w.n - d);
  if (rest.empty()) return false;
  w.text = head;
  w.path = new_path;
  // The dropped word's own score stays in the sum and 520 per syllable is taken off, 1040 for a
  // pair.
  w.sum -= 520LL * a;
  remaining = rest;
  return true;
}

// The sums of the segment choice; 64 bits so that large user weights cannot
// wrap.
std::int64_t general_list_weight(TkxLightChainWalk& w, const TkxCandidateList& general, const std::u16string& text,
                                 std::int32_t f) {
  // An earlier place earns more: 6 * 384 = 2304 at the top, 384 at the sixth place. Without a
  // match the stored weight stands with no addition.
  for (std::size_t g = 0; g < general.size() && g < 6; ++g)
    if (general[g].is_complete() && same_text(general[g].text, text))
      return general[g].weight() + static_cast<std::int64_t>(6 - g) * 384;
  (void)w;
  return f;
}

std::int64_t general_list_top_match_bonus(TkxLightChainWalk& w, const TkxCandidateList& general,
                                          const std::u16string& text, std::int32_t L) {
  // The first complete entry of this length decides alone; entries of other lengths before it do
  // not count.
  for (std::size_t g = 0; g < general.size() && g < 6; ++g)
    if (general[g].is_complete() && units(w, general[g].text) == L) return same_text(general[g].text, text) ? 720 : 0;
  return 0;
}

// Rewards a long word that can be cut into two words which are each the heaviest of their own
// span. Words under four syllables cannot be cut this way, as both parts need two.
std::int64_t best_words_split_bonus(TkxLightChainWalk& w, std::int32_t i, const TkxStringArray& chars, std::int32_t L) {
  if (L < 4 || static_cast<std::int32_t>(chars.size()) != L) return 0;
  for (std::int32_t b = 2; b <= L - 2; ++b) {
    std::int64_t w1 = 0;
    std::int64_t w2 = 0;
    std::u16string t1;
    std::u16string t2;
    if (!best_weighted_span_word(w, i, b, w1, t1) || !best_weighted_span_word(w, i + b, L - b, w2, t2)) continue;
    std::u16string head;
    std::u16string tail;
    for (std::int32_t x = 0; x < L; ++x) (x < b ? head : tail) += chars[x];
    if (same_text(t1, head) && same_text(t2, tail)) return 3600;
  }
  return 0;
}

// Here both parts need only be listed, not be the best of their spans. The sum is on the same
// scale as a segment score, so the caller can use it as a lower limit for the long word.
bool best_two_word_split_score(TkxLightChainWalk& w, std::int32_t i, const TkxStringArray& chars, std::int32_t L,
                               std::int64_t& score) {
  score = 0;
  if (L < 4 || static_cast<std::int32_t>(chars.size()) != L) return false;
  bool found = false;
  for (std::int32_t b = 2; b <= L - 2; ++b) {
    std::u16string head;
    std::u16string tail;
    for (std::int32_t x = 0; x < L; ++x) (x < b ? head : tail) += chars[x];
    std::int64_t w1 = 0;
    std::int64_t w2 = 0;
    if (!exact_word_weight_with_general(w, i, b, head, w1) ||
        !exact_word_weight_with_general(w, i + b, L - b, tail, w2))
      continue;
    if (!found || w1 + w2 > score) {
      found = true;
      score = w1 + w2;
    }
  }
  return found;
}

}  // namespace

// The count is read from the member because split has been moved from by then. Members are
// initialised in declaration order, so syllables must be declared before n.
TkxLightChainWalk::TkxLightChainWalk(TkxCandidateBuildContext& context, TkxPinyinParseResult split)
    : ctx(context), syllables(std::move(split)), n(static_cast<std::int32_t>(syllables.size())) {}

std::u16string light_head_char(TkxCandidateBuildContext& ctx, const std::u16string& syllable) {
  const std::u16string key = normalize_lookup_key(syllable);
  if (key.empty() || !key_reading(ctx).is_full_pinyin_key(key)) return {};
  return common_head_syllable_char(ctx.mode(), key);
}

bool is_function_lead_char(const TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return in_lead_list(ctx, kFunctionLeads, text);
}

bool is_modifier_lead_char(const TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return in_lead_list(ctx, kModifierLeads, text);
}

bool is_direction_place_word(const std::u16string& text) {
  static constexpr std::array<std::u16string_view, 12> kWords = {u"北面", u"南面", u"东面", u"西面", u"前面", u"后面",
                                                                 u"上面", u"下面", u"里面", u"外面", u"附近", u"旁边"};
  const std::u16string t = trim(text);
  return std::find(kWords.begin(), kWords.end(), t) != kWords.end();
}

bool ends_with_place_noun(const std::u16string& text) {
  static constexpr std::array<std::u16string_view, 6> kPairs = {u"学校", u"大学", u"学院", u"小区", u"公司", u"商圈"};
  static constexpr std::u16string_view kChars = u"校院园路街区县市省镇乡村店楼站门馆场城";
  const std::u16string t = trim(text);
  for (std::u16string_view p : kPairs)
    if (ends_with(t, p)) return true;
  // The last UTF-16 unit is enough, since each listed character is a single unit. 大学 and 公司 need
  // the pair list because 学 and 司 are not among these characters.
  return !t.empty() && kChars.find(t.back()) != std::u16string_view::npos;
}

// The greatest length with a surviving candidate wins at once; scores are compared within one
// length, not between lengths. The answer is false when fewer than two syllables are left or
// nothing survives, and the caller then falls back to a character.
bool choose_light_chain_segment(TkxLightChainWalk& w, std::int32_t i, std::u16string& text, std::int32_t& score,
                                std::int32_t& length) {
  text.clear();
  score = INT32_MIN;
  length = 0;
  const std::int32_t lmax = std::min(w.n - i, 5);
  if (lmax < 2) return false;
  for (std::int32_t L = lmax; L >= 2; --L) {
    TkxCandidateList exact;
    if (!exact_list(w, i, L, exact)) continue;
    TkxCandidateList general;
    general_list(w, i, L, general);
    // The pointers refer into exact, which must not change while they are used.
    std::vector<const TkxCandidate*> eligible;
    std::int64_t maxw = 0;
    for (std::size_t x = 0; x < exact.size() && x < 6; ++x) {
      const TkxCandidate& c = exact[x];
      if (!c.is_complete() || is_runtime_made_candidate(runtime(w), c) || trim_view(c.text).empty() ||
          units(w, c.text) != L)
        continue;
      if (c.source == cs_rule && c.stored_weight() >= 50000) continue;
      if (eligible.empty() || c.stored_weight() > maxw) maxw = c.stored_weight();
      eligible.push_back(&c);
    }
    bool have = false;
    std::int64_t best = 0;
    std::u16string best_text;
    for (const TkxCandidate* c : eligible) {
      const std::u16string t = trim(c->text);
      const std::int32_t f = c->stored_weight();
      const TkxStringArray chars = reading(w).split_text_units(t);
      const std::int64_t g = general_list_top_match_bonus(w, general, t, L);
      // A pair of weight 1000 at the top of the general list gets 1000 + 2304 + 720 + 1200 = 5224.
      std::int64_t v = general_list_weight(w, general, t, f) + g + 600LL * L;
      const std::int64_t m = best_words_split_bonus(w, i, chars, L);
      v += m;
      std::int64_t split = 0;
      if (best_two_word_split_score(w, i, chars, L, split) && split > v) v = split;
      // The gap to the heaviest eligible entry costs 31200 from 240 on and reaches the limit of
      // 80000 at 850. The best match in the general list is spared.
      std::int64_t gap = std::max<std::int64_t>(maxw - f, 0);
      if (g > 0) gap = 0;
      if (gap >= 240) v -= std::min<std::int64_t>(80 * gap + 12000, 80000);
      if (conflicts_with_overlapping_word(w, chars, i, L, f)) continue;
      if (f <= 80 && m <= 0 && two_short_words_beat(w, i, L, v)) continue;
      const std::int64_t C = static_cast<std::int64_t>(f) + 600LL * L;
      // Words of four or more syllables with a weight of 600 or more skip these four tests. Most
      // compare against C, which leaves out the general-list additions in v.
      if (L < 4 || f < 600) {
        if (head_word_plus_char_beats(w, i, L, C)) continue;
        if (weak_pair_loses_to_singles(w, i, L, f, v)) continue;
        if (function_word_lead_beats(w, i, L, C)) continue;
        if (!(L == 3 && f >= 520) && crossing_word_beats(w, i, L, C)) continue;
      }
      // These bonuses come after the rejection tests, so they rank the survivors but cannot save a
      // rejected word.
      v += place_direction_bonus(w, t) + light_transition_bonus(w, t, i + L, gap);
      if (!have || v > best) {
        have = true;
        best = v;
        best_text = t;
      }
    }
    if (have) {
      text = best_text;
      score = saturate_int32(best);
      length = L;
      return true;
    }
  }
  return false;
}

// Answers false, with both outputs cleared, unless the key is a plain full pinyin key of 3 to 40
// syllables, possibly with an extendable tail. The new split must also give the context's syllable
// count, as the walk's positions depend on it.
bool build_light_chain_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  out = TkxCandidate{};
  out_path.clear();
  const TkxKeyReading reading = key_reading(ctx);
  const std::u16string& key = ctx.lookup_key;
  if (!pass_services(ctx).provider || key.empty()) return false;
  if (!reading.is_full_pinyin_key(key) && !key_has_extendable_tail(ctx, key)) return false;
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.multi_syllable || n < 3 || n > 40 || ctx.all_initials || ctx.has_dangling_initial || ctx.has_apostrophe)
    return false;
  TkxLightChainWalk w(ctx, reading.split_syllables(key, false));
  if (w.n != n) return false;

  while (w.position < w.n) {
    std::u16string segment;
    std::int32_t v = 0;
    std::int32_t L = 0;
    if (choose_light_chain_segment(w, w.position, segment, v, L)) {
      if (L == 3 && split_three_syllable_segment(w, w.position, v)) {
        w.position += 3;
      } else {
        append_light_segment(w, segment, v, true);
        w.position += L;
      }
      continue;
    }
    // This is reached when no word fits. An open last syllable is not guessed, and a syllable
    // without a common character also ends the walk; both leave a remaining key.
    if (is_open_last_syllable(w, w.position)) break;
    const std::u16string c = syllable_head_char(w, w.position);
    if (c.empty()) break;
    append_light_segment(w, c, 900, false);
    ++w.position;
  }

  // The exchange comes before the tail is dropped, because it needs the full text and sets the
  // path whose last segment may go.
  upgrade_three_char_head(w);
  if (w.text.empty() || w.words <= 0 || units(w, w.text) < 2) return false;
  std::u16string remaining = span_key(w, w.position, w.n - w.position);
  // A tail is dropped only from a chain that covered the whole key; a walk that stopped early
  // already has its remaining part.
  if (remaining.empty()) drop_light_chain_tail(w, remaining);

  std::int64_t score = 256LL * units(w, w.text) + w.sum;
  if (!remaining.empty()) score -= 90LL * reading.count_key_syllables(remaining, false);
  out.text = w.text;
  out.comment = remaining;
  out.score = saturate_int32(score);
  // A text the user has entered for the whole key keeps the user source and carries no dictionary
  // weight; other results are marked as rule-made and repeat their score there.
  if (remaining.empty() && is_whole_key_user_entry(w, w.text)) {
    out.source = cs_user;
    out.has_dict_weight = false;
    out.dict_weight = 0;
  } else {
    out.source = cs_rule;
    out.has_dict_weight = true;
    out.dict_weight = out.score;
  }
  out_path = w.path;
  return true;
}

}  // namespace kx
