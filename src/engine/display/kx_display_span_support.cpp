/*
 * Rates a sentence by the dictionary words found inside it, and checks whether another sentence
 * drops a conjunction that the top one supports. Both public functions work on texts split into
 * one character per syllable, so a character index is also a syllable index into the key. Each
 * span is looked up by its part of the key together with its part of the text. Scores are kept in
 * a cache of the engine state, while the conjunction check is worked out anew on each call.
 */
#include "engine/display/kx_display_span_support.h"

#include <algorithm>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/display/kx_display_evidence.h"

namespace kx {
namespace {

// Searched by a single UTF-16 code unit, so a character added here must fit in one.
constexpr std::u16string_view kConjunctionChars = u"与且及和并或而";

std::u16string span_text(const TkxStringArray& chars, std::int32_t start, std::int32_t count) {
  if (start < 0 || count < 1 || start + count > static_cast<std::int32_t>(chars.size())) return {};
  std::u16string out;
  for (std::int32_t i = start; i < start + count; ++i) out += chars[static_cast<std::size_t>(i)];
  return out;
}

// The characters of a text with one per syllable, else empty.
TkxStringArray sentence_chars(TkxEngineState& e, const TkxDisplayStageContext& frame, const TkxCandidate& c) {
  TkxStringArray chars = split_text_units(e, trim(c.text));
  if (static_cast<std::int32_t>(chars.size()) != frame.syllable_count) chars.clear();
  return chars;
}

bool top_span_has_exact_entry(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxStringArray& top,
                              std::int32_t start, std::int32_t count) {
  // Callers may pass spans that run off either end of the sentence, such as a negative start;
  // these count as no entry.
  if (start < 0 || count < 2 || start + count > static_cast<std::int32_t>(top.size())) return false;
  const std::u16string key = query_span_key(frame, start, count);
  const std::u16string text = span_text(top, start, count);
  std::int32_t w = 0;
  return !key.empty() && !text.empty() && best_exact_weight_for_text(e, key, text, count, w) && w > 0;
}

}  // namespace

std::int32_t span_support_score(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  if (n < 6 || !trim(candidate.comment).empty()) return 0;
  const TkxStringArray chars = sentence_chars(e, frame, candidate);
  if (chars.empty()) return 0;
  TkxStringMap<std::int32_t>& cache = e.lookup_caches.m_lookup_display_feature_cache;
  const std::u16string cache_key = u"span\x01" + frame.query_key + u'\x01' + trim(candidate.text);
  if (const auto it = cache.find(cache_key); it != cache.end()) return it->second;
  std::vector<bool> covered(chars.size(), false);
  std::int64_t score = 0;
  for (std::int32_t len = std::min(n, 5); len >= 2; --len) {
    for (std::int32_t i = 0; i + len <= n; ++i) {
      // A span touching a word already counted is skipped, so no character is scored twice.
      if (std::any_of(covered.begin() + i, covered.begin() + i + len, [](bool b) { return b; })) continue;
      const std::u16string key = query_span_key(frame, i, len);
      std::int32_t w = 0;
      if (key.empty() || !best_exact_weight_for_text(e, key, span_text(chars, i, len), len, w) || w < 120) continue;
      // A three-syllable word of weight 200 adds 9 * 800 + 200 * 3 = 7800. The sum is kept in 64
      // bits because a large weight times the length can pass the 32-bit range.
      score += static_cast<std::int64_t>(len) * len * 800 + static_cast<std::int64_t>(w) * len;
      std::fill(covered.begin() + i, covered.begin() + i + len, true);
    }
  }
  const std::int32_t result = static_cast<std::int32_t>(std::min<std::int64_t>(score, INT32_MAX));
  cache[cache_key] = result;
  return result;
}

bool differs_in_non_grammar_chars(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& top,
                                  const TkxCandidate& alternative) {
  const TkxStringArray t = sentence_chars(e, frame, top);
  const TkxStringArray a = sentence_chars(e, frame, alternative);
  if (t.empty() || a.empty()) return false;
  for (std::int32_t p = 1; p < frame.syllable_count; ++p) {
    const std::u16string& tc = t[static_cast<std::size_t>(p)];
    const std::u16string& ac = a[static_cast<std::size_t>(p)];
    if (same_text_ascii_ci(tc, ac) || tc.size() != 1 || kConjunctionChars.find(tc[0]) == std::u16string_view::npos ||
        is_grammar_single_char(ac))
      continue;
    // The word must start right after the conjunction or end right before it. In 我和他去上学, 和 is at p
    // = 1 and a listed 他去 is found at start 2, length 2.
    for (std::int32_t m = 2; m <= 4; ++m)
      if (top_span_has_exact_entry(e, frame, t, p + 1, m) || top_span_has_exact_entry(e, frame, t, p - m, m))
        return true;
  }
  return false;
}

}  // namespace kx
