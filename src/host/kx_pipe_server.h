#pragma once
// The host's side of the pipe: server threads that take one request per
// connection, and the request parser that turns a request line into a call
// of the host and its reply.
//
// A request is UTF-8 text of TAB-separated fields (command word, session id,
// arguments; missing arguments take their defaults); the reply is "OK" with
// optional fields or "ERROR", TAB, reason. The parser never fails: an
// exception becomes "ERROR\texception".
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "candidate_window/kx_candidate_window_types.h"
#include "common/kx_ipc_common.h"
#include "common/kx_ipc_keys.h"
#include "common/kx_types.h"
#include "host/kx_pipe_connections.h"

namespace kx {

class TkxEngineHost;
class TkxPipeConnection;
class TkxPipeListener;
struct TkxPeerCredentials;

// What the parser calls for each command; the host behind it in the program,
// a recording fake in tests.
class IkxPipeCommandTarget {
 public:
  virtual ~IkxPipeCommandTarget() = default;

  virtual void reset_session(const std::u16string& session_id, bool preserve_document_context,
                             std::uint64_t input_epoch) = 0;
  virtual void update_caret(const std::u16string& session_id, const TkxPoint& caret_point, bool has_caret,
                            std::int32_t line_height, bool terminal_like_target, bool comless_target,
                            TkxCaretAnchorSource source, std::int32_t anchor_score, std::int32_t input_start_offset,
                            bool input_start_valid) = 0;
  virtual void show_mode_hint(const TkxPoint& point, std::int32_t line_height, TkxModeHintReason reason) = 0;
  virtual void hide_mode_hint() = 0;
  virtual void update_surrounding(const std::u16string& session_id, const std::u16string& left_context,
                                  const std::u16string& document_key, const std::u16string& document_snapshot) = 0;
  virtual bool reload_config_now() = 0;
  virtual bool import_user_words(const std::u16string& session_id, const std::u16string& path, std::int32_t& entries,
                                 std::int32_t& imported) = 0;
  virtual bool export_user_words(const std::u16string& session_id, const std::u16string& path,
                                 std::int32_t& exported) = 0;
  virtual bool forget_user_words(const std::u16string& session_id, const std::vector<TkxUserWordImportEntry>& entries,
                                 std::int32_t& removed) = 0;
  virtual bool clear_user_dictionary(const std::u16string& session_id) = 0;
  virtual bool list_candidate_penalties(const std::u16string& session_id,
                                        std::vector<TkxCandidatePenaltyEntry>& entries) = 0;
  virtual bool remove_candidate_penalties(const std::u16string& session_id,
                                          const std::vector<TkxCandidatePenaltyEntry>& entries,
                                          std::int32_t& removed) = 0;
  virtual bool get_state(const std::u16string& session_id, TkxInputMode& input_mode, bool& full_width_mode,
                         bool& punctuation_full_width) = 0;
  virtual bool get_shortcut_config(const std::u16string& session_id, TkxShortcutConfig& shortcuts) = 0;
  virtual bool get_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant& variant) = 0;
  virtual bool get_active(bool& active) = 0;
  // Runs before set_active when a client reports activation.
  virtual void ensure_tray_host_running() = 0;
  virtual bool set_active(const std::u16string& session_id, bool active) = 0;
  virtual bool release_session(const std::u16string& session_id) = 0;
  virtual bool set_state(const std::u16string& session_id, TkxInputMode input_mode, bool full_width_mode,
                         bool punctuation_full_width, const std::u16string& state_source) = 0;
  virtual bool set_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant variant) = 0;
  virtual bool test_key(const std::u16string& session_id, std::uint16_t key_code, const TkxKeyState& key_state,
                        bool& handled) = 0;
  // PROCESS_KEY and SELECT_CANDIDATE; the reply carries the timing note.
  virtual bool process_key(const TkxKeyRequest& request, TkxKeyReply& reply) = 0;
  // GET_CANDIDATE_PAGE: the page the session's window shows, as text, once
  // it is final or final_wait_ms passed; false when the session has no window
  // that keeps one.
  virtual bool get_candidate_page(const std::u16string& session_id, std::int32_t final_wait_ms,
                                  TkxShownCandidatePage& page) {
    (void)session_id;
    (void)final_wait_ms;
    page = {};
    return false;
  }
  // A request that works on its own session's engine takes one of that
  // session's turns first and gives it back when it is answered; false
  // refuses it at once with "ERROR\tbusy" (the session has as many requests
  // running and waiting as it may), so a backlog of one session never ties
  // up the threads every other session needs.
  virtual bool begin_session_turn(const std::u16string& session_id) {
    (void)session_id;
    return true;
  }
  virtual void end_session_turn(const std::u16string& session_id) { (void)session_id; }
  // The sessions the turns count: the host behind the target, whichever of
  // its targets (every server thread has one) a request came through.
  virtual const void* session_space() const { return this; }
};

