#pragma once
// The input-mode badge: a click-through popup with a rounded, antialiased
// badge holding "中" or "英" (and the brand mark when there is one), faded
// in, held and faded out by a 15 ms timer on the main thread. Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>

#include "candidate_window/kx_mode_hint_policy.h"
#include "platform/kx_clock.h"
#include "platform/kx_drawing.h"

namespace kx {

class TkxTaskLoop;

class TkxModeHintWindow {
 public:
  // The brand mark, when given, is asked for at every show. Without a loop
  // the owner calls fade_tick itself.
  using TkxBrandMarkLoader = std::function<std::unique_ptr<IkxImage>(IkxDrawingBackend&)>;
  TkxModeHintWindow(IkxDrawingBackend& backend, IkxClock& clock, TkxTaskLoop* loop, TkxBrandMarkLoader brand_mark = {});
  ~TkxModeHintWindow();
  TkxModeHintWindow(const TkxModeHintWindow&) = delete;
  TkxModeHintWindow& operator=(const TkxModeHintWindow&) = delete;

  // Draws the badge for the mode in the scheme's colours at the DPI of the
  // anchor, places it and starts the fade from transparent.
  void show_hint(TkxPoint anchor, std::int32_t line_height, TkxInputMode mode, std::int32_t color_scheme,
                 std::uint32_t hold_ms);
  // Hides the badge at once when it is visible.
  void dismiss();
  // One step of the fade (the timer's tick).
  void fade_tick();

  bool visible() const { return m_visible; }
  // The badge drawn last, before the fade's alpha.
  const IkxImage* surface() const { return m_surface.get(); }
  // Width and height of the badge drawn last, its position, and the alpha
  // presented last.
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  TkxPoint m_position;
  std::int32_t m_alpha = 0;

 private:
  bool render_badge(TkxInputMode mode, std::int32_t color_scheme, std::int32_t dpi);
  void present_layer(std::uint8_t alpha);
  void hide_now();
  void stop_timer();

  IkxDrawingBackend& m_backend;
  IkxClock& m_clock;
  TkxTaskLoop* m_loop;
  TkxBrandMarkLoader m_brand_mark;
  std::unique_ptr<IkxPopupWindow> m_handle;
  std::unique_ptr<IkxImage> m_surface;
  std::uint64_t m_shown_tick = 0;
  std::uint32_t m_hold_ms = 0;
  bool m_visible = false;
  std::uint64_t m_timer = 0;
};

}  // namespace kx
