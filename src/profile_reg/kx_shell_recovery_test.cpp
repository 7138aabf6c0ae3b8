/*
 * Tests the recovery guard at three levels. The loop runs against a scripted monitor whose clock
 * moves in steps of the loop's own pause, so launch and stop times can be compared exactly. The
 * watcher, the native monitor and the console's side run against a fake shell facility that
 * records signals, terminated pids and started processes. The last test sends the real command
 * through the dispatcher with the system facility.
 */
#include "profile_reg/kx_shell_recovery.h"

#include <gtest/gtest.h>

#include "platform/kx_file_ops.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/testing/kx_fake_shell.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

// The loop's view of the system as a script over time: time moves only in Pause.
class TkxScriptedMonitor final : public IkxShellRecoveryMonitor {
 public:
  std::uint64_t now = 0;
  // The state depends on time alone, so a scripted launch does not bring the desktop back unless
  // the test says so.
  std::function<TkxDesktopState(std::uint64_t)> desktop = [](std::uint64_t) { return TkxDesktopState::ds_missing; };
  bool original_exited = false;
  // With the default 0 the hand-off is already complete in the loop's first pass.
  std::uint64_t finished_at = 0;  // the console declares its hand-off complete
  std::uint32_t stop_result = 0;
  std::vector<std::uint64_t> stops;
  std::vector<std::uint64_t> launches;
  // Runs parallel to launches: entry i tells whether launch i was made beside a living original.
  std::vector<bool> beside;

  std::uint64_t NowMs() override { return now; }
  TkxDesktopState DesktopState() override { return desktop(now); }
  bool OriginalExited() override { return original_exited; }
  bool Finished() override { return now >= finished_at; }
  // Only result 0 marks the original as exited. With 21 or 1460 it lives on, and later launches
  // are made beside it.
  std::uint32_t StopAbandonedExplorer() override {
    stops.push_back(now);
    if (stop_result == 0) original_exited = true;
    return stop_result;
  }
  std::uint32_t StartExplorer(bool beside_original) override {
    launches.push_back(now);
    beside.push_back(beside_original);
    return 0;
  }
  void Pause(int ms) override { now += static_cast<std::uint64_t>(ms); }
};

// The desktop returns at 1800 ms, one 200 ms pass before the launch delay of 2000 ms would be
// reached.
TEST(RecoveryLoop, TheDesktopComesBackByItself) {
  TkxScriptedMonitor monitor;
  monitor.original_exited = true;
  monitor.desktop = [](std::uint64_t t) { return t < 1800 ? TkxDesktopState::ds_missing : TkxDesktopState::ds_ready; };
  std::string summary;
  EXPECT_EQ(run_recovery_loop(monitor, summary), 0u);
  EXPECT_EQ(summary, "Desktop and taskbar ready; fallback attempts=0 stop_attempts=0");
  EXPECT_TRUE(monitor.launches.empty());
}

// The script never shows a ready desktop, so all four launches are used up and the loop runs on to
// its deadline.
TEST(RecoveryLoop, LaunchesAfterTwoSecondsThenEightApartFourAtMost) {
  TkxScriptedMonitor monitor;
  monitor.original_exited = true;
  std::string summary;
  EXPECT_EQ(run_recovery_loop(monitor, summary), 1460u);
  EXPECT_EQ(monitor.launches, (std::vector<std::uint64_t>{2000, 10000, 18000, 26000}));
  EXPECT_EQ(monitor.beside, (std::vector<bool>{false, false, false, false}));
  // An original that has exited leaves nothing to stop.
  EXPECT_TRUE(monitor.stops.empty());
  // The deadline is 60 s after the hand-off was seen.
  EXPECT_EQ(monitor.now, 60000u);
  EXPECT_EQ(summary,
            "Recovery deadline; desktop=0 attempts=4 launch_error=0 stop_attempts=0 stop_error=0 original_exited=1 "
            "handoff_finished=1");
}

