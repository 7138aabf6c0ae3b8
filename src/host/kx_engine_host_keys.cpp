// The key requests: TEST_KEY asks whether a session would consume a key,
// PROCESS_KEY runs it through the session's engine, SELECT_CANDIDATE runs a
// clicked row as a Space. All engine work happens under m_lock, so keys of
// all sessions run one at a time; the window is only touched by the tasks
// queued to the main thread at the end of a request.
#include <memory>
#include <mutex>

#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "host/kx_input_epoch.h"

namespace kx {

namespace {

// Ctrl and Alt combinations belong to the application, except the toggle
// shortcuts the engine itself acts on.
bool toggle_gate_passes(const TkxEngineConfig& config, std::uint16_t key_code, const TkxKeyState& key_state) {
  if (!key_state.ctrl_down && !key_state.alt_down) return true;
  return shortcut_matches_key(config.shortcuts.input_mode_toggle, key_code, key_state) ||
         shortcut_matches_key(config.shortcuts.full_width_toggle, key_code, key_state) ||
         shortcut_matches_key(config.shortcuts.punctuation_toggle, key_code, key_state);
}

// What the main-thread tasks of one key request share.
struct TkxKeyTaskRecord {
  std::u16string session_id;
  TkxEngineHost* host = nullptr;
  std::uint64_t instance_id = 0;
  std::uint64_t generation = 0;
};

std::string escaped_u8(const std::u16string& text) { return u8(escape_log_text(text)); }

// The session of the id, found again under m_lock after acquire_session: a
// reclaim on the main thread may have taken it out of the table in between,
// and then a fresh one is acquired. Null only when the host keeps losing it.
TkxHostSession* acquire_session_locked(TkxEngineHost& host, const std::u16string& session_id,
                                       std::unique_lock<std::recursive_mutex>& lock) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TkxHostSessionPtr found = host.acquire_session(session_id);
    if (!found) return nullptr;
    const std::uint64_t instance_id = found->m_instance_id;
    lock.lock();
    if (TkxHostSession* session = host.find_session_locked(session_id, instance_id)) return session;
    lock.unlock();
  }
  return nullptr;
}

}  // namespace

bool TkxEngineHost::test_key(const std::u16string& session_id, std::uint16_t key_code,
                             const TkxKeyState& key_state, bool& handled) {
  handled = false;
  if (session_id.empty()) return false;
  {
    std::lock_guard guard(m_lock);
    m_last_lookup_perf_info.clear();
  }
  reload_engine_config_if_changed();
  bool gate_passes;
  {
    std::lock_guard guard(m_lock);
    note_session_input(session_id);
    gate_passes = toggle_gate_passes(m_config, key_code, key_state);
  }
  if (!gate_passes) return true;

  std::unique_lock<std::recursive_mutex> lock(m_lock, std::defer_lock);
  TkxHostSession* session = acquire_session_locked(*this, session_id, lock);
  if (!session) return false;
  handled = session->m_engine && session->m_engine->should_handle_key(key_code, key_state);
  return true;
}

bool TkxEngineHost::process_key(const std::u16string& session_id, std::uint16_t key_code,
                                const TkxKeyState& key_state, bool& handled, std::u16string& commit_text,
                                std::u16string& display_text, TkxInputMode& input_mode, bool& full_width_mode,
                                bool& punctuation_full_width, std::uint64_t input_epoch,
                                std::uint64_t selection_window, std::uint32_t selection_token,
                                std::int32_t punctuation_preceding_char) {
  commit_text.clear();
  display_text.clear();
  struct TkxInFlight {
    TkxInputEpochs& epochs;
    const std::u16string& id;
    TkxInFlight(TkxInputEpochs& e, const std::u16string& i) : epochs(e), id(i) { epochs.enter(id); }
    ~TkxInFlight() { epochs.leave(id); }
  } in_flight(*m_input_epochs, session_id);
  return process_key_admitted(session_id, key_code, key_state, handled, commit_text, display_text, input_mode,
                              full_width_mode, punctuation_full_width, input_epoch, selection_window,
                              selection_token, punctuation_preceding_char);
}

