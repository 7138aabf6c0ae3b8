/*
 * Exercises the tray start with real mutexes, log files, sockets and events. The tests that touch
 * the system first create a TrayFolders, which points the environment into a fresh folder.
 * Handlers run on other threads, so the last two tests collect what they receive under a lock and
 * wait for a count instead of reading at once.
 */
#include "tray/app/kx_tray_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_named_event.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::TrayFolders;

TEST(TrayProgramStart, SettingsSwitch) {
  struct Case {
    std::vector<std::string> args;
    bool settings;
  } cases[] = {
      {{}, false},           {{"/settings"}, true},   {{"-SETTINGS"}, true},   {{"/Settings", "x"}, true},
      {{"settings"}, false}, {{"/settingsx"}, false}, {{"--settings"}, false}, {{"x", "-settings"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_settings_switch(c.args), c.settings) << (c.args.empty() ? "" : c.args[0]);
}

TEST(TrayProgramStart, OneTrayPerLogonSession) {
  TrayFolders folders;
  {
    TkxTrayInstance first;
    EXPECT_TRUE(first.first());
    TkxTrayInstance second;
    EXPECT_FALSE(second.first());
  }
  // The inner scope has ended both instances, so the mutex is free again.
  TkxTrayInstance after;
  EXPECT_TRUE(after.first());
  // Another session has a name of its own.
  EXPECT_NE(u"Local\\virelune_ime_tray_host_v1" + session_name_suffix_for(7), tray_host_mutex_name());
}

TEST(TrayProgramStart, StartNotesFollowTheUsersLogSwitch) {
  TrayFolders folders;
  const std::string log_path = folders.file("logs/tray.log");
  TkxLogConfig log = default_log_config();
  log.enabled = false;
  log.log_path = u16(log_path);
  TkxConfigManager(u"", clmRequired).save_log_config(log);
  write_tray_start_note(u"not started: no display");
  EXPECT_FALSE(file_exists(log_path));

  log.enabled = true;
  // The note is written at info, which lies below warn, so the file is still not created.
  log.level = ll_warn;
  TkxConfigManager(u"", clmRequired).save_log_config(log);
  write_tray_start_note(u"not started: below the level");
  EXPECT_FALSE(file_exists(log_path));

  log.level = ll_info;
  TkxConfigManager(u"", clmRequired).save_log_config(log);
  write_tray_start_note(u"not started: no display");
  const std::string text = read_file_bytes(log_path).value_or("");
  EXPECT_NE(text.find("[INFO] Tray program not started: no display\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("below the level"), std::string::npos);
}

// Waits (generously) until the predicate holds.
template <typename F>
bool eventually(std::mutex& lock, std::condition_variable& changed, F done) {
  // wait_for tests the predicate with the lock held, also before it first sleeps, so a change made
  // earlier is not missed.
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, std::chrono::seconds(10), done);
}

TEST(TrayProgramStart, SettingsRequestReachesTheRunningTray) {
  TrayFolders folders;
  std::uint32_t error = 0;
  EXPECT_FALSE(send_tray_request(kx_open_settings_message_name, error));
  EXPECT_EQ(error, 2u);  // nobody serves the name yet

  tray_testing::TkxReceivedTrayRequests requests;
  ASSERT_TRUE(requests.listener().listening()) << requests.listener().error();
  EXPECT_TRUE(send_tray_request(kx_open_settings_message_name, error)) << error;
  // The listener answers an unknown message with an error and does not call its handler, so only
  // two of the three requests arrive.
  EXPECT_FALSE(send_tray_request("rm -rf", error));
  EXPECT_TRUE(send_tray_request(kx_show_tray_menu_message_name, error));
  const std::vector<std::string> received = requests.wait_for(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], kx_open_settings_message_name);
  EXPECT_EQ(received[1], kx_show_tray_menu_message_name);
}

TEST(TrayProgramStart, ActivityEventsWakeTheTray) {
  TrayFolders folders;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<bool> seen;
  {
    TkxActivityEventWatcher watcher([&](bool active) {
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back(active);
      changed.notify_all();
    });
    ASSERT_TRUE(watcher.running());
    // A second object of the same name: setting it wakes the watcher, which waits on its own
    // object.
    TkxNamedEvent inactive(u8(engine_inactive_event_name()));
    ASSERT_TRUE(inactive.set());
    // Waiting for the first report before setting the other event fixes the order; with both set
    // at once it would depend on which one the wait returned first.
    ASSERT_TRUE(eventually(lock, changed, [&] { return seen.size() == 1; }));
    TkxNamedEvent active(u8(engine_active_event_name()));
    ASSERT_TRUE(active.set());
    ASSERT_TRUE(eventually(lock, changed, [&] { return seen.size() == 2; }));
  }
  // The watcher's destructor has joined its thread, so the list can be read without the lock.
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));  // and the watcher ended without another report
}

}  // namespace
}  // namespace kx
