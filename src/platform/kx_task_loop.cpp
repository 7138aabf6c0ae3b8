/*
 * Runs queued tasks, waiting calls and repeating timers on one thread, with m_lock guarding the
 * queue, the timers, the flags and the hooks. Posting appends an item under a growing id and wakes
 * the loop; run(), or a foreign driver calling process_pending(), then takes items off one at a
 * time. Tasks, ticks, the wake hook and the exception handler are called with m_lock released,
 * because one that posts or withdraws would otherwise deadlock on the non-recursive mutex. The
 * outcome of a waiting call goes back through a TkxCall with its own lock.
 */
#include "platform/kx_task_loop.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace kx {

// Shared by the waiting caller and the queued item, so it outlives whichever lets go first;
// finish() can still notify after the caller has returned.
struct TkxTaskLoop::TkxCall {
  std::mutex lock;
  std::condition_variable finished_signal;
  bool finished = false;
  bool ran = false;
  std::exception_ptr error;

  void finish(bool has_run, std::exception_ptr failure) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ran = has_run;
      error = std::move(failure);
      finished = true;
    }
    finished_signal.notify_all();
  }
};

TkxTaskLoop::TkxTaskLoop(IkxClock& clock) : m_clock(clock), m_thread(std::this_thread::get_id()) {}

TkxTaskLoop::~TkxTaskLoop() {
  std::deque<TkxItem> left;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
    left.swap(m_queue);
    m_timers.clear();
  }
  // Releases callers blocked in run_and_wait with ran = false; plain tasks are dropped without
  // running.
  for (TkxItem& item : left)
    if (item.call) item.call->finish(false, nullptr);
}

std::uint64_t TkxTaskLoop::post(TkxTaskOwner owner, std::function<void()> task) {
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The id is taken under the same lock as the push, which keeps the queue sorted by id;
    // run_queued_locked_out relies on that. Tasks and timers share the counter, which starts at 1.
    id = ++m_next_id;
    m_queue.push_back(TkxItem{id, owner, std::move(task), nullptr});
  }
  m_wakeup.notify_all();
  wake();
  return id;
}

std::size_t TkxTaskLoop::withdraw(TkxTaskOwner owner) {
  // A null owner means unowned, so such tasks cannot be withdrawn as a group.
  if (owner == nullptr) return 0;
  std::lock_guard<std::mutex> guard(m_lock);
  const std::size_t queued_before = m_queue.size();
  // Waiting calls are kept, since dropping one would leave its caller blocked with nobody to
  // finish it.
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                               [owner](const TkxItem& item) { return !item.call && item.owner == owner; }),
                m_queue.end());
  std::size_t dropped = queued_before - m_queue.size();
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->second.owner == owner) {
      it = m_timers.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

bool TkxTaskLoop::run_and_wait(const std::function<void()>& task) {
  // Queueing from the loop thread would wait for itself forever, so the task runs directly and its
  // exceptions pass straight through.
  if (is_loop_thread()) {
    task();
    return true;
  }
  auto call = std::make_shared<TkxCall>();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return false;
    m_queue.push_back(TkxItem{++m_next_id, nullptr, task, call});
  }
  m_wakeup.notify_all();
  wake();
  std::unique_lock<std::mutex> wait_lock(call->lock);
  call->finished_signal.wait(wait_lock, [&] { return call->finished; });
  if (call->error) std::rethrow_exception(call->error);
  return call->ran;
}

std::uint64_t TkxTaskLoop::set_timer(TkxTaskOwner owner, std::uint32_t interval_ms, std::function<void()> tick) {
  // An interval of 0 becomes 1 ms, so a timer is not due again at the very time it was rearmed.
  const std::uint32_t interval = std::max<std::uint32_t>(interval_ms, 1);
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    id = ++m_next_id;
    m_timers[id] = TkxTimer{owner, interval, m_clock.now_ms() + interval,
                            std::make_shared<std::function<void()>>(std::move(tick))};
  }
  m_wakeup.notify_all();
  wake();
  return id;
}

bool TkxTaskLoop::kill_timer(std::uint64_t timer_id) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_timers.erase(timer_id) > 0;
}

void TkxTaskLoop::quit() {
  // The loop's owner may let it go as soon as run() has seen the request, so
  // nothing of the loop is touched once the lock is released: the waiting
  // loop is woken under the lock, and the wake hook runs from a copy.
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_quit = true;
    hook = m_wake_hook;
    m_wakeup.notify_all();
  }
  if (hook) hook();
}

void TkxTaskLoop::wake() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    hook = m_wake_hook;
  }
  if (hook) hook();
}

void TkxTaskLoop::set_wake_hook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_wake_hook = std::move(hook);
}

bool TkxTaskLoop::take_quit_request() {
  std::lock_guard<std::mutex> guard(m_lock);
  const bool quit = m_quit;
  m_quit = false;
  return quit;
}

std::uint64_t TkxTaskLoop::next_timer_wait_ms(std::uint64_t cap) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_timers.empty()) return cap;
  const std::uint64_t now = m_clock.now_ms();
  std::uint64_t next = UINT64_MAX;
  for (const auto& entry : m_timers) next = std::min(next, entry.second.due_ms);
  return next <= now ? 0 : std::min<std::uint64_t>(next - now, cap);
}

