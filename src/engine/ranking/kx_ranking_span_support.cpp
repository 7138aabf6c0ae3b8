/*
 * Rates sentences by looking up runs of two to five syllables as exact words. A candidate is first
 * split into characters, and their number must equal the syllable count, so that character p and
 * syllable p of the query stand for each other. The span walk then cuts the same range out of text
 * and query and asks for the weight of that pair. One score judges a sentence by itself and is
 * memoised; the other results set an alternative against a top. The candidate list is only read
 * here.
 */
#include "engine/ranking/kx_ranking_span_support.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// A weight of exactly 120 still backs a span. The same figure is the lead an alternative needs
// where both sides are backed.
constexpr std::int32_t kBackedSpanWeight = 120;

// The characters of a complete sentence with one character per syllable;
// false for any other candidate.
bool usable_sentence(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c,
                     TkxStringArray& units) {
  // The units are of use only after a true result: a partial leaves them empty, a text of the
  // wrong length leaves them filled.
  units.clear();
  if (!trim_view(c.comment).empty()) return false;
  units = e.split_text_units(trim(c.text));
  return static_cast<std::int32_t>(units.size()) == frame.syllable_count;
}

// Both texts split into one character per syllable.
bool one_char_per_syllable(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c,
                           TkxStringArray& units) {
  // Looser than usable_sentence: the comment is not looked at, only the number of characters.
  units = e.split_text_units(trim(c.text));
  return static_cast<std::int32_t>(units.size()) == frame.syllable_count;
}

std::u16string span_text(const TkxStringArray& units, std::int32_t start, std::int32_t length) {
  std::u16string text;
  // A range outside the text gives an empty string, which found_weight takes as no entry.
  if (start < 0 || length < 1 || start + length > static_cast<std::int32_t>(units.size())) return text;
  for (std::int32_t p = start; p < start + length; ++p) text += units[static_cast<std::size_t>(p)];
  return text;
}

bool found_weight(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                  std::int32_t length, std::int32_t& weight) {
  weight = 0;
  if (key.empty() || text.empty()) return false;
  return best_exact_weight_for_text(e, key, text, length, weight);
}

std::int32_t backed_weight(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                           std::int32_t length) {
  // Folds "no entry" and "too weak" into 0, so callers need only test for more than 0: 119 gives
  // 0, 120 gives 120.
  std::int32_t w = 0;
  return found_weight(e, key, text, length, w) && w >= kBackedSpanWeight ? w : 0;
}

// Reads both lists without a bounds check; callers make sure first that each holds one unit per
// syllable.
bool spans_differ(const TkxStringArray& a, const TkxStringArray& b, std::int32_t start, std::int32_t length) {
  for (std::int32_t p = start; p < start + length; ++p)
    if (!same_text_ascii_ci(a[static_cast<std::size_t>(p)], b[static_cast<std::size_t>(p)])) return true;
  return false;
}

// Every span, longest first (5 down to 2), each length left to right.
template <class Visit>
void for_each_span(std::int32_t n, Visit visit) {
  // A visitor that returns true ends the whole walk, not just the current length. Six syllables
  // give 2 + 3 + 4 + 5 = 14 spans, and fewer than two give none.
  for (std::int32_t length = std::min(n, 5); length >= 2; --length)
    for (std::int32_t start = 0; start + length <= n; ++start)
      if (visit(start, length)) return;
}

bool top_span_is_backed(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top, std::int32_t start,
                        std::int32_t length) {
  // Callers probe positions beyond either end of the sentence, so a span that does not fit is
  // refused here instead of being looked up.
  if (start < 0 || length < 2 || start + length > static_cast<std::int32_t>(top.size())) return false;
  return backed_weight(e, query_span_key(frame, start, length), span_text(top, start, length), length) > 0;
}

bool top_span_has_exact_entry(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                              std::int32_t start, std::int32_t length) {
  if (start < 0 || length < 2 || start + length > static_cast<std::int32_t>(top.size())) return false;
  // Any positive weight is enough, without the floor of 120, so a rare word can still anchor its
  // neighbour.
  std::int32_t w = 0;
  return found_weight(e, query_span_key(frame, start, length), span_text(top, start, length), length, w) && w > 0;
}

