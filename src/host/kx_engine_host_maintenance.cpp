// The maintenance thread and its duties: a standby session with the full
// dictionary models, the upgrade of fast-started sessions, and the reclaim of
// released, idle or surplus sessions. Busy locks never block this thread.
#include "host/kx_engine_host_maintenance.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "common/kx_text.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "platform/kx_os_error.h"
#include "platform/kx_thread_priority.h"

namespace kx {

namespace {

constexpr int kx_maintenance_period_ms = 200;
// Standby and reclaim limits.
constexpr std::size_t kx_standby_session_limit = 4;
constexpr std::size_t kx_crowded_session_count = 4;
constexpr std::uint64_t kx_standby_typing_pause_ms = 120;
constexpr std::uint64_t kx_prewarm_typing_pause_ms = 90;
constexpr std::uint64_t kx_released_reclaim_ms = 250;
constexpr std::uint64_t kx_idle_reclaim_ms = 300000;
constexpr std::uint64_t kx_capacity_reclaim_ms = 1000;

std::uint64_t elapsed_since(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace

// ---- the wake-up event ----

void TkxAutoResetEvent::set() {
  {
    std::lock_guard lock(m_mutex);
    m_signaled = true;
  }
  m_changed.notify_one();
}

TkxWakeupWait TkxAutoResetEvent::wait(int timeout_ms) {
  std::unique_lock lock(m_mutex);
  const auto signaled = [this] { return m_signaled; };
  if (timeout_ms < 0) {
    m_changed.wait(lock, signaled);
  } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), signaled)) {
    return TkxWakeupWait::ww_timeout;
  }
  m_signaled = false;
  return TkxWakeupWait::ww_signaled;
}

bool TkxAutoResetEvent::signaled() {
  std::lock_guard lock(m_mutex);
  return m_signaled;
}

// ---- the thread ----

TkxMaintenanceThread::TkxMaintenanceThread(TkxEngineHost* host) : m_host(host) {
  m_thread = std::thread([this] { execute(); });
}

TkxMaintenanceThread::~TkxMaintenanceThread() {
  detach_host();
  terminate();
  if (m_thread.joinable()) m_thread.join();
}

bool TkxMaintenanceThread::wait_finished(int timeout_ms) {
  std::unique_lock lock(m_finish_mutex);
  const auto done = [this] { return m_finished.load(); };
  if (timeout_ms < 0) {
    m_finish_changed.wait(lock, done);
    return true;
  }
  return m_finish_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
}

void TkxMaintenanceThread::execute() {
  name_current_thread("kx-maintenance");
  lower_current_thread_priority();
  try {
    while (!m_terminated.load()) {
      TkxEngineHost* host = m_host.load();
      if (host != nullptr && host->m_maintenance_wakeup) {
        host->m_maintenance_wakeup->wait(kx_maintenance_period_ms);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kx_maintenance_period_ms));
      }
      host = m_host.load();
      if (m_terminated.load() || host == nullptr) break;
      try {
        host->run_maintenance_cycle();
      } catch (const std::exception& error) {
        // The rest of this cycle is skipped; the next one runs as usual.
        host_log_info(
            host_format("[WARN] maintenance exception %s: %s", exception_class_name(error).c_str(), error.what()));
      }
    }
  } catch (...) {
    // Anything that is not an exception object ends the thread.
  }
  {
    std::lock_guard lock(m_finish_mutex);
    m_finished.store(true);
  }
  m_finish_changed.notify_all();
}

// ---- the duties ----

void TkxEngineHost::run_maintenance_cycle() {
  build_standby_session();
  perform_session_prewarm();
  reclaim_idle_sessions();
  write_kept_learning();
  checkpoint_user_dictionary();
  release_free_memory();
}

