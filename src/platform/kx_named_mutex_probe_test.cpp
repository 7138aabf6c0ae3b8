#include "platform/kx_named_mutex_probe.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/kx_environment.h"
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
  EXPECT_TRUE(named_mutex_exists(m_name));
  EXPECT_FALSE(named_mutex_exists("Local\\kx_probe_other"));
  mutex.release();
  EXPECT_FALSE(named_mutex_exists(m_name));
}

TEST_F(NamedMutexProbeTest, ProbingNeverKeepsTheOwnerOut) {
  TkxNamedMutex mutex(m_name);
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(named_mutex_exists(m_name));
    ASSERT_TRUE(mutex.try_acquire()) << i;
    mutex.release();
  }
}

TEST_F(NamedMutexProbeTest, HolderInAnotherProcessAndAHolderThatDied) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TkxNamedMutex mutex(m_name);
    const char flag = mutex.try_acquire() ? 'y' : 'n';
    (void)!::write(ready[1], &flag, 1);
    char dummy;
    (void)!::read(release[0], &dummy, 1);
    _exit(0);  // dies holding it: the lock goes, its mark stays
  }
  char flag = 0;
  ASSERT_EQ(::read(ready[0], &flag, 1), 1);
  ASSERT_EQ(flag, 'y');
  EXPECT_TRUE(named_mutex_exists(m_name));
  (void)!::write(release[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(named_mutex_exists(m_name));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
}  // namespace kx