// Result 21 selects the short wait: the stop at 5000 ms plus 5000 ms puts the first launch at
// 10000 ms. The original is still alive, so the launch is beside it.
TEST(RecoveryLoop, AWithheldStopIsFollowedByALaunchBesideTheOriginal) {
  TkxScriptedMonitor monitor;
  monitor.stop_result = 21;
  std::string summary;
  EXPECT_EQ(run_recovery_loop(monitor, summary), 1460u);
  EXPECT_EQ(monitor.stops, std::vector<std::uint64_t>{5000});
  EXPECT_EQ(monitor.launches.front(), 10000u);
  EXPECT_TRUE(monitor.beside.front());
  EXPECT_EQ(monitor.launches.size(), 4u);
}

// Results 0 and 1460 both select the long wait, so the first launch comes at 5000 + 15000 = 20000
// ms. They differ in whether the original is still there.
TEST(RecoveryLoop, ASuccessfulStopDelaysTheFirstLaunchFifteenSeconds) {
  for (std::uint32_t result : {0u, 1460u}) {
    SCOPED_TRACE(result);
    TkxScriptedMonitor monitor;
    monitor.stop_result = result;
    std::string summary;
    run_recovery_loop(monitor, summary);
    EXPECT_EQ(monitor.stops, std::vector<std::uint64_t>{5000});
    ASSERT_FALSE(monitor.launches.empty());
    EXPECT_EQ(monitor.launches.front(), 20000u);
    EXPECT_EQ(monitor.beside.front(), result != 0);
  }
}

TEST(RecoveryLoop, WaitsForTheHandOffAndClearsTheMissingMark) {
  // The console never finishes and the original lives: no stop, no launch,
  // and the loop ends 120 s after its start.
  TkxScriptedMonitor waiting;
  // About 1.07 billion ms, far past the 120000 ms deadline, so the hand-off is not seen during the
  // run.
  waiting.finished_at = 1u << 30;
  std::string summary;
  EXPECT_EQ(run_recovery_loop(waiting, summary), 1460u);
  EXPECT_TRUE(waiting.stops.empty());
  EXPECT_TRUE(waiting.launches.empty());
  EXPECT_EQ(waiting.now, 120000u);
  EXPECT_NE(summary.find("handoff_finished=0"), std::string::npos);

  // An unverified desktop starts the two seconds again.
  TkxScriptedMonitor flicker;
  // Missing from 0, unverified from 1000, missing again from 1400: the count restarts at 1400, and
  // 1400 + 2000 gives the launch at 3400 ms.
  flicker.original_exited = true;
  flicker.desktop = [](std::uint64_t t) {
    return t >= 1000 && t < 1400 ? TkxDesktopState::ds_unverified : TkxDesktopState::ds_missing;
  };
  run_recovery_loop(flicker, summary);
  ASSERT_FALSE(flicker.launches.empty());
  EXPECT_EQ(flicker.launches.front(), 3400u);
}

// Sets up a state that passes every check of the watcher, so each test can break one condition and
// know which refusal it sees.
struct TkxWatcherFixture : ::testing::Test {
  TkxFakeShellFacility facility;
  TkxShellIdentity shell = TkxFakeShellFacility::user_process(300, "C:\\Windows\\explorer.exe");
  TkxRecoveryWatcherArgs args;

  void SetUp() override {
    facility.own = TkxFakeShellFacility::user_process(200, "C:\\Virelune\\virelune_ime_profile_reg.exe", 5);
    // The parent's path differs from the watcher's own in letter case only, so the passing tests
    // also cover the case-insensitive comparison.
    facility.identities[100] = TkxFakeShellFacility::user_process(100, "C:\\VIRELUNE\\virelune_ime_profile_reg.exe", 4);
    facility.desktop_of(shell);
    // The watcher opens signals the console has created, so the fake must hold them beforehand.
    facility.existing_signals = {"ready", "done"};
    args = {100, 300, shell.created, "ready", "done", ""};
  }
  // Static, because the factory type is a plain function pointer. The desktop is ready and the
  // hand-off complete from the start, so the loop returns 0 in its first pass.
  static std::unique_ptr<IkxShellRecoveryMonitor> ready_monitor(IkxShellFacility&, const TkxShellIdentity&,
                                                                const TkxShellIdentity&,
                                                                const TkxRecoveryWatcherArgs&) {
    auto monitor = std::make_unique<TkxScriptedMonitor>();
    monitor->desktop = [](std::uint64_t) { return TkxDesktopState::ds_ready; };
    return monitor;
  }
};

