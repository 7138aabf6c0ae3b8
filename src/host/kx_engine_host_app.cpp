#include "host/kx_engine_host_app.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>

#include "common/kx_candidate_click_channel.h"
#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "dictionary/kx_store_log.h"
#include "engine/core/kx_engine_commit.h"
#include "host/kx_host_log.h"
#include "host/kx_pipe_server.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_heap_memory.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_named_mutex.h"
#include "platform/kx_named_mutex_probe.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process_spawn.h"
#include "platform/kx_stop_signal.h"
#include "platform/kx_task_loop.h"
#include "platform/kx_thread_priority.h"

namespace kx {

namespace {

constexpr int kServerThreadsOnMainName = 4;
// The stop sequence's wake-up call to each pipe name.
constexpr int kWakePingTimeoutMs = 50;
constexpr std::size_t kWakePingReplyBytes = 16;
// The tray program's answer to a request: "OK" or a short error.
constexpr std::size_t kTrayReplyBytes = 64;
constexpr int kTrayRequestTimeoutMs = 2000;

std::mutex g_host_mutex_lock;
std::unique_ptr<TkxNamedMutex> g_host_mutex;

void write_engine_log_line(TkxLogLevel level, const std::u16string& text) { write_engine_host_log(level, text); }

std::u16string num(std::int64_t value) { return u16(std::to_string(value)); }

std::string host_program_dir() {
  try {
    return program_dir();
  } catch (...) {
    return {};
  }
}

}  // namespace

// ---- single instance ----

bool acquire_host_mutex(std::u16string* failure) {
  if (failure) failure->clear();
  std::lock_guard<std::mutex> guard(g_host_mutex_lock);
  if (g_host_mutex && g_host_mutex->held()) return true;
  auto mutex = std::make_unique<TkxNamedMutex>(u8(engine_host_mutex_name()));
  switch (mutex->acquire(0)) {
    case TkxMutexWait::mw_acquired:
    case TkxMutexWait::mw_abandoned: g_host_mutex = std::move(mutex); return true;
    case TkxMutexWait::mw_timeout: write_host_log(u"mutex already exists, abort start"); return false;
    case TkxMutexWait::mw_failed: break;
  }
  std::u16string line = u"CreateMutex failed err=" + num(mutex->last_error());
  if (!mutex->last_error_detail().empty()) line += u" " + escape_log_text(u16(mutex->last_error_detail()));
  write_host_log(line);
  if (failure) *failure = line;
  return false;
}

void release_host_mutex() {
  std::lock_guard<std::mutex> guard(g_host_mutex_lock);
  g_host_mutex.reset();
}

// ---- the tray program ----

bool tray_host_running() {
  try {
    return named_mutex_exists(u8(tray_host_mutex_name()));
  } catch (...) {
    return false;
  }
}

TkxTrayHostStarter::TkxTrayHostStarter(std::string program_dir) : m_program_dir(std::move(program_dir)) {
  m_program_path = m_program_dir.empty() ? std::string(kx_tray_host_program_name)
                                         : join_path(m_program_dir, kx_tray_host_program_name);
}

TkxTrayHostStarter::TkxStartOutcome TkxTrayHostStarter::spawn() {
  m_last_error = 0;
  if (m_program_dir.empty() || !file_exists(m_program_path)) return tso_not_found;
  const TkxSpawnResult result = spawn_detached_program(m_program_path, {}, m_program_dir);
  if (result.started) return tso_started;
  m_last_error = result.error;
  return tso_failed;
}

TkxTrayHostStarter::TkxStartOutcome TkxTrayHostStarter::start_tray_host() {
  if (tray_host_running()) return tso_running;
  const TkxStartOutcome outcome = spawn();
  switch (outcome) {
    case tso_started: write_host_log(u"tray host start requested"); break;
    case tso_failed: write_host_log(u"tray host start failed err=" + num(m_last_error)); break;
    case tso_not_found: write_host_log(u"tray host not found, skip start"); break;
    default: break;
  }
  return outcome;
}

TkxTrayHostStarter::TkxStartOutcome TkxTrayHostStarter::ensure_running() {
  if (tray_host_running()) return tso_running;
  const std::uint64_t now = current_clock().now_ms();
  if (m_attempted && now - m_last_attempt_tick < kx_tray_restart_interval_ms) return tso_skipped;
  m_attempted = true;
  m_last_attempt_tick = now;
  const TkxStartOutcome outcome = spawn();
  switch (outcome) {
    case tso_started: host_log_info(u"tray host auto-restart requested"); break;
    case tso_failed: host_log_info(u"tray host auto-restart failed err=" + num(m_last_error)); break;
    case tso_not_found: host_log_info(u"tray host not found, skip auto-restart"); break;
    default: break;
  }
  return outcome;
}

void ensure_tray_host_running() {
  // Pipe threads call this at once; the starter's few fields are guarded so
  // that two activations in one interval start one tray program.
  static std::mutex lock;
  static TkxTrayHostStarter starter(host_program_dir());
  try {
    std::lock_guard<std::mutex> guard(lock);
    starter.ensure_running();
  } catch (...) {
  }
}

namespace {

std::mutex g_tray_window_lock;
TkxTrayWindowPoster g_tray_window;

}  // namespace

void set_tray_window_poster(TkxTrayWindowPoster poster) {
  std::lock_guard<std::mutex> guard(g_tray_window_lock);
  g_tray_window = std::move(poster);
}

bool post_to_tray_program(std::uint32_t message, std::uint32_t& error) {
  error = 0;
  if (message != show_tray_menu_message()) {
    error = kx_error_invalid_parameter;
    return false;
  }
  std::unique_ptr<TkxPipeConnection> connection = pipe_connect(u8(tray_request_pipe_name()), error);
  if (!connection) return false;
  // The tray program answers from a thread of its own, at once.
  std::string reply;
  const TkxPipeIoResult result =
      connection->transact(kx_show_tray_menu_message_name, reply, kTrayReplyBytes, kTrayRequestTimeoutMs);
  if (result.status != pio_done) {
    error = result.error != 0 ? result.error : kx_error_gen_failure;
    return false;
  }
  if (reply != "OK") {
    error = kx_error_invalid_data;
    return false;
  }
  return true;
}

void post_tray_menu_request() {
  TkxTrayWindowPoster poster;
  {
    std::lock_guard<std::mutex> guard(g_tray_window_lock);
    poster = g_tray_window;
  }
  if (!poster) poster = post_to_tray_program;
  std::uint32_t error = 0;
  if (poster(show_tray_menu_message(), error)) return;
  if (error == kx_error_file_not_found)
    host_log_info(u"tray host not found, no candidate window menu");
  else
    host_log_info(u"candidate window menu: request failed err=" + num(error));
}

bool post_candidate_click_to_text_service(std::uint64_t window, std::uint32_t token) {
  std::uint32_t error = 0;
  if (post_candidate_click(window, token, window, error)) return true;
  host_log_info(u"candidate click not posted window=" + num(window) + u" err=" + num(error));
  return false;
}

bool post_composition_update_to_text_service(const TkxCompositionUpdate& update) {
  std::uint32_t error = 0;
  if (post_composition_update(update, error)) return true;
  host_log_info(u"composition update not posted window=" + num(update.window) + u" err=" + num(error));
  return false;
}

// ---- the app ----

void install_host_log_sinks(bool installed) {
  set_store_log_sink(installed ? &write_engine_host_log : nullptr);
  set_engine_log_sink(installed ? &write_engine_log_line : nullptr);
}

void log_main_thread_exception(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& raised) {
    write_engine_host_log(
        ll_error, u"exception " + u16(exception_class_name(raised)) + u": " + escape_log_text(u16(raised.what())));
  } catch (...) {
    write_engine_host_log(ll_error, u"exception unknown");
  }
}

