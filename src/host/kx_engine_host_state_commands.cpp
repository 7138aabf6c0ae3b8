// The host-level commands that read or change the one input state of the
// logon session (input mode, full width, punctuation, dictionary variant),
// report and change a client's activity, release a session and reload the
// configuration. A change made through one client is saved and applied to
// every session.
#include "host/kx_engine_host_state_commands.h"

#include <mutex>
#include <vector>

#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_app.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_engine_host_maintenance.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"

namespace kx {

namespace {

// Readers and setters first pick up an edited configuration file, then work on m_config under
// m_lock. A setter copies the changed configuration, releases m_lock, and applies and saves the
// copy. Where a session's engine lock and m_lock are both needed, the engine lock is taken first,
// and new code has to keep that order. Windows are touched on the main thread, which finds each
// session again by id and instance id because it may be gone by then.
constexpr std::uint64_t kx_slow_variant_switch_ms = 20;

}  // namespace

bool TkxEngineHost::get_state(const std::u16string& session_id, TkxInputMode& input_mode, bool& full_width_mode,
                              bool& punctuation_full_width) {
  // The outputs get their defaults before any check, so a caller that gets false still reads
  // defined values.
  input_mode = im_chinese;
  full_width_mode = false;
  punctuation_full_width = false;
  if (session_id.empty()) return false;
  reload_engine_config_if_changed();
  // No session is created: an id without one gets the host's state.
  std::lock_guard lock(m_lock);
  input_mode = m_config.input_mode;
  full_width_mode = m_config.full_width_mode;
  punctuation_full_width = m_config.punctuation_full_width;
  return true;
}

bool TkxEngineHost::get_shortcut_config(const std::u16string& session_id, TkxShortcutConfig& shortcuts) {
  shortcuts = default_shortcut_config();
  if (session_id.empty()) return false;
  reload_engine_config_if_changed();
  TkxShortcutConfig copy;
  {
    std::lock_guard lock(m_lock);
    copy = m_config.shortcuts;
  }
  // Normalizing works on the local copy after m_lock is released, so m_config keeps its shortcuts
  // as they are.
  normalize_shortcut_config(copy);
  shortcuts = copy;
  return true;
}

bool TkxEngineHost::get_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant& variant) {
  variant = dv_simplified;
  if (session_id.empty()) return false;
  reload_engine_config_if_changed();
  std::lock_guard lock(m_lock);
  variant = m_config.dictionary_variant;
  return true;
}

