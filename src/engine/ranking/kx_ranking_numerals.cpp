/*
 * Reorders the ranked list for keys that hold a numeral with a measure word, an ordinal with di,
 * or a sentence-final character. The promoting functions rate rows through best_rated_row, whose
 * callback turns down unfit rows, and then move the winner to row 0. The ordinal function instead
 * builds its text from per-syllable character tables and hands it to place_ordinal_composition,
 * which reuses a listed row or inserts a new one. Each function returns early when the syllable
 * count or the list size does not suit it.
 */
#include "engine/ranking/kx_ranking_numerals.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Ratings can be negative: a top scored -16000 admits a row at -4000, and a clamped weight
// difference of -16000 brings that to -20000. The bound therefore lies below any real rating.
constexpr std::int64_t kNoRating = std::numeric_limits<std::int64_t>::min();

// The ordinal composition of one key: its syllables, and whether the di form
// applies (only user rows may then stay ahead of it).
struct TkxOrdinalQuery {
  // Key and parse belong together; when another key is taken over, both have to be replaced.
  std::u16string key;
  TkxPinyinParseResult parse;
  bool ordinal = false;
};

bool is_ordinal_leading_candidate(const TkxRankingServices& e, const TkxOrdinalQuery& q, const TkxCandidate& row) {
  const std::u16string t = trim(row.text);
  if (t.empty() || !row.is_complete() || e.count_text_units(t) != static_cast<std::int32_t>(q.parse.size()))
    return false;
  // For numeral + measure keys any complete row of the right length leads. With the di form the
  // row must come from the user dictionary or be a user entry of the key.
  return row.source == cs_user || (e.provider && e.provider->is_user_entry(q.key, t)) || !q.ordinal;
}

void place_ordinal_composition(const TkxRankingServices& e, TkxPageFrame& frame, const TkxOrdinalQuery& q,
                               const std::u16string& text, const std::u16string& path) {
  if (text.empty()) return;
  const TkxCandidateList& list = e.list;
  // Counts the unbroken run of leading rows from the top; a qualifying row behind the first unfit
  // one does not push the position further down.
  std::int32_t pos = 0;
  while (static_cast<std::size_t>(pos) < list.size() &&
         is_ordinal_leading_candidate(e, q, list[static_cast<std::size_t>(pos)]))
    ++pos;
  // The empty comment restricts the search to a complete row, so 一次 with part of the key left over
  // is not taken for the composition.
  const std::int32_t r = find_display_candidate(e, text, u"");
  if (r >= 0) {
    TkxStringArray& paths = e.ranked_paths();
    // The path is replaced even if the row stays where it is. The size check covers a path array
    // shorter than the list.
    if (static_cast<std::size_t>(r) < paths.size()) paths[static_cast<std::size_t>(r)] = path;
    // A row already above the position is itself among the leading ones and is not moved down.
    if (r > pos) move_display_candidate_guarded(e, frame, r, pos);
    return;
  }
  // Only the text is set, so the new row claims no dictionary weight of its own.
  TkxCandidate composed;
  composed.text = text;
  insert_display_candidate_at(e, composed, path, pos);
}

}  // namespace

std::int32_t tail_measure_composition_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                            const TkxCandidate& candidate) {
  return tail_char_composition_score(e, frame, candidate) + numeral_measure_composition_score(e, frame, candidate);
}

void promote_best_numeral_measure_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (e.list.empty() || n < 4 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  const std::int32_t best =
      best_rated_row(e.list, 0, 9, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& rating) {
        const std::int32_t s = numeral_measure_composition_score(e, frame, row);
        // Zero and negative scores are turned down, so rank weight alone cannot win the first
        // place.
        if (s <= 0) return false;
        rating = static_cast<std::int64_t>(s) + candidate_rank_weight(e, row);
        return true;
      });
  // Without a positive row there is nothing better to offer, so rows with negative scores are kept
  // as well.
  if (best < 0) return;
  if (best > 0) move_display_candidate_guarded(e, frame, best, 0);
  drop_display_candidates_if(
      e, [&](const TkxCandidate& row) { return numeral_measure_composition_score(e, frame, row) < 0; });
}

