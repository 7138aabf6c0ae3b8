/*
 * Drives the console's start and stop commands against a fake process table. Apart from the check
 * of the framework path, each test fills the table, dispatches a command line through a test
 * console and then looks at the printed lines and at the PIDs or paths that the fake recorded. The
 * program files are real but lie in a temporary folder, and the environment is replaced so that
 * the path search finds them there. The table and its records belong to the fixture, so a second
 * command in the same test starts from what the first one left.
 */
#include "profile_reg/kx_runtime_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/kx_runtime_process_policy.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

// Member order matters here. The three program paths are built from folder by their initialisers,
// so folder must be declared before them, and scoped comes after env so that it is destroyed while
// the environment it was given still exists.
struct TkxRuntimeFixture : ::testing::Test {
  TkxTempFolder folder{"kx_runtime_cmd"};
  TkxMapEnvironment env;
  std::unique_ptr<TkxScopedEnvironment> scoped;
  TkxFakeProcessSystem system;
  std::string host = folder.file("bin/virelune_ime_host");
  std::string tray = folder.file("bin/virelune_ime_tray_host");
  std::string framework = folder.file("sys/fcitx5");

  void SetUp() override {
    ASSERT_TRUE(force_directories(folder.file("bin")));
    ASSERT_TRUE(force_directories(folder.file("sys")));
    ASSERT_TRUE(atomic_write_file(host, "host"));
    ASSERT_TRUE(atomic_write_file(tray, "tray"));
    ASSERT_TRUE(atomic_write_file(framework, "daemon"));
    // The first entry names a folder that is not created, so the search has to pass over it to
    // reach the daemon in the second.
    env.values["PATH"] = folder.file("none") + ":" + folder.file("sys");
    scoped = std::make_unique<TkxScopedEnvironment>(env);
    // A started program comes up from the path it was started from.
    system.on_start = [](TkxFakeProcessSystem& s, const std::string& path) {
      // The process name is the last path segment, because the commands look processes up by name:
      // a start of ".../bin/virelune_ime_host" adds "virelune_ime_host". PIDs from 500 up stay
      // clear of the two-digit ones the tests add themselves.
      s.add(500 + static_cast<std::uint32_t>(s.started.size()), path.substr(path.rfind('/') + 1), path);
    };
  }
  // The last argument places the console's own program in the bin folder. The start tests name no
  // runtime folder and still expect the host and the tray program to come from there.
  std::unique_ptr<TkxTestConsole> console(std::vector<std::string> args) {
    return std::make_unique<TkxTestConsole>(std::move(args), &system, nullptr,
                                            folder.file("bin/virelune_ime_profile_reg"));
  }
};

TEST_F(TkxRuntimeFixture, FrameworkProgramFromPath) {
  EXPECT_EQ(framework_program_path(), framework);
  // Neither entry leads to the daemon, as one is not absolute and the other does not exist, so the
  // fixed fallback path is expected.
  env.values["PATH"] = "relative:" + folder.file("none");
  EXPECT_EQ(framework_program_path(), "/usr/bin/fcitx5");
}

// PIDs 10 and 11 share a name and differ only in path. The right copy already runs, so the handoff
// has to end PID 11 and start nothing.
TEST_F(TkxRuntimeFixture, StartHandsOffAndReplacesAStaleCopy) {
  system.add(10, "virelune_ime_host", host);
  system.add(11, "virelune_ime_host", "/old/virelune_ime_host");
  system.add(12, "virelune_ime_tray_host", tray);
  system.add(13, "fcitx5", framework);
  auto c = console({"start"});
  EXPECT_TRUE(dispatch_command(c->context));
  EXPECT_TRUE(c->has_line("Replacing stale virelune_ime_host (PID 11, path /old/virelune_ime_host)"));
  EXPECT_TRUE(system.started.empty());
  EXPECT_EQ(system.terminated, std::vector<std::uint32_t>{11});
}

TEST_F(TkxRuntimeFixture, StartBringsTheProgramsUp) {
  auto c = console({"start"});
  EXPECT_TRUE(dispatch_command(c->context));
  // The order is part of the check: the host comes first, since the tray program is handed off
  // only once the host runs, and the framework's daemon comes last.
  EXPECT_EQ(system.started, (std::vector<std::string>{host, tray, framework}));
  EXPECT_TRUE(c->has_line("Starting virelune_ime_host from " + host + " (attempt 1)"));
  EXPECT_EQ(c->count_lines("Starting fcitx5..."), 1);
}

