#include "host/kx_page_model_host.h"

#include <exception>
#include <utility>

#include "host/kx_host_log.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_thread_priority.h"

namespace kx {

TkxPageModelHost::TkxPageModelHost(TkxTaskLoop& main_loop, TkxPageModelAnswerer answerer,
                                   TkxPageModelResultEvent result_event)
    : m_main_loop(main_loop), m_answerer(std::move(answerer)), m_result_event(std::move(result_event)) {
  // At the normal priority: the user waits for this work's page, and a
  // thread of lower priority is starved by any busy program on its core. It
  // never competes with a key: its answerer starts no model call while one
  // runs, and a key's own model calls stop its character-model calls.
  m_worker = std::thread([this] {
    name_current_thread("kx-page-model");
    worker_loop();
  });
}

TkxPageModelHost::~TkxPageModelHost() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stopping = true;
    m_pending.clear();
    m_stop_running = true;
  }
  m_wakeup.notify_all();
  if (m_worker.joinable()) m_worker.join();
  m_main_loop.withdraw(this);
}

bool TkxPageModelHost::enqueue(TkxPageModelTask task) {
  if (task.session_id.empty() || task.work.questions.empty()) return false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping) return false;
    // The session's newer page supersedes the one being answered.
    if (task.session_id == m_running_session) m_stop_running = true;
    for (TkxPageModelTask& pending : m_pending) {
      if (pending.session_id != task.session_id) continue;
      pending = std::move(task);
      return true;
    }
    m_pending.push_back(std::move(task));
  }
  m_wakeup.notify_all();
  return true;
}

bool TkxPageModelHost::take(TkxPageModelTask& task) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_running_session.clear();
  m_wakeup.wait(hold, [this] { return !m_pending.empty() || m_stopping; });
  if (m_stopping) return false;
  task = std::move(m_pending.front());
  m_pending.pop_front();
  m_running_session = task.session_id;
  m_stop_running = false;
  return true;
}

void TkxPageModelHost::worker_loop() {
  TkxPageModelTask task;
  while (take(task)) {
    bool answered = false;
    // A failing answerer leaves the page as it was shown; the worker goes on
    // with the next task.
    try {
      m_answerer(task.work, [this] { return m_stop_running.load(); });
      answered = !m_stop_running.load() && task.work.answers.size() == task.work.questions.size();
    } catch (const std::exception& e) {
      host_log_info(u"[WARN] page model work: exception " + utf8_to_utf16(e.what()));
    } catch (...) {
      host_log_info(u"[WARN] page model work: exception");
    }
    if (!answered) continue;
    m_delivered.fetch_add(1);
    m_main_loop.post(this, [this, done = std::move(task)] {
      if (m_result_event) m_result_event(done);
    });
    task = TkxPageModelTask();
  }
}

}  // namespace kx
