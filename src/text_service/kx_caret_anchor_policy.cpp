/*
 * Turns a list of possible caret positions into one choice, using integer scores built from each
 * source's base value and from how the points lie relative to each other, the window and the last
 * sent point. choose_caret_anchor calls score_caret_candidates, which first gathers facts about
 * the whole list and then scores candidate by candidate, so a score depends on which others are
 * present. The small geometry tests supply those facts. Separately, input_start_offset measures
 * how far the caret lies from the input start. Nothing is kept between calls.
 */
#include "text_service/kx_caret_anchor_policy.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kx {

namespace {

// The first valid point of each of these three sources, empty when the list has none.
struct Primary {
  std::optional<TkxPoint> tsf, gui, caret_pos;
};

// Composing reverses the order of casTsf and casGui: 320 to 250 while composing, 255 to 300
// otherwise. Changing a gap changes which of the later bonuses and penalties can overturn the
// order.
int base_score(TkxCaretAnchorSource source, bool composing) {
  switch (source) {
    case casTsf: return composing ? 320 : 255;
    case casGui: return composing ? 250 : 300;
    case casCaretPos: return composing ? 245 : 295;
    case casLastSent: return composing ? 165 : 185;
    case casCursor: return composing ? 80 : 120;
    case casImm: return composing ? 420 : 390;
    case casComlessFallback: return composing ? 110 : 150;
  }
  return 0;
}

// Matters only on equal scores. casLastSent and casComlessFallback share rank 2, so between those
// two the earlier candidate wins.
int tie_rank(TkxCaretAnchorSource source, bool composing) {
  switch (source) {
    case casTsf: return composing ? 5 : 3;
    case casGui: return composing ? 4 : 5;
    case casCaretPos: return composing ? 3 : 4;
    case casLastSent: return 2;
    case casCursor: return 1;
    case casImm: return 6;
    case casComlessFallback: return 2;
  }
  return 0;
}

// With all three points in the suspect corner, a casTsf point well to the right of or below the
// other two is still believed. With the pair at (10, 20), a point at (10, 95) passes, as 95 >= 20
// + 72, and so escapes the 220 penalty.
bool tsf_point_beyond_artifact_pair(const Primary& p, const TkxScreenRect& bound, bool bound_valid,
                                    const TkxCaretPolicyInput& in) {
  if (!in.terminal_like || !in.composing || !p.tsf || !p.gui || !p.caret_pos) return false;
  const auto artifact = [&](TkxPoint q) {
    return is_top_left_artifact(q, bound, bound_valid, in.cursor_point, in.cursor_valid, in.composing);
  };
  if (!artifact(*p.tsf) || !points_near(*p.gui, *p.caret_pos, 96) || !artifact(*p.gui) || !artifact(*p.caret_pos))
    return false;
  const std::int32_t max_x = std::max(p.gui->x, p.caret_pos->x);
  const std::int32_t max_y = std::max(p.gui->y, p.caret_pos->y);
  return p.tsf->x >= max_x + 120 || p.tsf->y >= max_y + 72;
}

}  // namespace

// Each axis is checked on its own, limit included, so the area is a square. Subtracting in 64 bits
// keeps far-apart coordinates from overflowing.
bool points_near(TkxPoint a, TkxPoint b, std::int32_t d) {
  return std::abs(static_cast<std::int64_t>(a.x) - b.x) <= d && std::abs(static_cast<std::int64_t>(a.y) - b.y) <= d;
}

// For a rectangle at (100, 100) the zone is x 52..196 and y 52..280, so it also reaches 48 outside
// the corner.
bool in_top_left_zone(TkxPoint p, const TkxScreenRect& rect, bool rect_valid) {
  return rect_valid && p.x >= rect.left - 48 && p.x <= rect.left + 96 && p.y >= rect.top - 48 && p.y <= rect.top + 180;
}

// A valid cursor within 180 on both axes lifts the suspicion from a point in the corner.
bool is_top_left_artifact(TkxPoint p, const TkxScreenRect& bound, bool bound_valid, TkxPoint cursor, bool cursor_valid,
                          bool composing) {
  return composing && in_top_left_zone(p, bound, bound_valid) && !(cursor_valid && points_near(p, cursor, 180));
}

