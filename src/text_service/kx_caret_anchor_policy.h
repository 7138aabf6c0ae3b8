#pragma once
// Which caret source the service reports: every source the caret resolution
// collected is scored and the best one wins; and how far the caret lies from
// the start of the input, which the host uses to keep the candidate window
// where the input began.
#include <cstdint>
#include <vector>

#include "common/kx_ipc_common.h"
#include "text_service/kx_text_framework.h"

namespace kx {

struct TkxCaretCandidate {
  TkxCaretAnchorSource source = casTsf;
  TkxPoint point;
  bool valid = false;
};

struct TkxCaretPolicyInput {
  bool composing = false;
  bool terminal_like = false;
  bool context_rect_valid = false;
  TkxScreenRect context_rect;
  bool foreground_rect_valid = false;
  TkxScreenRect foreground_rect;
  bool cursor_valid = false;
  TkxPoint cursor_point;
  bool last_sent_valid = false;
  TkxPoint last_sent_point;
  bool cursor_in_context = false;
};

struct TkxCaretChoice {
  bool found = false;
  TkxPoint point;
  TkxCaretAnchorSource source = casCursor;
  std::int32_t score = INT32_MIN;
};

bool points_near(TkxPoint a, TkxPoint b, std::int32_t d);
bool in_top_left_zone(TkxPoint p, const TkxScreenRect& rect, bool rect_valid);
bool is_top_left_artifact(TkxPoint p, const TkxScreenRect& bound, bool bound_valid, TkxPoint cursor, bool cursor_valid,
                          bool composing);
bool in_header_band(TkxPoint p, TkxPoint other, const TkxScreenRect& bound, bool bound_valid);
// abs(line_bottom - y) <= max(line_height div 2, 8).
bool anchor_line_stable(std::int32_t line_bottom, std::int32_t y, std::int32_t line_height);

// The score of each candidate in list order; kx_caret_not_scored for one
// that is invalid or skipped (the cursor while composing outside a terminal).
inline constexpr std::int32_t kx_caret_not_scored = INT32_MIN;
std::vector<std::int32_t> score_caret_candidates(const std::vector<TkxCaretCandidate>& candidates,
                                                 const TkxCaretPolicyInput& input);
// The highest score wins; a tie goes to the higher-ranked source, then to
// the earlier candidate.
TkxCaretChoice choose_caret_anchor(const std::vector<TkxCaretCandidate>& candidates, const TkxCaretPolicyInput& input);

// The caret's distance from the input start on the same line; usable is
// false (and the offset 0) when the two are not on one line or the offset is
// negative or larger than the composition can span.
struct TkxInputStartOffset {
  std::int32_t offset = 0;
  bool usable = false;
};
TkxInputStartOffset input_start_offset(TkxPoint caret, TkxPoint start, std::int32_t line_height,
                                       std::int32_t composition_length);

}  // namespace kx
