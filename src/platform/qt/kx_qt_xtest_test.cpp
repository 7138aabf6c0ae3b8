// The Space that a click of a client without a click window types: sent
// through XTest to the focused window of a private X server (Xvfb), and
// received there by a window of this test. Built outside the unity batches
// (src/CMakeLists.txt): Xlib's macros must reach no other test file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/kx_child_process.h"
#include "platform/kx_dynamic_library.h"
#include "platform/qt/kx_qt_drawing.h"
#include "platform/testing/kx_test_wait.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kx {
namespace {

const char* const kx_xvfb_program = "/usr/bin/Xvfb";

// The Xlib calls of the receiving side, bound at run time like the backend's
// own (the tests link no X library).
struct TkxXlib {
  TkxLibraryHandle library = load_dynamic_library("libX11.so.6");
  template <typename T>
  T bind(const char* name) const {
    return reinterpret_cast<T>(find_library_symbol(library, name));
  }
  decltype(&XOpenDisplay) open_display = bind<decltype(&XOpenDisplay)>("XOpenDisplay");
  decltype(&XCloseDisplay) close_display = bind<decltype(&XCloseDisplay)>("XCloseDisplay");
  decltype(&XDefaultRootWindow) root_window = bind<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  decltype(&XCreateSimpleWindow) create_window = bind<decltype(&XCreateSimpleWindow)>("XCreateSimpleWindow");
  decltype(&XSelectInput) select_input = bind<decltype(&XSelectInput)>("XSelectInput");
  decltype(&XMapWindow) map_window = bind<decltype(&XMapWindow)>("XMapWindow");
  decltype(&XSetInputFocus) set_input_focus = bind<decltype(&XSetInputFocus)>("XSetInputFocus");
  decltype(&XSync) sync = bind<decltype(&XSync)>("XSync");
  decltype(&XPending) pending = bind<decltype(&XPending)>("XPending");
  decltype(&XNextEvent) next_event = bind<decltype(&XNextEvent)>("XNextEvent");
  decltype(&XKeysymToKeycode) keysym_to_keycode = bind<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
  bool complete() const {
    return open_display && close_display && root_window && create_window && select_input && map_window &&
           set_input_focus && sync && pending && next_event && keysym_to_keycode;
  }
  ~TkxXlib() { free_dynamic_library(library); }
};

// A private X server on a display number of its own choosing, which it
// writes to its standard output once it takes connections.
class TkxPrivateXServer {
 public:
  bool start(std::string& why) {
    TkxChildProcessOptions options;
    options.arguments = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
    options.capture_output = true;
    std::uint32_t error = 0;
    m_server = TkxChildProcess::start(kx_xvfb_program, options, error);
    if (!m_server) {
      why = "Xvfb did not start (error " + std::to_string(error) + ")";
      return false;
    }
    // The first line of digits is the display number; the server's notes
    // arrive on the same pipe.
    std::string output;
    const bool named = testing::wait_until([&] {
      m_server->read_output(output, 4096, 100);
      std::size_t line_start = 0;
      for (std::size_t end; (end = output.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
        const std::string line = output.substr(line_start, end - line_start);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          m_display = ":" + line;
          return true;
        }
      }
      return !m_server->running();
    });
    if (!named || m_display.empty()) {
      why = "Xvfb named no display: " + output;
      return false;
    }
    return true;
  }
  const std::string& display() const { return m_display; }

 private:
  std::unique_ptr<TkxChildProcess> m_server;
  std::string m_display;
};

TEST(QtXTestSpace, WithoutADisplayNoKeyIsSent) { EXPECT_FALSE(send_space_key_through_xtest(nullptr)); }

TEST(QtXTestSpace, TheSpaceReachesTheWindowWithTheInputFocus) {
  if (access(kx_xvfb_program, X_OK) != 0)
    GTEST_SKIP() << "Xvfb (Debian package xvfb) is not installed: the XTest Space is not sent to a real X server here";
  TkxXlib x;
  if (!x.complete()) GTEST_SKIP() << "libX11.so.6 is not installed: no X client can receive the Space";
  TkxPrivateXServer server;
  std::string why;
  ASSERT_TRUE(server.start(why)) << why;

  // The receiver: a mapped window with the input focus, listening for keys.
  Display* receiver = x.open_display(server.display().c_str());
  ASSERT_NE(receiver, nullptr) << server.display();
  const Window window = x.create_window(receiver, x.root_window(receiver), 0, 0, 200, 100, 0, 0, 0);
  x.select_input(receiver, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  x.map_window(receiver, window);
  XEvent event;
  bool mapped = false;
  ASSERT_TRUE(testing::wait_until([&] {
    while (x.pending(receiver) > 0) {
      x.next_event(receiver, &event);
      mapped = mapped || event.type == MapNotify;
    }
    return mapped;
  }));
  x.set_input_focus(receiver, window, RevertToParent, CurrentTime);
  x.sync(receiver, False);
  const unsigned int space = x.keysym_to_keycode(receiver, XK_space);
  ASSERT_NE(space, 0u);

  // The sender is another client of the server, as the host is.
  Display* sender = x.open_display(server.display().c_str());
  ASSERT_NE(sender, nullptr);
  EXPECT_TRUE(send_space_key_through_xtest(sender));

  bool pressed = false, released = false;
  unsigned int other_keys = 0;
  EXPECT_TRUE(testing::wait_until([&] {
    while (x.pending(receiver) > 0) {
      x.next_event(receiver, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      if (event.xkey.keycode != space) {
        ++other_keys;
        continue;
      }
      if (event.type == KeyPress) pressed = true;
      if (event.type == KeyRelease) released = pressed;
    }
    return released;
  }));
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(released) << "the press is followed by its release";
  EXPECT_EQ(other_keys, 0u);
  x.close_display(sender);
  x.close_display(receiver);
}

}  // namespace
}  // namespace kx
