// The service object: creation, activation with its rollback, deactivation,
// the exception boundary, logging, the active-state worker and the
// configuration.
#include "text_service/kx_text_service.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "common/kx_config.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_module_location.h"
#include "platform/kx_named_event.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"

namespace kx {

namespace {
std::atomic<std::uint64_t> g_input_epoch{0};
}  // namespace

std::uint64_t next_input_epoch() { return ++g_input_epoch; }

void signal_engine_active_event(bool active) {
  try {
    TkxNamedEvent event(u8(active ? engine_active_event_name() : engine_inactive_event_name()));
    if (event.valid()) event.set();
  } catch (...) {
  }
}

std::shared_ptr<TkxTextService> TkxTextService::create(TkxTextServiceOptions options) {
  std::shared_ptr<TkxTextService> service(new TkxTextService(std::move(options)));
  service->initialize();
  return service;
}

TkxTextService::TkxTextService(TkxTextServiceOptions options) : m_options(std::move(options)) {
  if (!m_options.client_factory)
    m_options.client_factory = [](bool auto_start, std::uint32_t timeout_ms) {
      return std::make_unique<TkxIpcClient>(auto_start, timeout_ms);
    };
}

void TkxTextService::initialize() {
  try {
    reset_state();
    m_ipc_client = m_options.client_factory(true, 3000);
    m_input_epoch = next_input_epoch();
    m_session_id = u16(new_guid_string());
  } catch (const std::exception& e) {
    report_boundary("Initialize", &e);
    m_ipc_client.reset();
    m_session_id.clear();
  } catch (...) {
    report_boundary("Initialize", nullptr);
    m_ipc_client.reset();
    m_session_id.clear();
  }
}

TkxTextService::~TkxTextService() {
  if (m_mode_hint_timer && m_framework) m_framework->kill_timer(m_mode_hint_timer);
  m_mode_hint_timer = 0;
  try {
    stop_active_state_worker();
  } catch (...) {
    report_boundary("Destroy.StopWorker", nullptr);
  }
  try {
    reset_host_session(true);
  } catch (...) {
    report_boundary("Destroy.ResetSession", nullptr);
  }
  rollback_activation_reported("Destroy.Rollback");
  if (m_ipc_client) {
    try {
      if (!m_session_id.empty() && m_ipc_client->is_host_running()) m_ipc_client->release_session(m_session_id);
    } catch (...) {
      report_boundary("Destroy.ReleaseSession", nullptr);
    }
    m_ipc_client.reset();
  }
}

std::uint64_t TkxTextService::now() const { return current_clock().now_ms(); }

std::string TkxTextService::sid() const { return u8(m_session_id); }

std::u16string TkxTextService::document_key() const {
  if (m_session_id.empty()) return {};
  return m_session_id + u":" + int_to_text(static_cast<std::int64_t>(m_document_context_serial));
}

void TkxTextService::log(TkxLogLevel level, const char* format, ...) {
  if (!m_logger) return;
  if (level == ll_debug && m_log_config.level != ll_debug) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  const std::u16string text = u16(buffer);
  switch (level) {
    case ll_debug: m_logger->debug(text); break;
    case ll_warn: m_logger->warn(text); break;
    case ll_error: m_logger->error(text); break;
    default: m_logger->info(text); break;
  }
}

void TkxTextService::rollback_activation_reported(const char* boundary) noexcept {
  try {
    rollback_activation();
  } catch (...) {
    report_boundary(boundary, nullptr);
  }
}

void TkxTextService::report_boundary(const char* operation, const std::exception* e) noexcept {
  try {
    std::string error = "unknown exception";
    if (e) error = exception_class_name(*e) + ": " + e->what();
    std::string process = executable_path();
    process = process.substr(process.rfind('/') + 1);
    const std::string line = format_log_timestamp(local_time_now()) + " [ERROR] [TSF-BOUNDARY] operation=" + operation +
                             " process=" + process + " pid=" + std::to_string(current_process_id()) +
                             " error=" + error + "\r\n";
    append_log_text(u8(default_log_path()), line, 1024);
  } catch (...) {
  }
}

// ---- activation ----

TkxActivateResult TkxTextService::activate(IkxTextFramework* framework, std::uint32_t client_id, std::uint32_t flags) {
  if (!framework) return ar_invalid_arg;
  try {
    return activate_core(framework, client_id, flags);
  } catch (const std::exception& e) {
    report_boundary("ActivateEx", &e);
  } catch (...) {
    report_boundary("ActivateEx", nullptr);
  }
  rollback_activation_reported("ActivateEx.Rollback");
  return ar_failed;
}

TkxActivateResult TkxTextService::activate_core(IkxTextFramework* framework, std::uint32_t client_id,
                                                std::uint32_t flags) {
  m_framework = framework;
  m_client_id = client_id;
  m_activation_flags = flags;
  m_key_event_advised = m_framework->advise_key_sink();
  m_thread_sink_advised = m_framework->advise_thread_sink();
  m_key_trace_advised = m_framework->advise_key_trace_sink();
  m_compartments_bound = m_framework->bind_compartments();
  if (TkxTextContextPtr context = m_framework->focused_context()) {
    m_context = context;
    begin_document_context();
    m_last_surrounding_request_tick = 0;
    m_surrounding_needs_refresh = true;
    advise_context_sinks(context);
  }
  m_config_path = m_options.config_path;
  if (m_config_path.empty()) m_config_path = u16(local_app_data_dir()) + u"/VireluneIme/virelune_ime.ini";
  TkxEngineConfig config;
  load_engine_config(config);
  preserve_input_mode_shortcut();
  m_last_input_mode = config.input_mode;
  m_last_full_width_mode = config.full_width_mode;
  m_last_punctuation_full_width = config.punctuation_full_width;
  if (m_session_id.empty()) m_session_id = u16(new_guid_string());
  if (m_ipc_client && !m_session_id.empty()) {
    signal_engine_active_event(true);
    set_active_state(true);
    m_last_surrounding_request_tick = 0;
    m_surrounding_needs_refresh = true;
  }
  m_compartment_state_inited = false;
  sync_compartments(config.input_mode, config.full_width_mode, config.punctuation_full_width);
  if (m_logger) {
    std::string module = module_path_of_address(reinterpret_cast<const void*>(&next_input_epoch));
    if (module.size() >= 32768) module.clear();
    log(ll_info,
        "TSF identity code=host-startup-20260909 pid=%u process=%s module=%s shortcut=%s disabled=%d "
        "preferences_policy=20260916",
        current_process_id(), executable_path().c_str(), module.c_str(),
        u8(shortcut_to_text(m_shortcut_config.input_mode_toggle)).c_str(),
        m_shortcut_config.input_mode_toggle.disabled ? 1 : 0);
    log(ll_info, "TSF activate flags=0x%.8x comless=%d", flags, (flags & kx_activation_comless) ? 1 : 0);
    if (!m_key_trace_advised)
      log(ll_warn, "TSF key trace sink unavailable; system-owned shortcuts may use compartment fallback");
  }
  m_mode_hint_activation_tick = now();
  arm_mode_hint(mhr_activate);
  return ar_ok;
}

void TkxTextService::deactivate() {
  try {
    deactivate_core();
  } catch (const std::exception& e) {
    report_boundary("Deactivate", &e);
    rollback_activation_reported("Deactivate.Rollback");
  } catch (...) {
    report_boundary("Deactivate", nullptr);
    rollback_activation_reported("Deactivate.Rollback");
  }
}

void TkxTextService::deactivate_core() {
  if (!m_framework) return;
  cancel_mode_hint(true);
  m_mode_hint_activation_tick = 0;
  unpreserve_input_mode_shortcut();
  if (m_key_event_advised) m_framework->unadvise_key_sink();
  m_key_event_advised = false;
  release_sinks_after_key_sink();
  leave_host_session();
  log(ll_info, "TSF deactivate");
  m_logger.reset();
  reset_state();
}

void TkxTextService::rollback_activation() {
  if (m_framework) {
    if (m_mode_hint_timer) m_framework->kill_timer(m_mode_hint_timer);
    m_mode_hint_timer = 0;
    unpreserve_input_mode_shortcut();
    if (m_key_event_advised) {
      try {
        m_framework->unadvise_key_sink();
      } catch (...) {
        report_boundary("Rollback.UnadviseKeyEventSink", nullptr);
      }
    }
    m_key_event_advised = false;
    release_sinks_after_key_sink();
  }
  m_logger.reset();
  reset_state();
}

void TkxTextService::release_sinks_after_key_sink() {
  unadvise_context_sinks();
  if (m_compartments_bound) m_framework->unbind_compartments();
  m_compartments_bound = false;
  if (m_key_trace_advised) m_framework->unadvise_key_trace_sink();
  m_key_trace_advised = false;
  if (m_thread_sink_advised) m_framework->unadvise_thread_sink();
  m_thread_sink_advised = false;
}

void TkxTextService::reset_state() {
  m_compartment_deferred_pending = false;
  m_framework = nullptr;
  m_client_id = 0;
  m_activation_flags = 0;
  m_key_event_advised = m_thread_sink_advised = m_key_trace_advised = m_compartments_bound = false;
  m_compartment_update_depth = 0;
  m_compartment_state_inited = false;
  m_context.reset();
  m_context_sinks.reset();
  m_composing = false;
  m_composition_context.reset();
  m_composition_start_tick = 0;
  m_composition_window = m_composition_root_window = 0;
  m_composition_display_text.clear();
  m_has_caret_point = false;
  m_last_caret_point = {};
  m_last_caret_line_height = 0;
  m_has_input_start = false;
  m_input_start_point = {};
  m_composition_text_length = 0;
  m_pending_caret_update = false;
  m_session_dirty = false;
  m_host_resync_pending = false;
  forget_sent_caret();
  m_document_context_serial = 1;
  forget_surrounding_text();
  m_punctuation_key_context.clear();
  m_log_config = TkxLogConfig{};
  m_shortcut_config = default_shortcut_config();
  clear_shortcut_detection();
  m_preserved_input_mode_owner = tpko_none;
  m_preserved_input_mode_key = {};
  m_windows_ctrl_space_hotkey = false;
  m_ipc_health.reset();
  m_mode_hint_armed = false;
  m_mode_hint_attempts = 0;
  m_mode_hint_probed = m_mode_hint_protected = false;
  m_mode_hint_target.reset();
  m_mode_hint_target_tick = 0;
  m_mode_hint_activation_tick = 0;
  m_mode_hint_shown_until = 0;
}

// ---- active-state worker ----

void TkxTextService::start_active_state_worker() {
  if (m_active_state_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(m_active_state_lock);
    m_active_state_shutdown = false;
    m_active_state_pending = false;
    m_pending_active_session_id.clear();
    m_pending_active_value = false;
  }
  try {
    m_active_state_thread = std::thread([this] { active_state_worker(); });
  } catch (...) {
    report_boundary("StartActiveStateWorker", nullptr);
  }
}

void TkxTextService::stop_active_state_worker() {
  {
    std::lock_guard<std::mutex> guard(m_active_state_lock);
    m_active_state_shutdown = true;
    m_active_state_signalled = true;
  }
  m_active_state_event.notify_all();
  if (m_active_state_thread.joinable()) m_active_state_thread.join();
}

void TkxTextService::active_state_worker() {
  try {
    std::unique_ptr<TkxIpcClient> client = m_options.client_factory(true, 10000);
    std::unique_lock<std::mutex> lock(m_active_state_lock);
    for (;;) {
      m_active_state_busy = false;
      m_active_state_idle.notify_all();
      m_active_state_event.wait(lock, [this] { return m_active_state_signalled; });
      m_active_state_signalled = false;
      for (;;) {
        if (m_active_state_shutdown) return;
        bool take_active = false, active_value = false, take_hint = false;
        std::u16string active_session;
        TkxModeHintRequest hint;
        if (m_active_state_pending && !m_pending_active_session_id.empty()) {
          take_active = true;
          active_session = m_pending_active_session_id;
          active_value = m_pending_active_value;
        }
        m_active_state_pending = false;
        m_pending_active_session_id.clear();
        if (m_pending_mode_hint && !m_pending_mode_hint_request.session_id.empty()) {
          take_hint = true;
          hint = m_pending_mode_hint_request;
        }
        m_pending_mode_hint = false;
        m_pending_mode_hint_request.session_id.clear();
        if (!take_active && !take_hint) break;
        m_active_state_busy = true;
        lock.unlock();
        if (take_hint && client->is_host_running()) {
          if (hint.show)
            client->show_mode_hint(hint.session_id, hint.point, hint.line_height, hint.reason);
          else
            client->hide_mode_hint(hint.session_id);
        }
        bool delivered = true;
        if (take_active) {
          if (active_value)
            delivered = client->set_active(active_session, true);
          else if (client->is_host_running())
            delivered = client->set_active(active_session, false);
        }
        lock.lock();
        if (m_active_state_shutdown) return;
        if (take_active && !m_active_state_pending) {
          if (delivered) {
            m_last_reported_active_session_id = active_session;
            m_last_reported_active = active_value;
            m_active_state_synced = true;
          } else {
            m_active_state_synced = false;
          }
        }
      }
    }
  } catch (...) {
    report_boundary("ActiveStateWorker", nullptr);
  }
}

bool TkxTextService::wait_active_state_idle(std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_active_state_lock);
  return m_active_state_idle.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                      [this] { return !m_active_state_busy && !m_active_state_signalled; });
}

