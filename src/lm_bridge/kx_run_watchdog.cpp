/*
 * Keeps a list of armed runs under one mutex and calls the action on each when its due time comes.
 * arm adds an entry and disarm removes it, while run, on the watchdog's own thread, or poll, on
 * the caller's, fires what is due. The action is called with the mutex held, so it must not call
 * back into the same watchdog.
 */
#include "lm_bridge/kx_run_watchdog.h"

#include <algorithm>
#include <chrono>

#include "lm_bridge/kx_ort_api.h"
#include "platform/kx_thread_priority.h"

namespace kx::lm {

TkxRunWatchdog::TkxRunWatchdog(IkxClock& clock, TkxAction action, bool own_thread) : m_clock(clock), m_action(action) {
  m_armed.reserve(8);
  // Started last, when the members that run uses are ready.
  if (own_thread)
    m_thread = std::thread([this] {
      name_current_thread("kx-lm-watchdog");
      run();
    });
}

TkxRunWatchdog::~TkxRunWatchdog() {
  if (!m_thread.joinable()) return;
  {
    // Set under the lock, so the thread cannot test the flag, miss the change and then sleep
    // through the notify.
    std::lock_guard<std::mutex> hold(m_lock);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

std::uint64_t TkxRunWatchdog::arm(void* target, std::uint64_t due_ms) {
  bool wake = false;
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    ticket = m_next_ticket++;
    m_armed.push_back(TkxArmed{ticket, target, due_ms, false});
    // A thread already sleeping towards an earlier time finds this run when
    // it wakes; only an earlier due time needs it now.
    if (due_ms < m_waiting_until && m_thread.joinable()) {
      // Lowered here so that another arm with the same or a later due time does not notify again
      // before the thread has run.
      m_waiting_until = due_ms;
      wake = true;
    }
  }
  if (wake) m_wake.notify_one();
  return ticket;
}

bool TkxRunWatchdog::disarm(std::uint64_t ticket) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = std::find_if(m_armed.begin(), m_armed.end(), [&](const TkxArmed& a) { return a.ticket == ticket; });
  if (it == m_armed.end()) return false;
  // The last entry fills the gap, so the list keeps no order and look-ups go by ticket.
  const bool fired = it->fired;
  *it = m_armed.back();
  m_armed.pop_back();
  return fired;
}

bool TkxRunWatchdog::fire_now(std::uint64_t ticket) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = std::find_if(m_armed.begin(), m_armed.end(), [&](const TkxArmed& a) { return a.ticket == ticket; });
  if (it == m_armed.end() || it->fired) return false;
  it->fired = true;
  m_action(it->target);
  return true;
}

void TkxRunWatchdog::poll() {
  std::lock_guard<std::mutex> hold(m_lock);
  fire_due_locked(m_clock.now_ms());
}

void TkxRunWatchdog::fire_due_locked(std::uint64_t now) {
  // The action runs under the lock, so a disarm that returns has seen it end.
  for (TkxArmed& a : m_armed) {
    if (!a.fired && a.due_ms <= now) {
      a.fired = true;
      m_action(a.target);
    }
  }
}

std::uint64_t TkxRunWatchdog::next_due_locked() const {
  std::uint64_t next = k_never;
  for (const TkxArmed& a : m_armed) {
    if (!a.fired) next = std::min(next, a.due_ms);
  }
  return next;
}

void TkxRunWatchdog::run() {
  std::unique_lock<std::mutex> hold(m_lock);
  while (!m_stopping) {
    const std::uint64_t now = m_clock.now_ms();
    fire_due_locked(now);
    const std::uint64_t next = next_due_locked();
    m_waiting_until = next;
    if (next == k_never) {
      m_wake.wait(hold);
    } else {
      // Entries due by now have just been fired, so next is greater than now and the subtraction
      // cannot wrap.
      m_wake.wait_for(hold, std::chrono::milliseconds(next - now));
    }
  }
}

namespace {
void terminate_run(void* target) {
  OrtStatus* s = ort_api().RunOptionsSetTerminate(static_cast<OrtRunOptions*>(target));
  if (s != nullptr) ort_api().ReleaseStatus(s);
}
}  // namespace

TkxRunWatchdog& TkxRunWatchdog::shared() {
  static TkxRunWatchdog watchdog(system_clock(), &terminate_run);
  return watchdog;
}

}  // namespace kx::lm
