/*
 * Keeps the process-wide bookkeeping of open pipe connections and of the requests waiting to run.
 * An open connection registers itself in a locked list, from which an idle one can be shut down to
 * make room. Requests are queued in lanes by key: submit parks one, take_work hands it to a
 * worker, and finished frees the lane for its next, so a lane runs one request at a time while
 * different lanes run side by side. Connections passed to answered wait until take_answered
 * collects them.
 */
#include "host/kx_pipe_connections.h"

#include <algorithm>
#include <chrono>
#include <list>

#include "platform/kx_message_pipe.h"

namespace kx {

namespace {

// Does not own the connection. The list node never moves, so its address serves as the handle held
// by TkxPipeOpenConnection, and self lets remove erase it without a search.
struct TkxListedConnection {
  const TkxPipeConnection* connection = nullptr;
  const void* owner = nullptr;
  std::uint64_t opened_ms = 0;
  TkxPipeConnectionStage stage = pcs_silent;
  bool released = false;
  std::list<TkxListedConnection>::iterator self;
};

class TkxConnectionList {
 public:
  TkxListedConnection* add(const TkxPipeConnection* connection, const void* owner, std::uint64_t now_ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    TkxListedConnection& entry = m_entries.emplace_back();
    entry.connection = connection;
    entry.owner = owner;
    entry.opened_ms = now_ms;
    entry.self = std::prev(m_entries.end());
    return &m_entries.back();
  }
  void remove(TkxListedConnection* entry) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Keeps live() right: with 5 entries of which 2 are released, 3 are live, and removing a
    // released one leaves 4 - 1 = 3.
    if (entry->released) --m_released;
    m_entries.erase(entry->self);
  }
  void set_stage(TkxListedConnection* entry, TkxPipeConnectionStage stage) {
    std::lock_guard<std::mutex> guard(m_lock);
    entry->stage = stage;
  }
  void set_owner(TkxListedConnection* entry, const void* owner) {
    std::lock_guard<std::mutex> guard(m_lock);
    entry->owner = owner;
  }
  std::size_t size() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
  }
  std::size_t live() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size() - m_released;
  }
  // Prefers the first replied connection in the list, and falls back on a silent one past its
  // grace time only after the whole list has shown no replied one. Otherwise it returns false with
  // the time at which trying again makes sense. The lock is held throughout, so a listed
  // connection cannot be removed and destroyed while it is examined.
  TkxPipeRoom release_idle(const void* owner, std::uint64_t now_ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    TkxListedConnection* silent = nullptr;
    // When the youngest silent one that is too young to go may go.
    std::uint64_t first_old_enough = 0;
    for (TkxListedConnection& entry : m_entries) {
      if (entry.released || entry.connection == nullptr || entry.stage == pcs_working) continue;
      if (owner != nullptr && entry.owner != owner) continue;
      // A request (or the client's close) waits to be read: its owner reads it.
      if (entry.connection->has_input()) continue;
      if (entry.stage == pcs_replied) return {release(entry), 0};
      // The first silent one met settles the matter, as those after it were opened later. The loop
      // still goes on, because a replied one may follow.
      if (silent != nullptr || first_old_enough != 0) continue;
      if (now_ms - entry.opened_ms >= kx_pipe_silent_grace_ms)
        silent = &entry;
      else
        first_old_enough = entry.opened_ms + kx_pipe_silent_grace_ms;
    }
    if (silent != nullptr) return {release(*silent), 0};
    return {false, first_old_enough != 0 ? first_old_enough : now_ms + kx_pipe_no_room_pause_ms};
  }

 private:
  bool release(TkxListedConnection& entry) {
    // Still open: only its owner closes it, once its wait sees it done.
    entry.connection->shut_down();
    // The entry stays listed until its owner removes it; the mark keeps it from being picked again
    // and takes it out of live().
    entry.released = true;
    ++m_released;
    return true;
  }

  std::mutex m_lock;
  std::list<TkxListedConnection> m_entries;  // oldest first
  std::size_t m_released = 0;
};

