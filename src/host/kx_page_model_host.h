#pragma once
// The page model worker: the long model work a session's first page left
// open (kx_page_model_work.h) answered off the request threads. One pending
// task a session (its latest wins), taken in the order the sessions asked, a
// worker thread that answers each with the models (at the normal priority:
// the user waits for its page; it stays out of the keys' way by its
// answerer), and the answers handed back to the main thread, where the host
// finishes the session's page if the task is still current. A newer task also stops the
// answering of an older one of the same session between two model calls: a
// new key leaves the old composition's page as it was.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/kx_page_model_work.h"
#include "platform/kx_task_loop.h"

namespace kx {

struct TkxPageModelTask {
  std::u16string session_id;
  std::uint64_t session_instance_id = 0;
  // The rounds of answers this page has had before this one (the first: 0).
  std::int32_t round = 0;
  TkxPageModelWork work;
};

// Fills work's answers; stop, true once the task is superseded, may end it
// early (an incomplete task is not delivered).
using TkxPageModelAnswerer = std::function<void(TkxPageModelWork& work, const std::function<bool()>& stop)>;
// Called on the main thread with a task and its answers.
using TkxPageModelResultEvent = std::function<void(const TkxPageModelTask& task)>;

class TkxPageModelHost {
 public:
  // Answers are posted to main_loop, owned by this object so that the
  // destructor can withdraw the ones still queued.
  TkxPageModelHost(TkxTaskLoop& main_loop, TkxPageModelAnswerer answerer, TkxPageModelResultEvent result_event);
  ~TkxPageModelHost();
  TkxPageModelHost(const TkxPageModelHost&) = delete;
  TkxPageModelHost& operator=(const TkxPageModelHost&) = delete;

  // False for a task without a session id or questions, and once stopping.
  bool enqueue(TkxPageModelTask task);
  // Tasks answered and delivered (tests).
  std::int32_t delivered() const { return m_delivered.load(); }

 private:
  void worker_loop();
  bool take(TkxPageModelTask& task);

  TkxTaskLoop& m_main_loop;
  TkxPageModelAnswerer m_answerer;
  TkxPageModelResultEvent m_result_event;
  std::mutex m_lock;
  std::condition_variable m_wakeup;
  std::deque<TkxPageModelTask> m_pending;
  bool m_stopping = false;
  // The session whose task is being answered, and whether a newer task of
  // the same session (or the destructor) asked it to stop.
  std::u16string m_running_session;
  std::atomic<bool> m_stop_running{false};
  std::atomic<std::int32_t> m_delivered{0};
  std::thread m_worker;
};

}  // namespace kx
