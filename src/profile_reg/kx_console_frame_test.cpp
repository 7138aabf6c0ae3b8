/*
 * Checks the argument rules, the quoting, the report format and the way from a command word to a
 * result. The parsing tests build TkxConsoleArgs directly, while the dispatch tests go through a
 * test console whose context collects the output and can carry fakes instead of the system. One
 * test runs the whole program entry point, because only that turns an escaped exception into an
 * exit code.
 */
#include "profile_reg/kx_console_frame.h"

#include <gtest/gtest.h>

#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"
#include "profile_reg/testing/kx_profile_reg_fakes.h"

namespace kx {
namespace {

TEST(ConsoleArgs, SwitchFormsGiveTheSameValue) {
  // Every row must give "/a/lib.so": both lead characters, both ways to attach a value, and any
  // letter case. The last two rows repeat the switch with another path, so a lookup that let the
  // last one win would fail.
  const std::vector<std::vector<std::string>> forms = {
      {"register_tsf", "-dll_path=/a/lib.so"},
      {"register_tsf", "/DLL_PATH", "/a/lib.so"},
      {"register_tsf", "-dll_path", "/a/lib.so"},
      {"register_tsf", "-Dll_Path=/a/lib.so", "-dll_path=/b/lib.so"},  // the first one wins
      {"register_tsf", "-other", "x", "-dll_path", "/a/lib.so", "/dll_path", "/b"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.size());
    const TkxConsoleArgs args(form);
    std::string value;
    EXPECT_TRUE(args.get_switch_value("dll_path", value));
    EXPECT_EQ(value, "/a/lib.so");
  }
}

TEST(ConsoleArgs, AbsentAndEmptyValues) {
  // Starts with leftover text, so the empty result below proves that a failed lookup clears the
  // value.
  std::string value = "stale";
  // As the last argument with nothing after it the switch is absent.
  EXPECT_FALSE(TkxConsoleArgs({"stop", "-dll_path"}).get_switch_value("dll_path", value));
  EXPECT_EQ(value, "");
  // The command word itself is never a switch.
  EXPECT_FALSE(TkxConsoleArgs({"-dll_path=/x"}).get_switch_value("dll_path", value));
  // A name that only begins like the switch does not match.
  EXPECT_FALSE(TkxConsoleArgs({"stop", "-dll_pathx=/x"}).get_switch_value("dll_path", value));
  // An empty value is found but counts as absent where a value is needed.
  const TkxConsoleArgs empty({"stop", "-dll_path="});
  // The two lookups disagree on purpose: get_switch_value reports that the switch is there,
  // switch_text that it has no usable value.
  EXPECT_TRUE(empty.get_switch_value("dll_path", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(empty.switch_text("dll_path", value));
}

TEST(ConsoleArgs, FlagsAreBareSwitchesOnly) {
  // A value after '=' makes it a different form, so "-force_kill=1" does not set the flag.
  EXPECT_FALSE(TkxConsoleArgs({"stop", "-force_kill=1"}).has_switch("force_kill"));
  EXPECT_TRUE(TkxConsoleArgs({"stop", "/FORCE_KILL"}).has_switch("force_kill"));
  EXPECT_TRUE(TkxConsoleArgs({"stop", "-x", "-force_kill"}).has_switch("force_kill"));
  // The only argument is the command word, which the search skips.
  EXPECT_FALSE(TkxConsoleArgs({"-force_kill"}).has_switch("force_kill"));
  EXPECT_EQ(TkxConsoleArgs({"ReGiStEr"}).command_word(), "register");
}

TEST(ConsoleArgs, ProcessIds) {
  // The two values around 4294967295 test the 32-bit limit. "00000000017" would be 17, but its
  // eleven characters exceed the ten allowed.
  const struct {
    const char* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {{"0", true, 0},           {"4294967295", true, 4294967295u},
               {"4294967296", false, 0}, {"12", true, 12},
               {"", false, 0},           {"-1", false, 0},
               {"+5", false, 0},         {" 5", false, 0},
               {"5x", false, 0},         {"00000000017", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 is none of the expected values, so a successful parse that left the variable untouched
    // would be noticed.
    std::uint32_t value = 99;
    EXPECT_EQ(parse_process_id(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(QuoteArgument, StandardQuoting) {
  // The strings are C++ literals, so each backslash appears twice in the source. In the last row
  // the input a\"b c has one backslash before its quote, and the output has three there.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "\"\""},
      {"C:\\dir\\file.dll", "C:\\dir\\file.dll"},
      {"C:\\Program Files\\x.dll", "\"C:\\Program Files\\x.dll\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"tab\there", "\"tab\there\""},
      // A trailing backslash is doubled so that it does not escape the closing quote.
      {"C:\\My Dir\\", "\"C:\\My Dir\\\\\""},
      // Backslashes before a quote are doubled, then the quote is escaped.
      {"a\\\"b c", "\"a\\\\\\\"b c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote_argument(c.in), c.out);
  }
  // Mixes arguments that need quotes with ones that do not: "/s" and "next" stay bare, and the
  // empty argument stays visible as a pair of quotes instead of vanishing.
  EXPECT_EQ(build_command_line("/opt/my prog", {"/s", "", "C:\\My Dir\\", "next"}),
            "\"/opt/my prog\" /s \"\" \"C:\\My Dir\\\\\" next");
}

TEST(ReportLines, ByteOrderMarkCrLfAndFolder) {
  TkxTempFolder folder("kx_report");
  // Neither "deep" nor "er" exists yet, so the first write has to create two levels.
  const std::string path = folder.file("deep/er/report.txt");
  write_report_lines(path, {"virelune", "complete=1", "中文"});
  EXPECT_EQ(read_file_bytes(path).value_or(""), "\xEF\xBB\xBFvirelune\r\ncomplete=1\r\n中文\r\n");
  // A shorter second report shows that the file is replaced, with no lines of the first left
  // behind.
  write_report_lines(path, {"again"});
  EXPECT_EQ(read_file_bytes(path).value_or(""),
            "\xEF\xBB\xBF"
            "again\r\n");
  // Nothing for an empty path; a missing folder is not created when asked not to.
  write_report_lines("", {"x"});
  // With create_folder false the missing folder makes the write itself fail, which is reported as
  // an exception.
  EXPECT_THROW(write_report_lines(folder.file("missing/report.txt"), {"x"}, false), std::runtime_error);
  EXPECT_FALSE(file_exists(folder.file("missing/report.txt")));
}

TEST(Dispatch, UsageAndCommandWords) {
  // No arguments and an empty first argument both end at the usage line. "registerx", "verify_all"
  // and "list_stale" each share a beginning with a real command, so they show that the whole word
  // is compared.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {""}, {"registerx"}, {"verify_all"}, {"list_stale"}}) {
    TkxTestConsole console(args);
    EXPECT_FALSE(dispatch_command(console.context));
    EXPECT_EQ(console.lines(), std::vector<std::string>{usage_line()});
  }
  EXPECT_EQ(usage_line(),
            "Usage: virelune_ime_profile_reg register|unregister|register_tsf|unregister_tsf|verify|start|stop|"
            "stop_hosts|list_force_stop_targets|force_stop_runtime|list_stale_tsf_holders|list_stale_shell_holders|"
            "restart_stale_shell_holders");
  // A command word in any case selects the command.
  TkxFakeFrontEndFiles files;
  TkxTestConsole console({"UnRegister"}, nullptr, &files);
  EXPECT_FALSE(dispatch_command(console.context));
  // This is the failure line of the unregister command, not the usage line, so the mixed-case word
  // did reach it.
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Remove input method failed: file not found (error 2)"});
}

TEST(Program, AFailureThatEscapesACommandEndsTheProgram) {
  TkxTempFolder folder("kx_program");
  // A plain file takes the place of the folder, so no report can be created beneath it.
  ASSERT_TRUE(atomic_write_file(folder.file("file"), "x"));
  // The report's folder would have to be made inside a file.
  const std::string output = folder.file("file/report.txt");
  std::vector<std::string> args{"virelune_ime_profile_reg", "list_force_stop_targets", "-skip_dll_holders",
                                "-output_path", output};
  // The pointers refer to the characters inside args, so args must stay unchanged and alive until
  // the program call returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  // The exception from write_report_lines passes through dispatch_command, and the code 217 sets
  // it apart from an ordinary failed command, which gives 1.
  EXPECT_EQ(run_profile_reg_program(static_cast<int>(argv.size()), argv.data()), kx_console_exit_unhandled);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot write the report file " + output), std::string::npos);
}

TEST(Dispatch, RequiredSwitchesFailSilently) {
  TkxFakeProcessSystem processes;
  // Each row has a required switch missing or a process id that is refused. parse_process_id
  // accepts "0", so the row with -pid=0 expects the command itself to turn it down.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list_stale_tsf_holders", "-output_path=/tmp/x"},
           {"list_stale_tsf_holders", "-new_runtime_dir=/a", "-output_path=/tmp/x", "-pid=0"},
           {"list_stale_shell_holders", "-new_runtime_dir=/a"},
           {"restart_stale_shell_holders", "-new_runtime_dir=/a", "-output_path=/tmp/x", "-pid=x"},
           {"watch_shell_restart", "-parent_pid=1", "-shell_pid=2", "-shell_created_low=3"},
       }) {
    TkxTestConsole console(args, &processes);
    EXPECT_FALSE(dispatch_command(console.context)) << args[0];
    // Empty output means that not even the usage line appears; the caller learns of the failure
    // from the result alone.
    EXPECT_EQ(console.out.str(), "");
  }
}

}  // namespace
}  // namespace kx
