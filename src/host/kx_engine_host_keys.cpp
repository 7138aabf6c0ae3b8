// The key requests: TEST_KEY asks whether a session would consume a key,
// PROCESS_KEY runs it through the session's engine, SELECT_CANDIDATE runs a
// clicked row as a Space. Engine work happens under the session's own engine
// lock, so keys of different sessions run side by side; the window is only
// touched by the tasks queued to the main thread at the end of a request.
#include <time.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_engine_host_keys.h"
#include "host/kx_engine_host_page_models.h"

#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "host/kx_input_epoch.h"
#include "input/kx_shuangpin_decoder.h"

namespace kx {

bool toggle_gate_passes(const TkxEngineConfig& config, std::uint16_t key_code, const TkxKeyState& key_state) {
  if (!key_state.ctrl_down && !key_state.alt_down) return true;
  return shortcut_matches_key(config.shortcuts.input_mode_toggle, key_code, key_state) ||
         shortcut_matches_key(config.shortcuts.full_width_toggle, key_code, key_state) ||
         shortcut_matches_key(config.shortcuts.punctuation_toggle, key_code, key_state);
}

bool composition_is_full(const std::u16string& composition, std::uint16_t key_code, const TkxKeyState& key_state,
                         TkxPinyinInputScheme scheme) {
  if (composition.size() < kx_max_composition_letters || key_state.ctrl_down || key_state.alt_down) return false;
  if (key_code == VK_OEM_1) return !key_state.shift_down && scheme_spells_with_semicolon(scheme);
  return (key_code >= VK_A && key_code <= VK_Z) || key_code == VK_OEM_7;
}

TkxHostSessionPtr acquire_session_locked(TkxEngineHost& host, const std::u16string& session_id,
                                         std::unique_lock<std::recursive_mutex>& engine_lock) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TkxHostSessionPtr found = host.acquire_session(session_id);
    if (!found) return nullptr;
    if (TkxHostSessionPtr session = host.lock_session_engine(session_id, engine_lock, found->m_instance_id))
      return session;
  }
  return nullptr;
}

bool TkxEngineHost::test_key(const std::u16string& session_id, std::uint16_t key_code, const TkxKeyState& key_state,
                             bool& handled) {
  handled = false;
  if (session_id.empty()) return false;
  reload_engine_config_if_changed();
  bool gate_passes;
  {
    std::lock_guard guard(m_lock);
    note_session_input(session_id);
    gate_passes = toggle_gate_passes(m_config, key_code, key_state);
  }
  if (!gate_passes) return true;

  std::unique_lock<std::recursive_mutex> engine_lock;
  const TkxHostSessionPtr session = acquire_session_locked(*this, session_id, engine_lock);
  if (!session) return false;
  {
    std::lock_guard lock(m_lock);
    session->m_last_lookup_perf_info.clear();
  }
  handled = session->m_engine && session->m_engine->should_handle_key(key_code, key_state);
  return true;
}

