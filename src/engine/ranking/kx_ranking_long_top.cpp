/*
 * Looks for a better first row, mostly for long queries, with one pass for three or four
 * syllables. A pass checks its guards, measures the top, scans the next few rows for a winner and
 * moves that to row 0. Apart from the weight pass, the scans go through best_full_length_row,
 * whose callback both vetoes a row and sets the value it competes with. Segment counts are read by
 * row position, so they have to come before the move.
 */
#include "engine/ranking/kx_ranking_long_top.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_span_support.h"

namespace kx {
namespace {

std::int32_t units_of(const TkxRankingServices& e, const TkxCandidate& c) { return e.count_text_units(trim(c.text)); }

bool full_length(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  return c.is_complete() && units_of(e, c) == frame.syllable_count;
}

// The index must be a valid, current position in e.list, since the path is looked up by row and
// position together.
std::int32_t segment_count(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index) {
  const TkxCandidate row = e.list[static_cast<std::size_t>(index)];
  return count_path_segments(display_candidate_segment_path(e, frame, row, index));
}

// Rows 1..window that are complete and full-length, passing `value`: the
// first row of the strictly greatest value above the start, or -1.
template <class Value>
std::int32_t best_full_length_row(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t window,
                                  std::int64_t start, Value value) {
  // Completeness and length are tested first, so the value callback sees full-length rows alone.
  // The start is a floor that a row has to exceed; equalling it is not enough.
  return best_rated_row(e.list, 1, window, start, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& v) {
    return full_length(e, frame, row) && value(i, row, v);
  });
}

// Doubles as the guard for reading row 0: passes that call list.front() afterwards rely on the two
// rows demanded here.
bool top_is_full_length(const TkxRankingServices& e, const TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  return list.size() >= 2 && full_length(e, frame, list.front());
}

// The lookup's pre-light search placed the top, in a lookup whose marker
// routes are on (debug mode).
bool light_dp_marked(const TkxRankingServices& e) {
  return e.last_lookup.m_last_lookup_fast_dp && e.last_lookup.marker_routes_on();
}

// The scan keeps the highest score, so testing the margin on the winner is enough. With a top of
// 1000 and a margin of 900, a row at 1899 wins the scan but is not moved, and one at 1900 is. The
// list must not be empty, which both callers check.
void promote_stronger_multi_segment(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t margin) {
  const std::int64_t top = e.list.front().score;
  const std::int32_t best =
      best_full_length_row(e, frame, 5, top, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& v) {
        if (segment_count(e, frame, i) <= 1) return false;
        v = row.score;
        return true;
      });
  if (best > 0 && e.list[static_cast<std::size_t>(best)].score >= top + margin) move_display_candidate(e, best, 0);
}

}  // namespace

void promote_heavier_same_length_long_candidate(const TkxRankingServices& e, TkxPageFrame&) {
  const TkxCandidateList& list = e.list;
  if (list.size() < 2 || !list.front().is_complete()) return;
  // Length comes from the top's text, not from the syllable count, so this pass works without the
  // frame.
  const std::int32_t length = units_of(e, list.front());
  if (length < 7) return;
  std::int64_t best_weight = list.front().weight();
  std::int32_t best = -1;
  for (std::int32_t i = 1; i <= last_row_within(e.list, 7); ++i) {
    const TkxCandidate& row = list[static_cast<std::size_t>(i)];
    if (!row.is_complete() || units_of(e, row) != length) continue;
    const std::int64_t w = row.weight();
    // An accepted row raises the bar, so the result can differ from the heaviest row: after 1000
    // and 1130 the next needs 1258, and 1250 is passed over.
    if (w < best_weight + 128) continue;
    best = i;
    best_weight = w;
  }
  if (best > 0) move_display_candidate(e, best, 0);
}

void promote_span_supported_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.short_exact || frame.syllable_count < 6 || !top_is_full_length(e, frame)) return;
  const TkxCandidate top = e.list.front();
  const std::int64_t top_support = span_support_score(e, frame, top);
  // Rows compete on support plus a twelfth of their score and must beat the top on that sum too.
  // With a top score of 200000 and a row at 80000 the shares are 16666 and 6666, so the row needs
  // over 10000 more support, not just 1200.
  const std::int32_t best = best_full_length_row(
      e, frame, 4, top_support + top.score / 12, [&](std::int32_t, const TkxCandidate& row, std::int64_t& v) {
        const std::int64_t s = span_support_score(e, frame, row);
        // A row may trail the top's score by 120000 at most. The score is widened before the
        // addition, so the sum cannot overflow a 32-bit integer.
        if (s < top_support + 1200 || static_cast<std::int64_t>(row.score) + 120000 < top.score) return false;
        if (top_has_strong_divergent_span(e, frame, row) || differs_in_non_grammar_chars(e, frame, row)) return false;
        v = s + row.score / 12;
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

void promote_long_candidate_by_divergent_evidence(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.short_exact || frame.syllable_count < 6 || !top_is_full_length(e, frame)) return;
  const std::int64_t top_score = e.list.front().score;
  // The floor of 7999 makes 8000 the lowest evidence that can win.
  const std::int32_t best =
      best_full_length_row(e, frame, 5, 7999, [&](std::int32_t, const TkxCandidate& row, std::int64_t& v) {
        if (static_cast<std::int64_t>(row.score) + 120000 < top_score) return false;
        const std::int64_t evidence = divergent_span_evidence_score(e, frame, row);
        // A strong span of the top blocks evidence from 8000 to 29999 and is overruled from 30000
        // on; the next check has no such upper limit. Below 8000 neither is asked, as the floor
        // drops the row anyway.
        if (evidence >= 8000 && evidence < 30000 && top_has_strong_divergent_span(e, frame, row)) return false;
        if (evidence >= 8000 && differs_in_non_grammar_chars(e, frame, row)) return false;
        v = evidence;
        return true;
      });
  if (best > 0) move_display_candidate(e, best, 0);
}

void promote_stronger_multi_segment_short_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.syllable_count != 3 && frame.syllable_count != 4) return;
  // A top of one segment is left alone here, whatever the rivals score.
  if (!top_is_full_length(e, frame) || segment_count(e, frame, 0) <= 1) return;
  promote_stronger_multi_segment(e, frame, 900);
}

