#include "platform/kx_named_event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include "platform/kx_named_mutex.h"

namespace kx {

namespace {

constexpr std::size_t kWordFileSize = 8;

std::string parent_folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Maps the first word of a small private file, creating the file when absent.
std::uint32_t* map_word(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  std::uint32_t* word = nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    // Growing is idempotent, so two processes creating the file at once both
    // end with the full size before either maps it.
    if (st.st_size >= static_cast<off_t>(kWordFileSize) || ::ftruncate(fd, kWordFileSize) == 0) {
      void* p = ::mmap(nullptr, kWordFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) word = static_cast<std::uint32_t*>(p);
    }
  }
  ::close(fd);
  return word;
}

void unmap_word(std::uint32_t* word) {
  if (word) ::munmap(word, kWordFileSize);
}

// Shared (not process-private) futex operations, since the word is mapped by
// several processes.
void futex_wake_all(std::uint32_t* word) { ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

void futex_wait(std::uint32_t* word, std::uint32_t expected, int timeout_ms) {
  timespec ts{};
  timespec* pts = nullptr;
  if (timeout_ms >= 0) {
    ts.tv_sec = timeout_ms / 1000;
    ts.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    pts = &ts;
  }
  ::syscall(SYS_futex, word, FUTEX_WAIT, expected, pts, nullptr, 0);
}

}  // namespace

TkxNamedEvent::TkxNamedEvent(const std::string& name) {
  try {
    m_path = named_object_path(name, ".event");
  } catch (...) {
    m_path.clear();
    return;
  }
  m_state = map_word(m_path);
  m_sequence = map_word(parent_folder(m_path) + "/events.sequence");
  if (!valid()) {
    unmap_word(m_state);
    unmap_word(m_sequence);
    m_state = m_sequence = nullptr;
  }
}

TkxNamedEvent::~TkxNamedEvent() {
  unmap_word(m_state);
  unmap_word(m_sequence);
}

bool TkxNamedEvent::set() {
  if (!valid()) return false;
  if (__atomic_exchange_n(m_state, 1u, __ATOMIC_SEQ_CST) == 0) {
    // A sleeping waiter read the sequence before it found the event clear;
    // moving the sequence on makes its futex wait return.
    __atomic_add_fetch(m_sequence, 1u, __ATOMIC_SEQ_CST);
    futex_wake_all(m_sequence);
  }
  return true;
}

TkxEventWait TkxNamedEvent::wait(int timeout_ms) {
  TkxNamedEvent* self = this;
  std::size_t index = 0;
  return wait_any(&self, 1, timeout_ms, index);
}

TkxEventWait TkxNamedEvent::wait_any(TkxNamedEvent* const* events, std::size_t count, int timeout_ms,
                                     std::size_t& index) {
  index = 0;
  if (count == 0) return TkxEventWait::ew_failed;
  const std::string folder = parent_folder(events[0]->m_path);
  for (std::size_t i = 0; i < count; ++i)
    if (!events[i]->valid() || parent_folder(events[i]->m_path) != folder) return TkxEventWait::ew_failed;
  std::uint32_t* sequence = events[0]->m_sequence;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // The sequence is read before the states are looked at, so a set that
    // lands after the look changes the value the futex wait compares.
    const std::uint32_t seen = __atomic_load_n(sequence, __ATOMIC_SEQ_CST);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t expected = 1;
      if (__atomic_compare_exchange_n(events[i]->m_state, &expected, 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        index = i;
        return TkxEventWait::ew_signaled;
      }
    }
    int remaining = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return TkxEventWait::ew_timeout;
      remaining = static_cast<int>(left);
    }
    futex_wait(sequence, seen, remaining);
  }
}

}  // namespace kx
