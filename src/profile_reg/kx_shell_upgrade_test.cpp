/*
 * Checks the shell hand-off from the bottom up: first which process counts as the user's shell,
 * then the state of the desktop, then the steps of one restart, and last the two commands from
 * arguments to report file. Fakes supply process identities, windows and module maps, while the
 * old and new libraries are real files in a temporary folder, so their contents are really
 * compared. A recording backend stands in for the restart and writes each step into a shared list,
 * which lets a test check the order of steps and that none ran.
 */
#include "profile_reg/kx_shell_upgrade.h"

#include <gtest/gtest.h>

#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/kx_runtime_process_policy.h"
#include "profile_reg/kx_shell_facility.h"
#include "profile_reg/kx_tsf_upgrade_scan.h"
#include "profile_reg/testing/kx_fake_shell.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

// Held as a std::string because the paths below are built with "old/" + kx_lib, which needs a
// string operand.
const std::string kx_lib(kx_front_end_library_name);

// The kind is 1 for Explorer, 2 for Search and 0 for neither. Letter case is ignored and the
// Windows folder may come with or without its trailing separator. An explorer.exe outside that
// folder gives 0, and so does an empty image path or an empty folder, so an unresolved folder
// never makes a process eligible.
TEST(ShellIdentity, ImageKindsAndInstances) {
  const struct {
    const char* image;
    const char* folder;
    int kind;
  } cases[] = {
      {"C:\\Windows\\explorer.exe", "C:\\Windows\\", 1},
      {"c:\\windows\\EXPLORER.EXE", "C:\\Windows", 1},
      {"C:\\Windows\\SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\SearchHost.exe", "C:\\Windows\\", 2},
      {"C:\\Windows\\SystemApps\\Microsoft.Windows.Search_cw5n1h2txyewy\\SearchApp.exe", "C:\\Windows\\", 2},
      {"D:\\Tools\\explorer.exe", "C:\\Windows\\", 0},
      {"", "C:\\Windows\\", 0},
      {"C:\\Windows\\explorer.exe", "", 0},
  };
  // The image path is streamed so that a failing row can be told from the others.
  for (const auto& c : cases) EXPECT_EQ(shell_image_kind(c.image, c.folder), c.kind) << c.image;
  TkxShellIdentity a = TkxFakeShellFacility::user_process(10, "C:\\Windows\\explorer.exe");
  TkxShellIdentity b = a;
  // Only the letter case of the path differs here, which must not make it another process.
  b.image_path = "C:\\WINDOWS\\explorer.exe";
  EXPECT_TRUE(same_shell_identity(a, b));
  b.created = a.created + 1;  // the pid was reused by a restarted shell
  EXPECT_FALSE(same_shell_identity(a, b));
}

// Starts from one eligible identity and breaks a single property at a time, so each refusal can be
// put down to that property alone.
TEST(ShellIdentity, Eligibility) {
  // The caller has pid 5, and a spoiler below gives the candidate the same pid: a process may not
  // hand off itself.
  const TkxShellIdentity caller = TkxFakeShellFacility::user_process(5, "C:\\V\\prog.exe");
  const TkxShellIdentity good = TkxFakeShellFacility::user_process(10, "C:\\Windows\\explorer.exe");
  EXPECT_TRUE(is_eligible_shell_holder(good, caller, "C:\\Windows\\"));
  const std::vector<std::function<void(TkxShellIdentity&)>> spoilers = {
      [](TkxShellIdentity& i) { i.elevated = true; },
      [](TkxShellIdentity& i) { i.owner_sid = "S-1-5-21-9"; },
      [](TkxShellIdentity& i) { i.session_id = 2; },
      [](TkxShellIdentity& i) { i.created = 0; },
      [](TkxShellIdentity& i) { i.pid = 5; },
      [](TkxShellIdentity& i) { i.image_path = "C:\\Windows\\notepad.exe"; },
  };
  for (const auto& spoil : spoilers) {
    // A fresh copy each round keeps the spoilers from adding up; otherwise the first one would
    // make all later rounds pass.
    TkxShellIdentity bad = good;
    spoil(bad);
    EXPECT_FALSE(is_eligible_shell_holder(bad, caller, "C:\\Windows\\"));
  }
}

