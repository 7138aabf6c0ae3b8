/*
 * Picks the best of several candidates on a worker thread and posts the choice to the main loop.
 * enqueue keeps only the latest waiting task; the worker takes it together with the current model,
 * lets the chooser or the model decide outside the lock, and delivers an index. Each task it takes
 * is answered, with the incumbent if there is no model, no decision or an exception.
 */
#include "host/kx_one_key_rerank_host.h"

#include <exception>

#include "host/kx_host_log.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_thread_priority.h"

namespace kx {

TkxOneKeyRerankHost::TkxOneKeyRerankHost(TkxTaskLoop& main_loop, TkxOneKeyRerankResultEvent result_event,
                                         TkxOneKeyRerankChooser chooser)
    : m_main_loop(main_loop), m_result_event(std::move(result_event)), m_chooser(std::move(chooser)) {
  m_worker = std::thread([this] {
    name_current_thread("kx-rerank");
    lower_current_thread_priority();
    worker_loop();
  });
}

TkxOneKeyRerankHost::~TkxOneKeyRerankHost() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stopping = true;
    // Dropping the model and the waiting task leaves the worker at most the task it already holds.
    // The withdrawal follows the join, because until then the worker can still post calls that
    // point to this object.
    m_char_lm.reset();
    m_has_pending = false;
    m_signalled = true;
  }
  m_wakeup.notify_all();
  if (m_worker.joinable()) m_worker.join();
  m_main_loop.withdraw(this);
}

void TkxOneKeyRerankHost::set_char_lm(std::shared_ptr<IkxCharLm> model) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_char_lm = std::move(model);
}

// True means the task was stored, not that it will be answered: a later call may overwrite it
// before the worker takes it. Fewer than two candidates leave nothing to choose.
bool TkxOneKeyRerankHost::enqueue(const TkxOneKeyRerankTask& task) {
  if (task.session_id.empty() || task.request.candidates.size() < 2) return false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping) return false;
    m_pending = task;
    m_has_pending = true;
    m_signalled = true;
  }
  m_wakeup.notify_all();
  return true;
}

void TkxOneKeyRerankHost::worker_loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wakeup.wait(hold, [this] { return m_signalled || m_stopping; });
      m_signalled = false;
      if (m_stopping) return;
    }
    // Empties the slot before sleeping again, so a task that arrived during a computation follows
    // directly. Its signal is still set then and costs one extra pass that finds nothing.
    for (;;) {
      TkxOneKeyRerankTask task;
      std::shared_ptr<IkxCharLm> model;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_has_pending || m_stopping) break;
        task = std::move(m_pending);
        m_pending = TkxOneKeyRerankTask();
        m_has_pending = false;
        model = m_char_lm;
      }
      std::int32_t chosen = task.request.incumbent;
      // A failing choice leaves the incumbent; the worker goes on with the
      // next task either way.
      try {
        // The choice goes into a separate variable, so a value written by a chooser that then
        // returns false is ignored.
        std::int32_t pick = task.request.incumbent;
        if (m_chooser) {
          if (m_chooser(model, task.request, pick)) chosen = pick;
        } else if (model) {
          if (choose_one_key_rerank_candidate(model, task.request.context, task.request.candidates,
                                              task.request.incumbent, task.request.typed_units, pick))
            chosen = pick;
        }
      } catch (const std::exception& e) {
        host_log_info(u"[WARN] one-key rerank: exception " + utf8_to_utf16(e.what()));
        chosen = task.request.incumbent;
      } catch (...) {
        host_log_info(u"[WARN] one-key rerank: exception");
        chosen = task.request.incumbent;
      }
      deliver(task, chosen);
    }
  }
}

void TkxOneKeyRerankHost::deliver(const TkxOneKeyRerankTask& task, std::int32_t chosen) {
  // The captured copies outlive the worker's loop variables. The event is set only in the
  // constructor, so it is read here without the lock.
  m_main_loop.post(this, [this, task, chosen] {
    if (m_result_event) m_result_event(task, chosen);
  });
}

}  // namespace kx