// The command target that serves requests with the host service.
std::unique_ptr<IkxPipeCommandTarget> make_engine_host_command_target(TkxEngineHost& host);

// Parses one request and serves it; always returns a reply.
std::u16string handle_pipe_request(IkxPipeCommandTarget& target, std::u16string_view request);
// The same for a request whose session's turn the caller took
// (begin_session_turn) and gives back.
std::u16string handle_pipe_request_in_turn(IkxPipeCommandTarget& target, std::u16string_view request);
// Whether the request works on its session's engine (a command of the
// session's turns with a session id), and the id.
bool request_needs_session_turn(std::u16string_view request, std::u16string& session);
// "ERROR\tbusy", with its debug line, for a request whose session is busy.
std::u16string session_busy_reply(std::u16string_view request, const std::u16string& session);

// The command word for log lines: the text before the first TAB (the whole
// text without one), at most 32 units.
std::u16string request_command_for_log(std::u16string_view request);
// "client_pid=%d client=<program file name>", "?" for a program that cannot
// be named, "client=unknown" without a process id.
std::u16string describe_pipe_client(const TkxPeerCredentials& peer);

// Transport limits.
inline constexpr int kx_pipe_connect_poll_ms = 250;
inline constexpr int kx_pipe_request_read_timeout_ms = 1000;
inline constexpr int kx_pipe_reply_write_timeout_ms = 1000;
inline constexpr int kx_pipe_client_close_wait_ms = 1000;
inline constexpr int kx_pipe_slow_request_ms = 1000;
inline constexpr int kx_pipe_retry_pause_ms = 200;
// Connections one server thread keeps open at most; the oldest idle one
// gives way (kx_pipe_connections.h).
inline constexpr std::size_t kx_pipe_max_open_connections = 256;
// Descriptors kept out of the connections' reach: the databases of every
// session (about five each), the log, the lock files and the program's own.
inline constexpr std::uint64_t kx_pipe_descriptor_reserve = 128;
// Warnings of one kind are written at most once per interval; the next one
// written counts those left out.
inline constexpr std::uint64_t kx_pipe_warning_interval_ms = 10000;

// The connections all server threads of the process keep open together:
// half of the descriptors beyond the reserve (RLIMIT_NOFILE), at least 16.
// When it is reached the oldest connection of the host with nothing to read
// is let go, or new clients wait queued when none may go yet
// (kx_pipe_connections.h).
std::size_t pipe_connection_cap();
// Tests: replaces the cap; 0 restores the limit-derived one.
void set_pipe_connection_cap(std::size_t cap);
// The connections open now, over every server thread.
std::size_t pipe_open_connections();

// At most one line per interval for one kind of warning.
class TkxWarningRateLimit {
 public:
  explicit TkxWarningRateLimit(std::uint64_t interval_ms) : m_interval_ms(interval_ms) {}
  // Whether a line may be written at now_ms; when it may, left_out gets the
  // lines held back since the last one written.
  bool admit(std::uint64_t now_ms, std::uint64_t& left_out);
  // Forgets what was written and left out (tests start afresh).
  void reset();

 private:
  std::mutex m_lock;
  std::uint64_t m_interval_ms;
  bool m_any = false;
  std::uint64_t m_last_ms = 0;
  std::uint64_t m_left_out = 0;
};

// The kinds of pipe warnings. Each kind has one limit for the whole process,
// whichever server thread writes it: with a limit per thread, seven threads
// would write seven lines where one is meant.
enum TkxPipeWarningKind : std::uint8_t {
  pwk_silent_peer,      // a request not received in time
  pwk_unread_reply,     // a reply not read or accepted in time
  pwk_refused_peer,     // a client of another user
  pwk_connection_cap,   // connections at a cap
  pwk_read_failure,     // a request that could not be read
  pwk_bad_request,      // an empty request, or one whose handling raised
  pwk_slow_request,     // a request that took kx_pipe_slow_request_ms or longer
  pwk_oversized_reply,  // a key reply cut to fit
  pwk_count
};
TkxWarningRateLimit& pipe_warning_limit(TkxPipeWarningKind kind);
// Writes the line through the limit of its kind, with the count of the lines
// of that kind left out since the last one written: a client that sends the
// same fault thousands of times a second writes a line per interval.
void write_limited_pipe_line(TkxPipeWarningKind kind, TkxLogLevel level, const std::u16string& line);
// Tests: every kind's limit starts afresh.
void reset_pipe_warning_limits();