void ensure_ordinal_di_compositions(const TkxRankingServices& e, TkxPageFrame& frame) {
  TkxOrdinalQuery q{frame.query_key, frame.query_parse, false};
  // When the frame's own key is empty or not two or three syllables long, the last query key is
  // tried in its place and must pass the same test below.
  if ((q.key.empty() || (q.parse.size() != 2 && q.parse.size() != 3)) && !frame.last_query_key.empty()) {
    q.key = frame.last_query_key;
    q.parse = e.split_query_syllables(q.key, true);
  }
  if (q.key.empty() || (q.parse.size() != 2 && q.parse.size() != 3)) return;
  const auto syllable = [&](std::size_t i) { return normalize_lookup_key(q.parse[i].text); };
  if (q.parse.size() == 2) {
    const std::u16string numeral = numeral_syllable_char(e.mode, syllable(0));
    const std::u16string measure = ordinal_measure_word_char(e.mode, syllable(1));
    if (numeral.empty() || measure.empty()) return;
    // U+0003 separates path segments. For yici this gives the text 一次 and the path 一 | 次, two
    // segments.
    place_ordinal_composition(e, frame, q, numeral + measure, numeral + u'\u0003' + measure);
    return;
  }
  if (syllable(0) != u"di") return;
  q.ordinal = true;
  const std::u16string numeral = numeral_syllable_char(e.mode, syllable(1));
  const std::u16string measure = ordinal_measure_word_char(e.mode, syllable(2));
  if (numeral.empty() || measure.empty()) return;
  // Numeral and measure share one segment here: disanci gives 第 | 三次.
  place_ordinal_composition(e, frame, q, u"第" + numeral + measure, u"第\u0003" + numeral + measure);
}

void promote_better_tail_measure_composition(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || n < 3) return;
  const TkxCandidate top = list.front();
  const std::int64_t top_score = tail_measure_composition_score(e, frame, top);
  const std::int64_t top_weight = candidate_rank_weight(e, top);
  const std::int32_t best =
      best_rated_row(list, 1, 9, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& rating) {
        if (!is_full_length_complete(e, frame, row)) return false;
        const std::int64_t d = tail_measure_composition_score(e, frame, row);
        // Measured against the present top, not the best row so far: a top at -16000 admits rows
        // from -4000 up.
        if (d < top_score + 12000) return false;
        // The weight difference is capped at 16000 either way, so a huge weight cannot drown the
        // composition score: a score of 16000 with a lead of 20000 rates 32000, not 36000.
        rating = d + std::clamp<std::int64_t>(candidate_rank_weight(e, row) - top_weight, -16000, 16000);
        return true;
      });
  if (best > 0) move_display_candidate_guarded(e, frame, best, 0);
}

void promote_candidate_ending_with_tail_char(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || n < 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  const std::u16string tail = tail_syllable_char(e.mode, frame.query_parse.back().text);
  if (tail.empty()) return;
  auto ends_in_tail = [&](const TkxCandidate& c) {
    if (!c.is_complete()) return false;
    const TkxStringArray units = e.split_text_units(trim(c.text));
    // The length comparison comes first, and as n is at least 3 here, back() is not reached with
    // an empty array.
    return static_cast<std::int32_t>(units.size()) == n && same_text_ascii_ci(trim_view(units.back()), tail);
  };
  // A top that already ends in the tail character stays, even if a heavier row ends in it too.
  if (ends_in_tail(list.front())) return;
  const std::int32_t best =
      best_rated_row(list, 1, 9, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& rating) {
        if (!ends_in_tail(row)) return false;
        rating = static_cast<std::int64_t>(candidate_rank_weight(e, row)) + std::max(0, e.candidate_path_evidence(row));
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

}  // namespace kx