TEST_F(TkxWatcherFixture, ArmsAndRunsTheLoop) {
  TkxTempFolder folder("kx_watch");
  args.log_path = folder.file("recovery.log");
  // The fake factory replaces the native monitor, while the checks, signals and log lines are
  // those of the real watcher code.
  EXPECT_EQ(run_recovery_watcher(facility, args, &TkxWatcherFixture::ready_monitor), 0u);
  EXPECT_TRUE(facility.signal_set("ready"));
  const std::string log = read_file_bytes(args.log_path).value_or("");
  EXPECT_NE(log.find(" Recovery armed; parent=100 original_shell=300\r\n"), std::string::npos);
  EXPECT_NE(log.find(" Desktop and taskbar ready; fallback attempts=0 stop_attempts=0\r\n"), std::string::npos);
}

TEST_F(TkxWatcherFixture, RefusesAWrongParentOrShell) {
  const auto run = [&] { return run_recovery_watcher(facility, args, &TkxWatcherFixture::ready_monitor); };
  // A parent that is another program.
  facility.identities[100].image_path = "C:\\Other\\tool.exe";
  EXPECT_EQ(run(), 5u);
  // Each broken value is put back before the next case, since an earlier check would otherwise
  // hide the one being tested.
  facility.identities[100].image_path = facility.own.image_path;
  facility.identities[100].owner_sid = "S-1-5-21-2";
  EXPECT_EQ(run(), 5u);
  facility.identities[100].owner_sid = facility.own.owner_sid;
  // A shell pid that does not own the desktop, or a restarted one.
  args.shell_pid = 301;
  // Pid 301 gets a valid identity, so the refusal comes from the comparison with the desktop's
  // owner (21) and not from a failed identity read (87).
  facility.identities[301] = TkxFakeShellFacility::user_process(301, "C:\\Windows\\explorer.exe");
  EXPECT_EQ(run(), 21u);
  args.shell_pid = 300;
  // The shell's creation time is 777, so the same pid with 778 stands for another instance.
  args.shell_created = 778;
  EXPECT_EQ(run(), 21u);
  args.shell_created = shell.created;
  // An elevated watcher without the right to start a shell as the user.
  facility.own.elevated = true;
  facility.identities[100].elevated = true;
  // The token error is passed through unchanged as the watcher's result.
  facility.token_result = 1314;
  EXPECT_EQ(run(), 1314u);
  facility.own.elevated = false;
  args.parent_pid = 0;
  EXPECT_EQ(run(), 87u);
  // Checked once at the end for all cases: no refusal may tell the console that the guard is
  // armed.
  EXPECT_FALSE(facility.signal_set("ready"));
}