// Declared in this order, so parked requests (which hold connections) are
// gone before the list when the process ends.
struct TkxPipeShared {
  TkxConnectionList connections;
  TkxPipeSessionLanes lanes;
};

TkxPipeShared& shared() {
  static TkxPipeShared instance;
  return instance;
}

}  // namespace

TkxPipeOpenConnection::TkxPipeOpenConnection(std::unique_ptr<TkxPipeConnection> connection, const void* owner,
                                             std::uint64_t now_ms)
    : m_connection(std::move(connection)) {
  if (m_connection) m_node = shared().connections.add(m_connection.get(), owner, now_ms);
}

TkxPipeOpenConnection::~TkxPipeOpenConnection() { close(); }

// The connection object itself stays where it is, so the list entry remains valid; only the handle
// changes hands. Clearing it in the source keeps that one's destructor from removing the entry.
TkxPipeOpenConnection::TkxPipeOpenConnection(TkxPipeOpenConnection&& other) noexcept
    : deadline_ms(other.deadline_ms),
      command(std::move(other.command)),
      m_connection(std::move(other.m_connection)),
      m_node(other.m_node),
      m_stage(other.m_stage) {
  other.m_node = nullptr;
}

TkxPipeOpenConnection& TkxPipeOpenConnection::operator=(TkxPipeOpenConnection&& other) noexcept {
  if (this == &other) return *this;
  // Gives up the connection held so far, entry included, before its handle is overwritten.
  close();
  deadline_ms = other.deadline_ms;
  command = std::move(other.command);
  m_connection = std::move(other.m_connection);
  m_node = other.m_node;
  m_stage = other.m_stage;
  other.m_node = nullptr;
  return *this;
}

void TkxPipeOpenConnection::leave_list() {
  if (m_node == nullptr) return;
  shared().connections.remove(static_cast<TkxListedConnection*>(m_node));
  m_node = nullptr;
}

void TkxPipeOpenConnection::close() {
  // Out of the list first: nobody may reach the connection once it is gone.
  leave_list();
  m_connection.reset();
}

void TkxPipeOpenConnection::set_stage(TkxPipeConnectionStage stage) {
  m_stage = stage;
  if (m_node != nullptr) shared().connections.set_stage(static_cast<TkxListedConnection*>(m_node), stage);
}

void TkxPipeOpenConnection::set_owner(const void* owner) {
  if (m_node != nullptr) shared().connections.set_owner(static_cast<TkxListedConnection*>(m_node), owner);
}

std::size_t pipe_connections_in_list() { return shared().connections.size(); }

std::size_t pipe_live_connections() { return shared().connections.live(); }

TkxPipeRoom release_idle_pipe_connection(const void* owner, std::uint64_t now_ms) {
  return shared().connections.release_idle(owner, now_ms);
}

// ---- lanes ----

TkxPipeSessionLanes& pipe_session_lanes() { return shared().lanes; }

// A key is in m_ready at most once, which the ready flag records. A lane that is running is not
// queued here: finished does that, and so keeps its requests in order.
void TkxPipeSessionLanes::submit(const TkxPipeLaneKey& key, TkxParkedPipeRequest request) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    TkxLane& lane = m_lanes[key];
    lane.waiting.push_back(std::move(request));
    if (lane.running != nullptr || lane.ready) return;
    lane.ready = true;
    m_ready.push_back(key);
  }
  m_work.notify_one();
}

