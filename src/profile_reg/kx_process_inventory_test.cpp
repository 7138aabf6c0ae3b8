/*
 * Checks name matching, CSV parsing, the session list, pid exclusion, runtime collection and
 * termination, mostly against a fake process system. Flags on the fake's rows, such as an
 * unreadable session or a refused termination, steer the code into its failure branches. Many
 * results are compared as whole lists, so order counts as well as content. The last test runs the
 * Linux implementation against a real child process.
 */
#include "profile_reg/kx_process_inventory.h"

#include <gtest/gtest.h>

#include "platform/kx_file_ops.h"
#include "platform/testing/kx_mapping_child.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/kx_console_frame.h"
#include "profile_reg/kx_runtime_process_policy.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

TEST(ProcessNames, MatchWithoutCase) {
  // The wanted name may leave out an image's ".exe" but may not add one: "ctfmon.exe" matches
  // "ctfmon", while "fcitx5" does not match "fcitx5.exe". A longer name that only starts with the
  // wanted one is no match.
  const struct {
    const char* image;
    const char* wanted;
    bool match;
  } cases[] = {
      {"ctfmon.exe", "ctfmon", true},
      {"ctfmon.exe", "ctfmon.exe", true},
      {"CTFMON.EXE", "ctfmon", true},
      {"ctfmon.exe", "CTFMON.EXE", true},
      {"fcitx5", "FCITX5", true},
      {"fcitx5", "fcitx5.exe", false},
      {"virelune_ime_host", "virelune_ime_host", true},
      {"virelune_ime_host_old", "virelune_ime_host", false},
      {"ctfmonx", "ctfmon", false},
  };
  for (const auto& c : cases) EXPECT_EQ(process_name_matches(c.image, c.wanted), c.match) << c.image << " " << c.wanted;
}

TEST(CsvLine, Fields) {
  // The empty line gives one empty field, and the trailing comma in the fourth case adds an empty
  // third one. The last case opens and closes quotes inside a field, which keeps its first comma
  // as text.
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"\"a,b\",\"12\"", {"a,b", "12"}},
      {"", {""}},
      {"one", {"one"}},
      {"\"say \"\"hi\"\"\",2,", {"say \"hi\"", "2", ""}},
      {"x\"y,z\"w,3", {"xy,zw", "3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_csv_line(c.line), c.fields) << c.line;
}

TEST(SessionProcesses, CompletenessRules) {
  TkxFakeProcessSystem system;
  // Pid 0 is skipped outright and pid 2 is marked as a system process, so neither affects
  // complete. Row 12 alone makes the full list incomplete; row 13 is just as unreadable but
  // protected.
  system.add(0, "idle");
  system.add(2, "kthreadd").system = true;
  system.add(10, "bash");
  system.add(11, "explorer.exe");
  system.add(12, "locked").session_readable = false;
  TkxFakeProcess& hidden = system.add(13, "hidden");
  hidden.session_readable = false;
  hidden.protected_process = true;
  bool complete = true;
  // A living, unprotected process whose session cannot be read makes the list incomplete.
  EXPECT_EQ(list_session_processes(system, 0, false, complete),
            (std::vector<TkxProcessInfo>{{"bash", 10}, {"explorer.exe", 11}}));
  EXPECT_FALSE(complete);
  // A protected one does not; neither does one the filter leaves out.
  EXPECT_EQ(list_session_processes(system, 13, false, complete), std::vector<TkxProcessInfo>{});
  EXPECT_TRUE(complete);
  // The shell filter drops row 12 by its name before its session is read, so the list counts as
  // complete.
  EXPECT_EQ(list_session_processes(system, 0, true, complete), (std::vector<TkxProcessInfo>{{"explorer.exe", 11}}));
  EXPECT_TRUE(complete);
  // complete is still true from the call before, so the false expected below can only come from
  // the failed snapshot.
  system.snapshot_fails = true;
  EXPECT_TRUE(list_session_processes(system, 0, false, complete).empty());
  EXPECT_FALSE(complete);
}

TEST(ExcludedPids, SameImageNameIsExcludedToo) {
  TkxFakeProcessSystem system;
  system.self_pid = 5;
  system.add(20, "installer");
  system.add(21, "installer");
  system.add(22, "other");
  // Pid 5 is the program itself and appears in each result. Excluding 21 brings in 20, which
  // shares the name "installer". Pid 99 has no row and is excluded alone, while -3 and "abc" add
  // nothing.
  const struct {
    std::vector<std::string> args;
    std::set<std::uint32_t> pids;
  } cases[] = {
      {{"x", "-exclude_pid= 21 "}, {5, 20, 21}}, {{"x", "-exclude_pid", "22"}, {5, 22}},
      {{"x", "-exclude_pid=99"}, {5, 99}},       {{"x", "-exclude_pid=-3"}, {5}},
      {{"x", "-exclude_pid=abc"}, {5}},          {{"x"}, {5}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_excluded_pids(system, TkxConsoleArgs(c.args)), c.pids) << c.args.back();
}

TEST(RuntimeProcesses, CollectedInOrderWithoutShellsOrExcluded) {
  TkxTempFolder folder("kx_rt");
  const std::string library = folder.file(std::string(kx_front_end_library_name));
  const std::string dict = folder.file("dict_sc.db");
  // The files must really exist, because list_file_holders returns nothing for a missing path;
  // only the processes are staged.
  ASSERT_TRUE(atomic_write_file(library, "lib"));
  ASSERT_TRUE(atomic_write_file(dict, "db"));
  TkxFakeProcessSystem system;
  system.self_pid = 1;
  system.add(30, "virelune_ime_tray_host");
  system.add(31, "virelune_ime_host");
  system.add(32, "fcitx5").maps = {{library, false}};
  // This copy lies in another folder and is found through the module search, which compares file
  // names only.
  system.add(33, "editor").maps = {{"/elsewhere/" + std::string(kx_front_end_library_name), false}};
  system.add(34, "explorer.exe").open = {dict};
  system.add(35, "sqlite3").open = {dict};
  system.add(36, "excluded").open = {dict};
  system.add(37, "reader").maps = {{dict, false}};
  // The name searches give 32, 31 and 30. The library then adds 33, as 32 is already listed, and
  // the dictionary adds 35 and 37. Row 34 is dropped as a shell and 36 by the switch.
  const std::vector<TkxProcessInfo> list =
      collect_runtime_processes(system, TkxConsoleArgs({"x", "-exclude_pid=36"}), folder.path(), folder.path(), true);
  EXPECT_EQ(list, (std::vector<TkxProcessInfo>{{"fcitx5", 32},
                                               {"virelune_ime_host", 31},
                                               {"virelune_ime_tray_host", 30},
                                               {"editor", 33},
                                               {"sqlite3", 35},
                                               {"reader", 37}}));
  std::vector<TkxProcessInfo> sorted = list;
  sort_process_infos_by_pid(sorted);
  EXPECT_EQ(format_process_lines(sorted).front(), "virelune_ime_tray_host (PID 30)");
  // Without the libraries only the named programs and the data's holders.
  EXPECT_EQ(collect_runtime_processes(system, TkxConsoleArgs({"x"}), folder.path(), "", false).size(), 3u);
}

TEST(Termination, StopAndReplace) {
  TkxFakeProcessSystem system;
  system.add(40, "virelune_ime_host", "/opt/new/virelune_ime_host");
  system.add(41, "virelune_ime_host", "/opt/old/virelune_ime_host");
  system.add(42, "virelune_ime_host");  // its image cannot be read
  std::vector<std::string> lines;
  const TkxLineSink out = [&](const std::string& l) { lines.push_back(l); };
  bool from_path = false;
  // The "/./" in the expected path shows that paths are normalized before the comparison; as plain
  // text, row 40 would look stale.
  EXPECT_TRUE(replace_stale_processes(system, "virelune_ime_host", "/opt/new/./virelune_ime_host", from_path, out));
  EXPECT_TRUE(from_path);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Replacing stale virelune_ime_host (PID 41, path /opt/old/virelune_ime_host)",
                                      "Replacing stale virelune_ime_host (PID 42, path <unavailable>)"}));
  EXPECT_EQ(system.terminated, (std::vector<std::uint32_t>{41, 42}));
  lines.clear();
  // Rows 41 and 42 were ended above, which leaves 40 and this one. The result is false although 40
  // was stopped, and both get a line.
  system.add(43, "virelune_ime_host").terminable = false;
  EXPECT_FALSE(stop_processes_by_name(system, "virelune_ime_host", out));
  EXPECT_EQ(lines, (std::vector<std::string>{"Stopped virelune_ime_host (PID 40)",
                                             "Failed to stop virelune_ime_host (PID 43)"}));
  lines.clear();
  EXPECT_TRUE(stop_processes_by_name(system, "nothing", out));
  EXPECT_TRUE(lines.empty());
}

