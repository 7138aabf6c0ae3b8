#pragma once
// What the pipe server threads of one process share.
//
// The connections they keep open: one list for the whole process, oldest
// first, counted against one cap (pipe_connection_cap). A new client at the
// cap makes room by releasing the oldest connection that has nothing to
// read, a replied one whose client did not close yet before one that has
// sent nothing for kx_pipe_silent_grace_ms; a connection whose request was
// read, or is waiting to be read, is never released, so no client loses a
// request it sent, and a client that just connected has the moment it
// needs to send one. When no connection may go, new clients stay queued at
// the socket until one may (they are not turned away).
//
// The lanes of the sessions: a request that works on its session's engine
// is handed by the server thread that read it to the engine workers (half
// as many as there are server threads), with its connection; it runs when
// its session has no other request running and a worker is free, and holds
// no server thread meanwhile. So the requests of busy sessions never take a
// server thread: PING, the requests that need no engine and every new
// client's request are read and answered at once.
#include <condition_variable>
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
  // now_ms: when it was made (steady milliseconds).
  TkxPipeOpenConnection(std::unique_ptr<TkxPipeConnection> connection, const void* owner, std::uint64_t now_ms);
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

// The connections open now over every server thread of the process, and
// those of them not released to make room (their owners close the released
// ones at their next look): a new connection needs room when the live ones
// fill the cap, so a burst of newcomers never releases more than it needs.
std::size_t pipe_connections_in_list();
std::size_t pipe_live_connections();
// A silent connection younger than this is not released to make room.
inline constexpr std::uint64_t kx_pipe_silent_grace_ms = 50;
// How long new clients wait queued when every connection holds a request.
inline constexpr std::uint64_t kx_pipe_no_room_pause_ms = 50;

struct TkxPipeRoom {
  bool released = false;
  // Without one released: when to look again (steady milliseconds).
  std::uint64_t retry_at_ms = 0;
};
// Makes room for one more connection: ends (shuts down, for its owner to
// close) the oldest connection with nothing to read, of this owner only when
// one is named.
TkxPipeRoom release_idle_pipe_connection(const void* owner, std::uint64_t now_ms);

// A request read and waiting for its turn, with what answers it and the
// deadlines of the server thread that read it.
struct TkxParkedPipeRequest {
  TkxPipeOpenConnection connection;
  std::u16string request;
  std::u16string session;
  IkxPipeCommandTarget* target = nullptr;
  int reply_write_ms = 1000;
  int close_wait_ms = 1000;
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

// The queue between the server threads, which read requests, and the engine
// workers, which run the requests of sessions: one request of a session at a
// time, in the order they came, sessions taking turns.
class TkxPipeSessionLanes {
 public:
  // A request read by a server thread; a worker runs it when its session
  // has no other request running.
  void submit(const TkxPipeLaneKey& key, TkxParkedPipeRequest request);
  // A worker's next request: waits up to wait_ms; none when stopped or
  // when nothing came.
  std::optional<std::pair<TkxPipeLaneKey, TkxParkedPipeRequest>> take_work(int wait_ms);
  // The worker ran the request of key.
  void finished(const TkxPipeLaneKey& key);
  // Ends every take_work (the workers stop); reopen lets new ones work.
  void stop();
  void reopen();

  // Connections the workers answered, waiting for their clients to close:
  // the server threads keep them.
  void answered(TkxPipeOpenConnection connection);
  std::vector<TkxPipeOpenConnection> take_answered();

  // The waiting requests of a target whose server thread ends, once none
  // of its requests runs any more.
  std::vector<TkxParkedPipeRequest> take_parked_of(const IkxPipeCommandTarget* target);

  std::size_t parked_count();
  std::size_t running_count();

 private:
  struct TkxLane {
    const IkxPipeCommandTarget* running = nullptr;  // the target of the request running
    bool ready = false;                             // in m_ready: has a request that may run
    std::deque<TkxParkedPipeRequest> waiting;
  };

  std::mutex m_lock;
  std::condition_variable m_work;
  std::condition_variable m_idle;
  std::map<TkxPipeLaneKey, TkxLane> m_lanes;
  std::deque<TkxPipeLaneKey> m_ready;
  std::vector<TkxPipeOpenConnection> m_answered;
  std::size_t m_running = 0;
  bool m_stopped = false;
};

TkxPipeSessionLanes& pipe_session_lanes();

}  // namespace kx