TEST_F(TkxWatcherFixture, NativeMonitorStopsOnlyAnAbandonedOriginal) {
  TkxTempFolder folder("kx_native");
  const std::string log = folder.file("r.log");
  TkxNativeRecoveryMonitor monitor(facility, facility.own, shell, 100, "done", log);
  // Without windows the desktop reads as missing, which both the stop and the fallback launch
  // require.
  facility.windows = {};  // the desktop is gone
  // The done signal makes Finished true; without it the stop would be refused before the windows
  // are looked at.
  facility.signals.insert("done");
  // The running file operation is the one condition that fails here, so result 21 and the empty
  // terminated list are due to it.
  facility.visible[300] = {300, 2, true, "OperationStatusWindow CabinetWClass"};
  EXPECT_EQ(monitor.StopAbandonedExplorer(), 21u);
  EXPECT_TRUE(facility.terminated.empty());
  facility.visible[300] = {300, 1, false, "CabinetWClass"};
  EXPECT_EQ(monitor.StopAbandonedExplorer(), 0u);
  EXPECT_EQ(facility.terminated, std::vector<std::uint32_t>{300});
  // Passing false is accepted because the stop just before has ended the original.
  EXPECT_EQ(monitor.StartExplorer(false), 0u);
  EXPECT_EQ(facility.shells_started, std::vector<std::string>{"C:\\Windows\\explorer.exe"});
  const std::string text = read_file_bytes(log).value_or("");
  EXPECT_NE(text.find("Abandoned stop withheld; same_instance=1 file_operation=1 desktop=0 handoff_finished=1 "
                      "windows=2 [OperationStatusWindow CabinetWClass]"),
            std::string::npos);
  EXPECT_NE(text.find("Stopping the abandoned original Explorer; windows=1 [CabinetWClass]"), std::string::npos);
  EXPECT_NE(text.find("Abandoned original Explorer stop=0 pid=300 exited=1"), std::string::npos);
  EXPECT_NE(text.find("Fallback Explorer launch=0 pid=901 (original user token) beside_original=0"), std::string::npos);
}

TEST_F(TkxWatcherFixture, ConsoleArmsVerifiesAndFinishes) {
  TkxExplorerRecovery recovery(facility);
  EXPECT_EQ(recovery.Arm(shell), 0u);
  ASSERT_EQ(facility.watchers.size(), 1u);
  const std::vector<std::string>& a = facility.watchers[0];
  EXPECT_EQ(a[0], "watch_shell_restart");
  // Elements 1 to 8 are the four numeric switches with their values; the creation time 777 fits in
  // the low half, so the high half is 0.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.begin() + 9),
            (std::vector<std::string>{"-parent_pid", "200", "-shell_pid", "300", "-shell_created_low", "777",
                                      "-shell_created_high", "0"}));
  EXPECT_EQ(recovery.log_path(), "/tmp/kx_fake_temp/VireluneIme-shell-recovery-{GUID-0}.log");
  EXPECT_EQ(recovery.Verify(), 0u);
  EXPECT_TRUE(facility.signal_set("Local\\VireluneIme.ShellRecovery.{GUID-0}.done"));
  // A desktop owned by another Explorer instance than expected: not armed.
  TkxExplorerRecovery other(facility);
  TkxShellIdentity restarted = shell;
  // Same pid and image, but a creation time of 1 instead of 777, so the owner of the desktop is
  // not the expected instance.
  restarted.created = 1;
  EXPECT_EQ(other.Arm(restarted), 21u);
  // A watcher that never becomes ready: 21 after five seconds.
  facility.watcher_ready = false;
  TkxExplorerRecovery late(facility);
  // Measured on the facility's clock, which is the one Arm reads for its limit.
  const std::uint64_t before = facility.now;
  EXPECT_EQ(late.Arm(shell), 21u);
  EXPECT_GE(facility.now - before, 5000u);
}

// The test's own pid serves as both parent and shell. Image, user and session then match, so the
// refusal comes from the desktop check, as this process does not own a desktop.
TEST(WatcherCommand, WithoutADesktopShellTheWatcherIsNotReady) {
  IkxShellFacility& facility = system_shell_facility();
  TkxTestConsole console({"watch_shell_restart", "-parent_pid", std::to_string(current_process_id()), "-shell_pid",
                          std::to_string(current_process_id()), "-shell_created_low", "0", "-shell_created_high", "0",
                          "-ready_event", "r", "-done_event", "d"});
  console.context.shell = &facility;
  EXPECT_FALSE(dispatch_command(console.context));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Shell recovery result=21"});
}

}  // namespace
}  // namespace kx