TkxEngineHostApp::TkxEngineHostApp(TkxTaskLoop& main_loop, TkxEngineHostOptions options,
                                   TkxHostDisplay::TkxBackendChoice windows)
    : m_loop(&main_loop) {
  // A failing window or session task is logged and the loop goes on.
  main_loop.set_exception_handler(log_main_thread_exception);
  options.main_loop = &main_loop;
  if (!options.post_candidate_click) options.post_candidate_click = post_candidate_click_to_text_service;
  if (!options.post_composition_update) options.post_composition_update = post_composition_update_to_text_service;
  m_display = std::make_unique<TkxHostDisplay>(&main_loop, windows);
  m_host = TkxEngineHost::create(options);
  m_display->attach(*m_host);
  if (!m_host->m_post_tray_menu_request) m_host->m_post_tray_menu_request = [] { post_tray_menu_request(); };
  add_server_thread(engine_pipe_name(), false);
  for (int i = 1; i < kServerThreadsOnMainName; ++i) add_server_thread(engine_pipe_name(), true);
  add_server_thread(engine_pipe_bare_name(), false);
  add_server_thread(engine_pipe_user_name(), false);
  add_server_thread(engine_pipe_admin_name(), false);
}

TkxEngineHostApp::~TkxEngineHostApp() {
  stop_server_threads();
  m_host.reset();
  if (m_display) m_display->detach();
}

