#pragma once
// Named auto-reset events shared by the processes of one user: set() leaves
// the event signalled until one wait takes the signal; setting a signalled
// event again changes nothing. The state lives in a small file mapped from the
// user's private run-time folder (a "Local\" name is per logon session, as
// with named mutexes), so any process that opens the same name joins the same
// event, and waiting needs no server.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kx {

enum class TkxEventWait : std::uint8_t {
  ew_signaled,  // this wait took the signal
  ew_timeout,
  ew_failed  // the event could not be opened
};

class TkxNamedEvent {
 public:
  // Opens the event, creating it unsignalled when no process has it yet.
  explicit TkxNamedEvent(const std::string& name);
  ~TkxNamedEvent();
  TkxNamedEvent(const TkxNamedEvent&) = delete;
  TkxNamedEvent& operator=(const TkxNamedEvent&) = delete;

  bool valid() const { return m_state != nullptr && m_sequence != nullptr; }
  bool set();
  // timeout_ms < 0 waits without limit.
  TkxEventWait wait(int timeout_ms);

  // Waits until one of the events is signalled and takes that signal; index
  // names it (the lowest signalled one when several are). Every event must be
  // valid and opened under the same "Local\" or global scope.
  static TkxEventWait wait_any(TkxNamedEvent* const* events, std::size_t count, int timeout_ms, std::size_t& index);

  const std::string& file_path() const { return m_path; }

 private:
  std::string m_path;
  std::uint32_t* m_state = nullptr;     // 1 while signalled
  std::uint32_t* m_sequence = nullptr;  // shared by the folder's events: bumped by every set, waited on
};

}  // namespace kx