namespace {

std::int64_t elapsed_us(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count();
}

// The processor time the calling thread has run, in microseconds: set
// against the wall time of the same work, what is left is the time the
// thread waited for its core.
std::int64_t thread_cpu_us() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void copy_host_modes(const TkxEngineConfig& config, TkxKeyReply& reply) {
  reply.input_mode = config.input_mode;
  reply.full_width_mode = config.full_width_mode;
  reply.punctuation_full_width = config.punctuation_full_width;
}

// 1. Ctrl and Alt keys that are not toggles answer handled = false with the
// host's modes; no session is made and no epoch admitted.
bool key_gate_stops(TkxEngineHost& host, TkxKeyRun& run) {
  std::lock_guard guard(host.m_lock);
  if (toggle_gate_passes(host.m_config, run.request.key_code, run.request.key_state)) return false;
  copy_host_modes(host.m_config, run.reply);
  return true;
}

// 2. A late key of an older stretch of input is dropped; the first key of a
// newer one starts from a clean composition. False for a dropped key.
bool admit_key_epoch(TkxEngineHost& host, TkxKeyRun& run) {
  switch (host.report_input_epoch_drop(run.request.session_id, run.request.input_epoch, "PROCESS_KEY")) {
    case ied_advanced: {
      run.session->m_engine->reset(true);
      std::lock_guard lock(host.m_lock);
      run.session->clear_candidates();
      break;
    }
    case ied_stale: {
      std::lock_guard lock(host.m_lock);
      copy_host_modes(host.m_config, run.reply);
      return false;
    }
    case ied_current: break;
  }
  return true;
}

// 3. A plain key drops any pending click and remembers the window the client
// shows; a click must come from that window with a token still valid, and
// its row becomes the selection. False for a click that does not match.
bool prepare_key_selection(TkxEngineHost& host, TkxKeyRun& run) {
  TkxHostSession& session = *run.session;
  const TkxKeyRequest& request = run.request;
  std::lock_guard lock(host.m_lock);
  if (request.selection_token == 0) {
    session.m_click.clear();
    session.m_selection_window = request.selection_window;
    session.m_selection_epoch = request.input_epoch;
    return true;
  }
  if (request.selection_window == 0 || request.selection_window != session.m_selection_window) return false;
  std::int32_t page = -1;
  std::int32_t slot = -1;
  if (!session.m_click.consume(request.selection_token, session.m_candidate_selection_generation, request.input_epoch,
                               host.tick_now(), page, slot))
    return false;
  return session.prepare_candidate_selection(page, slot, session.m_candidate_selection_generation);
}

// 4. The dictionary reload check and the key itself, timed. A letter that
// would grow a composition past its bound is taken without reaching the
// engine.
void run_engine_key(TkxEngineHost& host, TkxKeyRun& run) {
  TkxEngine& engine = *run.session->m_engine;
  if (composition_is_full(engine.get_composition_text(), run.request.key_code, run.request.key_state,
                          engine.config().pinyin_input_scheme)) {
    run.reply.handled = true;
    return;
  }
  std::uint64_t step_tick = host.tick_now();
  engine.reload_dictionary_if_needed();
  run.reload_ms = host.tick_now() - step_tick;

  step_tick = host.tick_now();
  const std::int32_t preceding = run.request.punctuation_preceding_char;
  if (preceding >= 0 && preceding <= 65535) engine.set_punctuation_preceding_char(static_cast<char16_t>(preceding));
  run.reply.handled = engine.process_key(run.request.key_code, run.request.key_state);
  run.proc_ms = host.tick_now() - step_tick;
}

// 5. The reply takes the engine's modes; a toggle that changed them changes
// the host's configuration and every session's, and is saved later.
void sync_key_modes(TkxEngineHost& host, TkxKeyRun& run) {
  run.engine_config = run.session->m_engine->config();
  TkxKeyReply& reply = run.reply;
  reply.input_mode = run.engine_config.input_mode;
  reply.full_width_mode = run.engine_config.full_width_mode;
  reply.punctuation_full_width = run.engine_config.punctuation_full_width;
  std::lock_guard lock(host.m_lock);
  TkxEngineConfig& config = host.m_config;
  if (reply.input_mode == config.input_mode && reply.full_width_mode == config.full_width_mode &&
      reply.punctuation_full_width == config.punctuation_full_width)
    return;
  config.input_mode = reply.input_mode;
  config.full_width_mode = reply.full_width_mode;
  config.punctuation_full_width = reply.punctuation_full_width;
  // The other sessions get it once this one's engine lock is released.
  run.config_to_save = config;
  run.config_changed = true;
}

// 6. The commit and one read of the page, with the debug line.
void read_key_page(TkxEngineHost& host, TkxKeyRun& run) {
  TkxEngine& engine = *run.session->m_engine;
  TkxKeyReply& reply = run.reply;
  engine.commit_text(reply.commit_text);

  const std::uint64_t step_tick = host.tick_now();
  std::u16string perf_info;
  run.shown = read_engine_shown_state(engine);
  reply.display_text = engine.get_display_text();
  perf_info = engine.get_lookup_perf_info();
  {
    std::lock_guard lock(host.m_lock);
    run.session->m_last_lookup_perf_info = perf_info;
  }
  run.page_work_pending = engine.page_model_work(run.page_work);
  std::u16string debug_note = run.debug ? engine.get_lookup_debug_info() : std::u16string();
  run.read_ms = host.tick_now() - step_tick;
  run.total_ms = host.tick_now() - run.start_tick;

  if (!run.debug) return;
  if (reply.commit_text.empty() && run.engine_config.debug_mode) {
    if (!debug_note.empty()) debug_note += u' ';
    debug_note +=
        host_format("host=[reload=%d proc=%d read=%d total=%d]", static_cast<int>(run.reload_ms),
                    static_cast<int>(run.proc_ms), static_cast<int>(run.read_ms), static_cast<int>(run.total_ms));
  }
  write_engine_host_log(
      ll_debug, host_format("engine key=%d handled=%d commit=[%s] display=[%s] comp=[%s] confirmed=%d candidates=%d "
                            "page=%d/%d selected=%d %s",
                            run.request.key_code, reply.handled ? 1 : 0, escaped_u8(reply.commit_text).c_str(),
                            escaped_u8(reply.display_text).c_str(), escaped_u8(run.shown.composition).c_str(),
                            engine.get_confirmed_length(), static_cast<int>(run.shown.candidates.size()),
                            run.shown.page_index + 1, run.shown.page_count, run.shown.selected_index + 1,
                            escaped_u8(debug_note).c_str()));
}

// 7. An empty page hides the window; otherwise the page is stored and the
// window is staged for the last caret report, or refreshed in place when
// the session never reported one.
void store_key_page(TkxEngineHost& host, TkxKeyRun& run) {
  TkxHostSession& session = *run.session;
  std::lock_guard lock(host.m_lock);
  session.m_reply_display_text = run.reply.display_text;
  if (run.shown.candidates.empty() && run.shown.completion.text.empty() &&
      session.m_engine->raw_input_candidate().empty()) {
    session.clear_candidates();
    run.hide = true;
    run.page_work_pending = false;
    return;
  }
  session.m_page_work_generation = run.page_work_pending ? run.page_work.generation : 0;
  session.store_candidates(run.shown);
  const TkxPoint caret = session.m_last_caret;
  const bool has_caret = session.m_has_caret;
  if (has_caret || caret != TkxPoint{}) {
    if (session.needs_candidate_refresh(caret, has_caret, session.m_caret_line_height, session.m_terminal_like_target,
                                        session.m_comless_target))
      session.stage_candidate_apply(caret, has_caret, session.m_caret_line_height, session.m_terminal_like_target,
                                    session.m_comless_target, session.m_last_candidate_source,
                                    session.m_last_candidate_score, run.should_queue);
  } else if (session.has_dirty_candidates()) {
    run.content_refresh = true;
    run.task->generation = session.candidate_generation();
  }
}

// 8. The window work, queued to the main thread without waiting: each task
// finds the session again and does nothing when it is gone or replaced.
void queue_key_window_tasks(TkxEngineHost& host, const TkxKeyRun& run) {
  const std::shared_ptr<TkxKeyTaskRecord> task = run.task;
  if (run.hide) {
    host.post_to_main_thread([task] {
      TkxEngineHost& owner = *task->host;
      std::unique_lock<std::recursive_mutex> guard(owner.m_lock);
      TkxHostSession* found = owner.find_session_locked(task->session_id, task->instance_id);
      guard.unlock();
      if (found) found->hide_candidate_window();
    });
  }
  if (run.should_queue) {
    host.post_to_main_thread([task] { task->host->apply_staged_candidate_state(task->session_id, task->instance_id); });
  } else if (run.content_refresh) {
    host.post_to_main_thread([task] {
      TkxEngineHost& owner = *task->host;
      std::unique_lock<std::recursive_mutex> guard(owner.m_lock);
      TkxHostSession* found = owner.find_session_locked(task->session_id, task->instance_id);
      guard.unlock();
      if (found) found->apply_candidate_content_only(task->generation);
    });
  }
}

// 9. Every key's timing with debug logging, slow keys' without. The key
// itself is named only at debug level: slow keys are a good part of what is
// typed, and a password typed with the input method on must not be readable
// back from the info log.
void log_key_timing(TkxEngineHost& host, TkxKeyRun& run, const std::u16string& perf_info) {
  if (run.total_ms == 0) run.total_ms = host.tick_now() - run.start_tick;
  if (!run.debug && run.total_ms < 12) return;
  // Session ids are the client's own text; escaped so one cannot break the line.
  const std::string id8 = escaped_u8(run.request.session_id);
  const std::string key = run.debug ? " key=" + std::to_string(run.request.key_code) : std::string();
  const TkxKeyReply& reply = run.reply;
  std::u16string line = host_format(
      "%s process_key session=%s%s reload=%d proc=%d read=%d total=%d handled=%d commit=%d display=%d "
      "hide=%d refresh=%d",
      run.debug ? "[DEBUG] perf" : "[PERF]", id8.c_str(), key.c_str(), static_cast<int>(run.reload_ms),
      static_cast<int>(run.proc_ms), static_cast<int>(run.read_ms), static_cast<int>(run.total_ms),
      reply.handled ? 1 : 0, static_cast<int>(reply.commit_text.size()), static_cast<int>(reply.display_text.size()),
      run.hide ? 1 : 0, run.should_queue ? 1 : 0);
  if (run.debug) {
    write_engine_host_log(ll_debug, line);
    return;
  }
  const std::u16string timing = lookup_timing_without_typed_text(perf_info);
  if (!timing.empty()) line += u' ' + escape_log_text(timing);
  write_engine_host_log(ll_info, line);
}

}  // namespace

