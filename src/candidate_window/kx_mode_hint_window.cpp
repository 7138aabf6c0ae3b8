/*
 * Draws the mode badge into an image once per show, then presents that same image again and again
 * with a changing alpha. show_hint prepares popup, image and position and notes the start time;
 * fade_tick derives the alpha from the clock, so late or missed ticks do not stretch the fade. The
 * popup is made at the first show and reused after hiding.
 */
#include "candidate_window/kx_mode_hint_window.h"

#include "candidate_window/kx_candidate_theme.h"
#include "candidate_window/kx_dpi_scale.h"
#include "platform/kx_task_loop.h"

namespace kx {

namespace {

constexpr std::uint32_t kFadeIntervalMs = 15;
// Where the monitor cannot be told.
constexpr TkxRect kFallbackWorkArea{0, 0, 1920, 1080};

}  // namespace

TkxModeHintWindow::TkxModeHintWindow(IkxDrawingBackend& backend, IkxClock& clock, TkxTaskLoop* loop,
                                     TkxBrandMarkLoader brand_mark)
    : m_backend(backend), m_clock(clock), m_loop(loop), m_brand_mark(std::move(brand_mark)) {}

TkxModeHintWindow::~TkxModeHintWindow() {
  // The timer's callback captures this, so it must be stopped before the object goes away.
  stop_timer();
  if (m_loop) m_loop->withdraw(this);
}

void TkxModeHintWindow::stop_timer() {
  if (m_timer != 0 && m_loop) m_loop->kill_timer(m_timer);
  // Zero means no timer is running; show_hint relies on it to decide whether to start one.
  m_timer = 0;
}

bool TkxModeHintWindow::render_badge(TkxInputMode mode, std::int32_t color_scheme, std::int32_t dpi) {
  // Dropped first, so a failed draw leaves no old badge behind for present_layer to show.
  m_surface.reset();
  const TkxCandidateColorTheme theme = build_candidate_color_theme(color_scheme);
  std::unique_ptr<IkxImage> brand = m_brand_mark ? m_brand_mark(m_backend) : nullptr;
  const TkxModeHintMetrics m = mode_hint_metrics(dpi, brand != nullptr);
  m_width = m.width;
  m_height = m.height;
  m_surface = m_backend.make_image(m.width, m.height);
  if (!m_surface) return false;
  IkxCanvas& canvas = m_surface->canvas();
  canvas.clear_transparent();
  const double w = static_cast<double>(m.width);
  const double h = static_cast<double>(m.height);
  // The half-pixel offset puts the outline on the centres of the edge pixels.
  canvas.rounded_path(0.5, 0.5, w - 1.0, h - 1.0, static_cast<double>(m.radius), theme.background_color,
                      theme.border_color);
  std::int32_t letter_left = m.padding;
  if (brand) {
    const std::int32_t top = (m.height - m.icon) / 2;
    canvas.draw_image(*brand, {m.padding, top, m.padding + m.icon, top + m.icon});
    letter_left = m.padding + m.icon + m.icon_gap;
  }
  const TkxFont font{m_backend.measurer().default_family(), -m.letter};
  canvas.draw_text(mode == im_english ? u"英" : u"中", {letter_left, 0, m.width, m.height}, tf_left | tf_antialiased,
                   font, theme.text_color);
  return true;
}

void TkxModeHintWindow::show_hint(TkxPoint anchor, std::int32_t line_height, TkxInputMode mode,
                                  std::int32_t color_scheme, std::uint32_t hold_ms) {
  // If no popup can be made, nothing changes and the next show tries again.
  if (!m_handle) m_handle = m_backend.make_popup(pk_click_through);
  if (!m_handle) return;
  const std::int32_t dpi = effective_dpi(m_backend.dpi_at(anchor));
  if (!render_badge(mode, color_scheme, dpi)) {
    // An earlier badge may still be on screen with its timer running, so a failed redraw takes it
    // down.
    hide_now();
    return;
  }
  TkxRect work_area;
  if (!m_backend.work_area_at(anchor, work_area)) work_area = kFallbackWorkArea;
  m_position = place_mode_hint(anchor, line_height, m_width, m_height, scale_for_dpi(4, dpi), work_area);
  m_hold_ms = hold_ms;
  m_shown_tick = m_clock.now_ms();
  m_visible = true;
  // Presented fully transparent before show(), so the popup does not appear with the alpha of an
  // earlier fade.
  present_layer(0);
  m_handle->show();
  // A show during a running fade keeps the existing timer; the new m_shown_tick alone restarts the
  // fade.
  if (m_loop && m_timer == 0) m_timer = m_loop->set_timer(this, kFadeIntervalMs, [this] { fade_tick(); });
}

void TkxModeHintWindow::fade_tick() {
  if (!m_visible) {
    stop_timer();
    return;
  }
  const std::uint64_t now = m_clock.now_ms();
  // The tick is unsigned, so a clock reading before the start counts as 0 instead of wrapping to a
  // huge elapsed time that would hide the badge.
  const std::uint64_t elapsed = now >= m_shown_tick ? now - m_shown_tick : 0;
  const std::int32_t alpha = mode_hint_alpha(elapsed, m_hold_ms);
  if (alpha < 0) {
    hide_now();
    return;
  }
  present_layer(static_cast<std::uint8_t>(alpha));
}

void TkxModeHintWindow::present_layer(std::uint8_t alpha) {
  if (!m_handle || !m_surface) return;
  m_alpha = alpha;
  m_handle->present(*m_surface, m_position, alpha);
}

void TkxModeHintWindow::dismiss() {
  if (m_visible) hide_now();
}

void TkxModeHintWindow::hide_now() {
  m_visible = false;
  stop_timer();
  if (m_handle) m_handle->hide();
}

}  // namespace kx