void TkxEngineHost::write_kept_learning() {
  std::vector<TkxHostSessionPtr> sessions = sessions_snapshot();
  {
    // The standby's store may have taken over what a closed session or an
    // earlier run kept.
    std::lock_guard lock(m_lock);
    if (m_standby_session) sessions.push_back(m_standby_session);
  }
  for (const TkxHostSessionPtr& session : sessions) {
    // A session busy with a request is skipped: its own next batch writes
    // what it kept, and this thread never holds a key back.
    std::unique_lock<std::recursive_mutex> engine_lock(session->m_engine_lock, std::try_to_lock);
    if (!engine_lock.owns_lock()) continue;
    {
      std::lock_guard lock(m_lock);
      if (session != m_standby_session && find_session_locked(session->m_session_id, session->m_instance_id) == nullptr)
        continue;
    }
    // Without waiting: another process still holding the lock costs nothing.
    if (session->m_engine) session->m_engine->flush_deferred_learning(0);
  }
}

void TkxEngineHost::release_free_memory() {
  std::uint64_t activity = 0;
  {
    std::lock_guard lock(m_lock);
    activity = m_last_user_activity_tick;
  }
  const bool typed = activity != m_last_memory_release_activity_tick;
  if (!typed && !m_engine_freed_since_memory_release) return;
  // Not while the user types: a key waits while the heap is walked.
  if (activity != 0 && elapsed_since(tick_now(), activity) < kx_memory_release_pause_ms) return;
  m_last_memory_release_activity_tick = activity;
  m_engine_freed_since_memory_release = false;
  if (m_release_free_memory) m_release_free_memory();
}

void TkxEngineHost::build_standby_session() {
  std::unique_lock create_lock(m_session_create_lock, std::try_to_lock);
  if (!create_lock.owns_lock()) return;
  const std::uint64_t start = tick_now();
  std::unique_lock lock(m_lock);
  if (m_standby_building || m_standby_session || m_sessions.size() >= kx_standby_session_limit) return;
  if (m_last_user_activity_tick != 0 && elapsed_since(start, m_last_user_activity_tick) < kx_standby_typing_pause_ms)
    return;
  m_standby_building = true;
  const TkxEngineConfig config_copy = m_config;
  const std::uint64_t instance_id = ++m_next_session_instance_id;
  lock.unlock();
  create_lock.unlock();

  // The full models load with no lock held.
  TkxHostSessionPtr built;
  try {
    built = make_session(u"", instance_id, config_copy, false);
  } catch (...) {
    std::lock_guard relock(m_lock);
    m_standby_building = false;
    throw;
  }

  bool kept = false;
  create_lock.lock();
  lock.lock();
  // Not wanted any more when another standby appeared, the table filled up
  // or the variant changed while the models loaded.
  if (!m_standby_session && m_sessions.size() < kx_standby_session_limit &&
      m_config.dictionary_variant == config_copy.dictionary_variant) {
    built->update_config(m_config);
    m_standby_session = built;
    kept = true;
  }
  m_standby_building = false;
  lock.unlock();
  create_lock.unlock();
  if (!kept) m_engine_freed_since_memory_release = true;
  built.reset();
  if (kept && m_release_file_pages) m_release_file_pages();

  if (kept && host_log_enabled(ll_debug))
    host_log_debug(
        host_format("[DEBUG] standby session ready create=%d", static_cast<int>(elapsed_since(tick_now(), start))));
}

namespace {

// What one prewarm attempt found and did.
struct TkxPrewarmAttempt {
  std::u16string session_id;
  std::uint64_t instance_id = 0;
  std::uint64_t generation = 0;
  bool requeue = false;
  bool usable = false;    // an active, unreleased session was found
  bool upgraded = false;  // it took over the standby's dictionary models
  bool stored = false;    // its candidates were rebuilt and stored
  TkxHostSessionPtr taken_standby;
};

}  // namespace

