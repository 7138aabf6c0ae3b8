/*
 * Moves a lower complete row to the top when the words visible in its own text support it clearly
 * better. Rows are compared unit by unit with the current top, and spans are looked up as exact
 * words of the same syllables. A row's score joins the words that cover it, the words it has where
 * it differs from the top, and in the first pass a context rule gain less a penalty for its
 * position. The first pass weighs rows 1 to 11 against the top. If none leads by enough, a second
 * pass tests row 1 alone under stricter conditions.
 */
#include "engine/ranking/kx_ranking_visible_context.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/ranking/kx_ranking_context_confusions.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/kit/kx_kit_list_utilities.h"

namespace kx {
namespace {

// The score of a row that cannot be compared. It lies far below ordinary scores, yet far enough
// from the 32-bit minimum to leave room for arithmetic.
constexpr std::int32_t kIneligible = -536870912;
constexpr std::u16string_view kFunctionChars = u"的地得在再了着过是和与于对我你他她它不就也都把被为以一才这";

std::int32_t size_of(const TkxStringArray& u) { return static_cast<std::int32_t>(u.size()); }

bool is_function_unit(const std::u16string& u) {
  // A unit of more than one UTF-16 code unit is not in the set, so just the first code unit has to
  // be looked up.
  return u.size() == 1 && kFunctionChars.find(u[0]) != std::u16string_view::npos;
}

// Returns true when the span's text is listed for its syllables, even if no weight is found, in
// which case weight is 0. Callers must therefore test the result and not the weight.
bool span_exact_weight(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& units, std::int32_t s,
                       std::int32_t length, std::int32_t& weight) {
  weight = 0;
  const std::u16string key = query_span_key(frame, s, length);
  const std::u16string text = join_text_units(units, s, length);
  if (key.empty() || text.empty() || !exact_lookup_has_text(e, key, text)) return false;
  if (!best_exact_weight_for_text(e, key, text, length, weight)) weight = 0;
  return true;
}

bool span_in_range(const TkxStringArray& top, std::int32_t s, std::int32_t length) {
  return s >= 0 && length > 0 && s + length <= size_of(top);
}

bool span_differs_from_top(const TkxStringArray& top, const TkxStringArray& u, std::int32_t s, std::int32_t length) {
  // A span that does not fit in both texts counts as not different, so callers skip it without
  // reading past the end.
  if (!span_in_range(top, s, length) || s + length > size_of(u)) return false;
  for (std::int32_t p = s; p < s + length; ++p)
    if (!same_text_ascii_ci(u[static_cast<std::size_t>(p)], top[static_cast<std::size_t>(p)])) return true;
  return false;
}

// True when the two texts differ at a position where either side has one of the function
// characters. The divergent gain leaves such spans out, so swapping 的 for 得 inside a longer word
// earns nothing there.
bool span_differs_at_function_char(const TkxStringArray& top, const TkxStringArray& u, std::int32_t s,
                                   std::int32_t length) {
  if (!span_in_range(top, s, length) || s + length > size_of(u)) return false;
  for (std::int32_t p = s; p < s + length; ++p) {
    const std::u16string& a = u[static_cast<std::size_t>(p)];
    const std::u16string& b = top[static_cast<std::size_t>(p)];
    if (!same_text_ascii_ci(a, b) && (is_function_unit(a) || is_function_unit(b))) return true;
  }
  return false;
}

// Looks inside a longer span for a differing pair of syllables that is a word in both texts and at
// least 500 heavier in the top. A top pair of 1500 against 1000 is enough, 1499 is not. A span of
// two syllables has no inner pair to test.
bool has_stronger_top_pair(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                           const TkxStringArray& u, std::int32_t s, std::int32_t length) {
  if (length <= 2) return false;
  for (std::int32_t a = s; a <= s + length - 2; ++a) {
    if (!span_differs_from_top(top, u, a, 2)) continue;
    std::int32_t w1 = 0, w2 = 0;
    if (span_exact_weight(e, frame, u, a, 2, w1) && span_exact_weight(e, frame, top, a, 2, w2) &&
        static_cast<std::int64_t>(w2) >= static_cast<std::int64_t>(w1) + 500)
      return true;
  }
  return false;
}

// The greedy cover of exact words: the score and the covered syllables.
void exact_cover(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& u, std::int64_t& score,
                 std::int32_t& syllables) {
  const std::int32_t n = frame.syllable_count;
  score = 0;
  syllables = 0;
  // Without one unit per syllable the positions would not line up with the query's keys, so score
  // and coverage stay 0.
  if (size_of(u) != n) return;
  std::vector<bool> covered(static_cast<std::size_t>(std::max(n, 0)), false);
  // Longer words are placed first and from left to right, and a word is accepted only where all
  // its syllables are still free. No syllable is counted twice.
  for (std::int32_t length = std::min(n, 4); length >= 2; --length) {
    for (std::int32_t s = 0; s + length <= n; ++s) {
      bool free = true;
      for (std::int32_t p = s; p < s + length && free; ++p) free = !covered[static_cast<std::size_t>(p)];
      std::int32_t w = 0;
      if (!free || !span_exact_weight(e, frame, u, s, length, w)) continue;
      for (std::int32_t p = s; p < s + length; ++p) covered[static_cast<std::size_t>(p)] = true;
      // In a six-syllable row, a four-syllable word of weight 300 gives 1500 + 48000 and a
      // two-syllable word of weight 1000 gives 5000 + 12000, together 66500 with 6 syllables
      // covered.
      score += std::min<std::int64_t>(5 * static_cast<std::int64_t>(std::max(w, 0)), 7000) + 3000 * length * length;
      syllables += length;
    }
  }
}

// The row's characters when it is complete with one per syllable.
bool eligible_units(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& row, TkxStringArray& units) {
  if (!is_full_length_complete(e, frame, row)) return false;
  units = e.split_text_units(trim(row.text));
  return size_of(units) == frame.syllable_count;
}

void note(const TkxRankingServices& e, const char16_t* tag, std::u16string body) {
  // The tag opens the bracket that is closed here.
  if (e.mode.debug_mode) e.note_full_path_debug(tag + body + u"]");
}

}  // namespace

std::int32_t exact_span_coverage_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& units) {
  std::int64_t score = 0;
  std::int32_t syllables = 0;
  exact_cover(e, frame, units, score, syllables);
  return saturate_int32(score);
}

