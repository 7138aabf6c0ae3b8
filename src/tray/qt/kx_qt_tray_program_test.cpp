// The real tray program: harmless without a display or a notification area,
// and a later start hands its settings request to the running one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_process.h"
#include "tray/app/kx_tray_program.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::TrayFolders;

// Runs the built program as a child process in the test's own folders and judges it by its exit
// code and its log.
class TrayProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto dir = system_environment().get("VIRELUNE_TEST_BIN_DIR");
    m_program = dir ? *dir + "/bin/virelune_ime_tray_host" : std::string();
    // A skip here keeps the test body from running, so a build without the tray program does not
    // fail.
    if (m_program.empty() || !file_exists(m_program)) GTEST_SKIP() << "tray program not built";
    // Logging is switched on and pointed at the test folder before any child starts, as log()
    // reads that file.
    TkxConfigManager manager(default_config_path(), clmRequired);
    TkxLogConfig log = manager.load_log_config();
    log.enabled = true;
    log.log_path = u16(folders.file("tray.log"));
    manager.save_log_config(log);
  }
  // Runs the program to its end; its exit code, -1 when it did not end in time.
  int run(std::vector<std::string> arguments, std::map<std::string, std::string> extra,
          std::vector<std::string> unset = {}) {
    // A child that cannot be started gives -2, which stays distinct from the timeout's -1.
    TkxChildProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = {{"XDG_RUNTIME_DIR", folders.file("run")},
                           {"LOCALAPPDATA", folders.file("appdata")},
                           {"XDG_SESSION_ID", std::to_string(current_session_id())},
                           // The program's own leaks are not this test's subject.
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    // Applied after the defaults, so a test can replace any of them.
    for (auto& [k, v] : extra) options.environment[k] = v;
    options.unset_environment = std::move(unset);
    options.output_path = folders.file("output.txt");
    std::uint32_t error = 0;
    auto child = TkxChildProcess::start(m_program, options, error);
    if (!child) return -2;
    int code = -1;
    if (!child->wait_for_exit(30000, code)) return -1;
    return code;
  }
  // A missing log reads as empty, so the expectations fail with a plain message.
  std::string log() const { return read_file_bytes(folders.file("tray.log")).value_or(""); }

  TrayFolders folders;
  std::string m_program;
};

TEST_F(TrayProgram, WithoutADisplayItSaysWhyAndExits) {
  // With all three variables unset the display check fails; the offscreen run below passes it and
  // stops at the notification area. Both exit with 0, so the log text tells them apart.
  EXPECT_EQ(run({}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}), 0);
  EXPECT_NE(log().find("Tray program not started: no display"), std::string::npos) << log();
  EXPECT_EQ(run({}, {{"QT_QPA_PLATFORM", "offscreen"}}), 0);
  EXPECT_NE(log().find("Tray program not started: the desktop offers no notification area (platform offscreen)"),
            std::string::npos)
      << log();
}

TEST_F(TrayProgram, ALaterStartHandsOnItsSettingsRequest) {
  // Held by the test itself, which makes each child below a later start.
  TkxTrayInstance running;
  ASSERT_TRUE(running.first());
  tray_testing::TkxReceivedTrayRequests requests;
  ASSERT_TRUE(requests.listener().listening());
  EXPECT_EQ(run({}, {{"QT_QPA_PLATFORM", "offscreen"}}), 0);  // no switch: nothing to hand on
  // The switch is given in capitals and still has to be recognised.
  EXPECT_EQ(run({"-SETTINGS"}, {{"QT_QPA_PLATFORM", "offscreen"}}), 0);
  // Exactly one message is expected: the run without the switch must have added none.
  EXPECT_EQ(requests.wait_for(1), std::vector<std::string>{kx_open_settings_message_name});
}

}  // namespace
}  // namespace kx
