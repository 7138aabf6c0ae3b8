#pragma once
// What the pipe server threads of one process share.
//
// The connections they keep open: one list for the whole process, oldest
// first, counted against one cap (pipe_connection_cap). A new client at the
// cap makes room by releasing the oldest connection that has nothing to
// read, a replied one whose client did not close yet before one that never
// sent anything; a connection whose request was read, or is waiting to be
// read, is never released, so no client loses a request it sent. When every
// connection has one, the newcomer is refused.
//
// The lanes of the sessions: a request that works on its session's engine
// runs only when its session has no other request running, and only while
// fewer than half the server threads run such requests; otherwise it is
// parked here with its connection, holding no thread, and the thread that
// ends a request runs the next one that may run. So the requests of busy
// sessions never take every thread: the rest answer PING and the requests
// that need no engine at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class TkxPipeConnection;
class IkxPipeCommandTarget;

enum TkxPipeConnectionStage : std::uint8_t {
  pcs_silent,   // nothing received yet
  pcs_working,  // its request was read and is served or parked
  pcs_replied   // answered; waiting for the client to close
};

// One connection a server thread keeps, entered in the process's list for
// as long as it is open.
class TkxPipeOpenConnection {
 public:
  TkxPipeOpenConnection() = default;
  TkxPipeOpenConnection(std::unique_ptr<TkxPipeConnection> connection, const void* owner);
  ~TkxPipeOpenConnection();
  TkxPipeOpenConnection(TkxPipeOpenConnection&& other) noexcept;
  TkxPipeOpenConnection& operator=(TkxPipeOpenConnection&& other) noexcept;
  TkxPipeOpenConnection(const TkxPipeOpenConnection&) = delete;
  TkxPipeOpenConnection& operator=(const TkxPipeOpenConnection&) = delete;

  TkxPipeConnection* get() const { return m_connection.get(); }
  explicit operator bool() const { return m_connection != nullptr; }
  // Leaves the list, then closes.
  void close();
  TkxPipeConnectionStage stage() const { return m_stage; }
  void set_stage(TkxPipeConnectionStage stage);
  // The server thread that keeps it now (another takes over a parked one).
  void set_owner(const void* owner);

  // When its current step ends (steady milliseconds), and the command of
  // its request for log lines.
  std::uint64_t deadline_ms = 0;
  std::u16string command;

 private:
  void leave_list();

  std::unique_ptr<TkxPipeConnection> m_connection;
  void* m_node = nullptr;
  TkxPipeConnectionStage m_stage = pcs_silent;
};

// The connections open now over every server thread of the process.
std::size_t pipe_connections_in_list();
// Makes room for one more connection: ends (shuts down, for its owner to
// close) the oldest connection with nothing to read, of this owner only when
// one is named. False when there is none to end.
bool release_idle_pipe_connection(const void* owner);

// A request read and waiting for its turn, with what answers it.
struct TkxParkedPipeRequest {
  TkxPipeOpenConnection connection;
  std::u16string request;
  std::u16string session;
  IkxPipeCommandTarget* target = nullptr;
};

// The sessions of one host are one space (each server thread has a command
// target object of its own over the same host).
struct TkxPipeLaneKey {
  const void* space = nullptr;
  std::u16string session;
  bool operator<(const TkxPipeLaneKey& other) const {
    return space != other.space ? space < other.space : session < other.session;
  }
  bool operator==(const TkxPipeLaneKey& other) const = default;
};

class TkxPipeSessionLanes {
 public:
  void add_server_thread();
  void remove_server_thread();
  // Session requests that may run at once: half the server threads, at least one.
  std::size_t running_limit();

  // True: the caller runs the request now (it stays with the caller) and
  // calls next_after when it is answered. False: it is parked (moved in).
  bool admit(const TkxPipeLaneKey& key, TkxParkedPipeRequest& request);
  // The caller answered a request of key: the next request to run on its
  // thread, of this session or another that waited for a turn.
  std::optional<std::pair<TkxPipeLaneKey, TkxParkedPipeRequest>> next_after(const TkxPipeLaneKey& key);
  // Every parked request of a target whose server thread ends.
  std::vector<TkxParkedPipeRequest> take_parked_of(const IkxPipeCommandTarget* target);

  std::size_t parked_count();
  std::size_t running_count();

 private:
  struct TkxLane {
    bool running = false;
    bool ready = false;  // in m_ready: waits for a turn among the sessions
    std::deque<TkxParkedPipeRequest> waiting;
  };
  std::optional<std::pair<TkxPipeLaneKey, TkxParkedPipeRequest>> start_ready_locked();
  std::size_t running_limit_locked() const;

  std::mutex m_lock;
  std::map<TkxPipeLaneKey, TkxLane> m_lanes;
  std::deque<TkxPipeLaneKey> m_ready;
  std::size_t m_running = 0;
  std::size_t m_threads = 0;
};

TkxPipeSessionLanes& pipe_session_lanes();

}  // namespace kx