// An ineligible row counts as covering nothing, the same result as a row without exact words.
std::int32_t exact_covered_syllables(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& row) {
  TkxStringArray units;
  if (!eligible_units(e, frame, row, units)) return 0;
  std::int64_t score = 0;
  std::int32_t syllables = 0;
  exact_cover(e, frame, units, score, syllables);
  return syllables;
}

// Sums the support for u over spans of 5 down to 3 syllables where it differs from the top. Unlike
// the cover, overlapping spans all count, and the total is limited to 36000. For the top against
// itself it is 0.
std::int32_t divergent_exact_span_gain(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                       const TkxStringArray& u) {
  const std::int32_t n = frame.syllable_count;
  std::int64_t total = 0;
  for (std::int32_t length = std::min(n, 5); length >= 3; --length) {
    for (std::int32_t s = 0; s + length <= n; ++s) {
      if (!span_differs_from_top(top, u, s, length) || span_differs_at_function_char(top, u, s, length)) continue;
      std::int32_t w1 = 0, w2 = 0;
      if (!span_exact_weight(e, frame, u, s, length, w1)) continue;
      if (span_exact_weight(e, frame, top, s, length, w2)) {
        const std::int64_t lead = static_cast<std::int64_t>(w1) - w2;
        // When both texts are words, a lead under 2000 is ignored. A lead of 2500 adds 5000, and
        // from 3000 on the span adds 6000.
        if (lead >= 2000) total += std::min<std::int64_t>(2 * lead, 6000);
      } else if (!has_stronger_top_pair(e, frame, top, u, s, length)) {
        total += std::min<std::int64_t>(4 * static_cast<std::int64_t>(std::max(w1, 0)), 9000) + 4200 * length * length;
      }
      if (total >= 36000) return 36000;
    }
  }
  return saturate_int32(std::min<std::int64_t>(total, 36000));
}

// The score without context rules or position penalty, used by the second pass, where just two
// neighbouring rows are compared.
std::int32_t visible_exact_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                 const TkxCandidate& row) {
  TkxStringArray u;
  if (!eligible_units(e, frame, row, u)) return kIneligible;
  return saturate_int32(static_cast<std::int64_t>(exact_span_coverage_score(e, frame, u)) +
                        divergent_exact_span_gain(e, frame, top, u));
}