void TkxTextService::request_active_state(bool active) {
  start_active_state_worker();
  if (!m_active_state_thread.joinable() || m_session_id.empty()) return;
  {
    std::lock_guard<std::mutex> guard(m_active_state_lock);
    if (m_active_state_shutdown) return;
    const bool same_reported = same_text_ascii_ci(m_last_reported_active_session_id, m_session_id);
    if (m_active_state_synced && same_reported && m_last_reported_active == active && !m_active_state_pending) return;
    if (m_active_state_pending && same_text_ascii_ci(m_pending_active_session_id, m_session_id) &&
        m_pending_active_value == active)
      return;
    m_pending_active_session_id = m_session_id;
    m_pending_active_value = active;
    m_active_state_pending = true;
    m_active_state_synced = false;
    m_active_state_signalled = true;
  }
  m_active_state_event.notify_all();
}

void TkxTextService::set_active_state(bool active) {
  if (m_ipc_client && !m_session_id.empty()) request_active_state(active);
}

void TkxTextService::queue_mode_hint(bool show, TkxPoint point, std::int32_t line_height, TkxModeHintReason reason) {
  start_active_state_worker();
  if (!m_active_state_thread.joinable() || m_session_id.empty()) return;
  {
    std::lock_guard<std::mutex> guard(m_active_state_lock);
    if (m_active_state_shutdown) return;
    m_pending_mode_hint = true;
    m_pending_mode_hint_request = {show, m_session_id, point, line_height, reason};
    m_active_state_signalled = true;
  }
  m_active_state_event.notify_all();
}

