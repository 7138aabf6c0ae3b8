/*
 * Rates how well a complete row holds together as a sentence and lifts the best-rated row to the
 * top. A row whose path is one segment is judged as a single word by its exact entry. For other
 * rows the path is walked segment by segment, with a running syllable position that ties each
 * segment to its part of the query. Each segment is rated by itself and then together with the one
 * before it, and totals over the whole path are added at the end. Rows that do not fit the query
 * get a sentinel far below ordinary scores.
 */
#include "engine/ranking/kx_ranking_grammar_score.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Also the lower bound of clamp32, so no score can fall below the value for an unqualified row.
constexpr std::int32_t kNotQualified = -1073741824;

// Characters with one form, and the simplified / traditional pairs.
constexpr std::u16string_view kBoundChars = u"不再高很更最太要能非可未已正又也都就有到和把被在的地得所是只才且";
constexpr std::u16string_view kBoundSimplified = u"没无会应将还别对从与于给让并为";
constexpr std::u16string_view kBoundTraditional = u"沒無會應將還別對從與於給讓並為";

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kNotQualified, 1073741823));
}

}  // namespace

bool is_bound_function_char(const TkxEngineConfig& mode, std::u16string_view text) {
  // Counts UTF-16 units, so longer text and characters outside the basic plane are refused.
  if (text.size() != 1) return false;
  const std::u16string_view pairs = mode.traditional_script() ? kBoundTraditional : kBoundSimplified;
  return kBoundChars.find(text[0]) != std::u16string_view::npos || pairs.find(text[0]) != std::u16string_view::npos;
}

bool is_tail_char_completed_segment(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t start,
                                    std::int32_t count, const std::u16string& segment) {
  const std::int32_t n = frame.syllable_count;
  // The second bound guards the access to query_parse below, whose size is checked apart from the
  // syllable count.
  if (count < 2 || start < 0 || start + count > n ||
      start + count > static_cast<std::int32_t>(frame.query_parse.size()))
    return false;
  const std::u16string tail =
      tail_syllable_char(e.mode, frame.query_parse[static_cast<std::size_t>(start + count - 1)].text);
  if (tail.empty()) return false;
  const TkxStringArray units = e.split_text_units(segment);
  // One character per syllable is needed, since the head is rebuilt from all units but the last
  // and looked up under the first count - 1 syllables.
  if (static_cast<std::int32_t>(units.size()) != count || trim(units.back()) != tail) return false;
  std::u16string head;
  for (std::int32_t i = 0; i + 1 < count; ++i) head += units[static_cast<std::size_t>(i)];
  const std::u16string key = query_span_key(frame, start, count - 1);
  return !head.empty() && !key.empty() && exact_lookup_has_text(e, key, head);
}