std::int32_t visible_context_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                   const TkxCandidate& row, std::int32_t index) {
  TkxStringArray u;
  if (!eligible_units(e, frame, row, u)) return kIneligible;
  // Each row further down costs 512, so row 11 starts 5632 behind and needs that much more
  // support. The sum is taken in 64 bits and then saturated.
  return saturate_int32(static_cast<std::int64_t>(exact_span_coverage_score(e, frame, u)) +
                        divergent_exact_span_gain(e, frame, top, u) + visible_context_rule_gain(e, frame, top, u) -
                        512 * static_cast<std::int64_t>(index));
}

void promote_visible_context_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  TkxCandidateList& list = e.ranked_list();
  const std::int32_t n = frame.syllable_count;
  if (frame.short_exact || list.size() < 2 || n < 6 || n > 32) return;
  TkxStringArray top;
  // The top's units are the reference for the comparisons below, so a partial top, or one without
  // one unit per syllable, ends the run.
  if (!eligible_units(e, frame, list.front(), top)) return;
  // Pass A.
  const std::int32_t base = visible_context_score(e, frame, top, list.front(), 0);
  std::int32_t best = base;
  std::int32_t best_index = -1;
  const std::int32_t last = std::min(static_cast<std::int32_t>(list.size()) - 1, 11);
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::int32_t s = visible_context_score(e, frame, top, list[static_cast<std::size_t>(i)], i);
    // The strict comparison leaves the higher row in place on a tie. An ineligible row scores far
    // too low to win.
    if (s > best) {
      best = s;
      best_index = i;
    }
  }
  // A lead of 5000 over the top's own score is required, so small differences do not reorder the
  // page.
  if (best_index > 0 && static_cast<std::int64_t>(best) >= static_cast<std::int64_t>(base) + 5000) {
    move_display_candidate(e, best_index, 0);
    note(e, u" vctxq=[",
         u"idx=" + int_to_text(best_index) + u" gain=" +
             int_to_text(saturate_int32(static_cast<std::int64_t>(best) - base)) + u" text=" + trim(list.front().text));
    // The second pass must not follow a move, since top would no longer describe row 0.
    return;
  }
  // Pass B: row 1 against the top alone.
  if (list.size() < 2 || !is_full_length_complete(e, frame, list[0]) || !is_full_length_complete(e, frame, list[1]))
    return;
  if (size_of(e.split_text_units(trim(list[0].text))) != n) return;
  const std::int64_t s0 = visible_exact_score(e, frame, top, list[0]);
  // If row 1 does not have n units, it gets the ineligible score here and 0 covered syllables
  // below, and the final test fails.
  const std::int64_t s1 = visible_exact_score(e, frame, top, list[1]);
  const std::int32_t e0 = exact_covered_syllables(e, frame, list[0]);
  const std::int32_t e1 = exact_covered_syllables(e, frame, list[1]);
  // Negative path evidence is raised to 0, so it cannot widen the gap between the rows.
  const std::int64_t d0 = std::max(0, e.candidate_path_evidence(list[0]));
  const std::int64_t d1 = std::max(0, e.candidate_path_evidence(list[1]));
  const std::int32_t g0 = count_path_segments(display_candidate_segment_path(e, frame, list[0], 0));
  const std::int32_t g1 = count_path_segments(display_candidate_segment_path(e, frame, list[1], 1));
  // Row 1 must cover more syllables and score higher, and the top's path evidence may exceed its
  // own by at most 1000. If row 1's path has fewer segments than the top's, its score must also
  // lead by 12000.
  if (e1 > e0 && s1 > s0 && d0 <= d1 + 1000 && (g0 <= g1 || s1 >= s0 + 12000)) {
    move_display_candidate(e, 1, 0);
    // Read after the move, so the text is that of the row now in front, while the gain and path
    // values were taken before it.
    note(e, u" vexact2=[",
         u"gain=" + int_to_text(saturate_int32(s1 - s0)) + u" path=" + int_to_text(saturate_int32(d0)) + u"/" +
             int_to_text(saturate_int32(d1)) + u" text=" + trim(list.front().text));
  }
}

}  // namespace kx