// The two limits are 32 apart, so two points just either side of the band's edge do not count:
// with top 0 and p.y 180, other.y must be at least 213.
bool in_header_band(TkxPoint p, TkxPoint other, const TkxScreenRect& bound, bool bound_valid) {
  return bound_valid && p.y <= bound.top + 180 && other.y > bound.top + 212;
}

bool anchor_line_stable(std::int32_t line_bottom, std::int32_t y, std::int32_t line_height) {
  return std::abs(static_cast<std::int64_t>(line_bottom) - y) <= std::max(line_height / 2, 8);
}

std::vector<std::int32_t> score_caret_candidates(const std::vector<TkxCaretCandidate>& candidates,
                                                 const TkxCaretPolicyInput& in) {
  std::vector<std::int32_t> scores(candidates.size(), kx_caret_not_scored);
  if (candidates.empty()) return scores;
  const bool bound_valid = in.context_rect_valid || in.foreground_rect_valid;
  // The context rectangle is preferred; the foreground one is a fallback. With neither, the
  // artifact and header penalties cannot apply.
  const TkxScreenRect bound = in.context_rect_valid ? in.context_rect : in.foreground_rect;
  Primary p;
  for (const TkxCaretCandidate& c : candidates) {
    if (!c.valid) continue;
    if (c.source == casTsf && !p.tsf) p.tsf = c.point;
    if (c.source == casGui && !p.gui) p.gui = c.point;
    if (c.source == casCaretPos && !p.caret_pos) p.caret_pos = c.point;
  }
  const auto artifact = [&](TkxPoint q) {
    return is_top_left_artifact(q, bound, bound_valid, in.cursor_point, in.cursor_valid, in.composing);
  };
  const bool beyond_pair = tsf_point_beyond_artifact_pair(p, bound, bound_valid, in);
  // A last sent point that is itself suspect gives no support to candidates near it.
  const bool last_artifact = in.last_sent_valid && artifact(in.last_sent_point);
  const bool tsf_artifact = p.tsf && artifact(*p.tsf) && !beyond_pair;
  const bool pair = p.gui && p.caret_pos && points_near(*p.gui, *p.caret_pos, 96);
  bool tsf_far = false, pair_near_last = false, tsf_beyond_pair = false;
  if (pair && p.tsf) {
    // Far means away from both points of the pair; lying within 140 of either one is enough to
    // prevent it.
    tsf_far = !points_near(*p.gui, *p.tsf, 140) && !points_near(*p.caret_pos, *p.tsf, 140);
    pair_near_last = in.last_sent_valid && !last_artifact &&
                     (points_near(in.last_sent_point, *p.gui, 96) || points_near(in.last_sent_point, *p.caret_pos, 96));
    // The pair sits in the corner while casTsf lies at least 160 right and 120 below it, so casTsf
    // is favoured. With the pair at (10, 20) and casTsf at (400, 500), casTsf gets 320 + 55 + 45 =
    // 420.
    tsf_beyond_pair = tsf_far && !tsf_artifact && !pair_near_last && artifact(*p.gui) && artifact(*p.caret_pos) &&
                      p.tsf->x >= std::max(p.gui->x, p.caret_pos->x) + 160 &&
                      p.tsf->y >= std::max(p.gui->y, p.caret_pos->y) + 120;
  }
  // The valid candidate of another source, not the cursor and no artifact,
  // lowest on screen; the first wins ties.
  const auto lowest_trusted_other = [&](TkxCaretAnchorSource source) -> std::optional<TkxPoint> {
    if (!bound_valid) return std::nullopt;
    std::optional<TkxPoint> best;
    for (const TkxCaretCandidate& c : candidates) {
      if (!c.valid || c.source == source || c.source == casCursor || artifact(c.point)) continue;
      if (!best || c.point.y > best->y) best = c.point;
    }
    return best;
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const TkxCaretCandidate& c = candidates[i];
    if (!c.valid) continue;
    // Outside a terminal, the cursor competes during composition only when it lies in the context.
    if (c.source == casCursor && in.composing && !in.terminal_like && !in.cursor_in_context) continue;
    int score = base_score(c.source, in.composing);
    const bool is_artifact = artifact(c.point);
    bool penalised = is_artifact && !(c.source == casTsf && beyond_pair);
    const bool near_last = in.last_sent_valid && !last_artifact && points_near(c.point, in.last_sent_point, 96);
    bool partner_agrees = false;
    if (c.source == casGui) partner_agrees = p.caret_pos && points_near(c.point, *p.caret_pos, 96);
    if (c.source == casCaretPos) partner_agrees = p.gui && points_near(c.point, *p.gui, 96);
    // Two witnesses, the partner source and the last sent point, outweigh a place in the corner.
    if (partner_agrees && near_last) penalised = false;
    if (penalised) score -= 220;
    // A point confirmed by its partner is spared the header check, unless it is still penalised.
    if (!partner_agrees || penalised) {
      const std::optional<TkxPoint> other = lowest_trusted_other(c.source);
      if (other && in_header_band(c.point, *other, bound, bound_valid)) score -= 180;
    }
    if (near_last) score += 30;
    if (in.composing) {
      switch (c.source) {
        // A suspect casTsf at (10, 20) against a pair at (400, 500), window at (0, 0), gets 320 -
        // 220 - 180 - 120 = -200 outside a terminal with no last point.
        case casTsf:
          if (!penalised) score += 55;
          if (pair_near_last && tsf_far && !in.terminal_like) score -= 220;
          if (tsf_beyond_pair)
            score += 45;
          else if (pair && tsf_far)
            score -= 120;
          break;
        case casGui:
        case casCaretPos:
          // In that same case casGui gets 250 + 80 + 35 + 45 = 410. Were casTsf far away but not
          // suspect, the last step would be -55, giving 310.
          if (pair && !penalised && !tsf_beyond_pair) {
            score += 80;
            if (tsf_far) score += 35;
            if (p.tsf) {
              if (points_near(c.point, *p.tsf, 140))
                score += 12;
              else if (tsf_artifact)
                score += 45;
              else
                score -= 55;
            }
          }
          if (tsf_beyond_pair && p.tsf && !tsf_artifact) score -= 160;
          break;
        case casLastSent:
          // An old position should yield to a live one: in a terminal a believable casTsf costs it
          // 60 when close and 220 when it has moved away.
          score -= 20;
          if (in.terminal_like) {
            if (is_artifact) score -= 80;
            if (p.tsf && !tsf_artifact) score -= points_near(c.point, *p.tsf, 140) ? 60 : 220;
          }
          break;
        default: break;
      }
    } else if (c.source == casGui || c.source == casCaretPos) {
      score += 25;
      if (pair) score += 25;
    }
    scores[i] = score;
  }
  return scores;
}