// Works in passes: build the requested configuration, give it to the requesting engine, then
// compare it with the host's state and store, spread and save a difference. m_lock is released
// between the passes because the engine lock must be taken before it. Setting the current state
// returns true but saves nothing.
bool TkxEngineHost::set_state(const std::u16string& session_id, TkxInputMode input_mode, bool full_width_mode,
                              bool punctuation_full_width, const std::u16string& state_source) {
  if (session_id.empty()) return false;
  reload_engine_config_if_changed();
  const TkxHostSessionPtr session = acquire_session(session_id);

  bool changed = false;
  bool mode_changed = false;
  TkxEngineConfig persisted;
  std::vector<TkxHostSessionRef> hide_list;
  TkxEngineConfig requested;
  {
    std::lock_guard lock(m_lock);
    mode_changed = input_mode != m_config.input_mode;
    // Starting from a full copy keeps the settings this command does not carry, such as the
    // dictionary variant and the shortcuts.
    requested = m_config;
    requested.input_mode = input_mode;
    requested.full_width_mode = full_width_mode;
    requested.punctuation_full_width = punctuation_full_width;
  }
  {
    // The requesting engine always gets the requested state, changed or not.
    std::unique_lock<std::recursive_mutex> engine_lock;
    if (const TkxHostSessionPtr current = lock_session_engine(session_id, engine_lock)) {
      std::lock_guard lock(m_lock);
      current->m_engine->update_config(requested);
    }
  }
  {
    std::lock_guard lock(m_lock);
    changed = mode_changed || full_width_mode != m_config.full_width_mode ||
              punctuation_full_width != m_config.punctuation_full_width;
    if (changed) {
      // Logged before the assignments below, while m_config still holds the old value. A flip from
      // full to half width in Chinese mode gives previous=1 current=0 mode=0.
      if (punctuation_full_width != m_config.punctuation_full_width && host_log_enabled(ll_debug)) {
        host_log_debug(
            host_format("punctuation_change session=%s source=%s previous=%d current=%d mode=%d shortcut_disabled=%d",
                        escaped_u8(session_id).c_str(), u8(escape_log_text(state_source)).c_str(),
                        m_config.punctuation_full_width ? 1 : 0, punctuation_full_width ? 1 : 0,
                        input_mode == im_english ? 1 : 0, m_config.shortcuts.punctuation_toggle.disabled ? 1 : 0));
      }
      m_config.input_mode = input_mode;
      m_config.full_width_mode = full_width_mode;
      m_config.punctuation_full_width = punctuation_full_width;
      persisted = m_config;
    }
  }
  if (changed) {
    apply_config_to_all_sessions(persisted);
    if (mode_changed) {
      // A new input mode drops every composition and its document context,
      // each session under its own engine lock.
      for (const TkxHostSessionPtr& each : sessions_snapshot()) {
        std::unique_lock<std::recursive_mutex> engine_lock;
        // The instance id ties the lock to the session in the snapshot; one removed or replaced
        // under the same id is skipped.
        if (!lock_session_engine(each->m_session_id, engine_lock, each->m_instance_id)) continue;
        each->m_engine->reset(false);
        std::lock_guard lock(m_lock);
        each->clear_candidates();
        hide_list.push_back(each->ref());
      }
    }
  }
  if (changed) persist_engine_config(persisted);
  // The call waits for the main thread, so the local hide_list can be captured by reference.
  // m_lock must not be held here, because the callback takes it on that other thread.
  if (!hide_list.empty()) run_on_main_thread([this, &hide_list] { hide_listed_candidate_windows(hide_list); });
  return true;
}

// Each entry is looked up under m_lock, but its window is hidden after the lock is released; the
// shared pointer keeps the session alive in between.
void TkxEngineHost::hide_listed_candidate_windows(const std::vector<TkxHostSessionRef>& list) {
  for (const TkxHostSessionRef& entry : list) {
    TkxHostSessionPtr session;
    {
      std::lock_guard lock(m_lock);
      // The find comes first because indexing m_sessions with a missing id would insert an empty
      // entry.
      if (find_session_locked(entry.session_id, entry.instance_id) != nullptr) session = m_sessions[entry.session_id];
    }
    if (session) session->hide_candidate_window();
  }
}

