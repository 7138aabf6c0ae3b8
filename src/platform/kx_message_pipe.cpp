/*
 * Carries whole messages between processes over AF_UNIX SOCK_SEQPACKET sockets, with a pipe name
 * mapped to one socket file in the run-time folder. TkxPipeListener::open() takes a lock file,
 * binds the socket and shares the listener through a process-wide registry; accept() checks the
 * peer's user before it hands out a TkxPipeConnection. Clients get the same connection type from
 * pipe_connect() and usually go through transact(). The sockets are non-blocking, so each wait
 * happens in poll against a TkxDeadline fixed when the call starts. TkxPipeMessageServer puts an
 * accept, read and handle loop on a thread of its own.
 */
#include "platform/kx_message_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/kx_known_folders.h"
#include "platform/kx_os_error.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// Guards g_filter, which accepting threads read while another thread may replace it.
std::mutex g_filter_lock;
TkxPeerCredentialFilter g_filter;

// Guards g_listeners and is held for the whole of TkxPipeListener::open(). The map is keyed by
// socket path, so two spellings of a name that give one file also share one entry. Its weak
// pointers leave the listener's lifetime to the callers.
std::mutex g_registry_lock;
std::map<std::string, std::weak_ptr<TkxPipeListener>> g_listeners;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// One file name per pipe name: ASCII case folded (pipe names ignore case),
// everything outside [a-z0-9_.-] spelled as %xx.
std::string socket_file_name(const std::string& pipe_name) {
  std::string_view bare = pipe_name;
  // The prefix is optional and matched without regard to case, so a name with it and the same name
  // without it give the same file.
  if (ascii_starts_with_ci(bare, kPipePrefix)) bare.remove_prefix(kPipePrefix.size());
  std::string out;
  for (char raw : bare) {
    // The cast to unsigned keeps the shift below within the 16 hex digits for bytes above 0x7f:
    // 0xc3 gives c >> 4 = 12 and c & 15 = 3, spelled "%c3". A '%' in the name is itself escaped to
    // "%25", so an escape cannot be confused with literal text.
    const auto c = static_cast<unsigned char>(ascii_lower(raw));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      static const char hex[] = "0123456789abcdef";
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out + ".sock";
}

using Clock = std::chrono::steady_clock;

// Remaining milliseconds for poll: -1 without a limit, 0 once passed.
struct TkxDeadline {
  // Set for a negative timeout; the time point then holds just the moment of construction and is
  // not consulted.
  bool unlimited;
  Clock::time_point at;
  explicit TkxDeadline(int timeout_ms)
      : unlimited(timeout_ms < 0), at(Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms)) {}
  int remaining_ms() const {
    if (unlimited) return -1;
    // The cast drops the fraction: 4.3 ms left gives 4, returned as 5, while 0.7 ms left gives 0
    // although passed() is still false. Callers therefore ask passed() before they report a
    // timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
    if (left <= 0) return 0;
    // Round up so a poll never returns a hair before the deadline and spins.
    return static_cast<int>(left) + 1;
  }
  bool passed() const { return !unlimited && Clock::now() >= at; }
};

TkxPipeIoResult io_done(std::size_t bytes) { return {pio_done, 0, bytes}; }
TkxPipeIoResult io_failed(std::uint32_t error) { return {pio_failed, error, 0}; }
TkxPipeIoResult io_timed_out() { return {pio_timed_out, kx_error_timeout, 0}; }

// Waits for the events on fd. 1 ready, 0 timed out, -1 error (errno set).
int wait_fd(int fd, short events, const TkxDeadline& deadline, short* revents = nullptr) {
  // The deadline is absolute, so a retry after a signal waits just for what is left. With a
  // timeout of 0 the descriptor is still polled once, and one that is ready counts as ready.
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, deadline.remaining_ms());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) {
      // A poll that returns 0 is not proof of a timeout, because remaining_ms() is already 0
      // during the last fraction of a millisecond.
      if (deadline.passed()) return 0;
      continue;
    }
    if (revents) *revents = p.revents;
    return 1;
  }
}

// Asks the kernel who is at the other end, so nothing the peer sends can influence the answer. On
// failure out is left untouched.
bool read_peer_credentials(int fd, TkxPeerCredentials& out) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  out.pid = static_cast<std::int32_t>(cred.pid);
  out.uid = static_cast<std::uint32_t>(cred.uid);
  out.gid = static_cast<std::uint32_t>(cred.gid);
  return true;
}