TEST_F(TkxRuntimeFixture, AHostThatNeverComesUp) {
  // Without the callback a start is recorded but no process appears, so the handoff keeps waiting
  // and starts the host again at attempts 1, 10, 20 and 30 before it gives up.
  system.on_start = nullptr;
  auto c = console({"start"});
  EXPECT_FALSE(dispatch_command(c->context));
  EXPECT_EQ(system.started, (std::vector<std::string>{host, host, host, host}));
  for (int attempt : {1, 10, 20, 30})
    EXPECT_TRUE(c->has_line("Starting virelune_ime_host from " + host + " (attempt " + std::to_string(attempt) + ")"));
  EXPECT_TRUE(c->has_line("Runtime handoff failed for virelune_ime_host: " + host));
  EXPECT_EQ(system.paused_ms, 3000u);
  // The tray program is not tried.
  EXPECT_FALSE(c->has_line("Starting virelune_ime_tray_host from " + tray + " (attempt 1)"));

  // The second half moves the failure one step on: the host now comes up as PID 600, and the
  // missing tray file makes the command fail.
  ASSERT_TRUE(delete_file(tray));
  system.on_start = [](TkxFakeProcessSystem& s, const std::string& path) { s.add(600, "virelune_ime_host", path); };
  auto missing = console({"start"});
  EXPECT_FALSE(dispatch_command(missing->context));
  EXPECT_TRUE(missing->has_line("Runtime executable not found: " + tray));
}

TEST_F(TkxRuntimeFixture, FrameworkOnly) {
  auto c = console({"start", "-ctfmon_only"});
  EXPECT_TRUE(dispatch_command(c->context));
  EXPECT_EQ(c->count_lines("Starting fcitx5..."), 1);
  EXPECT_EQ(system.started, std::vector<std::string>{framework});
  // Running already: started once, nothing more.
  auto again = console({"start", "/CTFMON_ONLY", "-restart"});
  // The daemon from the first command still runs, so -restart has to stop it before starting it
  // again, which brings the started list from one entry to two.
  EXPECT_TRUE(dispatch_command(again->context));
  EXPECT_TRUE(again->has_line("Stopping fcitx5..."));
  EXPECT_EQ(system.started.size(), 2u);
}

TEST_F(TkxRuntimeFixture, StopAsksBeforeEndingTheLibraryHolders) {
  const std::string library = folder.file("bin/" + std::string(kx_front_end_library_name));
  ASSERT_TRUE(atomic_write_file(library, "lib"));
  // The field ok stands for two things: the command's result and whether the processes holding the
  // library were ended. The field asked tells whether the prompt was printed.
  const struct {
    std::vector<std::string> args;
    std::string answer;
    bool ok;
    bool asked;
  } cases[] = {
      {{"stop", "-force_kill"}, "", true, false},
      {{"stop"}, "Y\n", true, true},
      {{"stop"}, "yes\n", true, true},
      {{"stop"}, "\n", false, true},
      {{"stop"}, " y\n", false, true},
      {{"stop", "-force_kill=1"}, "", false, true},
  };
  // The cases show how the answer is read. "Y" and "yes" both agree, an empty line refuses, and "
  // y" refuses too because the leading blank is not skipped. "-force_kill=1" does not count as the
  // switch, so the question is asked, and the empty input then refuses.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() == 2 ? c.args[1] : c.answer);
    // The fixture's table outlives each case, so it is emptied first; otherwise processes and PIDs
    // from the previous case would count again.
    system.processes.clear();
    system.terminated.clear();
    system.add(20, "fcitx5");
    system.add(21, "virelune_ime_host");
    system.add(22, "gedit").maps = {{library, false}};
    // This process maps a library of the same file name from another folder, and it is expected
    // among the holders as well.
    system.add(23, "explorer.exe").maps = {{"/other/" + std::string(kx_front_end_library_name), false}};
    auto run = console(c.args);
    run->answer(c.answer);
    EXPECT_EQ(dispatch_command(run->context), c.ok);
    // The daemon and the host are stopped in every case, even when the answer is no; the question
    // covers only the holders of the library.
    EXPECT_TRUE(run->has_line("Stopped fcitx5 (PID 20)"));
    EXPECT_TRUE(run->has_line("Stopped virelune_ime_host (PID 21)"));
    EXPECT_TRUE(run->has_line("  gedit (PID 22)"));
    EXPECT_TRUE(run->has_line("  explorer.exe (PID 23)"));
    EXPECT_EQ(run->out.str().find("Terminate these processes? (y/N): ") != std::string::npos, c.asked);
    const bool holders_ended = system.find(22) == nullptr && system.find(23) == nullptr;
    EXPECT_EQ(holders_ended, c.ok);
  }
}

TEST_F(TkxRuntimeFixture, StopHostsUnderAFolder) {
  system.add(30, "virelune_ime_host", folder.file("bin/virelune_ime_host"));
  system.add(31, "virelune_ime_host", "/elsewhere/virelune_ime_host");
  // This process is added without a path, so it cannot be shown to come from the folder and is
  // left running, just like the one from elsewhere. Leaving processes behind this way is still a
  // success.
  system.add(32, "virelune_ime_tray_host");
  auto c = console({"stop_hosts", "-under", folder.file("bin")});
  EXPECT_TRUE(dispatch_command(c->context));
  const std::string limit = folder.file("bin/");
  EXPECT_EQ(c->lines(), (std::vector<std::string>{
                            "Stopped virelune_ime_host (PID 30)",
                            "Left running, not from " + limit + ": virelune_ime_host (PID 31)",
                            "Left running, not from " + limit + ": virelune_ime_tray_host (PID 32)",
                        }));
  auto all = console({"stop_hosts"});
  EXPECT_TRUE(dispatch_command(all->context));
  // The record runs over both commands: PID 30 was ended by the first, 31 and 32 by the second,
  // which has no folder limit.
  EXPECT_EQ(system.terminated, (std::vector<std::uint32_t>{30, 31, 32}));
}