void TkxEngineHostApp::add_server_thread(const std::u16string& pipe_name, bool allow_duplicate) {
  if (pipe_name.empty() || !m_host) return;
  if (!allow_duplicate) {
    for (const auto& thread : m_server_threads)
      if (same_text_ascii_ci(thread->pipe_name(), pipe_name)) return;
  }
  m_server_threads.push_back(std::make_unique<TkxPipeServerThread>(*m_host, pipe_name));
}

void TkxEngineHostApp::stop_server_threads() {
  // A long import or forget ends at its next batch.
  if (m_host) m_host->m_stopping.store(true);
  for (auto& thread : m_server_threads) thread->terminate();
  // A connection completes a thread's wait at once, so it sees the flag
  // without waiting out its poll.
  for (auto& thread : m_server_threads) {
    std::uint32_t error = 0;
    if (auto connection = pipe_connect(u8(thread->pipe_name()), error)) {
      std::string reply;
      connection->transact("PING", reply, kWakePingReplyBytes, kWakePingTimeoutMs);
    }
  }
  // A thread may be waiting for work it handed to the main loop; keep the
  // loop running until every thread has ended.
  if (m_loop != nullptr && m_loop->is_loop_thread()) {
    while (!m_loop->wait_draining(
        [this] {
          for (const auto& thread : m_server_threads)
            if (!thread->finished()) return false;
          return true;
        },
        1000)) {
    }
  }
  for (auto& thread : m_server_threads) thread->join();
  m_server_threads.clear();
}

// ---- the main routine ----

int run_engine_host_program(int /*argc*/, char** /*argv*/) {
  // Before any other thread runs: the pipe threads take turns with one
  // session's keys, and with a heap each they would each keep the spare
  // memory of the keys they served (kx_heap_memory.h).
  limit_heap_arenas(kx_host_heap_arenas);
  // The main thread answers the window's page requests and draws it: it runs
  // as soon as it wakes, not after a model thread's slice on its core. The
  // threads it starts keep the normal slice.
  shorten_current_thread_slice();
  // Also before any other thread runs, the environment being the process's:
  // ONNX Runtime, loaded later on a loader thread, sends nothing and writes
  // nothing under the user's cache folder.
  ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
  // Before anything is read or written there: a profile an older build left
  // open to other users becomes the user's alone.
  make_profile_private();
  host_log_path();
  // A run-time folder that is refused (another user's, a symlink, open to
  // others) leaves the host without its lock, its configuration lock and its
  // pipe: say why where a user looks, and fail.
  std::u16string refusal;
  try {
    runtime_dir();
  } catch (const std::exception& error) {
    refusal = u"run-time folder refused: " + escape_log_text(u16(error.what()));
  }
  std::u16string mutex_failure;
  if (refusal.empty() && !acquire_host_mutex(&mutex_failure)) {
    if (mutex_failure.empty()) {
      write_host_log(u"host already running");
      return 0;
    }
    refusal = mutex_failure;
  }
  if (!refusal.empty()) {
    const std::u16string line = refusal + u"; host not started";
    write_host_log(line);
    write_default_log_line(line);
    std::fprintf(stderr, "virelune_ime_host: %s\n", u8(line).c_str());
    return 2;
  }
  try {
    write_host_log(u"host start");
    write_host_log(u"runtime data dir=" + user_data_dir() + u" user dict=" + user_dict_path());
    // The store says here when the user database is lost, corrupt or
    // recreated, or learning fails; the engine says what it could not do.
    install_host_log_sinks();
    TkxTrayHostStarter(host_program_dir()).start_tray_host();

    TkxTaskLoop main_loop;
    // A stop request ends the loop (also one that came before the loop ran);
    // the stop sequence then runs here, on the main thread.
    TkxStopSignalWatcher stop_watcher([&main_loop](int) { main_loop.quit(); });
    {
      TkxEngineHostOptions options;
      options.model_program_dir = u16(host_program_dir());
      TkxEngineHostApp app(main_loop, options, TkxHostDisplay::hdb_auto);
      write_host_log(u"host form created");
      app.display().run(main_loop);
      write_host_log(u"host run ended");
    }
  } catch (const std::exception& error) {
    write_host_log(u"exception " + u16(exception_class_name(error)) + u": " + escape_log_text(u16(error.what())));
    release_host_mutex();
    throw;
  }
  release_host_mutex();
  return 0;
}

}  // namespace kx
