// The host object: creation and teardown, the shared configuration, the
// session table with standby adoption, activation bookkeeping, the prewarm
// queue and the hand-off of window work to the main thread.
#include "host/kx_engine_host.h"

#include <utility>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_engine_host_maintenance.h"
#include "host/kx_engine_host_page_models.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "host/kx_input_epoch.h"
#include "host/kx_lm_repair_host.h"
#include "host/kx_reply_gate.h"
#include "host/kx_tab_settler.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_file_pages.h"
#include "platform/kx_heap_memory.h"
#include "platform/kx_named_event.h"
#include "platform/kx_task_loop.h"

namespace kx {

namespace {

// The configuration file's time is looked at no more often than this.
constexpr std::uint64_t kx_config_check_interval_ms = 1500;
// How long teardown waits for the maintenance thread before it says so.
constexpr int kx_maintenance_exit_wait_ms = 3000;

}  // namespace

// ---- creation and teardown ----

std::unique_ptr<TkxEngineHost> TkxEngineHost::create(const TkxEngineHostOptions& options) {
  // A failure below frees what was built so far through the destructor,
  // which copes with every field still unset.
  std::unique_ptr<TkxEngineHost> host(new TkxEngineHost());
  host->m_main_loop = options.main_loop;
  host->m_engine_factory = options.engine_factory;
  host->m_post_candidate_click = options.post_candidate_click;
  host->m_post_composition_update = options.post_composition_update;
  host->m_input_epochs = std::make_unique<TkxInputEpochs>();
  host->m_release_free_memory = [] { release_free_heap_memory(); };
  host->m_release_file_pages = [] { release_all_file_mapping_pages(); };

  host->m_maintenance_wakeup = std::make_unique<TkxAutoResetEvent>();
  host->m_active_state_event = std::make_unique<TkxNamedEvent>(u8(engine_active_event_name()));
  host->m_inactive_state_event = std::make_unique<TkxNamedEvent>(u8(engine_inactive_event_name()));

  host->m_config_path = options.config_path.empty() ? default_config_path() : options.config_path;
  {
    TkxConfigManager manager(host->m_config_path, clmRequired);
    host->m_config = manager.load_engine_config();
  }
  if (!options.model_program_dir.empty()) {
    // The character model loads when first asked, the repair model at once;
    // both on background threads.
    host->m_char_lm_host = TkxCharLmHost::create(options.model_program_dir, true, 0, options.char_lm_timeout_ms);
    host->m_char_lm = host->m_char_lm_host;
    host->m_long_local_repair = std::make_shared<TkxLmRepairHost>(options.model_program_dir, true);
    if (host->m_main_loop != nullptr) {
      TkxEngineHost* self = host.get();
      host->m_tab_settler = std::make_unique<TkxTabSettler>(
          host->m_lock,
          [self](const std::u16string& id, std::uint64_t instance) {
            return self->find_live_session_locked(id, instance);
          },
          *host->m_main_loop);
    }
  }
  host->push_char_lm_to_workers();
  host->start_page_model_worker();
  // The host always starts in Chinese mode, whatever the file says.
  host->m_config.input_mode = im_chinese;
  host->m_last_config_write = host->config_write_time();
  host->m_last_config_check_tick = host->tick_now();

  if (options.start_maintenance_thread) host->m_maintenance_thread = std::make_unique<TkxMaintenanceThread>(host.get());
  return host;
}

TkxEngineHost::~TkxEngineHost() {
  if (m_maintenance_thread) {
    m_maintenance_thread->detach_host();
    m_maintenance_thread->terminate();
    if (m_maintenance_wakeup) m_maintenance_wakeup->set();
    if (!wait_for_thread_exit(m_maintenance_thread.get(), kx_maintenance_exit_wait_ms)) {
      // A cycle still runs on our fields: keep waiting (and keep the main
      // loop draining for it) rather than free anything under it.
      host_log_info(u"[WARN] maintenance thread did not exit during destroy; waiting for it before freeing the host.");
      while (!wait_for_thread_exit(m_maintenance_thread.get(), kx_maintenance_exit_wait_ms)) {
      }
    }
    m_maintenance_thread.reset();
  }
  // Queued window work refers to this object; it must not run after it.
  if (m_main_loop != nullptr) m_main_loop->withdraw(this);
  destroy_fields();
}

void TkxEngineHost::destroy_fields() {
  // The workers stop before the sessions their answers would reach.
  m_page_model_host.reset();
  m_tab_settler.reset();
  // The badge goes first, before any session's window and engine.
  m_mode_hint_window.reset();
  m_standby_session.reset();
  m_sessions.clear();
  m_input_epochs.reset();
  m_maintenance_wakeup.reset();
  m_active_state_event.reset();
  m_inactive_state_event.reset();
  m_long_local_repair.reset();
  m_char_lm.reset();
  m_char_lm_host.reset();
  m_session_prewarm_queue.clear();
  m_session_prewarm_pending.clear();
  m_active_sessions.clear();
}

std::uint64_t TkxEngineHost::tick_now() const { return current_clock().now_ms(); }

// ---- configuration ----

double TkxEngineHost::config_write_time() {
  if (m_config_path.empty()) return 0;
  const auto time = file_mtime_ms(u8(m_config_path));
  return time ? static_cast<double>(*time) : 0;
}

void TkxEngineHost::persist_engine_config(const TkxEngineConfig& config) {
  if (m_config_path.empty()) return;
  {
    TkxConfigManager manager(m_config_path, clmRequired);
    manager.save_engine_config(config);
  }
  const double written = config_write_time();
  std::lock_guard lock(m_lock);
  // Our own write is not a change to reload.
  m_last_config_write = written;
  m_last_config_check_tick = tick_now();
}

bool TkxEngineHost::reload_engine_config(bool force) {
  if (m_config_path.empty()) return false;
  double last_write = 0;
  {
    std::lock_guard lock(m_lock);
    const std::uint64_t now = tick_now();
    if (!force && m_last_config_check_tick != 0 && now - m_last_config_check_tick < kx_config_check_interval_ms)
      return false;
    m_last_config_check_tick = now;
    last_write = m_last_config_write;
  }
  const double write_time = config_write_time();
  if (!force && write_time <= last_write) return false;

  TkxEngineConfig loaded;
  TkxLogConfig log_config;
  {
    TkxConfigManager manager(m_config_path, clmRequired);
    loaded = manager.load_engine_config();
    log_config = manager.load_log_config();
  }
  {
    std::lock_guard lock(m_lock);
    if (loaded.punctuation_full_width != m_config.punctuation_full_width && host_log_enabled(ll_debug)) {
      host_log_debug(
          host_format("punctuation_change source=config_reload previous=%d current=%d mode=%d shortcut_disabled=%d",
                      m_config.punctuation_full_width ? 1 : 0, loaded.punctuation_full_width ? 1 : 0,
                      loaded.input_mode == im_english ? 1 : 0, loaded.shortcuts.punctuation_toggle.disabled ? 1 : 0));
    }
    m_config = loaded;
    push_char_lm_to_workers();
  }
  // Each session in turn, under its own engine lock; the standby keeps its
  // configuration until it is adopted.
  for (const TkxHostSessionPtr& each : sessions_snapshot()) {
    std::unique_lock<std::recursive_mutex> engine_lock;
    if (lock_session_engine(each->m_session_id, engine_lock, each->m_instance_id)) push_config_to_session(each.get());
  }
  apply_host_log_config(log_config);
  std::lock_guard lock(m_lock);
  m_last_config_write = write_time;
  return true;
}

void TkxEngineHost::apply_config_to_all_sessions(const TkxEngineConfig& config) {
  for (const TkxHostSessionPtr& each : sessions_snapshot()) {
    std::unique_lock<std::recursive_mutex> engine_lock;
    if (!lock_session_engine(each->m_session_id, engine_lock, each->m_instance_id)) continue;
    std::lock_guard lock(m_lock);
    each->update_config(config);
  }
  // The standby is used under the create lock only.
  std::lock_guard create_lock(m_session_create_lock);
  std::lock_guard lock(m_lock);
  if (m_standby_session) m_standby_session->update_config(config);
}

void TkxEngineHost::push_config_to_session(TkxHostSession* session) {
  if (session == nullptr) return;
  std::lock_guard lock(m_lock);
  session->update_config(m_config);
}

bool TkxEngineHost::enter_session_turn(const std::u16string& session_id) {
  std::lock_guard guard(m_session_turns_lock);
  std::uint32_t& taken = m_session_turns[session_id];
  if (taken > kx_session_waiting_requests) return false;
  ++taken;
  return true;
}

void TkxEngineHost::leave_session_turn(const std::u16string& session_id) {
  std::lock_guard guard(m_session_turns_lock);
  const auto it = m_session_turns.find(session_id);
  if (it == m_session_turns.end()) return;
  if (it->second <= 1)
    m_session_turns.erase(it);
  else
    --it->second;
}

std::uint32_t TkxEngineHost::session_turns_taken(const std::u16string& session_id) {
  std::lock_guard guard(m_session_turns_lock);
  const auto it = m_session_turns.find(session_id);
  return it == m_session_turns.end() ? 0 : it->second;
}

TkxHostSessionPtr TkxEngineHost::lock_session_engine(const std::u16string& session_id,
                                                     std::unique_lock<std::recursive_mutex>& engine_lock,
                                                     std::uint64_t instance_id) {
  engine_lock = std::unique_lock<std::recursive_mutex>();
  for (int attempt = 0; attempt < 3; ++attempt) {
    TkxHostSessionPtr session;
    {
      std::lock_guard lock(m_lock);
      const auto it = m_sessions.find(session_id);
      if (it == m_sessions.end() || (instance_id != 0 && it->second->m_instance_id != instance_id)) return nullptr;
      session = it->second;
    }
    // Waits for that session's running request only, holding nothing else.
    std::unique_lock<std::recursive_mutex> held(session->m_engine_lock);
    {
      std::lock_guard lock(m_lock);
      const auto it = m_sessions.find(session_id);
      if (it != m_sessions.end() && it->second == session) {
        engine_lock = std::move(held);
        return session;
      }
    }
    // Reclaimed or replaced meanwhile: look again.
  }
  return nullptr;
}

std::vector<TkxHostSessionPtr> TkxEngineHost::sessions_snapshot() {
  std::lock_guard lock(m_lock);
  std::vector<TkxHostSessionPtr> list;
  list.reserve(m_sessions.size());
  for (const auto& [id, session] : m_sessions) list.push_back(session);
  return list;
}

void TkxEngineHost::push_char_lm_to_workers() {
  // The workers call from their own threads: they get the background view,
  // whose calls step aside for the engines'.
  if (!m_tab_settler) return;
  m_tab_settler->set_char_lm(m_char_lm_host ? m_char_lm_host->background_view() : m_char_lm);
}

TkxHostSessionPtr TkxEngineHost::find_live_session_locked(const std::u16string& session_id, std::uint64_t instance_id) {
  if (m_active_sessions.count(session_id) == 0) return nullptr;
  const auto it = m_sessions.find(session_id);
  if (it == m_sessions.end() || !it->second || it->second->m_instance_id != instance_id) return nullptr;
  return it->second;
}

// ---- session table ----

TkxHostSessionPtr TkxEngineHost::make_session(const std::u16string& session_id, std::uint64_t instance_id,
                                              const TkxEngineConfig& config, bool defer_optional_dictionary_models) {
  std::unique_ptr<TkxEngine> engine;
  if (m_engine_factory) engine = m_engine_factory(config, defer_optional_dictionary_models);
  auto* session =
      new TkxHostSession(this, session_id, instance_id, config, defer_optional_dictionary_models, std::move(engine));
  TkxTaskLoop* loop = m_main_loop;
  return TkxHostSessionPtr(session, [loop](TkxHostSession* doomed) {
    if (loop == nullptr || loop->is_loop_thread()) {
      delete doomed;
      return;
    }
    // Freed by the main loop: after the task ran, or with the loop when it
    // closes first.
    auto holder = std::shared_ptr<TkxHostSession>(doomed);
    loop->post(nullptr, [holder]() mutable { holder.reset(); });
  });
}

TkxHostSession* TkxEngineHost::find_session_locked(const std::u16string& session_id) {
  const auto it = m_sessions.find(session_id);
  return it == m_sessions.end() ? nullptr : it->second.get();
}

TkxHostSession* TkxEngineHost::find_session_locked(const std::u16string& session_id, std::uint64_t instance_id) {
  TkxHostSession* session = find_session_locked(session_id);
  return session != nullptr && session->m_instance_id == instance_id ? session : nullptr;
}

bool TkxEngineHost::make_room_for_session() {
  for (;;) {
    std::u16string victim;
    std::uint64_t instance_id = 0;
    std::uint64_t last_activity_tick = 0;
    {
      std::lock_guard lock(m_lock);
      if (m_sessions.size() < m_max_live_sessions) return true;
      // The session idle the longest gives way; a focused one never does.
      for (const auto& [id, each] : m_sessions) {
        if (m_active_sessions.count(id) != 0) continue;
        if (victim.empty() || each->m_last_activity_tick < last_activity_tick) {
          victim = id;
          instance_id = each->m_instance_id;
          last_activity_tick = each->m_last_activity_tick;
        }
      }
    }
    if (victim.empty()) return false;
    // False when it was touched meanwhile; then the table is looked at again.
    reclaim_session_on_ui_thread(victim, instance_id, last_activity_tick, "limit");
  }
}

TkxHostSessionPtr TkxEngineHost::acquire_session(const std::u16string& session_id) {
  {
    std::lock_guard lock(m_lock);
    const auto it = m_sessions.find(session_id);
    if (it != m_sessions.end()) {
      it->second->touch();
      return it->second;
    }
  }

  std::unique_lock create_lock(m_session_create_lock);
  if (!make_room_for_session()) {
    write_engine_host_log(ll_warn, host_format("[WARN] session refused session=%s: %d live sessions, none idle",
                                               escaped_u8(session_id).c_str(), static_cast<int>(m_max_live_sessions)));
    return nullptr;
  }
  TkxHostSessionPtr session;
  bool adopted = false;
  TkxEngineConfig config_copy;
  std::uint64_t instance_id = 0;
  {
    std::lock_guard lock(m_lock);
    const auto it = m_sessions.find(session_id);
    if (it != m_sessions.end()) {
      // Another thread created it while we waited for the create lock.
      it->second->touch();
      return it->second;
    }
    if (m_standby_session) {
      // The standby keeps its instance id and its full dictionary models.
      session = std::move(m_standby_session);
      session->adopt_session_id(session_id);
      push_config_to_session(session.get());
      m_sessions[session_id] = session;
      adopted = true;
    } else {
      config_copy = m_config;
      instance_id = ++m_next_session_instance_id;
    }
  }

  if (!adopted) {
    // Built outside m_lock: other clients' keys go on while the engine loads.
    TkxHostSessionPtr created = make_session(session_id, instance_id, config_copy, true);
    std::lock_guard lock(m_lock);
    created->update_config(m_config);
    m_sessions[session_id] = created;
    session = std::move(created);
  }

  {
    std::lock_guard engine_lock(session->m_engine_lock);
    std::lock_guard lock(m_lock);
    session->touch();
    if (host_log_enabled(ll_info)) {
      const std::u16string info = session->m_engine ? session->m_engine->get_dictionary_debug_info() : u"";
      host_log_info((adopted ? u"Dictionary standby adopted " : u"Dictionary fast-start ") + info);
    }
  }
  create_lock.unlock();
  // The maintenance thread builds the next standby and upgrades this one.
  if (m_maintenance_wakeup) m_maintenance_wakeup->set();
  return session;
}

// ---- activity ----

void TkxEngineHost::mark_session_active(const std::u16string& session_id, bool active) {
  if (session_id.empty()) return;
  {
    std::lock_guard lock(m_lock);
    TkxHostSession* session = find_session_locked(session_id);
    if (active) {
      m_active_owner_session_id = session_id;
      m_active_sessions.clear();
      m_active_sessions.insert(session_id);
      m_last_user_activity_tick = tick_now();
      if (session != nullptr) session->reactivate();
    } else {
      if (same_text_ascii_ci(session_id, m_active_owner_session_id)) {
        m_active_owner_session_id.clear();
        m_active_sessions.clear();
      } else {
        m_active_sessions.erase(session_id);
      }
      if (session != nullptr) session->touch();
    }
  }
  if (m_maintenance_wakeup) m_maintenance_wakeup->set();
  if (m_active_state_event) m_active_state_event->set();
  if (!active && m_inactive_state_event) m_inactive_state_event->set();
}

void TkxEngineHost::note_session_input(const std::u16string& session_id) {
  if (session_id.empty()) return;
  std::lock_guard lock(m_lock);
  if (TkxHostSession* session = find_session_locked(session_id)) session->touch();
  m_last_user_activity_tick = tick_now();
}

bool TkxEngineHost::has_recent_input_activity() {
  std::lock_guard lock(m_lock);
  return !m_active_sessions.empty();
}

// ---- prewarm queue ----

void TkxEngineHost::queue_session_prewarm(const std::u16string& session_id) {
  if (session_id.empty()) return;
  {
    std::lock_guard lock(m_lock);
    TkxHostSession* session = find_session_locked(session_id);
    if (session == nullptr || m_active_sessions.count(session_id) == 0 || session->m_release_requested ||
        m_session_prewarm_pending.count(session_id) != 0)
      return;
    m_session_prewarm_queue.push_back(session_id);
    m_session_prewarm_pending.insert(session_id);
  }
  if (m_maintenance_wakeup) m_maintenance_wakeup->set();
}

void TkxEngineHost::drop_session_prewarm(const std::u16string& session_id) {
  std::lock_guard lock(m_lock);
  for (std::size_t i = 0, n = m_session_prewarm_queue.size(); i < n; ++i) {
    std::u16string queued = std::move(m_session_prewarm_queue.front());
    m_session_prewarm_queue.pop_front();
    if (!same_text_ascii_ci(queued, session_id)) m_session_prewarm_queue.push_back(std::move(queued));
  }
  m_session_prewarm_pending.erase(session_id);
}

// ---- main-thread hand-off ----

bool TkxEngineHost::on_main_thread() const { return m_main_loop == nullptr || m_main_loop->is_loop_thread(); }

bool TkxEngineHost::run_on_main_thread(const std::function<void()>& closure) {
  if (on_main_thread()) {
    closure();
    return true;
  }
  // Work this request queued before may run now: waiting for it behind our
  // own reply would only wait out the gate.
  if (const std::shared_ptr<TkxReplyGate> gate = current_reply_gate()) gate->open();
  return m_main_loop->run_and_wait(closure);
}

void TkxEngineHost::post_to_main_thread(std::function<void()> closure) {
  if (m_main_loop == nullptr) {
    closure();
    return;
  }
  // Window work runs once the request's reply is out.
  m_main_loop->post(this, behind_reply_gate(std::move(closure)));
}

bool TkxEngineHost::wait_for_thread_exit(TkxMaintenanceThread* thread, int timeout_ms) {
  if (thread == nullptr) return true;
  if (m_main_loop != nullptr && m_main_loop->is_loop_thread()) {
    // A thread blocked in run_on_main_thread can only finish while we drain.
    return m_main_loop->wait_draining([thread] { return thread->finished(); }, timeout_ms);
  }
  return thread->wait_finished(timeout_ms);
}

}  // namespace kx
