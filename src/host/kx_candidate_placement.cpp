/*
 * Supplies the numbers and yes-or-no answers that placing the candidate window needs. Sizes and
 * gaps run from monitor_dpi_at through mul_div, and each is kept from falling below its unscaled
 * value. The DPI and screen sources are process-wide, each behind its own lock; without them the
 * code assumes 96 dpi and accepts every caret.
 */
#include "host/kx_candidate_placement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace kx {

namespace {

std::mutex& dpi_source_lock() {
  static std::mutex lock;
  return lock;
}

// The reference is to shared state, so use it only while holding dpi_source_lock. The
// function-local static is built on first use, whatever the start-up order.
TkxMonitorDpiSource& dpi_source() {
  static TkxMonitorDpiSource source;
  return source;
}

std::mutex& screen_source_lock() {
  static std::mutex lock;
  return lock;
}

TkxVirtualScreenSource& screen_source() {
  static TkxVirtualScreenSource source;
  return source;
}

// How far outside the screens a caret may lie and still be believed.
constexpr std::int32_t kVirtualScreenMargin = 200;

}  // namespace

// A check that has already copied the previous source still finishes with it, so what that source
// captures must outlive such a call.
void set_virtual_screen_source(TkxVirtualScreenSource source) {
  std::lock_guard<std::mutex> guard(screen_source_lock());
  screen_source() = std::move(source);
}

bool caret_on_virtual_screen(TkxPoint point) {
  TkxVirtualScreenSource source;
  {
    // Only the copy is made under the lock. The source runs after it is released, so it may
    // install another source without deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(screen_source_lock());
    source = screen_source();
  }
  TkxRect screen;
  // The order matters: screen is filled by the call, so it can be tested for emptiness only
  // afterwards.
  if (!source || !source(screen) || screen.empty()) return true;
  return screen.inflated(kVirtualScreenMargin).contains(point);
}

std::int32_t caret_anchor_source_rank(TkxCaretAnchorSource source) {
  switch (source) {
    case casImm: return 7;
    case casComlessFallback: return 6;
    case casTsf: return 5;
    case casGui: return 4;
    case casCaretPos: return 3;
    case casLastSent: return 2;
    case casCursor: return 1;
  }
  // Reached by values outside the enumerators, which thus lose to every known source.
  return 0;
}

std::u16string caret_anchor_source_name(TkxCaretAnchorSource source) {
  switch (source) {
    case casTsf: return u"tsf";
    case casGui: return u"gui";
    case casCaretPos: return u"caret";
    case casLastSent: return u"last_sent";
    case casCursor: return u"cursor";
    case casImm: return u"imm";
    case casComlessFallback: return u"comless_fallback";
  }
  return u"unknown";
}

bool prefers_above_caret(bool comless_target, TkxCaretAnchorSource source) {
  return comless_target && (source == casImm || source == casComlessFallback);
}

void set_monitor_dpi_source(TkxMonitorDpiSource source) {
  std::lock_guard<std::mutex> guard(dpi_source_lock());
  dpi_source() = std::move(source);
}

// Rounds on magnitudes and puts the sign back last: 10 * 120 / 96 is (1200 + 48) / 96 = 13, and
// -10 gives -13. The 64-bit product of two 32-bit values cannot overflow.
std::int32_t mul_div(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const std::uint64_t magnitude = static_cast<std::uint64_t>(product < 0 ? -product : product);
  const std::uint64_t divisor = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(denominator)));
  const std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
  // The limit applies to the magnitude, so a result of -2147483648 is refused with -1 too.
  if (quotient > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  const std::int64_t result = static_cast<std::int64_t>(quotient);
  return static_cast<std::int32_t>(negative ? -result : result);
}

std::int32_t monitor_dpi_at(TkxPoint point) {
  TkxMonitorDpiSource source;
  {
    std::lock_guard<std::mutex> guard(dpi_source_lock());
    source = dpi_source();
  }
  if (!source) return 96;
  const std::int32_t dpi = source(point);
  return dpi > 0 ? dpi : 96;
}

std::int32_t scaled_min_pixels(std::int32_t pixels, TkxPoint point) {
  // The maximum also covers the -1 that mul_div returns when the scaled value does not fit.
  return std::max(pixels, mul_div(pixels, monitor_dpi_at(point), 96));
}

std::int32_t candidate_vertical_offset(std::int32_t base, TkxPoint point, std::int32_t line_height,
                                       bool terminal_like_target, TkxCaretAnchorSource source) {
  const std::int32_t dpi = monitor_dpi_at(point);
  const std::int32_t scaled = std::max(base, mul_div(base, dpi, 96));
  if (line_height <= 0 || source != casTsf) return scaled;
  if (!terminal_like_target) {
    // A tenth of the line height, at least the scaled base and at most 10 scaled pixels: at 96 dpi
    // with base 6, a line of 80 gives 8.
    return std::min(std::max(mul_div(10, dpi, 96), scaled), std::max(mul_div(line_height, 1, 10), scaled));
  }
  // Thousandths of the line height, rising in a straight line from 400 at 96 dpi to 1000 at 144;
  // 120 dpi gives 400 + 24 * 600 / 48 = 700.
  std::int32_t factor;
  if (dpi <= 96)
    factor = 400;
  else if (dpi >= 144)
    factor = 1000;
  else
    factor = 400 + mul_div(dpi - 96, 600, 48);
  return std::min(std::max(mul_div(24, dpi, 96), scaled), std::max(mul_div(line_height, factor, 1000), scaled));
}

bool candidate_lists_equal(const TkxCandidateList& a, const TkxCandidateList& b) { return a == b; }

// path_text, corpus_score and feedback_count are left out, so a change in those alone does not
// count as a new completion.
bool one_key_completions_equal(const TkxOneKeyCompletion& a, const TkxOneKeyCompletion& b) {
  return a.text == b.text && a.full_pinyin == b.full_pinyin && a.anchor_text == b.anchor_text &&
         a.suffix_text == b.suffix_text && a.anchor_path == b.anchor_path && a.weight == b.weight &&
         a.source == b.source;
}

}  // namespace kx
