#pragma once
// The host's maintenance thread: wakes on the host's wake-up event or every
// 200 ms and runs the host's maintenance duties (standby session, prewarm,
// reclaim, user-dictionary checkpoint, handing free heap memory back) so
// that no request waits for them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kx {

class TkxEngineHost;

// The pause in the typing after which the host hands its free heap memory
// back to the system (TkxEngineHost::release_free_memory).
inline constexpr std::uint64_t kx_memory_release_pause_ms = 1000;

enum class TkxWakeupWait : std::uint8_t { ww_signaled, ww_timeout };

// An unnamed auto-reset event: set() leaves it signalled until one wait takes
// the signal.
class TkxAutoResetEvent {
 public:
  void set();
  TkxWakeupWait wait(int timeout_ms);
  // Whether the event is signalled now (the signal stays).
  bool signaled();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_signaled = false;
};

class TkxMaintenanceThread {
 public:
  // Starts the thread at once, at a priority below normal.
  explicit TkxMaintenanceThread(TkxEngineHost* host);
  // Joins the thread; the owner stops it first (detach_host, terminate, wake).
  ~TkxMaintenanceThread();
  TkxMaintenanceThread(const TkxMaintenanceThread&) = delete;
  TkxMaintenanceThread& operator=(const TkxMaintenanceThread&) = delete;

  // The loop ends at its next turn; a cycle that is running finishes first.
  void detach_host() { m_host.store(nullptr); }
  void terminate() { m_terminated.store(true); }
  bool terminated() const { return m_terminated.load(); }
  // True once the thread body returned.
  bool finished() const { return m_finished.load(); }
  // Waits up to timeout_ms (< 0: without limit) for the body to return.
  bool wait_finished(int timeout_ms);

 private:
  void execute();

  std::atomic<TkxEngineHost*> m_host;
  std::atomic<bool> m_terminated{false};
  std::atomic<bool> m_finished{false};
  std::mutex m_finish_mutex;
  std::condition_variable m_finish_changed;
  std::thread m_thread;
};

}  // namespace kx
