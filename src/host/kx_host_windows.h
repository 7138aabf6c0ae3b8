#pragma once
// The windows the program draws: the candidate window and the input-mode
// badge over one drawing backend, chosen when the program starts. With a
// display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) that is Qt, and the
// main thread runs Qt's event loop with the task loop's work posted into it;
// without one it is the text backend: the
// windows keep their rows and layout, draw into display lists nobody sees,
// and a terminal client reads the page they would show (GET_CANDIDATE_PAGE).
#include <cstdint>
#include <memory>

#include "host/kx_candidate_window_intf.h"
#include "host/kx_mode_hint_window_intf.h"
#include "platform/kx_drawing.h"

namespace kx {

class TkxCandidateWindow;
class TkxEngineHost;
class TkxTaskLoop;

// The candidate window over a backend (the backend outlives it).
std::unique_ptr<IkxCandidateWindow> make_drawn_candidate_window(IkxDrawingBackend& backend);
// The window behind one made by make_drawn_candidate_window, else null.
TkxCandidateWindow* drawn_candidate_window(IkxCandidateWindow& window);
// The badge over a backend; its fade runs on the loop's timer.
std::unique_ptr<IkxModeHintWindow> make_drawn_mode_hint_window(IkxDrawingBackend& backend, TkxTaskLoop* loop);

class TkxHostDisplay {
 public:
  enum TkxBackendChoice : std::uint8_t { hdb_auto, hdb_text };
  // hdb_auto: Qt when a display is there and Qt starts, else text; the log
  // says which once. Main thread only.
  TkxHostDisplay(TkxTaskLoop* loop, TkxBackendChoice choice = hdb_auto);
  ~TkxHostDisplay();
  TkxHostDisplay(const TkxHostDisplay&) = delete;
  TkxHostDisplay& operator=(const TkxHostDisplay&) = delete;

  // Gives the host (and its sessions from now on) windows over the backend,
  // and the monitor DPI of the backend to its placement helpers.
  void attach(TkxEngineHost& host);
  // Takes the monitor DPI source back (before the backend goes).
  void detach();

  // Runs the main loop until it quits: inside Qt's event loop when the
  // windows are on screen, else the task loop's own run().
  void run(TkxTaskLoop& loop);

  IkxDrawingBackend& backend() { return *m_backend; }
  bool draws_on_screen() const { return m_on_screen; }

 private:
  TkxTaskLoop* m_loop;
  std::unique_ptr<IkxDrawingBackend> m_backend;
  bool m_on_screen = false;
  bool m_attached = false;
};

}  // namespace kx