void TkxTaskLoop::set_exception_handler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_exception_handler = std::move(handler);
}

// Exceptions thrown by the handler itself are swallowed, so they cannot unwind the loop.
void TkxTaskLoop::report(std::exception_ptr error) {
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    handler = m_exception_handler;
  }
  if (!handler) return;
  try {
    handler(error);
  } catch (...) {
  }
}

std::size_t TkxTaskLoop::run_queued_locked_out() {
  std::uint64_t last_id;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) return 0;
    // Fixes the end of the batch: with ids 4 and 5 queued, a task 4 that posts 6 leaves 6 for the
    // next pass, so tasks that keep reposting cannot starve the timers.
    last_id = m_queue.back().id;
  }
  std::size_t ran = 0;
  for (;;) {
    TkxItem item;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Ids grow with every queued item, so this stops at the work that the
      // batch itself queued.
      if (m_queue.empty() || m_queue.front().id > last_id) break;
      item = std::move(m_queue.front());
      m_queue.pop_front();
    }
    ++ran;
    if (item.call) {
      try {
        item.task();
        item.call->finish(true, nullptr);
      } catch (...) {
        // The exception is handed to the waiting caller rather than to the handler; ran is true
        // because the task did start.
        item.call->finish(true, std::current_exception());
      }
    } else {
      try {
        item.task();
      } catch (...) {
        report(std::current_exception());
      }
    }
  }
  return ran;
}

std::size_t TkxTaskLoop::run_due_timers() {
  // Ids are collected first because ticks may add or erase timers, which would upset a walk over
  // the map. Timers set by a tick wait for a later pass.
  std::vector<std::uint64_t> due;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::uint64_t now = m_clock.now_ms();
    for (const auto& [id, timer] : m_timers)
      if (timer.due_ms <= now) due.push_back(id);
  }
  std::size_t ran = 0;
  for (std::uint64_t id : due) {
    std::shared_ptr<std::function<void()>> tick;
    {
      // An earlier tick may have killed this timer.
      std::lock_guard<std::mutex> guard(m_lock);
      auto it = m_timers.find(id);
      if (it == m_timers.end()) continue;
      // Sharing the function keeps it alive while it runs, even if the tick kills its own timer.
      tick = it->second.tick;
    }
    ++ran;
    try {
      (*tick)();
    } catch (...) {
      report(std::current_exception());
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Looked up again because the tick may have killed the timer. The next due time counts from
    // the end of the tick: with an interval of 100, a tick due at 1000 that ends at 1050 is next
    // due at 1150.
    if (auto it = m_timers.find(id); it != m_timers.end())
      it->second.due_ms = m_clock.now_ms() + it->second.interval_ms;
  }
  return ran;
}

std::size_t TkxTaskLoop::queued_count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

std::size_t TkxTaskLoop::process_queued() { return run_queued_locked_out(); }

std::size_t TkxTaskLoop::process_pending() {
  const std::size_t ran = run_queued_locked_out();
  return ran + run_due_timers();
}

void TkxTaskLoop::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Taking the request clears it, so run() can be called again later. A quit() made before
      // run() returns at once, leaving queued work in place.
      if (m_quit) {
        m_quit = false;
        return;
      }
    }
    process_pending();
    std::unique_lock<std::mutex> wait_lock(m_lock);
    // Checked under the lock that wait_for then releases atomically, so work queued since
    // process_pending() is not slept through.
    if (m_quit || !m_queue.empty()) continue;
    // Sleeps are capped at one second, after which m_clock is read again.
    std::uint64_t wait_ms = 1000;
    if (!m_timers.empty()) {
      const std::uint64_t now = m_clock.now_ms();
      std::uint64_t next = UINT64_MAX;
      for (const auto& entry : m_timers) next = std::min(next, entry.second.due_ms);
      wait_ms = next <= now ? 0 : std::min<std::uint64_t>(next - now, 1000);
    }
    if (wait_ms == 0) continue;
    const std::size_t timers_before = m_timers.size();
    const std::uint64_t next_id_before = m_next_id;
    // A changed id counter reveals a timer set meanwhile, which may be due sooner than the wait
    // worked out above.
    m_wakeup.wait_for(wait_lock, std::chrono::milliseconds(wait_ms), [&] {
      return m_quit || !m_queue.empty() || m_next_id != next_id_before || m_timers.size() != timers_before;
    });
  }
}

// A negative timeout waits without limit, and 0 still gives the queue one pass on the loop thread.
// Timers do not fire in here, as only process_queued() is called.
bool TkxTaskLoop::wait_draining(const std::function<bool()>& done, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  const bool on_loop = is_loop_thread();
  for (;;) {
    if (done()) return true;
    if (on_loop) process_queued();
    if (done()) return true;
    auto step = std::chrono::milliseconds(50);
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return done();
      // The last step shrinks to the time left: a timeout of 120 ms without wakeups waits about
      // 50, 50 and 20.
      step = std::min(step, left);
    }
    if (on_loop) {
      // Woken early by newly queued work, so a waiting caller is served at once.
      std::unique_lock<std::mutex> wait_lock(m_lock);
      m_wakeup.wait_for(wait_lock, step, [&] { return !m_queue.empty(); });
    } else {
      std::this_thread::sleep_for(step);
    }
  }
}

}  // namespace kx