std::int32_t grammar_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                           std::int32_t index) {
  const std::int32_t n = frame.syllable_count;
  const std::u16string t = trim(candidate.text);
  if (!candidate.is_complete() || t.empty() || e.count_text_units(t) != n) return kNotQualified;
  const std::u16string path = display_candidate_segment_path(e, frame, candidate, index);
  std::int64_t score = 0;
  if (count_path_segments(path) <= 1) {
    const std::u16string& key = frame.query_key;
    if (!exact_lookup_has_text(e, key, t)) return kNotQualified;
    // Three syllables with weight 601 and exact backing give 2100 + 1803 + 600 = 4503. The
    // weight's share stops growing at 1600, where it reaches 4800.
    score = static_cast<std::int64_t>(n) * 700;
    std::int32_t w = 0;
    if (best_exact_weight_for_text(e, key, t, n, w))
      score += std::clamp<std::int64_t>(3 * static_cast<std::int64_t>(w), 0, 4800);
    if (is_exact_backed_non_user_full_candidate(e, frame, key, candidate)) score += 600;
    if (is_latest_query_choice_text(e, key, t) || e.is_latest_query_choice(t)) score += 2000;
    return clamp32(score);
  }
  std::int32_t p = 0, exact_units = 0, multi_units = 0, loose_singles = 0, unsupported = 0;
  std::u16string previous;
  std::int32_t previous_length = 0;
  for (const std::u16string& raw : display_path_segments(path)) {
    const std::u16string s = trim(raw);
    const std::int32_t c = e.count_text_units(s);
    // An empty segment or one running past the query makes the whole path unusable, as the later
    // positions could not be trusted.
    if (s.empty() || c <= 0 || p + c > n) return kNotQualified;
    const std::u16string k = query_span_key(frame, p, c);
    if (!k.empty() && exact_lookup_has_text(e, k, s)) {
      exact_units += c;
      // A two-character word of weight 500 adds 2000 + 360 + 250 = 2610 here and 2 * 180 more
      // after the loop.
      score += static_cast<std::int64_t>(c) * 1000;
      if (c >= 2) {
        multi_units += c;
        score += 360;
      }
      // Only single characters with an exact entry are counted; unsupported ones are charged
      // separately.
      if (c == 1 && !is_bound_function_char(e.mode, s)) ++loose_singles;
      std::int32_t w = 0;
      if (best_exact_weight_for_text(e, k, s, c, w)) score += std::clamp(w, 0, 2200) / 2;
    } else if (is_tail_char_completed_segment(e, frame, p, c, s)) {
      exact_units += c;
      score += static_cast<std::int64_t>(c) * 900 + 420;
    } else {
      unsupported += c;
      // A wrong word costs far more than a wrong character: 3800 for two characters against 260
      // for one.
      score -= c >= 2 ? static_cast<std::int64_t>(c) * 1600 + 600 : 260;
    }
    // Looks the previous segment and this one up as one word over their joint syllables.
    if (previous_length > 0 && p > 0) {
      const std::int32_t m = previous_length + c;
      const std::u16string joined = previous + s;
      const std::u16string k2 = query_span_key(frame, p - previous_length, m);
      if (m >= 2 && m <= 4 && !k2.empty()) {
        // Two bound characters that form an exact word together gain 90000, which outweighs the
        // usual per-segment terms.
        if (previous_length == 1 && c == 1 && is_bound_function_char(e.mode, previous) &&
            is_bound_function_char(e.mode, s) && exact_lookup_has_text(e, k2, joined))
          score += 90000;
        else if (!exact_lookup_has_text(e, k2, joined) && exact_lookup_has_length(e, k2, m))
          score -= static_cast<std::int64_t>(m) * 4000 + 60000;
      }
    }
    p += c;
    previous = s;
    previous_length = c;
  }
  // A path that ends before the last syllable does not qualify either.
  if (p != n) return kNotQualified;
  score += tail_char_composition_score(e, frame, candidate);
  score += numeral_measure_composition_score(e, frame, candidate);
  score += static_cast<std::int64_t>(exact_units) * 180;
  score -= static_cast<std::int64_t>(unsupported) * 220;
  if (unsupported == 0) score += 1200;
  // Loose characters are charged only beside at least four syllables of exact words, 1400 for
  // each.
  if (multi_units >= 4 && loose_singles > 0) score -= static_cast<std::int64_t>(loose_singles) * 1400;
  return clamp32(score);
}

void promote_best_grammar_scored_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (list.size() < 2 || n < 3 || n > 18) return;
  const std::int32_t top = grammar_score(e, frame, list.front(), 0);
  std::int32_t best = top;
  std::int32_t best_row = -1;
  const std::int32_t last = std::min(static_cast<std::int32_t>(list.size()) - 1, 9);
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::int32_t s = grammar_score(e, frame, list[static_cast<std::size_t>(i)], i);
    // Strict, so rows with equal scores keep their order.
    if (s > best) {
      best = s;
      best_row = i;
    }
  }
  // A top that does not qualify holds the sentinel, so a row with an ordinary score clears the
  // margin at once.
  if (best_row > 0 && static_cast<std::int64_t>(best) > static_cast<std::int64_t>(top) + 1200)
    move_display_candidate(e, best_row, 0);
}

}  // namespace kx
