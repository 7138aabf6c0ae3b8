#pragma once
// The one-key rerank off the request threads: one pending task (the latest
// wins), a worker thread of lower priority that picks an entry of the task's
// candidate pool, and the answer handed back to the main thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/models/kx_char_lm.h"
#include "host/kx_host_completion_tasks.h"
#include "platform/kx_task_loop.h"

namespace kx {

// Called on the main thread with the task and the chosen pool index.
using TkxOneKeyRerankResultEvent = std::function<void(const TkxOneKeyRerankTask& task, std::int32_t chosen)>;
// Takes the place of the character-LM choice when given.
using TkxOneKeyRerankChooser = std::function<bool(const std::shared_ptr<IkxCharLm>& char_lm,
                                                  const TkxOneKeyRerankRequest& request, std::int32_t& chosen)>;

class TkxOneKeyRerankHost {
 public:
  // Answers are posted to main_loop, owned by this object so that Destroy
  // can withdraw the ones still queued.
  TkxOneKeyRerankHost(TkxTaskLoop& main_loop, TkxOneKeyRerankResultEvent result_event,
                      TkxOneKeyRerankChooser chooser = {});
  ~TkxOneKeyRerankHost();
  TkxOneKeyRerankHost(const TkxOneKeyRerankHost&) = delete;
  TkxOneKeyRerankHost& operator=(const TkxOneKeyRerankHost&) = delete;

  void set_char_lm(std::shared_ptr<IkxCharLm> model);
  // False for a task without session id or with fewer than 2 candidates,
  // and once stopping.
  bool enqueue(const TkxOneKeyRerankTask& task);

 private:
  void worker_loop();
  void deliver(const TkxOneKeyRerankTask& task, std::int32_t chosen);

  TkxTaskLoop& m_main_loop;
  std::mutex m_lock;
  std::condition_variable m_wakeup;
  bool m_signalled = false;
  TkxOneKeyRerankTask m_pending;
  bool m_has_pending = false;
  bool m_stopping = false;
  std::shared_ptr<IkxCharLm> m_char_lm;
  TkxOneKeyRerankResultEvent m_result_event;
  TkxOneKeyRerankChooser m_chooser;
  std::thread m_worker;
};

}  // namespace kx
