#pragma once
// The main thread's task loop: the queue that the program's window work runs
// from. Other threads post tasks to it without waiting, or hand it a task and
// wait until the loop thread ran it; timers fire on the loop thread too.
//
// A task loop belongs to the thread that created it. Queued tasks and waiting
// calls run in the order they were queued; due timers run after them. A task
// posted with an owner can be withdrawn together with that owner's timers, so
// an object that goes away takes its pending work with it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kx_clock.h"

namespace kx {

using TkxTaskOwner = const void*;

class TkxTaskLoop {
 public:
  // The calling thread becomes the loop thread. Timers follow the clock.
  explicit TkxTaskLoop(IkxClock& clock = system_clock());
  // Callers still waiting in run_and_wait return false. Must not run while
  // other threads are inside the loop's calls.
  ~TkxTaskLoop();
  TkxTaskLoop(const TkxTaskLoop&) = delete;
  TkxTaskLoop& operator=(const TkxTaskLoop&) = delete;

  bool is_loop_thread() const { return std::this_thread::get_id() == m_thread; }

  // Queues the task; any thread. Returns an id (never 0).
  std::uint64_t post(TkxTaskOwner owner, std::function<void()> task);
  // Drops the owner's queued tasks and timers; any thread. A task of the
  // owner that is running already runs to its end. Returns how many tasks and
  // timers were dropped.
  std::size_t withdraw(TkxTaskOwner owner);

  // Runs the task on the loop thread and waits for it: at once when called on
  // the loop thread, else queued behind what is queued already. An exception
  // of the task is raised again in the caller. False when the loop went away
  // before the task ran.
  bool run_and_wait(const std::function<void()>& task);

  // A repeating timer: the first tick interval_ms from now, each next one
  // interval_ms after the previous tick ran (missed ticks are not made up).
  // Returns its id (never 0).
  std::uint64_t set_timer(TkxTaskOwner owner, std::uint32_t interval_ms, std::function<void()> tick);
  bool kill_timer(std::uint64_t timer_id);

  // Loop thread only: runs queued work and timers until quit().
  void run();
  // Any thread: makes run() return after the task it is running. Its owner
  // may destroy the loop as soon as run() has returned: quit() no longer
  // touches it by then.
  void quit();

  // Loop thread only: runs the tasks and waiting calls queued when it was
  // called (not the ones they queue in turn), then the timers that are due.
  // Returns how many ran.
  std::size_t process_pending();
  // Loop thread only: like process_pending without the timers.
  std::size_t process_queued();

  // Waits until done() is true or timeout_ms passed, looking every 50 ms; on
  // the loop thread the queued tasks and waiting calls keep running between
  // looks, so a thread that waits for the loop can finish. Returns done().
  bool wait_draining(const std::function<bool()>& done, int timeout_ms);

  // Receives the exceptions that posted tasks and timer ticks raise; without
  // one they are dropped, so one failing task never stops the loop.
  void set_exception_handler(std::function<void(std::exception_ptr)> handler);

  // Tasks and waiting calls not yet run.
  std::size_t queued_count();

  // Another library's event loop can run this loop's work instead of run()
  // (the Qt driver, platform/qt/kx_qt_task_loop.h): the hook is called, on
  // any thread and outside the loop's lock, whenever a task or a waiting
  // call is queued, a timer is set or quit() is called; the driver then
  // calls process_pending on the loop thread. An empty hook removes it.
  void set_wake_hook(std::function<void()> hook);
  // Loop thread: true once after quit() (the request is taken).
  bool take_quit_request();
  // Milliseconds until the next timer is due (0: due now), at most cap;
  // cap without timers.
  std::uint64_t next_timer_wait_ms(std::uint64_t cap);

 private:
  struct TkxCall;
  struct TkxItem {
    std::uint64_t id = 0;
    TkxTaskOwner owner = nullptr;
    std::function<void()> task;
    std::shared_ptr<TkxCall> call;  // set for run_and_wait
  };
  struct TkxTimer {
    TkxTaskOwner owner = nullptr;
    std::uint32_t interval_ms = 1;
    std::uint64_t due_ms = 0;
    std::shared_ptr<std::function<void()>> tick;
  };

  std::size_t run_queued_locked_out();
  std::size_t run_due_timers();
  void report(std::exception_ptr error);
  void wake();

  IkxClock& m_clock;
  std::thread::id m_thread;
  std::mutex m_lock;
  std::condition_variable m_wakeup;
  std::deque<TkxItem> m_queue;
  std::map<std::uint64_t, TkxTimer> m_timers;
  std::uint64_t m_next_id = 0;
  bool m_quit = false;
  bool m_closed = false;
  std::function<void(std::exception_ptr)> m_exception_handler;
  std::function<void()> m_wake_hook;
};

}  // namespace kx