// One server thread of a pipe name: it keeps many connections open at once
// and waits for all of them and for new clients in one wait; each connection
// gets one request, the reply, and the wait for the client to close, each
// step bounded by its own deadline (the time-outs above), so a silent or slow
// peer never holds back another client's request. Several threads may serve
// one name. The thread starts in the constructor; the
// owner asks it to end with terminate() and then joins it (the destructor
// does both).
class TkxPipeServerThread {
 public:
  // An empty pipe name means engine_pipe_name().
  TkxPipeServerThread(TkxEngineHost& host, std::u16string pipe_name);
  // Serves with a target the caller keeps alive for the thread's life.
  TkxPipeServerThread(IkxPipeCommandTarget& target, std::u16string pipe_name);
  // The same with other deadlines for a connection's steps (tests: long ones
  // where a test must not depend on how fast the machine connects).
  struct TkxDeadlines {
    int request_read_ms = kx_pipe_request_read_timeout_ms;
    int reply_write_ms = kx_pipe_reply_write_timeout_ms;
    int close_wait_ms = kx_pipe_client_close_wait_ms;
  };
  TkxPipeServerThread(IkxPipeCommandTarget& target, std::u16string pipe_name, const TkxDeadlines& deadlines);
  ~TkxPipeServerThread();
  TkxPipeServerThread(const TkxPipeServerThread&) = delete;
  TkxPipeServerThread& operator=(const TkxPipeServerThread&) = delete;

  const std::u16string& pipe_name() const { return m_pipe_name; }

  std::u16string handle_request(std::u16string_view request);

  // Asks the thread to end; it notices within one connect poll.
  void terminate();
  bool terminated() const { return m_terminated.load(); }
  // Waits for the thread to end.
  void join();
  bool finished() const { return m_finished.load(); }

 private:
  void start();
  void execute();
  // Serves the listener's clients until the thread is told to end.
  void serve_connections(TkxPipeListener& listener);
  void accept_client(TkxPipeListener& listener, std::vector<TkxPipeOpenConnection>& open);
  // Whether another connection may be taken now, releasing an idle one at
  // the cap; when not, new clients are left queued for a while.
  bool room_for_client(const std::vector<TkxPipeOpenConnection>& open);
  // Reads a request that arrived and answers it (or parks it until its
  // session's turn), or ends a replied connection.
  void step_connection(TkxPipeOpenConnection& entry);
  // Writes the reply; the connection then waits for its client to close.
  void answer_request(TkxPipeOpenConnection& entry, std::u16string_view request, const std::u16string& reply);
  // Closes a connection whose deadline passed, with its warning.
  void release_late_connection(TkxPipeOpenConnection& entry);
  // A warning line through the rate limit of its kind.
  void warn_limited(TkxWarningRateLimit& limit, const std::u16string& line, TkxLogLevel level = ll_warn);
  void pause(int ms);

  std::unique_ptr<IkxPipeCommandTarget> m_owned_target;
  IkxPipeCommandTarget* m_target = nullptr;
  std::u16string m_pipe_name;
  std::atomic<bool> m_terminated{false};
  std::atomic<bool> m_finished{false};
  TkxDeadlines m_deadlines;
  // The process-wide rate limit of each kind of warning.
  TkxWarningRateLimit& m_silent_warnings = pipe_warning_limit(pwk_silent_peer);
  TkxWarningRateLimit& m_unread_reply_warnings = pipe_warning_limit(pwk_unread_reply);
  TkxWarningRateLimit& m_refused_peer_warnings = pipe_warning_limit(pwk_refused_peer);
  TkxWarningRateLimit& m_cap_warnings = pipe_warning_limit(pwk_connection_cap);
  TkxWarningRateLimit& m_read_failure_warnings = pipe_warning_limit(pwk_read_failure);
  // No new client is taken before then (steady milliseconds).
  std::uint64_t m_accepts_paused_until_ms = 0;
  std::thread m_thread;
};

}  // namespace kx