// The filter runs with g_filter_lock held, so it must not call set_peer_credential_filter(), which
// takes the same non-recursive mutex.
TkxPeerCredentials filtered(const TkxPeerCredentials& peer) {
  std::lock_guard<std::mutex> guard(g_filter_lock);
  return g_filter ? g_filter(peer) : peer;
}

bool make_address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The extra byte is for the terminating zero, which the cleared structure already supplies. With
  // the 108 bytes Linux gives sun_path, the longest path that fits is 107 characters.
  if (path.size() + 1 > sizeof addr.sun_path) return false;
  path.copy(addr.sun_path, path.size());
  return true;
}

}  // namespace

std::string pipe_socket_path(const std::string& pipe_name) {
  const std::string path = join_path(runtime_dir(), socket_file_name(pipe_name));
  if (path.size() + 1 > sizeof(sockaddr_un{}.sun_path)) throw std::runtime_error("pipe socket path too long: " + path);
  return path;
}

namespace {

// The socket file of the pipe name into path; false with kx_error_access_denied
// where the run-time folder is unsafe or the path does not fit.
bool socket_path_or_error(const std::string& pipe_name, std::string& path, std::uint32_t& error) {
  // Callers of the pipe functions get error codes and not exceptions, so whatever is thrown here
  // becomes one code. On success error keeps its value.
  try {
    path = pipe_socket_path(pipe_name);
    return true;
  } catch (...) {
    error = kx_error_access_denied;
    return false;
  }
}

}  // namespace

bool peer_is_same_user(const TkxPeerCredentials& peer) { return peer.uid == static_cast<std::uint32_t>(::geteuid()); }

void set_peer_credential_filter(TkxPeerCredentialFilter filter) {
  std::lock_guard<std::mutex> guard(g_filter_lock);
  g_filter = std::move(filter);
}

// ---- connection ----

TkxPipeConnection::TkxPipeConnection(int socket_fd, const TkxPeerCredentials& peer) : m_fd(socket_fd), m_peer(peer) {}

TkxPipeConnection::~TkxPipeConnection() { close(); }

// May be called repeatedly. The -1 keeps the destructor from closing a number the system may have
// given to another file since, and makes later reads and writes fail with
// kx_error_pipe_not_connected.
void TkxPipeConnection::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool TkxPipeConnection::has_input() const {
  if (m_fd < 0) return false;
  pollfd entry{m_fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, 0);
    // poll reports POLLHUP and POLLERR without being asked for them, so testing for a non-zero
    // revents also covers a dead connection.
    if (ready >= 0) return ready > 0 && entry.revents != 0;
    if (errno != EINTR) return false;
  }
}

void TkxPipeConnection::shut_down() const {
  // The descriptor number stays taken until the owner closes it, so a thread still waiting on it
  // cannot end up on an unrelated file that reused the number.
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

TkxPipeIoResult TkxPipeConnection::read_message(std::string& message, std::size_t capacity, int timeout_ms) {
  // Cleared before the checks, so a failed or timed-out read leaves an empty message and not the
  // caller's old text.
  message.clear();
  if (m_fd < 0) return io_failed(kx_error_pipe_not_connected);
  if (capacity == 0) return io_failed(kx_error_invalid_parameter);
  const TkxDeadline deadline(timeout_ms);
  // Not cleared: every request and reply reads into one, and only the bytes
  // received are kept.
  const std::unique_ptr<char[]> buffer(new char[capacity]);
  for (;;) {
    short revents = 0;
    const int ready = wait_fd(m_fd, POLLIN | POLLRDHUP, deadline, &revents);
    if (ready < 0) return io_failed(os_error_from_errno(errno));
    if (ready == 0) return io_timed_out();
    iovec iov{buffer.get(), capacity};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // MSG_TRUNC makes the call report the whole message's length, so a
    // message longer than the buffer is told apart from one that fits.
    const ssize_t n = ::recvmsg(m_fd, &msg, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
      // Readiness can be gone by the time of the receive; the loop then waits again under the same
      // deadline.
      if (errno == EAGAIN || errno == EINTR) continue;
      return io_failed(os_error_from_errno(errno));
    }
    // A message of zero bytes and a closed peer both read as 0 bytes; only
    // the closed peer reports the hang-up.
    if (n == 0 && (revents & (POLLHUP | POLLRDHUP)) != 0) return io_failed(kx_error_broken_pipe);
    if (n == 0) {
      message.clear();
      return io_done(0);
    }
    // With a capacity of 32, a 33 byte message returns n = 33 and is refused. The socket type
    // discards the part that did not fit, so the next read starts at the next message and the
    // connection stays usable.
    if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(n) > capacity)
      return io_failed(kx_error_more_data);
    message.assign(buffer.get(), static_cast<std::size_t>(n));
    return io_done(static_cast<std::size_t>(n));
  }
}