void TkxEngineHost::perform_session_prewarm() {
  TkxPrewarmAttempt attempt;
  {
    std::lock_guard lock(m_lock);
    if (m_session_prewarm_queue.empty()) return;
    attempt.session_id = std::move(m_session_prewarm_queue.front());
    m_session_prewarm_queue.pop_front();
  }
  const std::uint64_t start = tick_now();

  // The locks are only tried: a busy host or session puts the id back for
  // the next cycle.
  // Answers false when the attempt ended early (no log lines, no window work).
  const auto attempt_locked = [&]() -> bool {
    std::unique_lock create_lock(m_session_create_lock, std::try_to_lock);
    if (!create_lock.owns_lock()) {
      attempt.requeue = true;
      return false;
    }
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
      attempt.requeue = true;
      return false;
    }
    TkxHostSession* session = find_session_locked(attempt.session_id);
    if (session == nullptr || m_active_sessions.count(attempt.session_id) == 0 || session->m_release_requested)
      return true;
    // Its engine is only tried as well: a key running on it keeps it.
    std::unique_lock engine_lock(session->m_engine_lock, std::try_to_lock);
    if (!engine_lock.owns_lock()) {
      attempt.requeue = true;
      return false;
    }
    attempt.usable = true;
    attempt.instance_id = session->m_instance_id;
    TkxEngine& engine = *session->m_engine;
    if (!engine.dictionary_models_deferred()) {
      engine.reload_dictionary_if_needed();
      return true;
    }
    if (!m_standby_session) {
      attempt.requeue = true;
      return false;
    }
    if (!engine.get_composition_text().empty() &&
        elapsed_since(tick_now(), session->m_last_activity_tick) < kx_prewarm_typing_pause_ms) {
      attempt.requeue = true;
      return false;
    }
    attempt.taken_standby = std::move(m_standby_session);
    bool candidates_rebuilt = false;
    if (!engine.try_upgrade_dictionary_from(attempt.taken_standby->m_engine.get(), candidates_rebuilt)) {
      m_standby_session = std::move(attempt.taken_standby);
      attempt.requeue = true;
      return false;
    }
    attempt.upgraded = true;
    if (candidates_rebuilt) {
      session->store_candidates(read_engine_shown_state(engine));
      attempt.generation = session->candidate_generation();
      attempt.stored = true;
    }
    return true;
  };

  bool proceed = false;
  try {
    proceed = attempt_locked();
  } catch (...) {
    // Out of the queue but still pending, the id could never be queued
    // again; the next activation queues it afresh.
    std::lock_guard lock(m_lock);
    m_session_prewarm_pending.erase(attempt.session_id);
    throw;
  }
  if (proceed) {
    const int total = static_cast<int>(elapsed_since(tick_now(), start));
    if (attempt.upgraded && host_log_enabled(ll_info))
      host_log_info(host_format("Dictionary full model adopted session=%s total=%d",
                                escaped_u8(attempt.session_id).c_str(), total));
    const std::u16string id = attempt.session_id;
    const std::uint64_t instance_id = attempt.instance_id;
    if (attempt.stored) {
      const std::uint64_t generation = attempt.generation;
      post_to_main_thread([this, id, instance_id, generation] {
        TkxHostSessionPtr session;
        {
          std::lock_guard lock(m_lock);
          if (find_session_locked(id, instance_id) == nullptr || m_active_sessions.count(id) == 0) return;
          session = m_sessions[id];
        }
        session->apply_candidate_content_only(generation);
      });
    }
    if (attempt.usable) {
      post_to_main_thread([this, id, instance_id] {
        TkxHostSessionPtr session;
        {
          std::lock_guard lock(m_lock);
          if (find_session_locked(id, instance_id) == nullptr || m_active_sessions.count(id) == 0) return;
          session = m_sessions[id];
        }
        session->warm_candidate_window();
      });
    }
    if (host_log_enabled(ll_debug))
      host_log_debug(host_format("[DEBUG] session prewarm session=%s upgraded=%d total=%d",
                                 escaped_u8(attempt.session_id).c_str(), attempt.upgraded ? 1 : 0, total));
    // Its engine handed its dictionary provider over.
    if (attempt.taken_standby) m_engine_freed_since_memory_release = true;
    attempt.taken_standby.reset();
  }

  std::lock_guard lock(m_lock);
  if (attempt.requeue && !attempt.session_id.empty())
    m_session_prewarm_queue.push_back(attempt.session_id);  // stays pending
  else
    m_session_prewarm_pending.erase(attempt.session_id);
}

