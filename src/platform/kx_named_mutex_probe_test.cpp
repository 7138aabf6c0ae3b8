/*
 * Checks the mutex probe against a lock that is free, held by this process, held by a child, and
 * left behind by a child that exited without releasing it.
 */
#include "platform/kx_named_mutex_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/kx_environment.h"
#include "platform/testing/kx_holding_child.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_named_mutex.h"

namespace kx {
namespace {

class NamedMutexProbeTest : public ::testing::Test {
 protected:
  TkxScopedRuntimeDir m_runtime{"kx_probe_test"};
  TkxMapEnvironment& m_env = m_runtime.env;
  const std::string m_dir = m_runtime.path();
  const std::string m_name = "Local\\kx_probe_host_v2_s0";
};

TEST_F(NamedMutexProbeTest, HeldMutexExistsUntilReleased) {
  EXPECT_FALSE(named_mutex_exists(m_name));
  TkxNamedMutex mutex(m_name);
  ASSERT_TRUE(mutex.try_acquire());
  // flock conflicts between separate opens of a file even within one process, so the probe sees
  // this test's own lock.
  EXPECT_TRUE(named_mutex_exists(m_name));
  EXPECT_FALSE(named_mutex_exists("Local\\kx_probe_other"));
  mutex.release();
  EXPECT_FALSE(named_mutex_exists(m_name));
}

TEST_F(NamedMutexProbeTest, ProbingNeverKeepsTheOwnerOut) {
  TkxNamedMutex mutex(m_name);
  for (int i = 0; i < 50; ++i) {
    // From the second round on the file exists but is empty, so the probe returns without touching
    // the lock.
    EXPECT_FALSE(named_mutex_exists(m_name));
    ASSERT_TRUE(mutex.try_acquire()) << i;
    mutex.release();
  }
}

TEST_F(NamedMutexProbeTest, HolderInAnotherProcessAndAHolderThatDied) {
  TkxHoldingChild holder([this](const TkxHoldingChild::THeld& held) {
    TkxNamedMutex mutex(m_name);
    held(mutex.try_acquire());
    // _exit skips the mutex destructor, so release() never empties the file.
    _exit(0);  // dies holding it: the lock goes, its mark stays
  });
  ASSERT_TRUE(holder.took());
  EXPECT_TRUE(named_mutex_exists(m_name));
  holder.release();
  EXPECT_FALSE(named_mutex_exists(m_name));
}

}  // namespace
}  // namespace kx