// Follows the probe through its answers as the windows change. The detail text grows with each
// check passed, so it also shows how far the probe got: window counts, then owner pids, then the
// verdict.
TEST(DesktopProbe, States) {
  TkxFakeShellFacility facility;
  const TkxShellIdentity caller = TkxFakeShellFacility::user_process(5, "C:\\V\\prog.exe");
  TkxDesktopProbe probe = probe_desktop(facility, caller);
  EXPECT_EQ(probe.state, TkxDesktopState::ds_missing);
  EXPECT_EQ(probe.detail, "shell_window=0 taskbar=0");
  TkxShellIdentity shell = TkxFakeShellFacility::user_process(10, "C:\\Windows\\explorer.exe");
  facility.desktop_of(shell);
  probe = probe_desktop(facility, caller);
  EXPECT_EQ(probe.state, TkxDesktopState::ds_ready);
  EXPECT_EQ(probe.detail, "shell_window=1 taskbar=1; shell_window_pid=10 taskbar_pid=10; ready");
  EXPECT_EQ(probe.owner.pid, 10u);
  // The windows and their owner stay as they were, so the changed ending comes from the silent
  // taskbar alone.
  facility.answers = false;
  EXPECT_EQ(probe_desktop(facility, caller).detail,
            "shell_window=1 taskbar=1; shell_window_pid=10 taskbar_pid=10; taskbar does not answer");
  facility.answers = true;
  // Another user's SID turns the owner into a foreign Explorer: the detail lists every compared
  // property, and same_user=0 is the one that fails.
  shell.owner_sid = "S-1-5-21-9";
  facility.desktop_of(shell);
  probe = probe_desktop(facility, caller);
  EXPECT_EQ(probe.state, TkxDesktopState::ds_unverified);
  EXPECT_EQ(probe.detail,
            "shell_window=1 taskbar=1; shell_window_pid=10 taskbar_pid=10; not the user's Explorer: "
            "image=C:\\Windows\\explorer.exe same_user=0 same_session=1 elevated=0");
  // The owner is still the foreign one, yet the detail stops at the hidden taskbar and names no
  // pids: visibility is checked before ownership.
  facility.windows.taskbar_visible = false;
  EXPECT_EQ(probe_desktop(facility, caller).detail, "shell_window=1 taskbar=1; taskbar hidden");
  // This system has no desktop shell at all.
  EXPECT_EQ(probe_desktop(system_shell_facility(), caller).state, TkxDesktopState::ds_missing);
}

// Each step notes its name and returns the code preset in its field, so a test picks the failing
// step by setting one number. The list of calls belongs to the test and must outlive the backend;
// several backends can write to the same list.
class TkxRecordingBackend final : public IkxShellRestartBackend {
 public:
  // The restart code starts as 1, a failure, while the others start as 0. The step test relies on
  // this to show that a failed restart code alone does not fail the hand-off.
  std::uint32_t prepare = 0, arm = 0, shutdown = 0, restart = 1, verify = 0, search = 0;
  std::string log;
  std::vector<std::string>* calls;
  explicit TkxRecordingBackend(std::vector<std::string>* c) : calls(c) {}
  std::uint32_t PrepareExplorer() override { return note("prepare", prepare); }
  std::uint32_t ArmExplorerRecovery() override { return note("arm", arm); }
  std::uint32_t ShutdownExplorer() override { return note("shutdown", shutdown); }
  std::uint32_t RestartExplorer() override { return note("restart", restart); }
  std::uint32_t VerifyExplorerRecovery() override { return note("verify", verify); }
  // Asking for the path leaves no note, so it does not appear in the expected step lists.
  std::string RecoveryLogPath() override { return log; }
  void FinishExplorer() override { calls->push_back("finish"); }
  std::uint32_t StopSearch() override { return note("search", search); }

 private:
  std::uint32_t note(const char* what, std::uint32_t code) {
    calls->push_back(what);
    return code;
  }
};