// Unlike the short pass, this one accepts a top of any segment count. It does not look at
// short_exact; the unlocked variant below adds that check.
void promote_multi_segment_candidate_after_light_dp(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!light_dp_marked(e) || frame.syllable_count < 6 || !top_is_full_length(e, frame)) return;
  promote_stronger_multi_segment(e, frame, 96);
}

void promote_multi_segment_candidate_after_light_dp_unlocked(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.short_exact) return;
  promote_multi_segment_candidate_after_light_dp(e, frame);
}

bool is_interchangeable_char_pair(const TkxEngineConfig& mode, const std::u16string& a, const std::u16string& b) {
  // Equal texts pass before any group is consulted, even characters that are in none.
  if (a == b) return true;
  const bool traditional = mode.traditional_script();
  const std::u16string groups[][3] = {{u"的", u"地", u"得"},
                                      {u"他", u"她", u"它"},
                                      {u"一", u"以", u"已"},
                                      {u"在", u"再", u""},
                                      {u"是", traditional ? u"時" : u"时", u""}};
  for (const auto& group : groups) {
    auto in = [&](const std::u16string& c) {
      return std::find(std::begin(group), std::end(group), c) != std::end(group);
    };
    // Empty texts are refused here, so an empty one pairs with nothing but another empty one.
    if (!a.empty() && !b.empty() && in(a) && in(b)) return true;
  }
  return false;
}

bool differs_by_interchangeable_chars(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxStringArray& top,
                                      const TkxStringArray& row) {
  const auto n = static_cast<std::size_t>(frame.syllable_count);
  if (top.size() != n || row.size() != n) return false;
  std::int32_t pairs = 0;
  for (std::size_t p = 0; p < n; ++p) {
    if (same_text_ascii_ci(top[p], row[p])) continue;
    // The order matters: the count rises only for a pair that passed the group check, and a third
    // pair ends the comparison. 他高兴的跑了 against 她高兴地跑了 counts two and passes.
    if (!is_interchangeable_char_pair(e.mode, top[p], row[p]) || ++pairs > 2) return false;
  }
  // Texts that are equal apart from ASCII case have no pair and do not count as differing.
  return pairs >= 1;
}

void replace_unbacked_long_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (frame.short_exact || frame.syllable_count < 6 || !top_is_full_length(e, frame)) return;
  const TkxCandidate top = e.list.front();
  if (segment_count(e, frame, 0) > 1) return;
  // With an empty key there is no entry to look up, and the pass goes on as if the top had none.
  if (!frame.query_key.empty() && exact_lookup_has_text(e, frame.query_key, trim(top.text))) return;
  const std::int64_t t = top.score;
  const std::int64_t b = span_support_score(e, frame, top);
  const TkxStringArray top_units = e.split_text_units(trim(top.text));
  // The floor is the 32-bit minimum, so rows compete with each other and not with a value of the
  // top; the checks inside decide who may take part.
  const std::int32_t best =
      best_full_length_row(e, frame, 4, INT32_MIN, [&](std::int32_t i, const TkxCandidate& row, std::int64_t& v) {
        if (static_cast<std::int64_t>(row.score) + 150000 < t) return false;
        const std::int32_t d = segment_count(e, frame, i);
        const bool interchangeable =
            differs_by_interchangeable_chars(e, frame, top_units, e.split_text_units(trim(row.text)));
        // Three segments and 1800 more support are the normal entry price. An interchangeable
        // spelling is excused from both.
        if (d < 3 && !interchangeable) return false;
        const std::int64_t s = span_support_score(e, frame, row);
        if (s < b + 1800 && !interchangeable) return false;
        // With no support, one segment and a score of 800, an interchangeable row gets 0 + 320 +
        // 25 + 1800 = 2145.
        v = s + 320 * d + row.score / 32 + (interchangeable ? 1800 : 0);
        return true;
      });
  if (best <= 0) return;
  move_display_candidate(e, best, 0);
  // The text is read after the move, so the note names the new top, while the index is the row it
  // came from.
  if (e.mode.debug_mode)
    e.note_full_path_debug(u" vunbacked=[idx=" + int_to_text(best) + u" text=" + trim(e.list.front().text) + u"]");
}

}  // namespace kx