// ---- configuration ----

void TkxTextService::load_engine_config(TkxEngineConfig& config) {
  config = default_engine_config();
  try {
    TkxConfigManager manager(m_config_path, clmReadOnly);
    config = manager.load_engine_config();
    m_log_config = manager.load_log_config();
  } catch (...) {
    report_boundary("LoadEngineConfig", nullptr);
    config = default_engine_config();
    m_log_config = TkxLogConfig{};
  }
  std::uint32_t pipe_error = 0;
  if (m_ipc_client && !m_session_id.empty()) {
    TkxShortcutConfig shortcuts;
    bool ok = true;
    if (m_ipc_client->get_shortcut_config(m_session_id, shortcuts))
      config.shortcuts = shortcuts;
    else
      ok = false;
    TkxInputMode mode = im_chinese;
    bool full_width = false, punctuation = false;
    if (m_ipc_client->get_state(m_session_id, mode, full_width, punctuation)) {
      config.input_mode = mode;
      config.full_width_mode = full_width;
      config.punctuation_full_width = punctuation;
      set_mode_button_mode(mode);
    } else {
      ok = false;
    }
    if (!ok) pipe_error = m_ipc_client->last_error();
  }
  apply_shortcut_config(config.shortcuts);
  m_loaded_config_write_time = config_file_write_time();
  m_last_config_check_tick = now();
  try {
    apply_log_config();
  } catch (...) {
    report_boundary("ApplyLogConfig", nullptr);
    m_logger.reset();
  }
  if (pipe_error != 0 && m_logger && pipe_error != m_last_ipc_error) {
    m_last_ipc_error = pipe_error;
    log(ll_warn, "TSF host sync unavailable err=%u startup=[%s]", pipe_error,
        u8(m_ipc_client->last_start_detail()).c_str());
  }
}

