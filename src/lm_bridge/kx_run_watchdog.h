#pragma once
// One long-lived thread that acts on runs whose time has passed. A run is
// armed with its due time and disarmed when it ends; arming and disarming
// only take a lock (the thread is woken only when a new run falls due
// before the time it already waits for), so a call of the model costs no
// thread of its own.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kx_clock.h"

namespace kx::lm {

class TkxRunWatchdog {
 public:
  using TkxAction = void (*)(void* target);

  // `own_thread` false leaves the due runs to poll() (tests drive the clock).
  TkxRunWatchdog(IkxClock& clock, TkxAction action, bool own_thread = true);
  ~TkxRunWatchdog();
  TkxRunWatchdog(const TkxRunWatchdog&) = delete;
  TkxRunWatchdog& operator=(const TkxRunWatchdog&) = delete;

  // The action runs once on `target` when the clock reaches `due_ms`, unless
  // the ticket is disarmed first. Tickets are never 0.
  std::uint64_t arm(void* target, std::uint64_t due_ms);
  // Once this returns, the ticket's action has either finished or will never
  // run. Answers whether it ran.
  bool disarm(std::uint64_t ticket);
  // Runs the ticket's action now, before its due time; nothing when it
  // already ran or the ticket was disarmed. Answers whether it ran now.
  bool fire_now(std::uint64_t ticket);
  // Runs the action of every armed run that is due now.
  void poll();

  IkxClock& clock() const { return m_clock; }

  // The process's watchdog: the system clock, setting a run's terminate flag.
  static TkxRunWatchdog& shared();

 private:
  struct TkxArmed {
    std::uint64_t ticket;
    void* target;
    std::uint64_t due_ms;
    bool fired;
  };
  static constexpr std::uint64_t k_never = ~std::uint64_t{0};

  void fire_due_locked(std::uint64_t now);
  std::uint64_t next_due_locked() const;
  void run();

  IkxClock& m_clock;
  TkxAction m_action;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::vector<TkxArmed> m_armed;
  std::uint64_t m_next_ticket = 1;
  std::uint64_t m_waiting_until = k_never;  // what the thread sleeps towards
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace kx::lm
