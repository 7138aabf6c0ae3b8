/*
 * Checks the holder scan at three levels: the comparison of single modules, the whole command over
 * a fake process list, and the command over a real child process. The library copies are small
 * text files whose content plays the version, so "library 1.0" is outdated wherever it lies and
 * "library 1.1" is current. The fixture's run gives back the report lines and, on request, the
 * console for checks of the messages.
 */
#include "profile_reg/kx_tsf_upgrade_scan.h"

#include <gtest/gtest.h>

#include "platform/kx_digest.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_mapping_child.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/kx_runtime_process_policy.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

// A std::string, as the tests join it to paths with +.
const std::string kx_scanned_lib(kx_front_end_library_name);

// Runtime 1.0 differs from the incoming library; runtime 1.1 and the copy in "elsewhere", outside
// the root, equal it. The folder comes first because the path members after it are initialized
// from it.
struct TkxUpgradeFixture : ::testing::Test {
  TkxTempFolder folder{"kx_upgrade"};
  std::string incoming = folder.file("new");
  std::string root = folder.file("runtimes");
  std::string report = folder.file("report.txt");
  TkxFakeProcessSystem system;

  void SetUp() override {
    for (const char* dir : {"new", "runtimes/1.0", "runtimes/1.1", "elsewhere"})
      ASSERT_TRUE(force_directories(folder.file(dir)));
    ASSERT_TRUE(atomic_write_file(join(incoming, kx_scanned_lib), "library 1.1"));
    ASSERT_TRUE(atomic_write_file(join(root + "/1.0", kx_scanned_lib), "library 1.0"));
    ASSERT_TRUE(atomic_write_file(join(root + "/1.1", kx_scanned_lib), "library 1.1"));
    ASSERT_TRUE(atomic_write_file(folder.file("elsewhere/" + kx_scanned_lib), "library 1.1"));
  }
  static std::string join(const std::string& a, const std::string& b) { return a + "/" + b; }
  // A console handed out through keep belongs to the fixture and lives only until the next run,
  // which replaces it.
  std::vector<std::string> run(std::vector<std::string> extra, TkxTestConsole** keep = nullptr) {
    std::vector<std::string> args{
        "list_stale_tsf_holders", "-new_runtime_dir", incoming, "-output_path", report, "-runtime_root", root};
    args.insert(args.end(), extra.begin(), extra.end());
    m_console = std::make_unique<TkxTestConsole>(args, &system);
    EXPECT_TRUE(dispatch_command(m_console->context));
    if (keep != nullptr) *keep = m_console.get();
    std::string bytes = read_file_bytes(report).value_or("");
    // The byte order mark is checked here on the raw bytes, so every test using run covers it.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    return report_file_lines(bytes);
  }

 private:
  std::unique_ptr<TkxTestConsole> m_console;
};

// Each row is one way a module can be found, with the answer expected. Folder "0.9" was never
// created, so its row climbs to the existing runtimes folder and counts as changed, while "gone"
// lies outside the root and stays unknown.
TEST_F(TkxUpgradeFixture, ComparesModulesByContent) {
  TkxTsfUpgradeInspector inspector(incoming, root);
  const struct {
    TkxTsfModule module;
    TkxTsfModuleComparison answer;
  } cases[] = {
      {{root + "/1.0/" + kx_scanned_lib, false}, TkxTsfModuleComparison::tmc_changed},
      {{root + "/1.1/" + kx_scanned_lib, false}, TkxTsfModuleComparison::tmc_same},
      {{folder.file("elsewhere/" + kx_scanned_lib), false}, TkxTsfModuleComparison::tmc_same},
      // Gone from a runtime folder the installer removed: changed.
      {{root + "/0.9/" + kx_scanned_lib, false}, TkxTsfModuleComparison::tmc_changed},
      // Replaced in place under the root: what the process runs is gone.
      {{root + "/1.1/" + kx_scanned_lib, true}, TkxTsfModuleComparison::tmc_changed},
      // Replaced outside the root: the file now at the path says nothing about it.
      {{folder.file("elsewhere/" + kx_scanned_lib), true}, TkxTsfModuleComparison::tmc_unknown},
      {{folder.file("gone/" + kx_scanned_lib), false}, TkxTsfModuleComparison::tmc_unknown},
      // Any missing library under the root counts, whatever its name; one that exists is not ours.
      {{root + "/1.0/other.so", false}, TkxTsfModuleComparison::tmc_changed},
      {{root + "/1.1/" + kx_scanned_lib + ".txt", false}, TkxTsfModuleComparison::tmc_unknown},
  };
  for (const auto& c : cases) {
    // Names the path and the deleted flag on failure, as some rows differ only in that flag.
    SCOPED_TRACE(c.module.path + (c.module.deleted ? " (deleted)" : ""));
    EXPECT_EQ(inspector.CompareModule(c.module), c.answer);
  }
  // Answers are kept for the inspector's lifetime.
  ASSERT_TRUE(atomic_write_file(root + "/1.0/" + kx_scanned_lib, "library 1.1"));
  // The file now equals the incoming library, yet the answer from the table above is kept; a new
  // inspector would call it the same.
  EXPECT_EQ(inspector.CompareModule({root + "/1.0/" + kx_scanned_lib, false}), TkxTsfModuleComparison::tmc_changed);
  // An empty root switches the rule off, even for a file that is gone.
  EXPECT_FALSE(is_missing_runtime_module({root + "/0.9/" + kx_scanned_lib, false}, ""));
  // The climb from "runtimes/0.9" ends at "runtimes", which is not inside the root given here.
  EXPECT_FALSE(is_missing_runtime_module({root + "/0.9/" + kx_scanned_lib, false}, folder.file("elsewhere")));
  std::string digest;
  EXPECT_TRUE(hash_file(join(incoming, kx_scanned_lib), digest));
  EXPECT_EQ(digest, sha256_hex("library 1.1"));
}

