/*
 * Delays tasks until a reply gate opens or a limit passes. A scope installs its gate for the
 * current thread, and tasks wrapped meanwhile share ownership of it. Ending the scope opens it and
 * restores the outer one.
 */
#include "host/kx_reply_gate.h"

#include <utility>

namespace kx {

namespace {
thread_local std::shared_ptr<TkxReplyGate> t_gate;
}  // namespace

void TkxReplyGate::open() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
  }
  m_opened.notify_all();
}

bool TkxReplyGate::wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(m_lock);
  // The predicate covers a gate opened before the wait began, and spurious wakeups.
  return m_opened.wait_for(guard, limit, [this] { return m_open; });
}

bool TkxReplyGate::is_open() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_open;
}

std::shared_ptr<TkxReplyGate> current_reply_gate() { return t_gate; }

TkxReplyGateScope::TkxReplyGateScope() : m_gate(std::make_shared<TkxReplyGate>()), m_outer(t_gate) { t_gate = m_gate; }

TkxReplyGateScope::~TkxReplyGateScope() {
  m_gate->open();
  t_gate = m_outer;
}

void TkxReplyGateScope::open() { m_gate->open(); }

std::function<void()> behind_reply_gate(std::function<void()> task, std::chrono::milliseconds limit) {
  std::shared_ptr<TkxReplyGate> gate = t_gate;
  if (!gate || gate->is_open()) return task;
  return [gate = std::move(gate), task = std::move(task), limit] {
    // The result is ignored: after a timeout the task still runs.
    gate->wait(limit);
    task();
  };
}

}  // namespace kx
