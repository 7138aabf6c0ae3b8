#pragma once
// The start of the tray program: one tray program per logon session (the
// tray mutex the engine host also tests), and the hand-off of a settings
// request from a later start to the running one through a per-user local
// socket. Also the thread that wakes the tray on the two activity events.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_ipc_common.h"
#include "platform/kx_message_pipe.h"

namespace kx {

class TkxNamedMutex;
class TkxNamedEvent;

// The word "settings" after "-" or "/", in any case, among the arguments
// (the program name excluded).
bool has_settings_switch(const std::vector<std::string>& arguments);

// The socket and the two message names: kx_ipc_common.h.

// A one-line note "Tray program <line>" in the tray's log (the configured
// log, else the default one), written only while the user's log is switched
// on and at its level.
void write_tray_start_note(const std::u16string& line);

// Holds the tray mutex for as long as it lives, when it got it.
class TkxTrayInstance {
 public:
  TkxTrayInstance();
  ~TkxTrayInstance();
  TkxTrayInstance(const TkxTrayInstance&) = delete;
  TkxTrayInstance& operator=(const TkxTrayInstance&) = delete;
  bool first() const { return m_first; }

 private:
  std::unique_ptr<TkxNamedMutex> m_mutex;
  bool m_first = false;
};

// A later start: hands the request to the running tray program. False with
// the error when none answers (a tray that is still starting has no socket).
bool send_tray_request(const std::string& message, std::uint32_t& error);

// The running tray program's end of the hand-off: a thread that accepts
// requests and hands each known message to the callback (on that thread).
class TkxTrayRequestListener {
 public:
  using TkxHandler = std::function<void(const std::string& message)>;
  explicit TkxTrayRequestListener(TkxHandler handler);
  bool listening() const { return m_server.listening(); }
  std::uint32_t error() const { return m_server.error(); }

 private:
  TkxPipeMessageServer m_server;
};

// Waits on the engine's activity events and reports each one (on its own
// thread); the owner posts it to the main loop.
class TkxActivityEventWatcher {
 public:
  using TkxHandler = std::function<void(bool active)>;
  explicit TkxActivityEventWatcher(TkxHandler handler);
  ~TkxActivityEventWatcher();
  TkxActivityEventWatcher(const TkxActivityEventWatcher&) = delete;
  TkxActivityEventWatcher& operator=(const TkxActivityEventWatcher&) = delete;
  bool running() const { return m_thread.joinable(); }

 private:
  TkxHandler m_handler;
  std::unique_ptr<TkxNamedEvent> m_active;
  std::unique_ptr<TkxNamedEvent> m_inactive;
  std::atomic<bool> m_shutdown{false};
  std::thread m_thread;
};

}  // namespace kx
