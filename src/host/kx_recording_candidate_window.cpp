/*
 * Calls that drive these windows are turned into data: arguments are appended to a public list for
 * that kind of call, or a counter, flag or string is changed, and nothing is drawn. The lists
 * share one bounded append, while the counters go on past that bound. Order is kept within a list
 * but not between lists, so a show and a fill cannot be sequenced from them.
 */
#include "host/kx_recording_candidate_window.h"

namespace kx {

namespace {

// The program runs on these windows until the real ones exist: keep only the
// recent history so a long session does not grow without bound.
template <typename T>
void record(std::vector<T>& history, T item) {
  // Dropping before appending holds the size at the limit: at 64 entries the oldest goes, 63
  // remain and the push makes 64 again.
  if (history.size() >= kx_recording_window_history) history.erase(history.begin());
  history.push_back(std::move(item));
}

}  // namespace

void TkxRecordingCandidateWindow::apply_appearance(const std::u16string& font_name, std::int32_t font_size,
                                                   std::int32_t color_scheme, bool vertical) {
  record(m_appearances, TkxAppearance{font_name, font_size, color_scheme, vertical});
}

void TkxRecordingCandidateWindow::hide_window() {
  ++m_hide_count;
  m_visible = false;
}

void TkxRecordingCandidateWindow::prepare_for_anchor(TkxPoint anchor) { record(m_prepared_anchors, anchor); }

void TkxRecordingCandidateWindow::set_debug_context(const std::u16string& text, TkxLeftContextSource, bool) {
  m_debug_context = text;
}

void TkxRecordingCandidateWindow::show_at(std::int32_t x, std::int32_t y, bool prefer_above, std::int32_t clearance,
                                          std::int32_t line_rise) {
  record(m_shows, TkxShowCall{x, y, prefer_above, clearance, line_rise});
  m_visible = true;
}

void TkxRecordingCandidateWindow::update_candidates(const TkxCandidateWindowContent& content) {
  record(m_fills, content);
  // The content is already at the back of m_fills when the callback runs. An empty function is
  // skipped because calling it would throw.
  if (m_on_fill) m_on_fill(content);
}

bool TkxRecordingCandidateWindow::get_screen_rect(TkxRect& rect) const {
  // On false, rect keeps whatever the caller had in it.
  if (!m_native_handle) return false;
  rect = m_screen_rect;
  return true;
}

void TkxRecordingModeHintWindow::show_hint(TkxPoint anchor, std::int32_t line_height, TkxInputMode mode,
                                           std::int32_t color_scheme, std::int32_t hold_ms) {
  record(m_hints, TkxHint{anchor, line_height, mode, color_scheme, hold_ms});
}

void TkxRecordingModeHintWindow::dismiss() { ++m_dismiss_count; }

std::unique_ptr<IkxCandidateWindow> make_recording_candidate_window() {
  return std::make_unique<TkxRecordingCandidateWindow>();
}

std::unique_ptr<IkxModeHintWindow> make_recording_mode_hint_window() {
  return std::make_unique<TkxRecordingModeHintWindow>();
}

}  // namespace kx
