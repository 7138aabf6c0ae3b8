// The page model topic: a session's first page is finished off the key's
// path when the page model worker has answered its long model work.
#include "host/kx_engine_host_page_models.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_page_model_work.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_host_session.h"
#include "host/kx_tab_settler.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// How often a waiting Space looks at its session's page again: the clock of
// the wait is the host's (a test's stands still), the slices are real time.
constexpr auto kx_final_page_wait_slice = std::chrono::milliseconds(2);
// How often the page model worker looks again whether the keys ended.
constexpr auto kx_page_model_key_recheck = std::chrono::milliseconds(1);

void score_for_page(TkxCharLmHost& host, const TkxPageModelQuestion& question, TkxPageModelAnswer& answer) {
  if (question.ask == TkxPageModelAsk::query)
    answer.result = host.score_query_for_page(question.context, question.texts, question.min_count, question.max_nodes,
                                              question.next_texts, question.query_chars, question.query_count,
                                              answer.logp, answer.query_logp, answer.interrupted);
  else
    answer.result = host.score_texts_for_page(question.context, question.texts, question.min_count, question.max_nodes,
                                              answer.logp, answer.interrupted);
}

// The character model's page calls (plain scores and query scores), which
// say when the model was stopped.
TkxPageModelScorer page_scorer(const std::shared_ptr<TkxCharLmHost>& host) {
  return [host](const TkxPageModelQuestion& question) {
    TkxPageModelAnswer answer;
    try {
      score_for_page(*host, question, answer);
    } catch (...) {
      answer = {};
      answer.threw = true;
    }
    return answer;
  };
}

// Another character model (tests) answers as it does.
TkxPageModelScorer plain_scorer(const std::shared_ptr<IkxCharLm>& model) {
  if (!model) return {};
  return [model](const TkxPageModelQuestion& question) {
    return answer_page_model_question(model.get(), nullptr, question);
  };
}

}  // namespace

bool key_waits_for_final_page(const TkxKeyRequest& request) {
  return request.key_code == VK_SPACE && !request.candidate_click() && !request.key_state.shift_down &&
         !request.key_state.ctrl_down && !request.key_state.alt_down;
}

void TkxEngineHost::start_page_model_worker() {
  if (m_main_loop == nullptr || (!m_char_lm && !m_long_local_repair)) return;
  // The models as they are now; the host changes neither while it runs.
  const std::shared_ptr<IkxLongLocalRepair> repair = m_long_local_repair;
  const std::shared_ptr<TkxCharLmHost> char_lm_host = m_char_lm_host;
  const TkxPageModelScorer score = char_lm_host ? page_scorer(char_lm_host) : plain_scorer(m_char_lm);
  m_page_model_host = std::make_unique<TkxPageModelHost>(
      *m_main_loop,
      [repair, score, char_lm_host](TkxPageModelWork& work, const std::function<bool()>& stop) {
        // No question is put to a model while a key runs.
        const auto after_keys = [&] {
          while (char_lm_host && char_lm_host->keys_in_progress() > 0 && !stop())
            std::this_thread::sleep_for(kx_page_model_key_recheck);
          return stop();
        };
        answer_page_model_work(score, dynamic_cast<IkxLongLocalCorrector*>(repair.get()), work, after_keys);
      },
      [this](const TkxPageModelTask& task) { apply_page_model_answers(task); });
}

bool TkxEngineHost::page_models_deferred() const { return m_page_model_host != nullptr; }

void TkxEngineHost::offer_page_model_work(const TkxHostSessionRef& session, TkxPageModelWork work) {
  if (!m_page_model_host) return;
  TkxPageModelTask task;
  task.session_id = session.session_id;
  task.session_instance_id = session.instance_id;
  task.work = std::move(work);
  m_page_model_host->enqueue(std::move(task));
}

void TkxEngineHost::apply_page_model_answers(const TkxPageModelTask& task) {
  {
    std::lock_guard lock(m_lock);
    TkxHostSession* found = find_session_locked(task.session_id, task.session_instance_id);
    if (found == nullptr || found->m_page_work_generation != task.work.generation) return;
  }
  // The host's lock order: the session's engine lock, then the host's.
  std::unique_lock<std::recursive_mutex> engine_lock;
  const TkxHostSessionPtr session = lock_session_engine(task.session_id, engine_lock, task.session_instance_id);
  if (!session) return;
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  if (session->m_page_work_generation != task.work.generation || !session->m_engine) return;
  TkxEngine& engine = *session->m_engine;
  TkxPageModelApply applied = TkxPageModelApply::stale;
  try {
    applied = engine.apply_page_model_work(task.work);
    if (applied == TkxPageModelApply::open) {
      TkxPageModelTask next;
      if (task.round + 1 < kx_page_model_max_rounds && engine.page_model_work(next.work)) {
        next.session_id = task.session_id;
        next.session_instance_id = task.session_instance_id;
        next.round = task.round + 1;
        session->m_page_work_generation = next.work.generation;
        m_page_model_host->enqueue(std::move(next));
        return;
      }
      engine.forget_page_model_work();
    }
  } catch (...) {
    // The page shown stays; the waiting ends below.
    engine.forget_page_model_work();
    applied = TkxPageModelApply::stale;
  }
  session->m_page_work_generation = 0;
  m_page_settled.notify_all();
  const std::uint64_t shown = session->candidate_generation();
  bool refill = false;
  if (applied == TkxPageModelApply::final) {
    // Read back as after a key; storing an unchanged page changes nothing,
    // so the window is refilled only when the page or its completion did.
    session->store_candidates(read_engine_shown_state(engine));
    refill = session->has_dirty_candidates();
    post_final_composition(*session, engine.get_display_text());
  }
  const std::uint64_t stored = session->candidate_generation();
  // The page now shown is final: its completion workers may start.
  if (stored == shown && m_tab_settler) m_tab_settler->settle(*session);
  // The window is refilled with both locks let go, as a key's window work
  // is: a key that comes meanwhile runs instead of waiting for the drawing.
  // Sessions are freed on this thread, and a newer page's refill is queued
  // behind this one.
  lock.unlock();
  engine_lock.unlock();
  if (refill) session->apply_candidate_content_only(stored);
}

void TkxEngineHost::post_final_composition(TkxHostSession& session, std::u16string final_text) {
  if (final_text.empty() || final_text == session.m_reply_display_text || session.m_selection_window == 0 ||
      !m_post_composition_update)
    return;
  TkxCompositionUpdate update{session.m_selection_window, session.m_selection_epoch, session.m_reply_display_text,
                              std::move(final_text)};
  session.m_reply_display_text = update.final_text;
  // Posted once the locks are let go; the text service drops it when its
  // composition has moved on by then.
  post_to_main_thread([poster = m_post_composition_update, update = std::move(update)] { poster(update); });
}

bool TkxEngineHost::wait_for_final_page(const std::u16string& session_id, std::int32_t wait_ms) {
  const IkxClock& clock = current_clock();
  const std::uint64_t until = clock.now_ms() + static_cast<std::uint64_t>(wait_ms > 0 ? wait_ms : 0);
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  for (;;) {
    TkxHostSession* session = find_session_locked(session_id);
    if (session == nullptr || session->m_page_work_generation == 0) return true;
    if (clock.now_ms() >= until) return false;
    m_page_settled.wait_for(lock, kx_final_page_wait_slice);
  }
}

}  // namespace kx
