/*
 * Sends a session's candidate state to two background workers and brings their answers back into
 * it. settle() tries the rerank first and asks for the long completion only when no rerank went
 * out; otherwise the rerank's answer asks for it. An answer is counted, its session is found again
 * by id and instance id, changed under the engine lock and the host's lock, and redrawn with both
 * released.
 */
#include "host/kx_tab_settler.h"

#include "engine/core/kx_engine_intf.h"
#include "host/kx_host_session.h"

namespace kx {

TkxTabSettler::TkxTabSettler(std::recursive_mutex& lock, TkxTabSessionLookup lookup, TkxTaskLoop& main_loop,
                             TkxOneKeyRerankChooser chooser, bool deterministic)
    : m_lock(lock), m_lookup(std::move(lookup)) {
  if (deterministic) {
    m_completion_host = std::make_unique<TkxLocalCompletionHost>(
        main_loop, nullptr,
        [this](const TkxLocalCompletionTask& task, bool has_result, const TkxLongNeuralCompletionResult& result) {
          // In this mode the callback also runs for a task that ended without a result. It still
          // counts as answered, so the answered count can catch up with the asked one.
          if (has_result) {
            on_completion_answer(task, result);
          } else if (!m_closing) {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            ++m_continuations_answered;
          }
        },
        true);
  } else {
    m_completion_host = std::make_unique<TkxLocalCompletionHost>(
        main_loop,
        [this](const TkxLocalCompletionTask& task, const TkxLongNeuralCompletionResult& result) {
          on_completion_answer(task, result);
        },
        nullptr, false);
  }
  m_rerank_host = std::make_unique<TkxOneKeyRerankHost>(
      main_loop, [this](const TkxOneKeyRerankTask& task, std::int32_t chosen) { on_rerank_answer(task, chosen); },
      std::move(chooser));
}

TkxTabSettler::~TkxTabSettler() {
  // Set before the hosts go, so an answer delivered while they shut down returns at once and asks
  // for no new work.
  m_closing = true;
  m_rerank_host.reset();
  m_completion_host.reset();
}

void TkxTabSettler::set_char_lm(const std::shared_ptr<IkxCharLm>& model) {
  if (m_rerank_host) m_rerank_host->set_char_lm(model);
  if (m_completion_host) m_completion_host->set_char_lm(model);
}

void TkxTabSettler::settle(TkxHostSession& session) {
  if (!offer_rerank(session)) offer_long_completion(session);
}

// False covers a settler that is closing, no engine, no request from the engine and a task the
// worker refused; settle() then tries the long completion. The task carries ids and a generation,
// not the session itself, so its answer has to be matched again.
bool TkxTabSettler::offer_rerank(TkxHostSession& session) {
  if (m_closing || !m_rerank_host || !session.m_engine) return false;
  TkxOneKeyRerankTask task;
  if (!session.m_engine->get_one_key_rerank_request(task.request)) return false;
  task.session_id = session.m_session_id;
  task.session_instance_id = session.m_instance_id;
  task.candidate_generation = session.candidate_generation();
  const bool accepted = m_rerank_host->enqueue(task);
  if (accepted) ++m_reranks_asked;
  return accepted;
}

void TkxTabSettler::offer_long_completion(TkxHostSession& session) {
  if (m_closing || !m_completion_host || !session.m_engine) return;
  TkxLocalCompletionTask task;
  if (!session.m_engine->get_long_neural_completion_request(task.request)) return;
  task.session_id = session.m_session_id;
  task.session_instance_id = session.m_instance_id;
  // Read at this moment: after an applied rerank this is the generation the rerank left, so the
  // completion is matched against that page and not the one before it.
  task.candidate_generation = session.candidate_generation();
  m_completion_host->enqueue(task);
  ++m_continuations_asked;
}

std::shared_ptr<TkxHostSession> TkxTabSettler::lock_session(const std::u16string& session_id, std::uint64_t instance_id,
                                                            std::unique_lock<std::recursive_mutex>& engine_lock,
                                                            std::unique_lock<std::recursive_mutex>& host_lock) {
  std::shared_ptr<TkxHostSession> session;
  {
    // Let go again after the first lookup, because the engine lock has to be taken before the
    // host's; keeping it would reverse the order pipe threads use and could deadlock.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_lookup) session = m_lookup(session_id, instance_id);
  }
  if (!session) return nullptr;
  // A pipe thread holds a session's engine lock and then takes the host's
  // lock; an answer takes them in the same order.
  engine_lock = std::unique_lock<std::recursive_mutex>(session->m_engine_lock);
  host_lock = std::unique_lock<std::recursive_mutex>(m_lock);
  // The session may have been closed or replaced while no lock was held, so the lookup must still
  // give the same object.
  if (m_lookup(session_id, instance_id) != session) return nullptr;
  return session;
}

void TkxTabSettler::on_rerank_answer(const TkxOneKeyRerankTask& task, std::int32_t chosen) {
  if (m_closing) return;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ++m_reranks_answered;
  }
  std::unique_lock<std::recursive_mutex> engine_lock, host_lock;
  const auto session = lock_session(task.session_id, task.session_instance_id, engine_lock, host_lock);
  if (!session || session->candidate_generation() != task.candidate_generation) return;
  std::uint64_t new_generation = 0;
  // With incumbent 0, an answer of 0 skips the apply and leaves the page alone, while 1 goes to
  // the session. Either way the completion is offered next.
  const bool changed = chosen != task.request.incumbent && session->apply_one_key_rerank(task, chosen, new_generation);
  // Once the rerank is answered, the neural completion request goes out.
  offer_long_completion(*session);
  redraw_unlocked(*session, changed, new_generation, engine_lock, host_lock);
}

void TkxTabSettler::on_completion_answer(const TkxLocalCompletionTask& task,
                                         const TkxLongNeuralCompletionResult& result) {
  if (m_closing) return;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ++m_continuations_answered;
  }
  std::unique_lock<std::recursive_mutex> engine_lock, host_lock;
  const auto session = lock_session(task.session_id, task.session_instance_id, engine_lock, host_lock);
  std::uint64_t new_generation = 0;
  if (!session) return;
  // The generation is not compared here as it is for a rerank: the whole task goes to the session,
  // which reports whether anything changed.
  const bool changed = session->apply_long_neural_completion(task, result, new_generation);
  redraw_unlocked(*session, changed, new_generation, engine_lock, host_lock);
}

void TkxTabSettler::redraw_unlocked(TkxHostSession& session, bool changed, std::uint64_t new_generation,
                                    std::unique_lock<std::recursive_mutex>& engine_lock,
                                    std::unique_lock<std::recursive_mutex>& host_lock) {
  // Drawn with both locks let go, as a key's window work is: a key that
  // comes meanwhile runs instead of waiting for the drawing. Answers come on
  // the main thread, where sessions are freed, and a newer page's window
  // work is queued behind this.
  host_lock.unlock();
  engine_lock.unlock();
  if (changed) session.apply_candidate_content_only(new_generation);
}

}  // namespace kx
