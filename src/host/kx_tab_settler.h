#pragma once
// Joins the host sessions to the one-key completion's two background
// workers: each new candidate state of a session offers its rerank request,
// else its long neural completion request; the answers come back on the
// main thread and are applied only to the same live session with the same
// candidate generation.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/kx_local_completion_host.h"
#include "host/kx_one_key_rerank_host.h"

namespace kx {

class TkxHostSession;

// The live session of the id with that instance id, or null; called with
// the host's lock held.
using TkxTabSessionLookup =
    std::function<std::shared_ptr<TkxHostSession>(const std::u16string& session_id, std::uint64_t instance_id)>;

class TkxTabSettler {
 public:
  // lock: the host's lock, taken while an answer is applied.
  TkxTabSettler(std::recursive_mutex& lock, TkxTabSessionLookup lookup, TkxTaskLoop& main_loop,
                TkxOneKeyRerankChooser chooser = {}, bool deterministic = false);
  ~TkxTabSettler();
  TkxTabSettler(const TkxTabSettler&) = delete;
  TkxTabSettler& operator=(const TkxTabSettler&) = delete;

  void set_char_lm(const std::shared_ptr<IkxCharLm>& model);
  // After a session stored a new candidate state (its thread holds the lock).
  void settle(TkxHostSession& session);

  std::int32_t reranks_asked() const { return m_reranks_asked; }
  std::int32_t reranks_answered() const { return m_reranks_answered; }
  std::int32_t continuations_asked() const { return m_continuations_asked; }
  std::int32_t continuations_answered() const { return m_continuations_answered; }

 private:
  bool offer_rerank(TkxHostSession& session);
  void offer_long_completion(TkxHostSession& session);
  // The answers, on the main thread (public for tests that stand in for a
  // worker).
 public:
  void on_rerank_answer(const TkxOneKeyRerankTask& task, std::int32_t chosen);
  void on_completion_answer(const TkxLocalCompletionTask& task, const TkxLongNeuralCompletionResult& result);

 private:
  // The session an answer is for, with its engine lock held and then the
  // host's lock (the host's lock order); null when it is gone.
  std::shared_ptr<TkxHostSession> lock_session(const std::u16string& session_id, std::uint64_t instance_id,
                                               std::unique_lock<std::recursive_mutex>& engine_lock,
                                               std::unique_lock<std::recursive_mutex>& host_lock);
  // Lets both locks go, then refills the session's window when an answer
  // changed its page (new_generation).
  void redraw_unlocked(TkxHostSession& session, bool changed, std::uint64_t new_generation,
                       std::unique_lock<std::recursive_mutex>& engine_lock,
                       std::unique_lock<std::recursive_mutex>& host_lock);

  std::recursive_mutex& m_lock;
  TkxTabSessionLookup m_lookup;
  std::unique_ptr<TkxLocalCompletionHost> m_completion_host;
  std::unique_ptr<TkxOneKeyRerankHost> m_rerank_host;
  std::atomic<bool> m_closing{false};
  std::int32_t m_reranks_asked = 0;
  std::int32_t m_reranks_answered = 0;
  std::int32_t m_continuations_asked = 0;
  std::int32_t m_continuations_answered = 0;
};

}  // namespace kx