bool TkxEngineHost::process_key_admitted(const std::u16string& session_id, std::uint16_t key_code,
                                         const TkxKeyState& key_state, bool& handled, std::u16string& commit_text,
                                         std::u16string& display_text, TkxInputMode& input_mode,
                                         bool& full_width_mode, bool& punctuation_full_width,
                                         std::uint64_t input_epoch, std::uint64_t selection_window,
                                         std::uint32_t selection_token, std::int32_t punctuation_preceding_char) {
  auto task = std::make_shared<TkxKeyTaskRecord>();
  task->session_id = session_id;
  task->host = this;
  handled = false;
  commit_text.clear();
  display_text.clear();
  input_mode = im_chinese;
  full_width_mode = false;
  punctuation_full_width = false;
  if (session_id.empty()) return false;

  reload_engine_config_if_changed();

  const auto copy_host_modes = [&] {
    input_mode = m_config.input_mode;
    full_width_mode = m_config.full_width_mode;
    punctuation_full_width = m_config.punctuation_full_width;
  };
  {
    std::lock_guard guard(m_lock);
    if (!toggle_gate_passes(m_config, key_code, key_state)) {
      copy_host_modes();
      return true;
    }
  }

  std::unique_lock<std::recursive_mutex> lock(m_lock, std::defer_lock);
  TkxHostSession* session = acquire_session_locked(*this, session_id, lock);
  if (!session) return false;
  task->instance_id = session->m_instance_id;

  bool hide = false;
  bool should_queue = false;
  bool content_refresh = false;
  bool config_changed = false;
  TkxEngineConfig config_to_save;
  const bool debug = host_log_enabled(ll_debug);
  const std::uint64_t start_tick = tick_now();
  std::uint64_t reload_ms = 0;
  std::uint64_t proc_ms = 0;
  std::uint64_t read_ms = 0;
  std::uint64_t total_ms = 0;
  std::u16string perf_info;

  // Epoch admission: a late key of an older stretch of input is dropped; the
  // first key of a newer one starts from a clean composition.
  switch (report_input_epoch_drop(session_id, input_epoch, "PROCESS_KEY")) {
    case ied_advanced:
      session->m_engine->reset(true);
      session->clear_candidates();
      break;
    case ied_stale:
      copy_host_modes();
      return false;
    case ied_current:
      break;
  }

  note_session_input(session_id);
  push_config_to_session(session);

  if (selection_token == 0) {
    session->m_click.clear();
    session->m_selection_window = selection_window;
    session->m_selection_epoch = input_epoch;
  } else {
    if (selection_window == 0 || selection_window != session->m_selection_window) return false;
    std::int32_t page = -1;
    std::int32_t slot = -1;
    if (!session->m_click.consume(selection_token, session->m_candidate_selection_generation, input_epoch,
                                  tick_now(), page, slot))
      return false;
    if (!session->prepare_candidate_selection(page, slot, session->m_candidate_selection_generation)) return false;
  }

  TkxEngine& engine = *session->m_engine;
  std::uint64_t step_tick = tick_now();
  engine.reload_dictionary_if_needed();
  reload_ms = tick_now() - step_tick;

  step_tick = tick_now();
  if (punctuation_preceding_char >= 0 && punctuation_preceding_char <= 65535)
    engine.set_punctuation_preceding_char(static_cast<char16_t>(punctuation_preceding_char));
  handled = engine.process_key(key_code, key_state);
  proc_ms = tick_now() - step_tick;

  const TkxEngineConfig engine_config = engine.config();
  input_mode = engine_config.input_mode;
  full_width_mode = engine_config.full_width_mode;
  punctuation_full_width = engine_config.punctuation_full_width;
  if (input_mode != m_config.input_mode || full_width_mode != m_config.full_width_mode ||
      punctuation_full_width != m_config.punctuation_full_width) {
    m_config.input_mode = input_mode;
    m_config.full_width_mode = full_width_mode;
    m_config.punctuation_full_width = punctuation_full_width;
    apply_config_to_all_sessions(m_config);
    config_to_save = m_config;
    config_changed = true;
  }

  if (handled) {
    engine.commit_text(commit_text);

    step_tick = tick_now();
    const TkxCandidateList candidates = engine.get_candidates();
    const TkxOneKeyCompletion completion = engine.get_one_key_completion();
    display_text = engine.get_display_text();
    const std::int32_t page_index = engine.get_page_index();
    const std::int32_t page_count = engine.get_page_count();
    const std::int32_t selected_index = engine.get_selected_index();
    const std::u16string composition = engine.get_composition_text();
    perf_info = engine.get_lookup_perf_info();
    m_last_lookup_perf_info = perf_info;
    std::u16string debug_note = debug ? engine.get_lookup_debug_info() : std::u16string();
    read_ms = tick_now() - step_tick;
    total_ms = tick_now() - start_tick;

    if (commit_text.empty() && debug && engine_config.debug_mode) {
      if (!debug_note.empty()) debug_note += u' ';
      debug_note += host_format("host=[reload=%d proc=%d read=%d total=%d]", static_cast<int>(reload_ms),
                                static_cast<int>(proc_ms), static_cast<int>(read_ms), static_cast<int>(total_ms));
    }
    if (debug) {
      write_engine_host_log(
          ll_debug,
          host_format("engine key=%d handled=%d commit=[%s] display=[%s] comp=[%s] confirmed=%d candidates=%d "
                      "page=%d/%d selected=%d %s",
                      key_code, handled ? 1 : 0, escaped_u8(commit_text).c_str(), escaped_u8(display_text).c_str(),
                      escaped_u8(composition).c_str(), engine.get_confirmed_length(),
                      static_cast<int>(candidates.size()), page_index + 1, page_count, selected_index + 1,
                      escaped_u8(debug_note).c_str()));
    }

    if (candidates.empty() && completion.text.empty() && engine.raw_input_candidate().empty()) {
      session->clear_candidates();
      hide = true;
    } else {
      session->store_candidates(candidates, page_index, page_count, selected_index, composition, completion);
      const TkxPoint caret = session->m_last_caret;
      const bool has_caret = session->m_has_caret;
      if (has_caret || caret != TkxPoint{}) {
        if (session->needs_candidate_refresh(caret, has_caret, session->m_caret_line_height,
                                             session->m_terminal_like_target, session->m_comless_target))
          session->stage_candidate_apply(caret, has_caret, session->m_caret_line_height,
                                         session->m_terminal_like_target, session->m_comless_target,
                                         session->m_last_candidate_source, session->m_last_candidate_score,
                                         should_queue);
      } else if (session->has_dirty_candidates()) {
        content_refresh = true;
        task->generation = session->candidate_generation();
      }
    }
  }
  lock.unlock();

  if (hide) {
    post_to_main_thread([task] {
      TkxEngineHost& host = *task->host;
      std::unique_lock<std::recursive_mutex> guard(host.m_lock);
      TkxHostSession* found = host.find_session_locked(task->session_id, task->instance_id);
      guard.unlock();
      if (found) found->hide_candidate_window();
    });
  }
  if (should_queue) {
    post_to_main_thread([task] { task->host->apply_staged_candidate_state(task->session_id, task->instance_id); });
  } else if (content_refresh) {
    post_to_main_thread([task] {
      TkxEngineHost& host = *task->host;
      std::unique_lock<std::recursive_mutex> guard(host.m_lock);
      TkxHostSession* found = host.find_session_locked(task->session_id, task->instance_id);
      guard.unlock();
      if (found) found->apply_candidate_content_only(task->generation);
    });
  }

  if (total_ms == 0) total_ms = tick_now() - start_tick;
  // Session ids are the client's own text; escaped so one cannot break the line.
  const std::string id8 = escaped_u8(session_id);
  if (debug) {
    write_engine_host_log(
        ll_debug,
        host_format("[DEBUG] perf process_key session=%s key=%d reload=%d proc=%d read=%d total=%d handled=%d "
                    "commit=%d display=%d hide=%d refresh=%d",
                    id8.c_str(), key_code, static_cast<int>(reload_ms), static_cast<int>(proc_ms),
                    static_cast<int>(read_ms), static_cast<int>(total_ms), handled ? 1 : 0,
                    static_cast<int>(commit_text.size()), static_cast<int>(display_text.size()), hide ? 1 : 0,
                    should_queue ? 1 : 0));
  } else if (total_ms >= 12) {
    std::u16string line =
        host_format("[PERF] process_key session=%s key=%d reload=%d proc=%d read=%d total=%d handled=%d "
                    "commit=%d display=%d hide=%d refresh=%d",
                    id8.c_str(), key_code, static_cast<int>(reload_ms), static_cast<int>(proc_ms),
                    static_cast<int>(read_ms), static_cast<int>(total_ms), handled ? 1 : 0,
                    static_cast<int>(commit_text.size()), static_cast<int>(display_text.size()), hide ? 1 : 0,
                    should_queue ? 1 : 0);
    if (!perf_info.empty()) line += u' ' + escape_log_text(perf_info);
    write_engine_host_log(ll_info, line);
  }

  if (config_changed) persist_engine_config(config_to_save);
  return true;
}

std::u16string TkxEngineHost::get_last_lookup_perf_info() {
  std::lock_guard guard(m_lock);
  return m_last_lookup_perf_info;
}

}  // namespace kx
