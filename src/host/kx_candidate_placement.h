#pragma once
// Small pure helpers of candidate placement: tie-break ranks of caret-anchor
// sources, monitor DPI and scaling that never shrinks, the gap between the
// caret and the window, and the equality tests that decide whether a newly
// read page or one-key completion differs from the stored one.
#include <cstdint>
#include <functional>
#include <string>

#include "common/kx_ipc_common.h"
#include "common/kx_types.h"
#include "platform/kx_geometry.h"

namespace kx {

// Higher wins when two caret reports have the same anchor score.
std::int32_t caret_anchor_source_rank(TkxCaretAnchorSource source);
// "tsf", "gui", "caret", "last_sent", "cursor", "imm", "comless_fallback",
// else "unknown".
std::u16string caret_anchor_source_name(TkxCaretAnchorSource source);
// The target has no composition position and the anchor came from the IMM
// caret or the fallback for such targets.
bool prefers_above_caret(bool comless_target, TkxCaretAnchorSource source);

// Reports the effective horizontal DPI of the monitor nearest to a point, or
// 0 when it cannot tell. No display layer exists yet, so by default every
// point is on a 96-dpi monitor; tests and a later window layer install one.
using TkxMonitorDpiSource = std::function<std::int32_t(TkxPoint)>;
void set_monitor_dpi_source(TkxMonitorDpiSource source);  // empty restores the default

// The desktop's screens as one rectangle (the union of the monitors) on the
// main thread, false when unknown; the display layer installs its backend's.
using TkxVirtualScreenSource = std::function<bool(TkxRect&)>;
void set_virtual_screen_source(TkxVirtualScreenSource source);  // empty: unknown screens
// A reported caret is plausible on the virtual screen widened by 200 pixels
// on every side; with the screens unknown every point is.
bool caret_on_virtual_screen(TkxPoint point);

// Multiply, then divide rounding to the nearest (halves away from zero);
// -1 when the divisor is 0.
std::int32_t mul_div(std::int32_t number, std::int32_t numerator, std::int32_t denominator);
// The DPI of the monitor nearest to the point; 96 when unknown or 0.
std::int32_t monitor_dpi_at(TkxPoint point);
// pixels scaled from 96 dpi to the monitor at the point, never less than pixels.
std::int32_t scaled_min_pixels(std::int32_t pixels, TkxPoint point);
// Gap between the caret and the top of the candidate window; callers pass
// base 6 when the client reported a caret, else 20.
std::int32_t candidate_vertical_offset(std::int32_t base, TkxPoint point, std::int32_t line_height,
                                       bool terminal_like_target, TkxCaretAnchorSource source);

// Same rows in the same order, every shown field equal (texts exactly).
bool candidate_lists_equal(const TkxCandidateList& a, const TkxCandidateList& b);
// Same text, pinyin, anchor, suffix, anchor path, weight and source.
bool one_key_completions_equal(const TkxOneKeyCompletion& a, const TkxOneKeyCompletion& b);

}  // namespace kx