bool grammar_char_has_backed_neighbour_span(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                            std::int32_t p) {
  if (p < 0 || p >= static_cast<std::int32_t>(top.size()) || !is_grammar_single_char(top[static_cast<std::size_t>(p)]))
    return false;
  // Looks for a backed word of two to four characters that starts right after p or ends right
  // before it; the character at p is not part of either.
  for (std::int32_t m = 2; m <= 4; ++m)
    if (top_span_is_backed(e, frame, top, p + 1, m) || top_span_is_backed(e, frame, top, p - m, m)) return true;
  return false;
}

bool span_has_anchored_grammar_difference(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                          const TkxStringArray& alt, std::int32_t start, std::int32_t length) {
  for (std::int32_t p = start; p < start + length; ++p) {
    // Only the top's character is tested at a differing position; what the alternative has there
    // does not matter.
    if (same_text_ascii_ci(top[static_cast<std::size_t>(p)], alt[static_cast<std::size_t>(p)])) continue;
    if (grammar_char_has_backed_neighbour_span(e, frame, top, p)) return true;
  }
  return false;
}

bool is_conjunction_char(const std::u16string& text) {
  static const char16_t* const kConjunctions[] = {u"与", u"且", u"及", u"和", u"并", u"或", u"而"};
  return std::any_of(std::begin(kConjunctions), std::end(kConjunctions), [&](const char16_t* c) { return text == c; });
}

}  // namespace

std::int32_t span_support_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate) {
  const std::int32_t n = frame.syllable_count;
  TkxStringArray units;
  if (n < 6 || !usable_sentence(e, frame, candidate, units)) return 0;
  TkxStringMap<std::int32_t>& cache = e.lookup_memos().m_lookup_display_feature_cache;
  // The prefix keeps these scores apart from other entries of the shared map, and the separator
  // keeps query key and text from running together.
  const std::u16string key =
      u"span" + std::u16string(1, u'\u0001') + frame.query_key + u'\u0001' + trim(candidate.text);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::vector<bool> covered(static_cast<std::size_t>(n), false);
  std::int64_t score = 0;
  // The walk is greedy: a longer span claims its syllables first, and a later one that touches any
  // of them is passed over. With a weight of 200 on syllables 0-3 and 150 on 4-5 the sum is (16 *
  // 800 + 800) + (4 * 800 + 300) = 17100. Returning false means "go on", not failure.
  for_each_span(n, [&](std::int32_t start, std::int32_t length) {
    for (std::int32_t p = start; p < start + length; ++p)
      if (covered[static_cast<std::size_t>(p)]) return false;
    std::int32_t w = 0;
    if (!found_weight(e, query_span_key(frame, start, length), span_text(units, start, length), length, w) ||
        w < kBackedSpanWeight)
      return false;
    score += static_cast<std::int64_t>(length) * length * 800 + static_cast<std::int64_t>(w) * length;
    for (std::int32_t p = start; p < start + length; ++p) covered[static_cast<std::size_t>(p)] = true;
    return false;
  });
  // Added up in 64 bits and capped before narrowing; no lower bound is needed, as each span adds a
  // positive amount.
  const auto result = static_cast<std::int32_t>(std::min<std::int64_t>(score, INT32_MAX));
  cache[key] = result;
  return result;
}