TkxPipeIoResult TkxPipeConnection::write_message(std::string_view message, int timeout_ms) {
  if (m_fd < 0) return io_failed(kx_error_pipe_not_connected);
  const TkxDeadline deadline(timeout_ms);
  for (;;) {
    // Sending comes before waiting, so a timeout of 0 still succeeds when the socket has room.
    // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would by default end
    // the process.
    const ssize_t n = ::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A SOCK_SEQPACKET send takes the message whole or not at all, so there is no remainder to
    // resume with.
    if (n >= 0) return io_done(static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    // EAGAIN means the send buffer is full, which is the one case where waiting for POLLOUT helps.
    if (errno != EAGAIN) return io_failed(os_error_from_errno(errno));
    const int ready = wait_fd(m_fd, POLLOUT, deadline);
    if (ready < 0) return io_failed(os_error_from_errno(errno));
    if (ready == 0) return io_timed_out();
  }
}

TkxPipeIoResult TkxPipeConnection::wait_for_close(int timeout_ms) {
  if (m_fd < 0) return io_done(0);
  const TkxDeadline deadline(timeout_ms);
  const int ready = wait_fd(m_fd, POLLIN | POLLRDHUP, deadline);
  if (ready < 0) return io_failed(os_error_from_errno(errno));
  if (ready == 0) return io_timed_out();
  char byte = 0;
  // Finds out why the wait ended and consumes a message if there is one. A 5 byte message gives n
  // = 5 and bytes = 1; a close gives 0 and a reset -1, both with bytes = 0. The status is pio_done
  // in all three cases.
  const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_TRUNC);
  return io_done(n > 0 ? 1 : 0);
}

TkxPipeIoResult TkxPipeConnection::transact(std::string_view request, std::string& reply, std::size_t capacity,
                                            int timeout_ms) {
  reply.clear();
  // Taken before the write, so both halves share one limit: if the write uses 300 of 2000 ms, the
  // read gets about 1700.
  const TkxDeadline deadline(timeout_ms);
  const TkxPipeIoResult written = write_message(request, timeout_ms);
  if (written.status != pio_done) return written;
  return read_message(reply, capacity, deadline.unlimited ? -1 : deadline.remaining_ms());
}

// ---- client ----

std::unique_ptr<TkxPipeConnection> pipe_connect(const std::string& pipe_name, std::uint32_t& error) {
  error = 0;
  std::string path;
  if (!socket_path_or_error(pipe_name, path, error)) return nullptr;
  sockaddr_un addr{};
  if (!make_address(path, addr)) {
    error = kx_error_filename_too_long;
    return nullptr;
  }
  // Non-blocking also for the connect: a full server queue makes it fail at once instead of
  // holding up the client.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = os_error_from_errno(errno);
    return nullptr;
  }
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // errno is read before the close, which may overwrite it.
    error = os_error_from_errno(errno);
    ::close(fd);
    return nullptr;
  }
  TkxPeerCredentials server;
  read_peer_credentials(fd, server);
  // The connection owns the descriptor from here on and closes it in its destructor.
  return std::make_unique<TkxPipeConnection>(fd, server);
}

std::uint32_t pipe_wait(const std::string& pipe_name, int timeout_ms) {
  (void)timeout_ms;  // a listening socket queues clients itself, so there is nothing to wait for
  std::string path;
  std::uint32_t error = 0;
  if (!socket_path_or_error(pipe_name, path, error)) return error;
  struct stat st {};
  // Looks at the file alone, so a socket file left by a dead server also yields 0, and just
  // pipe_connect() tells the difference. lstat does not follow a symbolic link, so a link in that
  // place is not taken for a socket.
  if (::lstat(path.c_str(), &st) != 0) return os_error_from_errno(errno);
  return S_ISSOCK(st.st_mode) ? 0 : kx_error_file_not_found;
}

// ---- server ----