bool TkxEngineHost::process_key(const TkxKeyRequest& request, TkxKeyReply& reply) {
  reply = TkxKeyReply{};
  // Before the key counts as running: the page model worker's calls do not
  // start while a key runs.
  if (key_waits_for_final_page(request)) wait_for_final_page(request.session_id, kx_space_page_wait_ms);
  struct TkxInFlight {
    TkxInputEpochs& epochs;
    const std::u16string& id;
    TkxInFlight(TkxInputEpochs& e, const std::u16string& i) : epochs(e), id(i) { epochs.enter(id); }
    ~TkxInFlight() { epochs.leave(id); }
  } in_flight(*m_input_epochs, request.session_id);
  // The model's background callers wait while a key runs.
  const TkxCharLmHost::TkxKeyInProgress key_in_progress(m_char_lm_host.get());
  return process_key_admitted(request, reply);
}

bool TkxEngineHost::process_key_admitted(const TkxKeyRequest& request, TkxKeyReply& reply) {
  reply = TkxKeyReply{};
  TkxKeyRun run(request, reply);
  run.task = std::make_shared<TkxKeyTaskRecord>();
  run.task->session_id = request.session_id;
  run.task->host = this;
  if (request.session_id.empty()) return false;

  reload_engine_config_if_changed();
  if (key_gate_stops(*this, run)) return true;

  // This session's engine lock only: other sessions' keys run meanwhile.
  // An import batch in progress is waited for (m_user_words_gate).
  std::shared_lock<std::shared_mutex> user_words_gate(m_user_words_gate);
  std::unique_lock<std::recursive_mutex> engine_lock;
  const TkxHostSessionPtr held = acquire_session_locked(*this, request.session_id, engine_lock);
  if (!held) return false;
  run.session = held.get();
  run.task->instance_id = run.session->m_instance_id;
  run.debug = host_log_enabled(ll_debug);
  run.start_tick = tick_now();

  if (!admit_key_epoch(*this, run)) return false;
  note_session_input(request.session_id);
  push_config_to_session(run.session);
  if (!prepare_key_selection(*this, run)) return false;
  const std::int64_t cpu_start = thread_cpu_us();
  const auto engine_start = std::chrono::steady_clock::now();
  run_engine_key(*this, run);
  run.engine_us = elapsed_us(engine_start);
  sync_key_modes(*this, run);
  if (reply.handled) {
    const auto page_start = std::chrono::steady_clock::now();
    read_key_page(*this, run);
    store_key_page(*this, run);
    run.page_us = elapsed_us(page_start);
  }
  run.engine_cpu_us = thread_cpu_us() - cpu_start;
  std::u16string perf_info;
  {
    std::lock_guard lock(m_lock);
    perf_info = reply.handled ? run.session->m_last_lookup_perf_info : std::u16string();
    reply.lookup_perf_info = run.session->m_last_lookup_perf_info;
  }
  engine_lock.unlock();
  reply.host_timing =
      host_format("run=%lld key=%lld page=%lld cpu=%lld", static_cast<long long>(elapsed_us(run.arrived)),
                  static_cast<long long>(run.engine_us), static_cast<long long>(run.page_us),
                  static_cast<long long>(run.engine_cpu_us));

  queue_key_window_tasks(*this, run);
  if (run.page_work_pending) offer_page_model_work(run.session->ref(), std::move(run.page_work));
  log_key_timing(*this, run, perf_info);
  if (run.config_changed) {
    apply_config_to_all_sessions(run.config_to_save);
    persist_engine_config(run.config_to_save);
  }
  return true;
}

}  // namespace kx