// The system's own table: a child found by name, its mapped and open files
// seen, and ended.
TEST(SystemProcesses, FindsMapsAndEndsARealProcess) {
  TkxTempFolder folder("kx_proc");
  const std::string held = folder.file("held.so");
  ASSERT_TRUE(atomic_write_file(held, std::string(8192, 'x')));
  TkxMappingChild child(held);
  // An assertion that stops the test, since the steps below would otherwise inspect and end pid 0.
  ASSERT_NE(child.pid(), 0u);
  IkxProcessSystem& system = system_processes();
  const std::uint32_t pid = child.pid();
  EXPECT_TRUE(system.alive(pid));
  const std::string name = process_name_by_pid(system, pid);
  EXPECT_FALSE(name.empty());
  // The capitals check that module names are compared without regard to ASCII case.
  std::vector<TkxProcessInfo> holders = list_tsf_module_holders(system, "HELD.so");
  EXPECT_NE(std::find(holders.begin(), holders.end(), TkxProcessInfo{name, pid}), holders.end());
  holders = list_file_holders(system, held);
  EXPECT_NE(std::find(holders.begin(), holders.end(), TkxProcessInfo{name, pid}), holders.end());
  EXPECT_TRUE(list_file_holders(system, folder.file("absent")).empty());
  bool complete = false;
  const std::vector<TkxProcessInfo> own = list_session_processes(system, pid, false, complete);
  EXPECT_EQ(own, (std::vector<TkxProcessInfo>{{name, pid}}));
  EXPECT_TRUE(terminate_process(system, pid));
  // On Unix an ended child keeps its table entry until its parent waits for it, so this comes
  // before the check that the pid is gone.
  EXPECT_TRUE(child.collect_signalled());
  EXPECT_FALSE(system.alive(pid));
  // Ending a process that is already gone reports failure, not success.
  EXPECT_FALSE(terminate_process(system, pid));
}

}  // namespace
}  // namespace kx
