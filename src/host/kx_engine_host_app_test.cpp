#include "host/kx_engine_host_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "host/kx_host_log.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_mutex.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

class TrayStarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TkxLogConfig config;
    config.enabled = true;
    config.level = ll_info;
    config.log_path = m_folder.file16("host.log");
    apply_host_log_config(config);
    set_current_clock(&m_clock);
  }
  void TearDown() override {
    set_current_clock(nullptr);
    apply_host_log_config(TkxLogConfig{});
  }
  // A stand-in tray program that only exits.
  void install_tray_program() {
    const std::string path = m_folder.file(kx_tray_host_program_name);
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ::chmod(path.c_str(), 0700);
  }
  std::size_t log_count(const std::string& text) {
    const std::string log = read_file_bytes(m_folder.file("host.log")).value_or("");
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  TkxScopedRuntimeDir m_runtime{"kx_tray_rt"};
  TkxTempFolder m_folder{"kx_tray"};
  TkxManualClock m_clock{50000};
};

TEST_F(TrayStarterTest, RestartsAreRateLimited) {
  install_tray_program();
  TkxTrayHostStarter starter(m_folder.path());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_started);
  m_clock.advance(300);
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_skipped);
  m_clock.advance(499);  // 799 ms after the attempt: still within the interval
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_skipped);
  m_clock.advance(2);
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_started);
  EXPECT_EQ(log_count("tray host auto-restart requested"), 2u);
}

TEST_F(TrayStarterTest, RunningTrayIsLeftAloneAndMissingOneIsLogged) {
  TkxTrayHostStarter starter(m_folder.path());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_not_found);
  EXPECT_EQ(log_count("tray host not found, skip auto-restart"), 1u);

  install_tray_program();
  m_clock.advance(1000);
  TkxNamedMutex tray(u8(tray_host_mutex_name()));
  ASSERT_TRUE(tray.try_acquire());
  EXPECT_TRUE(tray_host_running());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_running);
  EXPECT_EQ(starter.start_tray_host(), TkxTrayHostStarter::tso_running);
  tray.release();
  EXPECT_FALSE(tray_host_running());
  EXPECT_EQ(starter.ensure_running(), TkxTrayHostStarter::tso_started);
}

TEST_F(TrayStarterTest, HostMutexIsHeldUntilReleased) {
  ASSERT_TRUE(acquire_host_mutex());
  // A second process would find it taken; so does a second holder here.
  TkxNamedMutex other(u8(engine_host_mutex_name()));
  EXPECT_FALSE(other.try_acquire());
  release_host_mutex();
  EXPECT_TRUE(other.try_acquire());
  other.release();
}

}  // namespace
}  // namespace kx