void TkxTextService::reload_config_if_changed(bool force) {
  if (!force) {
    const std::uint64_t t = now();
    if (m_last_config_check_tick != 0 && t - m_last_config_check_tick < 1000) return;
    m_last_config_check_tick = t;
    const std::int64_t write_time = config_file_write_time();
    if (write_time == 0 || write_time == m_loaded_config_write_time) return;
  }
  TkxEngineConfig config;
  load_engine_config(config);
  preserve_input_mode_shortcut();
}

std::int64_t TkxTextService::config_file_write_time() const {
  try {
    return file_mtime_ms(u8(m_config_path)).value_or(0);
  } catch (...) {
    return 0;
  }
}

void TkxTextService::apply_shortcut_config(const TkxShortcutConfig& config) {
  const bool input_mode_changed = !shortcuts_equal(config.input_mode_toggle, m_shortcut_config.input_mode_toggle);
  m_shortcut_config = config;
  if (input_mode_changed) clear_shortcut_detection();
}

void TkxTextService::apply_log_config() {
  if (!m_log_config.enabled || m_log_config.log_path.empty()) {
    m_logger.reset();
    return;
  }
  if (!m_logger || m_logger_path != m_log_config.log_path || m_logger_max_kb != m_log_config.max_size_kb) {
    m_logger = std::make_unique<TkxLogger>(m_log_config.log_path, m_log_config.max_size_kb);
    m_logger_path = m_log_config.log_path;
    m_logger_max_kb = m_log_config.max_size_kb;
  }
  m_logger->set_level(m_log_config.level);
}

void TkxTextService::save_engine_state(TkxInputMode mode, bool full_width, bool punctuation) {
  if (m_config_path.empty()) return;
  try {
    TkxEngineConfig current;
    {
      TkxConfigManager reader(m_config_path, clmReadOnly);
      current = reader.load_engine_config();
    }
    if (current.input_mode == mode && current.full_width_mode == full_width &&
        current.punctuation_full_width == punctuation && file_exists(u8(m_config_path)))
      return;
    TkxConfigManager writer(m_config_path, clmBestEffort);
    if (!writer.config_mutex_owned()) return;
    writer.save_engine_state_config(mode, full_width, punctuation);
    m_loaded_config_write_time = config_file_write_time();
  } catch (...) {
    report_boundary("SaveEngineState", nullptr);
  }
}

}  // namespace kx
