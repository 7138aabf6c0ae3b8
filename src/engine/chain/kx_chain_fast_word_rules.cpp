/*
 * Judges candidate words by comparing them with the function-character readings of their syllables
 * and with strong words nearby. The option builder creates one span, fills its main list and then
 * asks these rules about each whole-span word: two refuse it, the others return amounts for its
 * score. The span is passed by reference because its top weight is computed on first use and kept
 * there.
 */
#include "engine/chain/kx_chain_fast_word_rules.h"

#include <algorithm>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_exact_checks.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_options.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

// Negative limits become 0 before the cast, which would otherwise turn them into a huge count.
std::size_t window(const TkxFastChunkSpan& span, const TkxCandidateList& list) {
  return std::min<std::size_t>(list.size(), static_cast<std::size_t>(std::max(span.probe_limit, 0)));
}

}  // namespace

// Derives the key and the probe limit only; main_list starts empty and is filled by the builder's
// build.
TkxFastChunkSpan::TkxFastChunkSpan(TkxChunkChainSearchContext& context, std::int32_t s, std::int32_t m)
    : sc(context),
      start(s),
      length(m),
      key(syllable_span_key(context, s, m)),
      probe_limit(long_chain_probe_limit(context)) {}

bool syllable_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable_text,
                            std::u16string& c) {
  c.clear();
  if (!head_function_char_of_syllable(sc, syllable_text, c) || c.empty())
    c = function_char_of_syllable(sc, syllable_text);
  return !c.empty();
}

bool is_chunk_head_function_char(const std::u16string& text) {
  return one_unit_of(
      text,
      u"不与也了于仍从会全再别只可向和在多大太好如对将小少就已并很想才把挺新无是更最未极没的真给老而能被要让超较还都非高");
}

bool is_numeral_char(const std::u16string& text) { return one_unit_of(text, u"一七三两九二五八六十四"); }

bool is_measure_char(const std::u16string& text) { return one_unit_of(text, u"个列字层条次步段点种章类节行轮页项"); }

// Applies when both syllables read as standalone function characters, or as a numeral followed by
// a measure. If the readings are 一 and 个, the word 一个 costs nothing and any other text 42000, well
// above the 2 * 2 * 2300 = 9200 it earns for its length.
std::int32_t function_pair_mismatch_penalty(TkxFastChunkSpan& span, const std::u16string& text) {
  TkxChunkChainSearchContext& sc = span.sc;
  if (span.length != 2 || text.empty()) return 0;
  std::u16string r1;
  std::u16string r2;
  if (!syllable_function_char(sc, sc.syllables[span.start].text, r1) ||
      !syllable_function_char(sc, sc.syllables[span.start + 1].text, r2))
    return 0;
  const bool qualifies = (is_standalone_function_char(sc, r1) && is_standalone_function_char(sc, r2)) ||
                         (is_numeral_char(r1) && is_measure_char(r2));
  if (!qualifies) return 0;
  const std::u16string joined = r1 + r2;
  return !joined.empty() && !same_text_ascii_ci(joined, trim_view(text)) ? 42000 : 0;
}

std::int32_t fast_main_lookup_rank_bonus(TkxFastChunkSpan& span, const std::u16string& text) {
  if (text.empty() || span.main_list.empty()) return kx_chain_missing_score;
  for (std::size_t i = 0; i < window(span, span.main_list); ++i) {
    const TkxCandidate& c = span.main_list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || count_text_units(t) != span.length || !same_text_ascii_ci(t, text)) continue;
    // i counts skipped entries too. With a probe limit of 8, a match at position 2 adds (8 - 2) *
    // 384 = 2304.
    return damped_candidate_weight(c) + (span.probe_limit - static_cast<std::int32_t>(i)) * 384;
  }
  return kx_chain_missing_score;
}

