#pragma once
// Message pipes between the processes of one user: AF_UNIX SOCK_SEQPACKET
// sockets in the user's private run-time folder, so every write is one message
// and every read returns one whole message. A pipe name such as
// "\\.\pipe\virelune_ime_engine_v2_s0" maps to one socket file; names differ
// only in ASCII case map to the same file.
//
// Servers: every thread that serves a name opens the listener of that name and
// gets the one shared socket, then accepts connections on it; the socket file
// goes when the last listener reference is dropped. Every connection's peer is
// checked with SO_PEERCRED and only processes of the same user are served.
//
// Clients: one connection per request (pipe_connect, then transact).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kx {

// Path of the socket file for a pipe name. Throws std::runtime_error when the
// run-time folder is unsafe or the path would not fit a socket address.
std::string pipe_socket_path(const std::string& pipe_name);
// The socket's file name in the run-time folder (what pipe_socket_path
// joins to it).
std::string pipe_socket_file_name(const std::string& pipe_name);

struct TkxPeerCredentials {
  std::int32_t pid = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// True when the peer runs as this process's effective user.
bool peer_is_same_user(const TkxPeerCredentials& peer);

// Test hook: rewrites the credentials the kernel reported for each accepted
// connection before they are checked (tests run as one user and need a peer
// of "another" one). An empty function restores the plain check.
using TkxPeerCredentialFilter = std::function<TkxPeerCredentials(const TkxPeerCredentials&)>;
void set_peer_credential_filter(TkxPeerCredentialFilter filter);

enum TkxPipeIoStatus : std::uint8_t { pio_done = 0, pio_failed = 1, pio_timed_out = 2 };

struct TkxPipeIoResult {
  TkxPipeIoStatus status = pio_failed;
  std::uint32_t error = 0;  // kx_os_error.h codes; kx_error_timeout when timed out
  std::size_t bytes = 0;    // bytes read or written
};

class TkxPipeConnection;
class TkxPipeListener;
struct TkxPipeActivity;
TkxPipeActivity wait_for_pipe_activity(TkxPipeListener& listener, const std::vector<TkxPipeConnection*>& connections,
                                       int timeout_ms, bool watch_listener);

// One connected end, server or client side. Not shared between threads.
class TkxPipeConnection {
 public:
  TkxPipeConnection(int socket_fd, const TkxPeerCredentials& peer);
  ~TkxPipeConnection();
  TkxPipeConnection(const TkxPipeConnection&) = delete;
  TkxPipeConnection& operator=(const TkxPipeConnection&) = delete;

  // The other end: the client process on a server connection, the serving
  // process on a client connection.
  const TkxPeerCredentials& peer() const { return m_peer; }

  // Reads one message of at most capacity bytes. A longer message is
  // discarded and fails with kx_error_more_data; a peer that closed fails
  // with kx_error_broken_pipe. timeout_ms < 0 waits without limit.
  TkxPipeIoResult read_message(std::string& message, std::size_t capacity, int timeout_ms);
  // Writes one message.
  TkxPipeIoResult write_message(std::string_view message, int timeout_ms);
  // Waits until the peer closes its end (done), also when it sends more data
  // or resets the connection instead.
  TkxPipeIoResult wait_for_close(int timeout_ms);
  // Client round trip: writes the request and reads one reply, both within
  // timeout_ms.
  TkxPipeIoResult transact(std::string_view request, std::string& reply, std::size_t capacity, int timeout_ms);

  void close();

  // Safe from another thread while the owner keeps the connection (the
  // owner closes it): whether a read would complete now (a message, the
  // peer's close or a failure), and ending both directions without closing
  // the descriptor, so the owner's next wait finds the connection done.
  bool has_input() const;
  void shut_down() const;

