#pragma once
// Turns a stream of pipe call results into outage events, so that a caller
// logs the first failure of an outage, a repeated report at most every 30 s
// and one recovery line instead of one line per failed call.
#include <cstdint>

namespace kx {

enum TkxIpcHealthEvent : std::uint8_t { ihe_none, ihe_failure, ihe_still_failing, ihe_recovered };

struct TkxIpcHealthReport {
  TkxIpcHealthEvent event = ihe_none;
  std::uint32_t error = 0;        // the failing call's error (for a recovery: the outage's last one)
  std::uint32_t failures = 0;     // failed calls in this outage
  std::uint64_t duration_ms = 0;  // since the outage's first failure
};

// A plain record embedded in its owner; ticks are the owner's millisecond clock.
struct TkxIpcHealth {
  bool m_failing = false;
  std::uint32_t m_error = 0;
  std::uint32_t m_failures = 0;  // saturates at 4294967295
  std::uint64_t m_first_failure_tick = 0;
  std::uint64_t m_last_report_tick = 0;

  void reset();
  void record_result(TkxIpcHealthReport& report, bool succeeded, std::uint32_t error, std::uint64_t now);
};

}  // namespace kx