TEST_F(TkxRuntimeFixture, ForceStopTargetsAndReport) {
  // PID 42 is added before 41 but expected after it, so the list does not simply follow the order
  // of the table.
  system.add(42, "virelune_ime_tray_host");
  system.add(41, "fcitx5");
  // The folders new and new/folder do not exist yet; writing the report has to create them.
  const std::string report = folder.file("new/folder/targets.txt");
  auto list = console({"list_force_stop_targets", "-output_path", report});
  EXPECT_TRUE(dispatch_command(list->context));
  EXPECT_EQ(list->lines(), (std::vector<std::string>{"fcitx5 (PID 41)", "virelune_ime_tray_host (PID 42)"}));
  // The file differs from the console output: it begins with the UTF-8 byte-order mark and ends
  // each line with CR LF.
  EXPECT_EQ(read_file_bytes(report).value_or(""),
            "\xEF\xBB\xBF"
            "fcitx5 (PID 41)\r\nvirelune_ime_tray_host (PID 42)\r\n");

  // One process that cannot be ended makes the command fail and is named, but PID 41 must still be
  // ended. Once 42 can be ended as well, the next run succeeds and prints nothing.
  system.find(42)->terminable = false;
  auto stop = console({"force_stop_runtime", "-output_path", report});
  EXPECT_FALSE(dispatch_command(stop->context));
  EXPECT_EQ(stop->lines(), std::vector<std::string>{"Still running: virelune_ime_tray_host (PID 42)"});
  EXPECT_EQ(system.terminated, std::vector<std::uint32_t>{41});
  system.find(42)->terminable = true;
  auto again = console({"force_stop_runtime"});
  EXPECT_TRUE(dispatch_command(again->context));
  EXPECT_TRUE(again->lines().empty());
}

TEST_F(TkxRuntimeFixture, StopAndTheTargetListsKeepToTheCallersSession) {
  // As root every user's processes are within reach, as a user every
  // session's of that user: only the caller's own are the console's.
  const std::string library = folder.file("bin/" + std::string(kx_front_end_library_name));
  ASSERT_TRUE(atomic_write_file(library, "lib"));
  system.add(41, "fcitx5");
  system.add(42, "virelune_ime_host", host);
  system.add(43, "virelune_ime_tray_host", tray);
  system.add(44, "gedit").maps = {{library, false}};
  // PIDs 51 to 54 mirror 41 to 44 in name or mapped library but belong to another session, so only
  // the session can keep them out of the results.
  system.add(51, "fcitx5").foreign = true;
  system.add(52, "virelune_ime_host", "/other/virelune_ime_host").foreign = true;
  system.add(53, "virelune_ime_tray_host", tray).foreign = true;
  system.add(54, "gedit").maps = {{library, false}};
  system.find(54)->foreign = true;

  auto list = console({"list_force_stop_targets", "-runtime_dir", folder.file("bin")});
  EXPECT_TRUE(dispatch_command(list->context));
  EXPECT_EQ(list->lines(), (std::vector<std::string>{"fcitx5 (PID 41)", "virelune_ime_host (PID 42)",
                                                     "virelune_ime_tray_host (PID 43)", "gedit (PID 44)"}));

  // A start replaces no other session's host as stale, and starts this
  // session's framework although another session's runs.
  system.processes.erase(system.processes.begin(), system.processes.begin() + 4);
  // The four entries just erased were 41 to 44, in the order they were added, so only the foreign
  // processes are left when the start runs.
  auto start = console({"start"});
  EXPECT_TRUE(dispatch_command(start->context));
  EXPECT_FALSE(start->has_line("Replacing stale virelune_ime_host (PID 52, path /other/virelune_ime_host)"));
  // PID 51 has the daemon's name, yet it must not count as running for this session.
  EXPECT_NE(std::find(system.started.begin(), system.started.end(), framework), system.started.end());

  // With -force_kill no question protects PID 54, which maps the library, so it survives only if
  // foreign processes are left out of the search for holders.
  auto stop = console({"stop", "-force_kill"});
  EXPECT_TRUE(dispatch_command(stop->context));
  for (std::uint32_t pid : {51u, 52u, 53u, 54u})
    EXPECT_EQ(std::count(system.terminated.begin(), system.terminated.end(), pid), 0) << pid;
  EXPECT_NE(system.find(51), nullptr);
}

}  // namespace
}  // namespace kx