std::shared_ptr<TkxPipeListener> TkxPipeListener::open(const std::string& pipe_name, std::uint32_t& error) {
  error = 0;
  std::string path;
  if (!socket_path_or_error(pipe_name, path, error)) return nullptr;
  // Held until the listener is registered, so two threads opening one name get the same object.
  // Without it the second would run into the first one's file lock, since flock conflicts between
  // separate opens even within a process.
  std::lock_guard<std::mutex> guard(g_registry_lock);
  // Sweeps the entries of listeners that are gone, so the map does not grow with each name ever
  // served.
  for (auto it = g_listeners.begin(); it != g_listeners.end();) {
    if (it->second.expired())
      it = g_listeners.erase(it);
    else
      ++it;
  }
  if (auto it = g_listeners.find(path); it != g_listeners.end())
    if (auto existing = it->second.lock()) return existing;

  // The constructor is private, which rules out make_shared. Later openers share this object, so
  // pipe_name() keeps the spelling of the first one.
  std::shared_ptr<TkxPipeListener> listener(new TkxPipeListener());
  listener->m_pipe_name = pipe_name;
  listener->m_path = path;
  // Each failure below returns through this, and the half-built listener's destructor then closes
  // whatever was opened so far. That destructor does not touch g_registry_lock, which is still
  // held here.
  auto fail = [&](std::uint32_t code) {
    error = code;
    return std::shared_ptr<TkxPipeListener>();
  };

  // The lock file is held for the listener's life: whoever holds it owns the
  // socket file, so a socket file found without a lock holder is stale.
  const std::string lock_path = path + ".lock";
  // O_CLOEXEC matters for the lock: a program started from this process would otherwise inherit
  // the descriptor and keep the name busy after the listener is gone. The lock file itself stays
  // on disk.
  listener->m_lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (listener->m_lock_fd < 0) return fail(os_error_from_errno(errno));
  if (::flock(listener->m_lock_fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno == EWOULDBLOCK ? kx_error_pipe_busy : os_error_from_errno(errno));

  sockaddr_un addr{};
  if (!make_address(path, addr)) return fail(kx_error_filename_too_long);
  // Must come after the lock is won, or it would remove the socket of a running server. bind fails
  // on an existing path, so the stale file has to go first.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(os_error_from_errno(errno));
  listener->m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener->m_fd < 0) return fail(os_error_from_errno(errno));
  if (::bind(listener->m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return fail(os_error_from_errno(errno));
  ::chmod(path.c_str(), 0600);
  struct stat st {};
  // Remembered so that the destructor removes this very file. It stays 0 when the lookup fails,
  // and the destructor then leaves the file alone.
  if (::lstat(path.c_str(), &st) == 0) listener->m_inode = static_cast<std::uint64_t>(st.st_ino);
  // Comes after the chmod: clients cannot connect before listen, so none gets in while the file
  // has its initial mode.
  if (::listen(listener->m_fd, SOMAXCONN) != 0) return fail(os_error_from_errno(errno));
  listener->m_wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listener->m_wake_fd < 0) return fail(os_error_from_errno(errno));

  // Registered last, so a failed open leaves no entry behind.
  g_listeners[path] = listener;
  return listener;
}

TkxPipeListener::~TkxPipeListener() {
  if (m_fd >= 0) {
    ::close(m_fd);
    // Only the socket this listener bound goes; the lock is still held here,
    // so no other server can have replaced it.
    struct stat st {};
    if (m_inode != 0 && ::lstat(m_path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == m_inode)
      ::unlink(m_path.c_str());
  }
  if (m_wake_fd >= 0) ::close(m_wake_fd);
  // Closed last, as this releases the lock. Released earlier, another server could bind its own
  // socket between the inode check and the unlink above, and lose its file.
  if (m_lock_fd >= 0) ::close(m_lock_fd);
}

void TkxPipeListener::stop() {
  // Nothing resets the flag, so stopping is final for every holder of this shared listener, and
  // open() keeps returning it while a reference lives.
  m_stopped.store(true);
  // The counter is never read back, so the descriptor stays readable and
  // wakes every later poll as well.
  const std::uint64_t one = 1;
  if (m_wake_fd >= 0) (void)!::write(m_wake_fd, &one, sizeof one);
}

TkxPipeAcceptResult TkxPipeListener::accept(int timeout_ms) {
  TkxPipeAcceptResult result;
  const TkxDeadline deadline(timeout_ms);
  for (;;) {
    if (m_stopped.load()) {
      result.status = TkxPipeAccept::pa_stopped;
      return result;
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake_fd, POLLIN, 0}};
    const int r = ::poll(fds, 2, deadline.remaining_ms());
    if (r < 0) {
      if (errno == EINTR) continue;
      result.error = os_error_from_errno(errno);
      return result;
    }
    // Checked before the client socket, so a stop wins over a client that is already queued.
    if ((fds[1].revents & POLLIN) != 0 || m_stopped.load()) {
      result.status = TkxPipeAccept::pa_stopped;
      return result;
    }
    if (r == 0 || (fds[0].revents & POLLIN) == 0) {
      if (deadline.passed()) {
        result.status = TkxPipeAccept::pa_timed_out;
        return result;
      }
      continue;
    }
    // Several threads may wake for one client. The listening socket is non-blocking, so those that
    // come too late get EAGAIN and do not hang here past their deadline.
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Another thread took the connection, or the client gave up first.
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      result.error = os_error_from_errno(errno);
      return result;
    }
    TkxPeerCredentials peer;
    // Tracked apart from the credentials, because a failed query leaves the default uid 0, which
    // would match a server running as root.
    const bool known = read_peer_credentials(fd, peer);
    if (known) peer = filtered(peer);
    // Filled in before the check, so a refused result also tells who was turned away. These are
    // the credentials after the filter.
    result.peer = peer;
    if (!known || !peer_is_same_user(peer)) {
      ::close(fd);
      result.status = TkxPipeAccept::pa_refused;
      result.error = kx_error_access_denied;
      return result;
    }
    result.status = TkxPipeAccept::pa_accepted;
    result.connection = std::make_unique<TkxPipeConnection>(fd, peer);
    return result;
  }
}