// Returns true even when the variant is unchanged or refused; only changed= in the log tells these
// cases from a real switch.
bool TkxEngineHost::set_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant variant) {
  if (session_id.empty()) return false;
  const bool debug = host_log_enabled(ll_debug);
  const std::uint64_t start = tick_now();
  reload_engine_config_if_changed();
  const TkxHostSessionPtr session = acquire_session(session_id);

  bool changed = false;
  std::uint64_t sync_ms = 0;
  std::uint64_t persist_ms = 0;
  TkxEngineConfig persisted;
  std::vector<TkxHostSessionRef> hide_list;
  {
    std::lock_guard lock(m_lock);
    // Mixed Wubi input stays on the simplified variant.
    changed = variant != m_config.dictionary_variant && !(variant == dv_traditional && m_config.wubi_mixed);
    // With wubi_mixed set and dv_simplified current, a request for dv_traditional gives true &&
    // !(true && true), so changed is false and the switch is skipped. Going back to dv_simplified
    // is not blocked.
    if (changed) {
      m_config.dictionary_variant = variant;
      push_char_lm_to_workers();
      persisted = m_config;
    }
  }
  if (changed) {
    {
      // The requesting engine switches its dictionary now; the others when
      // their next key request pushes the configuration.
      std::unique_lock<std::recursive_mutex> engine_lock;
      if (const TkxHostSessionPtr current = lock_session_engine(session_id, engine_lock)) {
        const std::uint64_t sync_start = tick_now();
        push_config_to_session(current.get());
        sync_ms = tick_now() - sync_start;
        // The composition was built with the old variant, so it is dropped after the push. sync_ms
        // covers the push but not this reset.
        current->m_engine->reset(false);
      }
    }
    for (const TkxHostSessionPtr& each : sessions_snapshot()) {
      std::unique_lock<std::recursive_mutex> engine_lock;
      if (!lock_session_engine(each->m_session_id, engine_lock, each->m_instance_id)) continue;
      std::lock_guard lock(m_lock);
      each->clear_candidates();
      hide_list.push_back(each->ref());
    }
  }
  if (changed) {
    const std::uint64_t persist_start = tick_now();
    persist_engine_config(persisted);
    persist_ms = tick_now() - persist_start;
    queue_session_prewarm(session_id);
  }
  if (!hide_list.empty()) run_on_main_thread([this, &hide_list] { hide_listed_candidate_windows(hide_list); });

  const std::uint64_t total = tick_now() - start;
  // This is the requested variant, not the one in force: a refused switch to traditional logs
  // variant=1 changed=0.
  const int variant_number = variant == dv_traditional ? 1 : 0;
  // With debug logging on, each call that gets this far is logged; otherwise a switch of 19 ms
  // stays silent and one of 20 ms is reported.
  if (debug) {
    host_log_debug(host_format("[DEBUG] perf set_variant session=%s variant=%d sync=%d persist=%d total=%d changed=%d",
                               escaped_u8(session_id).c_str(), variant_number, static_cast<int>(sync_ms),
                               static_cast<int>(persist_ms), static_cast<int>(total), changed ? 1 : 0));
  } else if (total >= kx_slow_variant_switch_ms) {
    host_log_info(host_format("[PERF] set_variant session=%s variant=%d sync=%d persist=%d total=%d changed=%d",
                              escaped_u8(session_id).c_str(), variant_number, static_cast<int>(sync_ms),
                              static_cast<int>(persist_ms), static_cast<int>(total), changed ? 1 : 0));
  }
  return true;
}

bool TkxEngineHost::get_active(bool& active) {
  active = has_recent_input_activity();
  return true;
}

// Activation prepares the session before marking it active and returns false, with nothing marked,
// when no session can be had, as at the live-session limit. Deactivation creates no session and
// just removes the mark.
bool TkxEngineHost::set_active(const std::u16string& session_id, bool active) {
  if (session_id.empty()) return false;
  std::uint64_t instance_id = 0;
  if (active) {
    ensure_tray_host_running();
    const TkxHostSessionPtr session = acquire_session(session_id);
    if (!session) return false;
    instance_id = session->m_instance_id;
    std::unique_lock<std::recursive_mutex> engine_lock;
    if (const TkxHostSessionPtr current = lock_session_engine(session_id, engine_lock)) {
      push_config_to_session(current.get());
      // Reopens dictionaries whose files changed while the client was away.
      current->m_engine->reload_dictionary_if_needed();
    }
  }
  mark_session_active(session_id, active);
  if (active) {
    // The callback may run after this call has returned, so it captures the ids by value. It
    // checks again that the same instance exists and is still active, so a client that left
    // meanwhile gets no window.
    post_to_main_thread([this, session_id, instance_id] {
      TkxHostSessionPtr session;
      {
        std::lock_guard lock(m_lock);
        if (find_session_locked(session_id, instance_id) == nullptr || m_active_sessions.count(session_id) == 0) return;
        session = m_sessions[session_id];
      }
      session->warm_candidate_window();
    });
    queue_session_prewarm(session_id);
  }
  return true;
}

// Only marks the session, which stays in m_sessions until it is reclaimed. An id without a session
// also returns true.
bool TkxEngineHost::release_session(const std::u16string& session_id) {
  if (session_id.empty()) return false;
  mark_session_active(session_id, false);
  {
    std::lock_guard lock(m_lock);
    if (TkxHostSession* session = find_session_locked(session_id)) {
      session->request_release();
      drop_session_prewarm(session_id);
    }
  }
  // The maintenance thread reclaims released sessions.
  if (m_maintenance_wakeup) m_maintenance_wakeup->set();
  return true;
}

// The argument forces the reload, even when the file's time gives no sign of a change.
bool TkxEngineHost::reload_config_now() { return reload_engine_config(true); }

}  // namespace kx