 private:
  friend TkxPipeActivity wait_for_pipe_activity(TkxPipeListener& listener,
                                                const std::vector<TkxPipeConnection*>& connections, int timeout_ms,
                                                bool watch_listener);
  int m_fd;
  TkxPeerCredentials m_peer;
};

// Opens a client connection. nullptr with error: kx_error_file_not_found when
// nobody serves the name, kx_error_pipe_busy when the server's queue is full,
// kx_error_access_denied when the run-time folder is unsafe.
std::unique_ptr<TkxPipeConnection> pipe_connect(const std::string& pipe_name, std::uint32_t& error);

// Whether a server may take a connection: 0 at once when the name's socket
// exists, kx_error_file_not_found at once when it does not (a name nobody
// serves is not waited for). timeout_ms bounds the wait for a server that is
// there but busy.
std::uint32_t pipe_wait(const std::string& pipe_name, int timeout_ms);

enum class TkxPipeAccept : std::uint8_t {
  pa_accepted,   // connection holds the client
  pa_refused,    // a peer of another user (or of unknown credentials) was turned away; peer tells who
  pa_timed_out,  // nobody connected in time
  pa_stopped,    // stop() was called
  pa_failed      // error tells why
};

struct TkxPipeAcceptResult {
  TkxPipeAccept status = TkxPipeAccept::pa_failed;
  std::uint32_t error = 0;
  TkxPeerCredentials peer;
  std::unique_ptr<TkxPipeConnection> connection;
};

// What wait_for_pipe_activity saw.
struct TkxPipeActivity {
  bool failed = false;  // the wait itself failed (error tells why)
  std::uint32_t error = 0;
  bool stopped = false;         // the listener was stopped
  bool client_waiting = false;  // accept(0) may find a client
  // One flag per connection: a message arrived, or the peer closed or failed,
  // so a read with no wait completes.
  std::vector<bool> ready;
};

// One wait over a listener and the connections a server keeps open, so one
// thread serves many connections and a silent peer holds back nobody.
// timeout_ms < 0 waits without limit. Without watch_listener new clients
// are not looked at (they stay queued, a server with no room takes none)
// and client_waiting stays false.
TkxPipeActivity wait_for_pipe_activity(TkxPipeListener& listener, const std::vector<TkxPipeConnection*>& connections,
                                       int timeout_ms, bool watch_listener = true);

class TkxPipeListener {
 public:
  // The listener of the name in this process, created on first use. nullptr
  // with error when the socket cannot be made, or kx_error_pipe_busy when
  // another process serves the name. A socket file left by a server that died
  // is replaced.
  static std::shared_ptr<TkxPipeListener> open(const std::string& pipe_name, std::uint32_t& error);

  ~TkxPipeListener();
  TkxPipeListener(const TkxPipeListener&) = delete;
  TkxPipeListener& operator=(const TkxPipeListener&) = delete;

  // Waits for one client; safe to call from several threads at once, each
  // connection goes to one of them. timeout_ms < 0 waits without limit.
  TkxPipeAcceptResult accept(int timeout_ms);
  // Wakes every accept now and later with pa_stopped.
  void stop();

  const std::string& pipe_name() const { return m_pipe_name; }
  const std::string& socket_path() const { return m_path; }

 private:
  friend TkxPipeActivity wait_for_pipe_activity(TkxPipeListener& listener,
                                                const std::vector<TkxPipeConnection*>& connections, int timeout_ms,
                                                bool watch_listener);
  TkxPipeListener() = default;

  std::string m_pipe_name;
  std::string m_path;
  int m_fd = -1;
  int m_wake_fd = -1;
  int m_lock_fd = -1;
  std::uint64_t m_inode = 0;
  std::atomic<bool> m_stopped{false};
};

// A server of one request at a time: a thread that takes the connections of
// a pipe in turn and reads one message from each (at most capacity bytes,
// within read_timeout_ms), handing it with its connection to the handler on
// that thread, which may answer on the connection. A connection whose message
// does not come whole is dropped unanswered. Destroying the server stops the
// pipe and joins the thread: no handler call runs after that.
class TkxPipeMessageServer {
 public:
  using TkxHandler = std::function<void(TkxPipeConnection& connection, const std::string& message)>;
  TkxPipeMessageServer(const std::string& pipe_name, std::size_t capacity, int read_timeout_ms, TkxHandler handler);
  ~TkxPipeMessageServer();
  TkxPipeMessageServer(const TkxPipeMessageServer&) = delete;
  TkxPipeMessageServer& operator=(const TkxPipeMessageServer&) = delete;
  // False with the error of TkxPipeListener::open when the pipe could not
  // be served.
  bool listening() const { return m_listener != nullptr; }
  std::uint32_t error() const { return m_error; }

 private:
  void serve();
  const std::size_t m_capacity;
  const int m_read_timeout_ms;
  const TkxHandler m_handler;
  std::uint32_t m_error = 0;
  std::shared_ptr<TkxPipeListener> m_listener;
  std::thread m_thread;
};

}  // namespace kx