std::int32_t span_top_exact_weight(TkxFastChunkSpan& span) {
  // The missing score marks a weight not yet computed. A result of 0 is stored as well, so a span
  // without suitable entries is not scanned again.
  if (span.top_weight_cache != kx_chain_missing_score) return span.top_weight_cache;
  std::int32_t top = 0;
  const TkxCandidateList& list = chain_exact_list(span.sc, span.key);
  for (std::size_t i = 0; i < window(span, list); ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || count_text_units(t) != span.length || !is_cjk_text_of_length(t, span.length)) continue;
    top = std::max(top, c.stored_weight());
  }
  span.top_weight_cache = top;
  return top;
}

// The word must weigh less than the top word, by 1400 at most. With a top weight of 850, a weight
// of 600 and support of 500 it gets 500. From a top weight of 900 on, support must reach 2000, so
// a granted bonus is then the full 1800.
std::int32_t compound_tail_bonus(TkxFastChunkSpan& span, const std::u16string& text, std::int32_t w) {
  TkxChunkChainSearchContext& sc = span.sc;
  TkxDictionaryProvider* provider = sc.provider();
  if (span.length != 2 || span.start <= 0 || span.start + 2 != sc.syllable_count || !provider || text.empty() || w <= 0)
    return 0;
  const std::int32_t b = span_top_exact_weight(span);
  if (b <= 0 || w >= b || static_cast<std::int64_t>(w) + 1400 < b) return 0;
  const std::int32_t c = provider->get_compound_tail_support(text);
  return c > 0 && (b < 900 || c >= 2000) ? std::min(c, 1800) : 0;
}

// Refuses a two-syllable word that would take the first syllable of a strong pair starting one
// syllable later. The guard on start + 2 ensures that this pair lies inside the key.
bool fast_hides_next_strong_pair(TkxFastChunkSpan& span, const std::u16string& text, std::int32_t w) {
  TkxChunkChainSearchContext& sc = span.sc;
  if (span.length != 2 || span.start + 2 >= sc.syllable_count || text.empty()) return false;
  std::u16string f;
  if (!head_function_char_of_syllable(sc, sc.syllables[span.start].text, f) || f.empty()) {
    f = function_char_of_syllable(sc, sc.syllables[span.start].text);
    if (f.empty() || !is_chunk_head_function_char(f)) return false;
  }
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  if (units.size() != 2) return false;
  std::u16string strong;
  if (!best_exact_chunk_text(sc, syllable_span_key(sc, span.start + 1, 2), 2, 700, strong)) return false;
  // A word that begins with the function character stays only if its second character also begins
  // the strong pair. A word with another first character needs a weight of at least 900.
  if (same_text_ascii_ci(units[0], f)) return !same_text_ascii_ci(units[1], first_text_unit(strong));
  return w < 900;
}

// Concerns words of three or four syllables that end in an aspect particle while a strong word
// covers the syllables before it. A word that starts with that strong word is kept, since it
// merely adds the particle.
bool fast_absorbs_tail_particle(TkxFastChunkSpan& span, const std::u16string& text, std::int32_t w) {
  TkxChunkChainSearchContext& sc = span.sc;
  const std::int32_t m = span.length;
  if (m < 3 || m > 4 || text.empty()) return false;
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  if (static_cast<std::int32_t>(units.size()) != m) return false;
  std::u16string f;
  if (!syllable_function_char(sc, sc.syllables[span.start + m - 1].text, f)) return false;
  if (!is_aspect_particle_char(f) || !same_text_ascii_ci(units.back(), f)) return false;
  const std::u16string hk = syllable_span_key(sc, span.start, m - 1);
  std::u16string strong;
  if (!best_exact_chunk_text(sc, hk, m - 1, 700, strong)) return false;
  if (text_starts_with(trim(text), strong)) return false;
  const std::int32_t v = exact_text_weight(sc, hk, m - 1, strong);
  // The word has to beat the strong one by more than 180: against 900 it is refused up to 1080 and
  // kept from 1081. The sum is made in 64 bits so that it cannot overflow.
  return v > 0 && (w <= 0 || static_cast<std::int64_t>(w) <= static_cast<std::int64_t>(v) + 180);
}

}  // namespace kx
