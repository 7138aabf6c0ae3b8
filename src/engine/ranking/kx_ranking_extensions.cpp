/*
 * Moves a candidate that carries the top's own reading further to the first row. Each function
 * takes the current top as the reference, returns early when the top does not have the shape it
 * handles, and scans a short stretch of rows below it. The first function takes the first match;
 * the other two rate the matches and move the best. At most one row moves per call.
 */
#include "engine/ranking/kx_ranking_extensions.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// The lowest 64-bit value as the starting rating, so a row with a negative weight can still be
// chosen.
constexpr std::int64_t kNoRating = std::numeric_limits<std::int64_t>::min();

// Counts the syllables a partial leaves open, which its comment spells out.
std::int32_t comment_syllables(const TkxRankingServices& e, const TkxCandidate& c) {
  return e.count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
}

}  // namespace

void promote_partial_top_plus_tail_char(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || frame.syllable_count < 3 || list.front().is_complete()) return;
  const std::u16string h = trim(list.front().text);
  const std::u16string t = tail_syllable_char(e.mode, normalize_lookup_key(trim_view(list.front().comment)));
  // Exactly one syllable may be open: for nihaoma, 你好 covers two of three and the tail character
  // of ma closes it.
  if (h.empty() || t.empty() || e.count_text_units(h) != frame.syllable_count - 1) return;
  for (std::int32_t i = 1; i <= last_row_within(e.list, 8); ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (row.is_complete() && same_text_ascii_ci(trim_view(row.text), h + t)) {
      move_display_candidate_guarded(e, frame, i, 0);
      return;
    }
  }
}

// Wants a complete top of two or more characters, because a single character begins too many
// unrelated words.
void promote_longer_extension_of_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (list.size() < 2 || n < 3 || !list.front().is_complete()) return;
  const std::u16string h = trim(list.front().text);
  const std::int32_t l = e.count_text_units(h);
  if (h.empty() || l < 2) return;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  const std::int32_t best =
      best_rated_row(list, 1, 7, kNoRating, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& rating) {
        if (!row.is_complete()) return false;
        const std::u16string t = trim(row.text);
        const std::int32_t f = e.count_text_units(t);
        if (f <= l || f > n + 3 || !starts_with(t, h)) return false;
        // Each character is worth 4096 and a stored path of several segments 6000, so such a path
        // makes up for one character less but not for two. The sum is 64-bit because a rank weight
        // can already be the 32-bit maximum.
        rating = static_cast<std::int64_t>(candidate_rank_weight(e, row)) + 4096 * f;
        // The path list can be shorter than the candidate list, hence the bounds check.
        if (static_cast<std::size_t>(i) < paths.size() && count_path_segments(paths[static_cast<std::size_t>(i)]) > 1)
          rating += 6000;
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

void promote_longer_partial_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t n = frame.syllable_count;
  if (list.size() < 2 || n < 3 || list.front().is_complete()) return;
  const std::u16string h = trim(list.front().text);
  const std::int32_t l = e.count_text_units(h);
  const std::int32_t r = comment_syllables(e, list.front());
  // With only one syllable open, no other partial could leave fewer and still be partial.
  if (h.empty() || r <= 1 || l + r != n) return;
  const std::int32_t best =
      best_rated_row(list, 1, 7, kNoRating, [&](std::int32_t, const TkxCandidate& row, std::int64_t& rating) {
        const std::u16string t = trim(row.text);
        if (t.empty() || normalize_lookup_key(trim_view(row.comment)).empty() || !starts_with(t, h)) return false;
        const std::int32_t ext = e.count_text_units(t);
        const std::int32_t f = comment_syllables(e, row);
        // The row's characters and open syllables must add up to the query exactly, as the top's
        // do.
        if (ext <= l || ext + f != n || f >= r) return false;
        rating = static_cast<std::int64_t>(candidate_rank_weight(e, row)) + 4096 * ext;
        return true;
      });
  if (best > 0) move_display_candidate_guarded(e, frame, best, 0);
}

}  // namespace kx