// Runs a single restart with chosen step codes and checks result, detail text and order of steps
// together.
TEST(RestartShellHolder, StepsAndDetails) {
  std::vector<std::string> calls;
  std::string detail;
  TkxRecordingBackend backend(&calls);
  // Search is only stopped; none of the Explorer steps has a part in its detail.
  EXPECT_TRUE(restart_shell_holder(2, backend, detail));
  EXPECT_EQ(detail, "Search stop=0; Windows restarts Search on demand");
  EXPECT_FALSE(restart_shell_holder(0, backend, detail));
  EXPECT_EQ(detail, "Not an eligible shell process");

  TkxTempFolder folder("kx_restart");
  // The Search run above has already noted its stop, which would otherwise head the Explorer list.
  calls.clear();
  backend.log = folder.file("recovery.log");
  // The restart code does not decide; the shutdown and the verification do.
  EXPECT_TRUE(restart_shell_holder(1, backend, detail));
  EXPECT_EQ(detail, "Explorer graceful shutdown=0 restart=1 desktop_verified=0; recovery_log=" + backend.log);
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "arm", "shutdown", "restart", "verify", "finish"}));
  // The same summary must also be in the recovery log, ended by CRLF. The search text starts with
  // a blank because something precedes it on the line.
  EXPECT_NE(
      read_file_bytes(backend.log).value_or("").find(" Explorer graceful shutdown=0 restart=1 desktop_verified=0\r\n"),
      std::string::npos);
  // Shutdown still gives 0, so the failed verification is enough to make the result false.
  backend.verify = 1460;
  EXPECT_FALSE(restart_shell_holder(1, backend, detail));
  calls.clear();
  backend.log.clear();
  // A failed preparation ends the restart before the guard is armed or Explorer shut down, but the
  // finish step still runs.
  backend.prepare = 50;
  EXPECT_FALSE(restart_shell_holder(1, backend, detail));
  EXPECT_EQ(detail, "Explorer prepare=50");
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "finish"}));
  // Preparation has to succeed again, or the run would stop there and never reach the guard. With
  // the guard refused, the detail ends at its code and mentions no shutdown.
  backend.prepare = 0;
  backend.arm = 21;
  EXPECT_FALSE(restart_shell_holder(1, backend, detail));
  EXPECT_EQ(detail, "Explorer recovery guard=21");
}

// A desktop with one stale Explorer, pid 10, ready for either command. The folder is declared
// first because the initializers of the paths below already use it, and members are initialized in
// order of declaration.
struct TkxHandoffFixture : ::testing::Test {
  TkxTempFolder folder{"kx_handoff"};
  TkxFakeShellFacility facility;
  TkxFakeProcessSystem processes;
  TkxFakeFrontEndFiles files;
  std::string report = folder.file("plan.txt");
  std::string old_lib = folder.file("old/" + kx_lib);
  std::string new_lib = folder.file("new/" + kx_lib);
  // Collects the steps of all backends of a test, since the factory makes a new one at each call.
  std::vector<std::string> calls;

  void SetUp() override {
    ASSERT_TRUE(force_directories(folder.file("old")));
    ASSERT_TRUE(force_directories(folder.file("new")));
    // The two libraries share a name and differ in content, which is what makes the old one stale.
    ASSERT_TRUE(atomic_write_file(old_lib, "old"));
    ASSERT_TRUE(atomic_write_file(new_lib, "new"));
    facility.own = TkxFakeShellFacility::user_process(5, "C:\\V\\prog.exe");
    add_shell(10, "explorer.exe", "C:\\Windows\\explorer.exe", old_lib);
    facility.desktop_of(facility.identities[10]);
    // The factory hands out recording backends whose restart code is 0, so in these tests all
    // steps succeed and a failure must have another cause.
    facility.make_backend = [this](const TkxShellIdentity&) {
      auto backend = std::make_unique<TkxRecordingBackend>(&calls);
      backend->restart = 0;
      return backend;
    };
  }
  // A shell has to be known in two places: the process list gives its mapped modules, the facility
  // its identity. A process added to the first alone, like the editor below, has no identity to
  // judge.
  void add_shell(std::uint32_t pid, const std::string& name, const std::string& image, const std::string& module) {
    processes.add(pid, name).maps = {{module, false}};
    facility.identities[pid] = TkxFakeShellFacility::user_process(pid, image);
  }
  // Dispatches one of the two commands with the fixture's fakes and gives back the lines of its
  // report.
  std::vector<std::string> run(bool restart, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{restart ? "restart_stale_shell_holders" : "list_stale_shell_holders",
                                  "-new_runtime_dir", folder.file("new"), "-output_path", report};
    args.insert(args.end(), extra.begin(), extra.end());
    TkxTestConsole console(args, &processes, &files);
    console.context.shell = &facility;
    EXPECT_TRUE(dispatch_command(console.context));
    // The console ends with this function, so its lines are copied for tests that check them
    // afterwards.
    console_lines = console.lines();
    // A report that was not written reads as empty and shows up as a difference in the caller's
    // comparison.
    std::string bytes = read_file_bytes(report).value_or("");
    return report_file_lines(bytes);
  }
  std::vector<std::string> console_lines;
};

