/*
 * Puts the drawn windows behind the interfaces the host uses and decides once, at construction of
 * the display object, what they draw on. Host calls pass through the adapters to the drawn
 * windows, and clicks come back through callbacks. Attaching gives the host factories that hold a
 * plain pointer to the backend and points the shared DPI and screen lookups at it. The backend
 * therefore has to outlive the windows made from it, and the lookups are taken back before it
 * goes.
 */
#include "host/kx_host_windows.h"

#include "candidate_window/kx_candidate_window.h"
#include "candidate_window/kx_mode_hint_window.h"
#include "host/kx_candidate_placement.h"
#include "host/kx_engine_host.h"
#include "host/kx_host_log.h"
#include "input/kx_wubi_table.h"
#include "platform/kx_clock.h"
#include "platform/kx_display.h"
#include "platform/kx_recording_canvas.h"
#include "platform/kx_task_loop.h"
#include "platform/qt/kx_qt_drawing.h"
#include "platform/qt/kx_qt_task_loop.h"

namespace kx {

namespace {

// Adapts the drawn window, which it owns, to the interface the host knows. Calls are forwarded
// downwards unchanged, and the window's events are passed up to the handlers set on the interface.
class TkxDrawnCandidateWindow final : public IkxCandidateWindow {
 public:
  // Whether windows are on screen is settled here from the backend's name and does not change
  // later.
  explicit TkxDrawnCandidateWindow(IkxDrawingBackend& backend)
      : m_window(backend), m_on_screen(backend.name() != u"text") {
    // The handler is looked up when the event arrives, so the host may set it after construction.
    // The lambdas hold this, so the adapter has to stay at one address.
    m_window.m_on_remove_user_candidate = [this](std::int32_t index) {
      if (m_on_remove_user_candidate) m_on_remove_user_candidate(index);
    };
    m_window.m_on_prepare_candidate = [this](std::int32_t page, std::int32_t slot, std::uint64_t generation) {
      // With no handler set, a click is answered as rejected instead of calling an empty function.
      return m_on_prepare_candidate ? m_on_prepare_candidate(page, slot, generation) : ccr_rejected;
    };
    m_window.m_on_context_menu = [this] {
      if (m_on_context_menu) m_on_context_menu();
    };
  }

  void apply_appearance(const std::u16string& font_name, std::int32_t font_size, std::int32_t color_scheme,
                        bool vertical) override {
    m_window.apply_appearance(font_name, font_size, color_scheme, vertical);
  }
  void hide_window() override { m_window.hide_window(); }
  void prepare_for_anchor(TkxPoint anchor) override { m_window.prepare_for_anchor(anchor); }
  void set_debug_context(const std::u16string& text, TkxLeftContextSource source, bool document_reported) override {
    m_window.set_debug_context(text, source, document_reported);
  }
  void show_at(std::int32_t x, std::int32_t y, bool prefer_above, std::int32_t clearance,
               std::int32_t line_rise) override {
    m_window.show_at(x, y, prefer_above, clearance, line_rise);
  }
  void update_candidates(const TkxCandidateWindowContent& content) override { m_window.update_candidates(content); }
  void begin_refresh() override { m_window.begin_refresh(); }
  void end_refresh() override { m_window.end_refresh(); }
  // A popup over the text backend has no native window, so both conditions are needed.
  bool has_native_handle() const override { return m_on_screen && m_window.has_popup(); }
  // Needs only a popup, whatever the backend; rect is left untouched when there is none.
  bool get_screen_rect(TkxRect& rect) const override {
    if (!m_window.has_popup()) return false;
    rect = m_window.screen_rect();
    return true;
  }
  bool shown_page(TkxShownCandidatePage& page) const override {
    page = m_window.shown_page();
    return true;
  }
  TkxCandidateWindow& window() { return m_window; }

