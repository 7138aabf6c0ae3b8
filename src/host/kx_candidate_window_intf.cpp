/*
 * Keeps the state behind the candidate window: which pages the strip shows, where the window is
 * anchored and which click is still good. The caller owns each record and passes it back in, so a
 * result depends on the last call as well as on the new input. None of it takes a lock, and the
 * time of a click comes in as a parameter.
 */
#include "host/kx_candidate_window_intf.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

void update_candidate_viewport(TkxCandidateViewport& viewport, bool expand_on_paging, bool reset,
                               std::int32_t page_index, std::int32_t page_count, bool engine_expanded) {
  if (reset || !expand_on_paging || page_count < 2) viewport.expanded = false;
  // A reset still expands once the user has paged: the strip must show the
  // page the user is on.
  if (expand_on_paging && page_count >= 2 && (page_index > 0 || (engine_expanded && !reset))) viewport.expanded = true;

  if (page_count <= 0) {
    viewport.row_count = 0;
    viewport.first_page = 0;
    return;
  }
  if (!viewport.expanded) {
    viewport.row_count = 1;
    viewport.first_page = std::clamp(page_index, 0, page_count - 1);
    return;
  }
  viewport.row_count = std::min(page_count, 3);
  // The strip moves only as far as the visible page needs. With first_page 0, three rows and
  // page_index 4 of 5, first becomes 4 - 3 + 1 = 2, the last start that still fills all rows.
  std::int32_t first = viewport.first_page;
  if (page_index < first) first = page_index;
  if (page_index > first + viewport.row_count - 1) first = page_index - viewport.row_count + 1;
  viewport.first_page = std::clamp(first, 0, page_count - viewport.row_count);
}

TkxPoint TkxInputStartAnchor::resolve(TkxPoint point, std::int32_t line_height, std::int32_t input_start_offset,
                                      bool input_start_valid) {
  if (input_start_valid && input_start_offset >= 0) {
    valid = true;
    left = point.x - input_start_offset;
    line_bottom = point.y;
    return {left, point.y};
  }
  const std::int32_t tolerance = std::max(8, line_height / 2);
  // line_bottom is left as it was, so small vertical steps are measured from the remembered line
  // and cannot add up.
  if (valid && std::abs(line_bottom - point.y) <= tolerance && point.x >= left) return {left, point.y};
  valid = true;
  left = point.x;
  line_bottom = point.y;
  return point;
}

std::uint32_t TkxCandidateClick::issue(std::uint64_t generation, std::uint64_t epoch, std::uint64_t tick,
                                       std::int32_t page, std::int32_t slot) {
  ++m_counter;
  // After 4294967295 the counter wraps to 0, which consume refuses as "no token".
  if (m_counter == 0) ++m_counter;
  m_pending = m_counter;
  m_generation = generation;
  m_epoch = epoch;
  m_tick = tick;
  m_page = page;
  m_slot = slot;
  return m_pending;
}

bool TkxCandidateClick::consume(std::uint32_t token, std::uint64_t generation, std::uint64_t epoch, std::uint64_t now,
                                std::int32_t& page, std::int32_t& slot) {
  page = -1;
  slot = -1;
  if (token == 0 || token != m_pending) return false;
  m_pending = 0;  // a token is good for one try
  if (generation != m_generation || epoch != m_epoch) return false;
  // A click time before the issue time is refused first, so the unsigned difference cannot wrap.
  if (now < m_tick || now - m_tick > 2000) return false;
  page = m_page;
  slot = m_slot;
  return true;
}

}  // namespace kx
