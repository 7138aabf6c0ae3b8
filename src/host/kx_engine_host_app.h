#pragma once
// The engine host program: one per logon session, guarded by the host mutex
// for its whole life. Its main thread runs the task loop that all window work
// is queued to; the app object on it owns the host service and the seven pipe
// server threads and stops them in order (threads first, then the service).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/kx_engine_host.h"
#include "host/kx_host_windows.h"

namespace kx {

class TkxPipeServerThread;
class TkxTaskLoop;

// ---- single instance ----

// Takes the host mutex for the life of the process. False (with its
// start-up line) when another host holds it or it cannot be made.
// failure (when given) gets the "CreateMutex failed err=..." line when the
// mutex could not be made at all; it stays empty when another host holds it.
bool acquire_host_mutex(std::u16string* failure = nullptr);

// Points the store's and the engine's log lines at the service log; null
// sinks again with installed false (tests).
void install_host_log_sinks(bool installed = true);

// The main loop's exception handler: "exception <class>: <what>" in the
// service log; the loop goes on with its next task.
void log_main_thread_exception(std::exception_ptr error);
void release_host_mutex();

// ---- the tray program ----

inline constexpr char kx_tray_host_program_name[] = "virelune_ime_tray_host";
// Attempts closer together than this start the tray program once.
inline constexpr std::uint64_t kx_tray_restart_interval_ms = 800;

// Whether a tray program holds its mutex in this logon session.
bool tray_host_running();

// Starts the tray program of a folder; the start attempts of one starter are
// rate-limited for the service's restarts.
class TkxTrayHostStarter {
 public:
  explicit TkxTrayHostStarter(std::string program_dir);

  enum TkxStartOutcome : std::uint8_t { tso_running, tso_skipped, tso_started, tso_failed, tso_not_found };

  // Start-up path: starts the program unless it runs, with the start-up
  // log's lines.
  TkxStartOutcome start_tray_host();
  // Service path: as start_tray_host, but at most once per 800 ms (by
  // current_clock()) and with service log lines.
  TkxStartOutcome ensure_running();

  const std::string& program_path() const { return m_program_path; }
  std::uint32_t last_error() const { return m_last_error; }

 private:
  TkxStartOutcome spawn();

  std::string m_program_dir;
  std::string m_program_path;
  std::uint32_t m_last_error = 0;
  bool m_attempted = false;
  std::uint64_t m_last_attempt_tick = 0;
};

// The service's tray restart, from the folder of the host program (SET_ACTIVE
// with active true, and the activation path of the host).
void ensure_tray_host_running();

// The tray program as the host reaches it: posts a message id, false with
// the error when posting fails (kx_error_file_not_found: no tray program
// runs). Empty (the default) posts over the tray program's socket.
using TkxTrayWindowPoster = std::function<bool(std::uint32_t message, std::uint32_t& error)>;
void set_tray_window_poster(TkxTrayWindowPoster poster);
// The default poster: hands the message's name to the running tray program
// over its per-user socket and waits for its "OK".
bool post_to_tray_program(std::uint32_t message, std::uint32_t& error);
// Asks the tray program to show its menu (the candidate window's context
// menu, on the main thread); without a tray program it only says so in the
// log.
void post_tray_menu_request();
// The program's click poster: the click token to the text service's click
// window (kx_candidate_click_channel.h); a failure is logged.
bool post_candidate_click_to_text_service(std::uint64_t window, std::uint32_t token);
// The program's composition update poster, over the same channel; a failure
// is logged.
bool post_composition_update_to_text_service(const TkxCompositionUpdate& update);

// ---- the app ----

class TkxEngineHostApp {
 public:
  // Creates the host service on the loop (options.main_loop is set to it),
  // gives it windows over the chosen drawing backend, and starts the pipe
  // threads: four on engine_pipe_name(), one each on the bare, "_user" and
  // "_admin" names. Raises what creating the host raises.
  TkxEngineHostApp(TkxTaskLoop& main_loop, TkxEngineHostOptions options = {},
                   TkxHostDisplay::TkxBackendChoice windows = TkxHostDisplay::hdb_text);
  // Stops and joins the threads, then frees the host.
  ~TkxEngineHostApp();
  TkxEngineHostApp(const TkxEngineHostApp&) = delete;
  TkxEngineHostApp& operator=(const TkxEngineHostApp&) = delete;

  // Nothing for an empty name, or, without allow_duplicate, for a name a
  // thread serves already (ignoring ASCII case).
  void add_server_thread(const std::u16string& pipe_name, bool allow_duplicate);

  TkxEngineHost& host() { return *m_host; }
  TkxHostDisplay& display() { return *m_display; }
  const std::vector<std::unique_ptr<TkxPipeServerThread>>& server_threads() const { return m_server_threads; }

 private:
  void stop_server_threads();

  TkxTaskLoop* m_loop = nullptr;
  // Outlives the host: the host's windows draw with its backend.
  std::unique_ptr<TkxHostDisplay> m_display;
  std::unique_ptr<TkxEngineHost> m_host;
  std::vector<std::unique_ptr<TkxPipeServerThread>> m_server_threads;
};

// The heaps the program's allocator keeps for all of its threads: one. The
// engine work of one session runs a key at a time on whichever pipe thread
// took the request, so the threads rarely allocate at the same moment, and
// with one heap the memory a key frees serves the next key on any thread.
inline constexpr int kx_host_heap_arenas = 1;

// The program's main routine: single instance, tray start, the app on this
// thread's task loop until a stop signal, then the stop sequence. Returns the
// exit code. First of all it caps the allocator's heaps at
// kx_host_heap_arenas.
int run_engine_host_program(int argc, char** argv);

}  // namespace kx