 private:
  TkxCandidateWindow m_window;
  bool m_on_screen;
};

class TkxDrawnModeHintWindow final : public IkxModeHintWindow {
 public:
  TkxDrawnModeHintWindow(IkxDrawingBackend& backend, TkxTaskLoop* loop)
      : m_window(backend, current_clock(), loop,
                 [](IkxDrawingBackend& b) { return b.load_brand_image(bi_brand_mark); }) {}
  void show_hint(TkxPoint anchor, std::int32_t line_height, TkxInputMode mode, std::int32_t color_scheme,
                 std::int32_t hold_ms) override {
    // Negative times become 0 before the conversion to unsigned; -1 would otherwise turn into
    // 4294967295 milliseconds.
    m_window.show_hint(anchor, line_height, mode, color_scheme, static_cast<std::uint32_t>(std::max(hold_ms, 0)));
  }
  void dismiss() override { m_window.dismiss(); }

 private:
  TkxModeHintWindow m_window;
};

}  // namespace

std::unique_ptr<IkxCandidateWindow> make_drawn_candidate_window(IkxDrawingBackend& backend) {
  auto window = std::make_unique<TkxDrawnCandidateWindow>(backend);
  window->window().m_brand_mark_source = brand_mark_at_size;
  return window;
}

// The pointer form of dynamic_cast yields null for other implementations, such as the recording
// window. The result belongs to the adapter and must not be deleted.
TkxCandidateWindow* drawn_candidate_window(IkxCandidateWindow& window) {
  auto* drawn = dynamic_cast<TkxDrawnCandidateWindow*>(&window);
  return drawn ? &drawn->window() : nullptr;
}

std::unique_ptr<IkxModeHintWindow> make_drawn_mode_hint_window(IkxDrawingBackend& backend, TkxTaskLoop* loop) {
  return std::make_unique<TkxDrawnModeHintWindow>(backend, loop);
}

TkxHostDisplay::TkxHostDisplay(TkxTaskLoop* loop, TkxBackendChoice choice) : m_loop(loop) {
  if (choice == hdb_auto && display_available()) {
    m_backend = make_qt_drawing_backend();
    if (m_backend) {
      m_on_screen = true;
      // Wubi rows no installed font draws would show as boxes.
      set_shared_wubi_text_filter(installed_fonts_draw);
      write_host_log(u"candidate window: drawn with Qt on the display");
    } else {
      write_host_log(u"candidate window: the display could not be opened; pages are kept as text");
    }
  } else if (choice == hdb_auto) {
    write_host_log(u"candidate window: no display; pages are kept as text");
  }
  // Reached with hdb_text, without a display and when Qt fails to start. After this line the
  // backend is never null, which backend() relies on.
  if (!m_backend) m_backend = std::make_unique<TkxRecordingDrawingBackend>();
}

void TkxHostDisplay::run(TkxTaskLoop& loop) {
  if (m_on_screen)
    run_task_loop_with_qt(loop);
  else
    loop.run();
}

// This body runs before the members are destroyed, so the shared lookups let go of the backend
// while it still exists. The loop, if given, must outlive this object.
TkxHostDisplay::~TkxHostDisplay() {
  detach();
  if (m_loop) m_loop->withdraw(this);
}

void TkxHostDisplay::attach(TkxEngineHost& host) {
  // The factories capture these two pointers instead of this, so they depend on the backend and
  // the loop, not on the display object's own fields.
  IkxDrawingBackend* backend = m_backend.get();
  TkxTaskLoop* loop = m_loop;
  host.m_candidate_window_factory = [backend] { return make_drawn_candidate_window(*backend); };
  host.m_mode_hint_window_factory = [backend, loop] { return make_drawn_mode_hint_window(*backend, loop); };
  set_monitor_dpi_source([backend](TkxPoint point) { return backend->dpi_at(point); });
  set_virtual_screen_source([backend](TkxRect& screen) { return backend->virtual_screen(screen); });
  m_attached = true;
}

void TkxHostDisplay::detach() {
  // A display that was never attached leaves lookups set by someone else alone, and a second call
  // does nothing. The host's factories are not reset here, so the host must make no windows once
  // the backend is gone.
  if (m_attached) {
    set_monitor_dpi_source({});
    set_virtual_screen_source({});
  }
  m_attached = false;
}

}  // namespace kx