std::int32_t divergent_span_evidence_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                           const TkxCandidate& alternative) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  TkxStringArray top, alt;
  if (frame.short_exact || n < 6 || list.size() < 2 || !usable_sentence(e, frame, list.front(), top) ||
      !usable_sentence(e, frame, alternative, alt))
    return 0;
  std::int64_t sum = 0;
  // Unlike in span_support_score, overlapping spans all count, so one differing character can
  // bring evidence from several spans.
  for_each_span(n, [&](std::int32_t start, std::int32_t length) {
    if (!spans_differ(top, alt, start, length)) return false;
    const std::u16string key = query_span_key(frame, start, length);
    const std::int64_t g = backed_weight(e, key, span_text(top, start, length), length);
    const std::int64_t h = backed_weight(e, key, span_text(alt, start, length), length);
    const std::int64_t l = length;
    if (h > 0 && g == 0) {
      // A word found only on the alternative's side earns nothing if it would overwrite a function
      // character of the top that stands beside a backed word.
      if (!span_has_anchored_grammar_difference(e, frame, top, alt, start, length))
        sum += std::min<std::int64_t>(h * l, 10000) + l * l * 2200;
    } else if (h == 0 && g > 0) {
      // The mirror of the gain above, but without the exception for function characters.
      sum -= std::min<std::int64_t>(g * l, 10000) + l * l * 2200;
    } else if (h > 0 && g > 0 && h >= g + kBackedSpanWeight) {
      // With both sides backed, only a clear lead counts: g = 300 and h = 500 on two syllables add
      // 6 * 200 * 2 + 4 * 1800 = 9600. A smaller lead, or a stronger top, leaves the sum as it is.
      sum += std::min<std::int64_t>(6 * (h - g) * l, 12000) + l * l * 1800;
    }
    return false;
  });
  return saturate_int32(sum);
}

bool top_has_strong_divergent_span(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& alternative) {
  const TkxCandidateList& list = e.list;
  TkxStringArray top, alt;
  if (list.empty() || !one_char_per_syllable(e, frame, list.front(), top) ||
      !one_char_per_syllable(e, frame, alternative, alt))
    return false;
  bool strong = false;
  for_each_span(frame.syllable_count, [&](std::int32_t start, std::int32_t length) {
    if (!spans_differ(top, alt, start, length)) return false;
    const std::u16string top_text = span_text(top, start, length);
    const std::u16string alt_text = span_text(alt, start, length);
    if (same_text_ascii_ci(top_text, alt_text)) return false;
    const std::u16string key = query_span_key(frame, start, length);
    if (key.empty()) return false;
    // Both texts must be exact entries, so an alternative that is no word there is not vetoed by
    // this test. A top weight of 700 passes against 620 but not against 621. The first such span
    // ends the walk.
    std::int32_t g = 0, h = 0;
    if (found_weight(e, key, top_text, length, g) && found_weight(e, key, alt_text, length, h) && g >= 700 &&
        g >= static_cast<std::int64_t>(h) + 80)
      strong = true;
    return strong;
  });
  return strong;
}

bool differs_in_non_grammar_chars(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& alternative) {
  const TkxCandidateList& list = e.list;
  // Without a row 0 there is nothing to protect, so an empty list gives no veto.
  return !list.empty() && differs_in_non_grammar_chars(e, frame, list.front(), alternative);
}

bool differs_in_non_grammar_chars(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& top_candidate,
                                  const TkxCandidate& alternative) {
  TkxStringArray top, alt;
  if (!one_char_per_syllable(e, frame, top_candidate, top) || !one_char_per_syllable(e, frame, alternative, alt))
    return false;
  // Starts at 1, so a conjunction that opens the sentence is not protected.
  for (std::int32_t p = 1; p < frame.syllable_count; ++p) {
    const std::u16string& t = top[static_cast<std::size_t>(p)];
    const std::u16string& a = alt[static_cast<std::size_t>(p)];
    // For 我和你去吃饭 against 我喝你去吃饭, position 1 gets past this line: 和 is a conjunction and 喝 is no
    // function character. The exact word 你去, starting at position 2, then makes the result true.
    if (same_text_ascii_ci(t, a) || !is_conjunction_char(t) || is_grammar_single_char(a)) continue;
    for (std::int32_t m = 2; m <= 4; ++m)
      if (top_span_has_exact_entry(e, frame, top, p + 1, m) || top_span_has_exact_entry(e, frame, top, p - m, m))
        return true;
  }
  return false;
}

}  // namespace kx