void TkxEngineHost::reclaim_idle_sessions() {
  struct TkxVictim {
    std::u16string session_id;
    std::uint64_t instance_id = 0;
    std::uint64_t last_activity_tick = 0;
    int priority = 0;
    const char* reason = nullptr;
  };
  TkxVictim previous;
  for (;;) {
    TkxVictim victim;
    {
      std::lock_guard lock(m_lock);
      const std::uint64_t now = tick_now();
      const bool crowded = m_sessions.size() > kx_crowded_session_count;
      for (const auto& [id, session] : m_sessions) {
        if (m_active_sessions.count(id) != 0) continue;
        const std::uint64_t idle = elapsed_since(now, session->m_last_activity_tick);
        int priority = 0;
        const char* reason = nullptr;
        if (session->m_release_requested && idle >= kx_released_reclaim_ms) {
          priority = 3;
          reason = "released";
        } else if (idle >= kx_idle_reclaim_ms) {
          priority = 2;
          reason = "idle";
        } else if (crowded && idle >= kx_capacity_reclaim_ms) {
          priority = 1;
          reason = "capacity";
        }
        if (priority == 0) continue;
        if (priority > victim.priority ||
            (priority == victim.priority && session->m_last_activity_tick < victim.last_activity_tick)) {
          victim = {id, session->m_instance_id, session->m_last_activity_tick, priority, reason};
        }
      }
    }
    if (victim.priority == 0) return;
    const bool reclaimed =
        reclaim_session_on_ui_thread(victim.session_id, victim.instance_id, victim.last_activity_tick, victim.reason);
    if (reclaimed) m_engine_freed_since_memory_release = true;
    // The same choice failing twice means the main thread cannot take it
    // (its loop is gone); the next cycle looks again instead of spinning.
    if (!reclaimed && previous.priority != 0 && previous.session_id == victim.session_id &&
        previous.instance_id == victim.instance_id && previous.last_activity_tick == victim.last_activity_tick)
      return;
    previous = reclaimed ? TkxVictim{} : victim;
  }
}

bool TkxEngineHost::reclaim_session_on_ui_thread(const std::u16string& session_id, std::uint64_t instance_id,
                                                 std::uint64_t last_activity_tick, const char* reason) {
  bool reclaimed = false;
  std::size_t remaining = 0;
  run_on_main_thread([&] {
    TkxHostSessionPtr doomed;
    {
      std::lock_guard lock(m_lock);
      const auto it = m_sessions.find(session_id);
      // Touched, reactivated or replaced since it was chosen: leave it.
      if (it == m_sessions.end() || it->second->m_instance_id != instance_id ||
          it->second->m_last_activity_tick != last_activity_tick || m_active_sessions.count(session_id) != 0)
        return;
      doomed = std::move(it->second);
      m_sessions.erase(it);
      m_active_sessions.erase(session_id);
      if (same_text_ascii_ci(m_active_owner_session_id, session_id)) m_active_owner_session_id.clear();
      drop_session_prewarm(session_id);
      remaining = m_sessions.size();
    }
    // Window first, then engine, here on the main thread (unless a request
    // still holds it; then its last reference sends it back here).
    doomed.reset();
    reclaimed = true;
  });
  if (reclaimed)
    host_log_info(host_format("[INFO] session reclaimed session=%s reason=%s remaining=%d",
                              escaped_u8(session_id).c_str(), reason, static_cast<int>(remaining)));
  return reclaimed;
}

}  // namespace kx