// Polls the listener, its wake descriptor and the connections in a single call. Slot 0 is the
// listener, slot 1 the wake descriptor, and connections[i] sits in slot i + 2, so connections[1]
// is fds[3]. A null or closed connection goes in as -1 and is never ready. A timeout is no
// failure: it returns with all flags false.
TkxPipeActivity wait_for_pipe_activity(TkxPipeListener& listener, const std::vector<TkxPipeConnection*>& connections,
                                       int timeout_ms, bool watch_listener) {
  TkxPipeActivity activity;
  activity.ready.assign(connections.size(), false);
  if (listener.m_stopped.load()) {
    activity.stopped = true;
    return activity;
  }
  std::vector<pollfd> fds;
  fds.reserve(connections.size() + 2);
  // A negative descriptor is left out of the poll: new clients stay queued.
  fds.push_back({watch_listener ? listener.m_fd : -1, POLLIN, 0});
  fds.push_back({listener.m_wake_fd, POLLIN, 0});
  for (const TkxPipeConnection* connection : connections)
    fds.push_back({connection ? connection->m_fd : -1, static_cast<short>(POLLIN | POLLRDHUP), 0});
  const TkxDeadline deadline(timeout_ms);
  for (;;) {
    const int r = ::poll(fds.data(), fds.size(), deadline.remaining_ms());
    if (r < 0) {
      if (errno == EINTR) continue;
      activity.failed = true;
      activity.error = os_error_from_errno(errno);
      return activity;
    }
    break;
  }
  activity.stopped = (fds[1].revents & POLLIN) != 0 || listener.m_stopped.load();
  activity.client_waiting = (fds[0].revents & POLLIN) != 0;
  // Takes whatever poll reported, hang-ups and errors included, since a read completes at once for
  // those too.
  for (std::size_t i = 0; i < connections.size(); ++i) activity.ready[i] = fds[i + 2].revents != 0;
  return activity;
}

TkxPipeMessageServer::TkxPipeMessageServer(const std::string& pipe_name, std::size_t capacity, int read_timeout_ms,
                                           TkxHandler handler)
    : m_capacity(capacity), m_read_timeout_ms(read_timeout_ms), m_handler(std::move(handler)) {
  m_listener = TkxPipeListener::open(pipe_name, m_error);
  // Started in the body, when the members serve() uses are all set. If the open failed there is no
  // thread, and m_error holds the reason.
  if (m_listener) m_thread = std::thread([this] { serve(); });
}

TkxPipeMessageServer::~TkxPipeMessageServer() {
  // Wakes a waiting accept but does not interrupt a read or a handler, so the join can last as
  // long as the read timeout plus the handler's own time. The handler must not destroy the server,
  // as the thread would then join itself.
  if (m_listener) m_listener->stop();
  if (m_thread.joinable()) m_thread.join();
}

void TkxPipeMessageServer::serve() {
  for (;;) {
    // Lives for one pass of the loop, so the connection closes when the handler returns or the
    // pass is cut short. A handler must not keep the reference it is given.
    TkxPipeAcceptResult accepted = m_listener->accept(-1);
    if (accepted.status == TkxPipeAccept::pa_stopped) return;
    if (accepted.status != TkxPipeAccept::pa_accepted) continue;
    std::string message;
    if (accepted.connection->read_message(message, m_capacity, m_read_timeout_ms).status != pio_done) continue;
    if (m_handler) m_handler(*accepted.connection, message);
  }
}

}  // namespace kx