TkxCaretChoice choose_caret_anchor(const std::vector<TkxCaretCandidate>& candidates, const TkxCaretPolicyInput& in) {
  TkxCaretChoice choice;
  const std::vector<std::int32_t> scores = score_caret_candidates(candidates, in);
  int best_rank = -1;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (scores[i] == kx_caret_not_scored) continue;
    const int rank = tie_rank(candidates[i].source, in.composing);
    // Scores may be negative, so found, not the score's sign, tells whether there is a choice yet.
    // The strict comparisons keep the earlier candidate on a full tie.
    if (!choice.found || scores[i] > choice.score || (scores[i] == choice.score && rank > best_rank)) {
      choice.found = true;
      choice.point = candidates[i].point;
      choice.source = candidates[i].source;
      choice.score = scores[i];
      best_rank = rank;
    }
  }
  return choice;
}

TkxInputStartOffset input_start_offset(TkxPoint caret, TkxPoint start, std::int32_t line_height,
                                       std::int32_t composition_length) {
  TkxInputStartOffset out;
  const std::int64_t offset = static_cast<std::int64_t>(caret.x) - start.x;
  // Line heights below 16 count as 16 and negative lengths as 0, so the limit is at least 64. A
  // wider offset is taken as not belonging to this composition.
  const std::int64_t limit =
      std::max<std::int64_t>(64, 2LL * std::max(16, line_height) * (std::max(0, composition_length) + 2));
  if (anchor_line_stable(caret.y, start.y, line_height) && offset >= 0 && offset <= limit) {
    out.offset = static_cast<std::int32_t>(offset);
    out.usable = true;
  }
  return out;
}

}  // namespace kx