// Returns nothing on a timeout or once stopped. Whoever gets work must call finished with its key,
// or the lane stays blocked.
std::optional<std::pair<TkxPipeLaneKey, TkxParkedPipeRequest>> TkxPipeSessionLanes::take_work(int wait_ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  m_work.wait_for(guard, std::chrono::milliseconds(wait_ms), [this] { return m_stopped || !m_ready.empty(); });
  while (!m_stopped && !m_ready.empty()) {
    const TkxPipeLaneKey key = m_ready.front();
    m_ready.pop_front();
    const auto it = m_lanes.find(key);
    if (it == m_lanes.end()) continue;
    TkxLane& lane = it->second;
    lane.ready = false;
    if (lane.waiting.empty()) {
      if (lane.running == nullptr) m_lanes.erase(it);
      continue;
    }
    // The target doubles as the busy mark, so a request needs a non-null one. It is read before
    // the request is moved out.
    lane.running = lane.waiting.front().target;
    ++m_running;
    std::pair<TkxPipeLaneKey, TkxParkedPipeRequest> work{key, std::move(lane.waiting.front())};
    lane.waiting.pop_front();
    return work;
  }
  return std::nullopt;
}

void TkxPipeSessionLanes::finished(const TkxPipeLaneKey& key) {
  bool more = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_lanes.find(key);
    // A call for a lane that is not running changes nothing, so m_running is lowered once per
    // request taken.
    if (it == m_lanes.end() || it->second.running == nullptr) return;
    it->second.running = nullptr;
    --m_running;
    if (it->second.waiting.empty()) {
      m_lanes.erase(it);
    } else if (!it->second.ready) {
      // Its next request takes its turn behind the sessions already waiting.
      it->second.ready = true;
      m_ready.push_back(key);
      more = true;
    }
  }
  if (more) m_work.notify_one();
  m_idle.notify_all();
}

// Leaves the parked requests and the ready keys in place; after reopen, take_work finds them again
// without a new submit.
void TkxPipeSessionLanes::stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopped = true;
  }
  m_work.notify_all();
}

void TkxPipeSessionLanes::reopen() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stopped = false;
}

void TkxPipeSessionLanes::answered(TkxPipeOpenConnection connection) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answered.push_back(std::move(connection));
}

std::vector<TkxPipeOpenConnection> TkxPipeSessionLanes::take_answered() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<TkxPipeOpenConnection> taken = std::move(m_answered);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  m_answered.clear();
  return taken;
}

// Takes the target's parked requests first, so that none of them can start, then waits without a
// time limit for the running ones. New requests for the target must have ceased before the call,
// and it must not come from a thread that is itself running one, which would wait for its own
// finished.
std::vector<TkxParkedPipeRequest> TkxPipeSessionLanes::take_parked_of(const IkxPipeCommandTarget* target) {
  std::vector<TkxParkedPipeRequest> taken;
  std::unique_lock<std::mutex> guard(m_lock);
  for (auto it = m_lanes.begin(); it != m_lanes.end();) {
    std::deque<TkxParkedPipeRequest>& waiting = it->second.waiting;
    for (auto request = waiting.begin(); request != waiting.end();) {
      if (request->target != target) {
        ++request;
        continue;
      }
      taken.push_back(std::move(*request));
      request = waiting.erase(request);
    }
    // A running lane is kept even with nothing waiting, because finished looks it up to lower the
    // count and wake this wait.
    if (waiting.empty() && it->second.running == nullptr) {
      it = m_lanes.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(m_ready, [this](const TkxPipeLaneKey& key) { return m_lanes.count(key) == 0; });
  // The target goes away with its server thread: none of its requests may
  // be running then.
  m_idle.wait(guard, [this, target] {
    for (const auto& [key, lane] : m_lanes)
      if (lane.running == target) return false;
    return true;
  });
  return taken;
}

// Leaves out requests already taken: a lane with one running and two waiting adds 2 here and 1 to
// running_count.
std::size_t TkxPipeSessionLanes::parked_count() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::size_t count = 0;
  for (const auto& [key, lane] : m_lanes) count += lane.waiting.size();
  return count;
}

std::size_t TkxPipeSessionLanes::running_count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_running;
}

}  // namespace kx