// Pids 10 and 12 hold the old library and become auto lines. Pid 11 holds the new one and pid 13
// is elevated, so both appear only as diagnostics with their reason.
TEST_F(TkxHandoffFixture, PlanNamesStaleEligibleShells) {
  add_shell(11, "explorer.exe", "C:\\Windows\\explorer.exe", new_lib);
  add_shell(12, "SearchHost.exe", "C:\\Windows\\SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\SearchHost.exe",
            old_lib);
  add_shell(13, "explorer.exe", "C:\\Windows\\explorer.exe", old_lib);
  facility.identities[13].elevated = true;
  // The editor holds the old library too but is no shell process, so the expected plan has no line
  // for it.
  processes.add(14, "editor").maps = {{old_lib, false}};
  EXPECT_EQ(run(false), (std::vector<std::string>{
                            "virelune_tsf_shell_plan_v2",
                            "complete=1",
                            "auto=explorer.exe (PID 10)",
                            "auto=SearchHost.exe (PID 12)",
                            "diagnostic=caller_pid=5 session=1 elevated=0",
                            "diagnostic=explorer.exe (PID 11): no changed TSF module",
                            "diagnostic=explorer.exe (PID 13): not eligible; image=C:\\Windows\\explorer.exe "
                            "same_user=1 same_session=1 elevated=1",
                        }));
  // A plan only lists: no restart backend may even be created.
  EXPECT_TRUE(facility.backends_made.empty());
  // One pid only.
  EXPECT_EQ(run(false, {"-pid", "12"}),
            (std::vector<std::string>{"virelune_tsf_shell_plan_v2", "complete=1", "auto=SearchHost.exe (PID 12)",
                                      "diagnostic=caller_pid=5 session=1 elevated=0"}));
}

TEST_F(TkxHandoffFixture, RestartNeedsTheNewRegistration) {
  // The user's registration still names the old library.
  files.files[addon_file_path(files.root_list[0])] = addon_file_text(old_lib);
  // The registered library holds "old" and the incoming one "new", so verification fails.
  // Restarting now would only load the old library again.
  EXPECT_EQ(run(true),
            (std::vector<std::string>{"virelune_tsf_shell_result_v1", "complete=0",
                                      "New TSF registration is not verified; shell left running",
                                      "diagnostic=caller_pid=5 session=1 elevated=0",
                                      "diagnostic=New TSF registration is not verified; shell left running"}));
  EXPECT_EQ(console_lines,
            std::vector<std::string>{
                "Shell handoff not completed: New TSF registration is not verified; shell left running"});
  // The refusal comes before the first step, so Explorer was not touched.
  EXPECT_TRUE(calls.empty());

  files.files[addon_file_path(files.root_list[0])] = addon_file_text(new_lib);
  EXPECT_EQ(run(true), (std::vector<std::string>{
                           "virelune_tsf_shell_result_v1", "complete=1",
                           "explorer.exe (PID 10): Explorer graceful shutdown=0 restart=0 desktop_verified=0",
                           "diagnostic=caller_pid=5 session=1 elevated=0"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "arm", "shutdown", "restart", "verify", "finish"}));
  // The desktop did not come back after an Explorer restart.
  facility.windows = {};
  // Every backend step still returns 0, so complete=0 can only come from the windows that are
  // gone.
  const std::vector<std::string> lines = run(true);
  // Checked with ASSERT because the lines below are read by index.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "complete=0");
  EXPECT_EQ(lines[3], "desktop_recovery_required=1");
}

TEST_F(TkxHandoffFixture, WithoutADesktopShellNothingIsHandedOff) {
  TkxTestConsole console({"list_stale_shell_holders", "-new_runtime_dir", folder.file("new"), "-output_path", report},
                         &processes, &files);
  console.context.shell = &system_shell_facility();
  // The command counts as handled even though nothing was handed off; the failure is told by the
  // console line and complete=0.
  EXPECT_TRUE(dispatch_command(console.context));
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"Shell handoff not completed: Cannot resolve the Windows directory"});
  // Compares the raw bytes, not the split lines, to pin down the byte order mark and the CRLF line
  // ends.
  EXPECT_EQ(read_file_bytes(report).value_or(""),
            "\xEF\xBB\xBF"
            "virelune_tsf_shell_plan_v2\r\ncomplete=0\r\n"
            "diagnostic=Cannot resolve the Windows directory\r\n");
}

}  // namespace
}  // namespace kx
