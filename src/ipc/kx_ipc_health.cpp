/*
 * Tracks one outage at a time: a failed result opens or extends it, while a successful one reports
 * its totals and clears the state, so that the next failure counts as a first one again.
 */
#include "ipc/kx_ipc_health.h"

#include <limits>

namespace kx {

namespace {
constexpr std::uint64_t kRepeatReportMs = 30000;
}

void TkxIpcHealth::reset() { *this = TkxIpcHealth{}; }

void TkxIpcHealth::record_result(TkxIpcHealthReport& report, bool succeeded, std::uint32_t error, std::uint64_t now) {
  report = TkxIpcHealthReport{};
  if (succeeded) {
    if (m_failing) {
      report.event = ihe_recovered;
      report.error = m_error;
      report.failures = m_failures;
      report.duration_ms = now - m_first_failure_tick;
    }
    reset();
    return;
  }
  const bool first = !m_failing;
  if (first) {
    m_failing = true;
    m_first_failure_tick = now;
    m_failures = 0;
  }
  if (m_failures != std::numeric_limits<std::uint32_t>::max()) ++m_failures;
  report.error = error;
  report.failures = m_failures;
  report.duration_ms = now - m_first_failure_tick;
  // Compares with the previous failure's error, so m_error may be overwritten only afterwards; a
  // changed error also restarts the repeat interval.
  if (first || error != m_error)
    report.event = ihe_failure;
  else if (now - m_last_report_tick >= kRepeatReportMs)
    report.event = ihe_still_failing;
  m_error = error;
  if (report.event != ihe_none) m_last_report_tick = now;
}

}  // namespace kx