// One process for each outcome: changed, gone, same, unrelated, unreadable, protected and
// excluded.
TEST_F(TkxUpgradeFixture, ReportsHoldersSortedAndUnverified) {
  system.add(10, "Zed").maps = {{root + "/1.0/" + kx_scanned_lib, false}, {"/usr/lib/libc.so.6", false}};
  // Deleted under the root, so it is a holder by the missing-module rule without any file being
  // hashed.
  system.add(11, "alpha").maps = {{root + "/0.9/" + kx_scanned_lib, true}};
  system.add(12, "same").maps = {{folder.file("elsewhere/" + kx_scanned_lib), false}};
  system.add(13, "plain").maps = {{"/usr/lib/libc.so.6", false}};
  system.add(14, "locked").maps_readable = false;
  TkxFakeProcess& guarded = system.add(15, "guarded");
  // Unreadable like "locked", but protected, so it must neither be listed nor make the report
  // incomplete.
  guarded.maps_readable = false;
  guarded.protected_process = true;
  system.add(16, "excluded").maps = {{root + "/1.0/" + kx_scanned_lib, false}};
  TkxTestConsole* console = nullptr;
  // By byte values "Zed" would come before "alpha"; the expected order shows that case is ignored.
  // Unverified processes follow after all holders. Only "locked" causes complete=0, as both
  // holders are clearly changed.
  EXPECT_EQ(run({"-exclude_pid=16"}, &console),
            (std::vector<std::string>{"virelune_tsf_upgrade_report_v1", "complete=0", "alpha (PID 11)", "Zed (PID 10)",
                                      "unverified=locked (PID 14)"}));
  EXPECT_TRUE(console->has_line("TSF holder Zed (PID 10): " + root + "/1.0/" + kx_scanned_lib + " [1]"));
  EXPECT_TRUE(console->has_line("TSF inspection unverified: locked (PID 14), error 5"));
  // Without the unreadable one the answer is complete.
  system.find(14)->maps_readable = true;
  // "guarded" is still unreadable in this run, so complete=1 also proves that protected processes
  // do not count.
  EXPECT_EQ(run({"-exclude_pid=16"})[1], "complete=1");
}

// First a scan limited to one process, then one that cannot start because there is nothing to
// compare with.
TEST_F(TkxUpgradeFixture, OnePidAndAnUnreadableIncomingLibrary) {
  system.add(20, "quiet");
  system.add(21, "holder").maps = {{root + "/1.0/" + kx_scanned_lib, false}};
  TkxTestConsole* console = nullptr;
  // Process 21 is a holder, but the filter keeps it out of both the report and the console.
  EXPECT_EQ(run({"-pid=20"}, &console), (std::vector<std::string>{"virelune_tsf_upgrade_report_v1", "complete=1"}));
  EXPECT_EQ(console->lines(), std::vector<std::string>{"Inspect PID 20: 0 modules, error=0"});
  // The inspector is built before the processes are listed and throws without this file. Holder 21
  // is therefore absent from the next report, and only complete=0 tells that from a clean result.
  ASSERT_TRUE(delete_file(join(incoming, kx_scanned_lib)));
  EXPECT_EQ(run({}, &console), (std::vector<std::string>{"virelune_tsf_upgrade_report_v1", "complete=0"}));
  EXPECT_EQ(console->lines(),
            std::vector<std::string>{"TSF holder scan incomplete: Cannot hash incoming TSF module: " + kx_scanned_lib});
}

// A helper process that maps an older copy of the library is reported.
TEST_F(TkxUpgradeFixture, FindsARealProcessMappingAnOlderCopy) {
  // The command below gets no runtime root, so the missing-module rule is off and the content
  // comparison alone must find this copy.
  const std::string old_copy = root + "/1.0/" + kx_scanned_lib;
  TkxMappingChild child(old_copy);
  // Pid 0 means that no child is running; the command would also refuse it as a filter.
  ASSERT_NE(child.pid(), 0u);
  const std::string pid = std::to_string(child.pid());
  TkxTestConsole console({"list_stale_tsf_holders", "-new_runtime_dir", incoming, "-output_path", report, "-pid", pid},
                         &system_processes());
  EXPECT_TRUE(dispatch_command(console.context));
  // Ended only after the scan, since the mapping has to exist while the command reads it.
  child.end();
  // The child is expected under the same process name as this test, so the name is taken from the
  // current process.
  const std::string name = process_name_by_pid(system_processes(), current_process_id());
  EXPECT_TRUE(console.has_line("Inspect PID " + pid + ": 1 modules, error=0"));
  EXPECT_TRUE(console.has_line("TSF holder " + name + " (PID " + pid + "): " + old_copy + " [1]"));
  // Raw bytes again, to cover the byte order mark and CRLF ends with a holder line present.
  EXPECT_EQ(read_file_bytes(report).value_or(""),
            "\xEF\xBB\xBF"
            "virelune_tsf_upgrade_report_v1\r\ncomplete=1\r\n" +
                name + " (PID " + pid + ")\r\n");
}

}  // namespace
}  // namespace kx
