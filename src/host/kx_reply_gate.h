#pragma once
// The reply gate of a pipe request: window work a request hands to the main
// thread waits until the request's reply has been written (or the gate's
// bound passed), so drawing the window never holds back the reply the
// client's key waits for. On one core a woken main thread would otherwise
// run the window's layout and painting before the pipe thread writes the
// reply. The work keeps its place in the main thread's queue: a request
// that comes after the reply (the page the window shows) still runs after it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kx {

class TkxReplyGate {
 public:
  void open();
  // True when opened within `limit`.
  bool wait(std::chrono::milliseconds limit);
  bool is_open();

 private:
  std::mutex m_lock;
  std::condition_variable m_opened;
  bool m_open = false;
};

// The gate of the request this thread is serving; null outside one.
std::shared_ptr<TkxReplyGate> current_reply_gate();

// While it lives, the requests of this thread have a gate; opened when it
// goes (the reply was written or the request ended another way) or earlier
// with open().
class TkxReplyGateScope {
 public:
  TkxReplyGateScope();
  ~TkxReplyGateScope();
  TkxReplyGateScope(const TkxReplyGateScope&) = delete;
  TkxReplyGateScope& operator=(const TkxReplyGateScope&) = delete;
  void open();

 private:
  std::shared_ptr<TkxReplyGate> m_gate;
  std::shared_ptr<TkxReplyGate> m_outer;
};

// How long main-thread work waits for a reply at most: a client that does not
// read its reply holds the window no longer than this.
inline constexpr std::chrono::milliseconds kx_reply_gate_limit{50};

// `task` behind the current gate of this thread (waiting at most `limit`), or
// `task` itself outside a request.
std::function<void()> behind_reply_gate(std::function<void()> task,
                                        std::chrono::milliseconds limit = kx_reply_gate_limit);

}  // namespace kx
