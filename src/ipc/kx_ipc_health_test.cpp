/*
 * Feeds the outage tracker hand-written clock values and checks the reports it fills in. Two tests
 * replay a table of steps through a single tracker, so a row's expected result depends on the rows
 * before it. The other two call the tracker directly.
 */
#include "ipc/kx_ipc_health.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

// The first three fields go into the call; the last three are what its report must hold.
struct Step {
  bool ok;
  std::uint32_t error;
  std::uint64_t now;
  TkxIpcHealthEvent event;
  std::uint32_t failures;
  std::uint64_t duration;
};

void run(const std::vector<Step>& steps) {
  TkxIpcHealth health;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    TkxIpcHealthReport report;
    health.record_result(report, s.ok, s.error, s.now);
    EXPECT_EQ(report.event, s.event) << "step " << i;
    EXPECT_EQ(report.failures, s.failures) << "step " << i;
    EXPECT_EQ(report.duration_ms, s.duration) << "step " << i;
  }
}

TEST(IpcHealth, OutageIsReportedOnceAndItsEndOnce) {
  // Recovery at 2500 reports 2500 - 1000 = 1500 ms; the next success is silent because the state
  // was cleared.
  run({{true, 0, 100, ihe_none, 0, 0},
       {false, 2, 1000, ihe_failure, 1, 0},
       {false, 2, 1500, ihe_none, 2, 500},
       {false, 2, 2000, ihe_none, 3, 1000},
       {true, 0, 2500, ihe_recovered, 3, 1500},
       {true, 0, 3000, ihe_none, 0, 0},
       {false, 1460, 4000, ihe_failure, 1, 0}});
}

TEST(IpcHealth, NewErrorReportsAgainWithTheRunningCount) {
  TkxIpcHealth health;
  TkxIpcHealthReport r;
  health.record_result(r, false, 2, 10);
  health.record_result(r, false, 2, 20);
  health.record_result(r, false, 1460, 30);
  EXPECT_EQ(r.event, ihe_failure);
  EXPECT_EQ(r.error, 1460u);
  EXPECT_EQ(r.failures, 3u);
  health.record_result(r, true, 0, 40);
  EXPECT_EQ(r.event, ihe_recovered);
  EXPECT_EQ(r.error, 1460u);
}

TEST(IpcHealth, StillFailingComesThirtySecondsAfterTheLastReport) {
  // At 30999 only 29999 ms have passed since the report at 1000. The report at 31000 moves the
  // mark, so 60999 is silent, yet the duration still counts from 1000.
  run({{false, 5, 1000, ihe_failure, 1, 0},
       {false, 5, 30999, ihe_none, 2, 29999},
       {false, 5, 31000, ihe_still_failing, 3, 30000},
       {false, 5, 60999, ihe_none, 4, 59999},
       {false, 5, 61000, ihe_still_failing, 5, 60000}});
}

TEST(IpcHealth, FailureCountSaturates) {
  TkxIpcHealth health;
  TkxIpcHealthReport r;
  health.record_result(r, false, 2, 1);
  // Set directly, since reaching the limit by calls would take over four billion failures.
  health.m_failures = std::numeric_limits<std::uint32_t>::max();
  health.record_result(r, false, 2, 2);
  EXPECT_EQ(r.failures, std::numeric_limits<std::uint32_t>::max());
  health.reset();
  EXPECT_FALSE(health.m_failing);
  EXPECT_EQ(health.m_failures, 0u);
}

}  // namespace
}  // namespace kx
