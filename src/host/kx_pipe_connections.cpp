#include "host/kx_pipe_connections.h"

#include <algorithm>
#include <list>

#include "platform/kx_message_pipe.h"

namespace kx {

namespace {

struct TkxListedConnection {
  const TkxPipeConnection* connection = nullptr;
  const void* owner = nullptr;
  TkxPipeConnectionStage stage = pcs_silent;
  bool released = false;
  std::list<TkxListedConnection>::iterator self;
};

class TkxConnectionList {
 public:
  TkxListedConnection* add(const TkxPipeConnection* connection, const void* owner) {
    std::lock_guard<std::mutex> guard(m_lock);
    TkxListedConnection& entry = m_entries.emplace_back();
    entry.connection = connection;
    entry.owner = owner;
    entry.self = std::prev(m_entries.end());
    return &m_entries.back();
  }
  void remove(TkxListedConnection* entry) {
    std::lock_guard<std::mutex> guard(m_lock);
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
  bool release_idle(const void* owner) {
    std::lock_guard<std::mutex> guard(m_lock);
    TkxListedConnection* silent = nullptr;
    for (TkxListedConnection& entry : m_entries) {
      if (entry.released || entry.connection == nullptr || entry.stage == pcs_working) continue;
      if (owner != nullptr && entry.owner != owner) continue;
      // A request (or the client's close) waits to be read: its owner reads it.
      if (entry.connection->has_input()) continue;
      if (entry.stage == pcs_replied) return release(entry);
      if (silent == nullptr) silent = &entry;
    }
    return silent != nullptr && release(*silent);
  }

 private:
  static bool release(TkxListedConnection& entry) {
    // Still open: only its owner closes it, once its wait sees it done.
    entry.connection->shut_down();
    entry.released = true;
    return true;
  }

  std::mutex m_lock;
  std::list<TkxListedConnection> m_entries;  // oldest first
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

TkxPipeOpenConnection::TkxPipeOpenConnection(std::unique_ptr<TkxPipeConnection> connection, const void* owner)
    : m_connection(std::move(connection)) {
  if (m_connection) m_node = shared().connections.add(m_connection.get(), owner);
}

TkxPipeOpenConnection::~TkxPipeOpenConnection() { close(); }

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

bool release_idle_pipe_connection(const void* owner) { return shared().connections.release_idle(owner); }

// ---- lanes ----

TkxPipeSessionLanes& pipe_session_lanes() { return shared().lanes; }

void TkxPipeSessionLanes::add_server_thread() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_threads;
}

void TkxPipeSessionLanes::remove_server_thread() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_threads > 0) --m_threads;
}

std::size_t TkxPipeSessionLanes::running_limit_locked() const { return std::max<std::size_t>(1, m_threads / 2); }

std::size_t TkxPipeSessionLanes::running_limit() {
  std::lock_guard<std::mutex> guard(m_lock);
  return running_limit_locked();
}

bool TkxPipeSessionLanes::admit(const TkxPipeLaneKey& key, TkxParkedPipeRequest& request) {
  std::lock_guard<std::mutex> guard(m_lock);
  TkxLane& lane = m_lanes[key];
  if (!lane.running && !lane.ready && m_running < running_limit_locked()) {
    lane.running = true;
    ++m_running;
    return true;
  }
  lane.waiting.push_back(std::move(request));
  if (!lane.running && !lane.ready) {
    lane.ready = true;
    m_ready.push_back(key);
  }
  return false;
}

std::optional<std::pair<TkxPipeLaneKey, TkxParkedPipeRequest>> TkxPipeSessionLanes::start_ready_locked() {
  while (!m_ready.empty() && m_running < running_limit_locked()) {
    const TkxPipeLaneKey key = m_ready.front();
    m_ready.pop_front();
    const auto it = m_lanes.find(key);
    if (it == m_lanes.end()) continue;
    TkxLane& lane = it->second;
    lane.ready = false;
    if (lane.waiting.empty()) {
      if (!lane.running) m_lanes.erase(it);
      continue;
    }
    lane.running = true;
    ++m_running;
    std::pair<TkxPipeLaneKey, TkxParkedPipeRequest> next{key, std::move(lane.waiting.front())};
    lane.waiting.pop_front();
    return next;
  }
  return std::nullopt;
}

std::optional<std::pair<TkxPipeLaneKey, TkxParkedPipeRequest>> TkxPipeSessionLanes::next_after(
    const TkxPipeLaneKey& key) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_lanes.find(key);
  if (it != m_lanes.end() && it->second.running) {
    it->second.running = false;
    --m_running;
    if (it->second.waiting.empty()) {
      m_lanes.erase(it);
    } else if (!it->second.ready) {
      // Its next request takes its turn behind the sessions already waiting.
      it->second.ready = true;
      m_ready.push_back(key);
    }
  }
  return start_ready_locked();
}

std::vector<TkxParkedPipeRequest> TkxPipeSessionLanes::take_parked_of(const IkxPipeCommandTarget* target) {
  std::vector<TkxParkedPipeRequest> taken;
  std::lock_guard<std::mutex> guard(m_lock);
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
    if (waiting.empty() && !it->second.running) {
      it = m_lanes.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(m_ready, [this](const TkxPipeLaneKey& key) { return m_lanes.count(key) == 0; });
  return taken;
}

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
