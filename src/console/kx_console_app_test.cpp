/*
 * Tests the option parser on its own and the whole console loop against a fake host on a named
 * pipe. Each run feeds prepared input to run_console, then compares the exit code, the two output
 * streams and sometimes the requests the host recorded. A test that needs an answering host
 * creates it before the run, because the console pings first and gives up without a reply.
 */
#include "console/kx_console_app.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "console/testing/kx_console_fake_host.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using testing_console::answer;
using testing_console::FakeHost;
using testing_console::scripted_input_method;

// The fake host and the options share this name; they have to match for the console to find the
// host.
const std::u16string kPipe = u"\\\\.\\pipe\\kx_console_app_test_s0";

TEST(ConsoleArgs, OptionsAndTheirErrors) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string error;
  };
  // The second case is used again by its index below, so new cases belong after it. "9999999999"
  // fails for having ten digits, one more than a number may have.
  const Case cases[] = {
      {{}, true, ""},
      {{"--pipe", "\\\\.\\pipe\\x", "--session", "s1", "--timeout-ms", "250", "--wait-ms", "0", "--ping"}, true, ""},
      {{"--help"}, true, ""},
      {{"--pipe"}, false, "--pipe needs a value"},
      {{"--session", ""}, false, "--session needs a value"},
      {{"--timeout-ms", "0"}, false, "--timeout-ms takes a number of milliseconds above 0"},
      {{"--timeout-ms", "-5"}, false, "--timeout-ms takes a number of milliseconds above 0"},
      {{"--wait-ms", "12x"}, false, "--wait-ms takes a number of milliseconds"},
      {{"--wait-ms", "9999999999"}, false, "--wait-ms takes a number of milliseconds"},
      {{"nihao"}, false, "unknown argument nihao"},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so nothing carries over from the one before.
    TkxConsoleOptions options;
    std::string error;
    EXPECT_EQ(parse_console_args(c.args, options, error), c.ok) << c.error;
    EXPECT_EQ(error, c.error);
  }
  TkxConsoleOptions options;
  std::string error;
  ASSERT_TRUE(parse_console_args(cases[1].args, options, error));
  EXPECT_EQ(options.pipe_name, u"\\\\.\\pipe\\x");
  EXPECT_EQ(options.session_id, u"s1");
  EXPECT_EQ(options.timeout_ms, 250u);
  EXPECT_EQ(options.wait_ms, 0u);
  EXPECT_TRUE(options.ping_only);
  EXPECT_FALSE(options.show_help);
}

class ConsoleRunTest : public ::testing::Test {
 protected:
  TkxConsoleOptions options() const {
    TkxConsoleOptions o;
    o.pipe_name = kPipe;
    // A fixed id in place of a new GUID lets tests compare recorded requests and the banner word
    // for word.
    o.session_id = u"console-test";
    o.timeout_ms = 20000;
    return o;
  }
  int run(const std::string& input, const TkxConsoleOptions& o) {
    std::istringstream in(input);
    // A test may run the console twice, so each run starts with empty streams and later checks see
    // the last run only.
    m_out.str("");
    m_err.str("");
    return run_console(o, in, m_out, m_err, false);
  }

  TkxScopedRuntimeDir m_runtime{"kx_console_run"};
  std::ostringstream m_out;
  std::ostringstream m_err;
};

TEST_F(ConsoleRunTest, PipedLinesGiveATranscriptAndTheSessionIsReleasedAtTheEnd) {
  FakeHost host(kPipe, scripted_input_method());
  // The ni after :quit must be neither echoed nor sent.
  EXPECT_EQ(run("nihao\n\nshijie\n:quit\nni\n", options()), kx_console_exit_ok);
  // Each line's end commits what it typed; the empty line has nothing left.
  EXPECT_EQ(m_out.str(),
            "> nihao\n"
            "commit: 你好\n"
            "> \n"
            "> shijie\n"
            "commit: 世界\n"
            "> :quit\n");
  // The ping is not in this list, which is why the activation comes first. The total below adds up
  // as 2 + 7 + 7 + 2 = 18.
  const std::vector<std::string> sent = host.work_requests();
  // Stops the test on a short list, because size() - 2 below would otherwise wrap and index out of
  // range.
  ASSERT_GE(sent.size(), 3u);
  // Focused first, as a text service reports it; unfocused and released last.
  EXPECT_EQ(sent.front(), "SET_ACTIVE\tconsole-test\t1");
  EXPECT_EQ(sent[sent.size() - 2], "SET_ACTIVE\tconsole-test\t0");
  EXPECT_EQ(sent.back(), "RELEASE_SESSION\tconsole-test");
  // Nothing after :quit was sent: the activation and the caret, 5 keys +
  // Space (with one page request, which this host cannot answer), 6 keys +
  // Space, then the deactivation and the release.
  EXPECT_EQ(sent.size(), 18u);
  EXPECT_TRUE(m_err.str().empty());
}

TEST_F(ConsoleRunTest, AtATerminalLinesAreNotEchoedAndEachWaitsBehindAPrompt) {
  FakeHost host(kPipe, scripted_input_method());
  // Calls run_console directly because run() fixes interactive to false.
  std::istringstream in("ni\n\n");
  EXPECT_EQ(run_console(options(), in, m_out, m_err, true), kx_console_exit_ok);
  const std::string out = m_out.str();
  // The banner names the session; then one prompt per read, the last one
  // answered by the end of the input.
  EXPECT_EQ(out.rfind("Virelune console, session console-test.\n", 0), 0u) << out;
  // The first prompt is followed directly by the commit, since the typed line is not echoed. The
  // empty line prints nothing, so its prompt runs into the last one, which the end of the input
  // closes with a line break.
  EXPECT_NE(out.find("> commit: 你\n> > \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("> ni"), std::string::npos) << out;
}

TEST_F(ConsoleRunTest, InputWithoutAFinalLineBreakIsStillRead) {
  FakeHost host(kPipe, scripted_input_method());
  // The space commits, and the line's end then has nothing left, so there is one commit and not
  // two.
  EXPECT_EQ(run("ni ", options()), kx_console_exit_ok);
  EXPECT_EQ(m_out.str(), "> ni \ncommit: 你\n");
}

TEST_F(ConsoleRunTest, AFailedRequestIsPrintedAndGivesExitCodeOne) {
  // The ping has to succeed here, or the run would end with the exit code for an absent host
  // before reading the line.
  FakeHost host(kPipe, [](const std::string& request) {
    if (request == "PING") return testing_console::FakeResponse{testing_console::FakeResponse::reply, "OK"};
    return testing_console::FakeResponse{testing_console::FakeResponse::reply, "ERROR\tbad_args"};
  });
  EXPECT_EQ(run("ab\n", options()), kx_console_exit_request_failed);
  // Two keys were typed but one error is printed. The refused activation leaves no trace in the
  // transcript either.
  EXPECT_EQ(m_out.str(), "> ab\nerror: PROCESS_KEY host refused: bad_args\n");
}

TEST_F(ConsoleRunTest, AnAbsentHostIsReportedBeforeAnyLineIsRead) {
  // No fake host exists in this test, so nothing listens on the pipe.
  EXPECT_EQ(run("nihao\n", options()), kx_console_exit_no_host);
  EXPECT_TRUE(m_out.str().empty());
  EXPECT_NE(m_err.str().find("does not answer on \\\\.\\pipe\\kx_console_app_test_s0: pipe absent (2)"),
            std::string::npos)
      << m_err.str();
}

TEST_F(ConsoleRunTest, AHostAnsweringPingWithoutOkCountsAsAbsent) {
  // This host does reply, but with an error even to the ping, so being reachable is not enough.
  FakeHost host(kPipe, answer("ERROR\tbad_request"));
  EXPECT_EQ(run("nihao\n", options()), kx_console_exit_no_host);
  EXPECT_NE(m_err.str().find("unusable reply (13)"), std::string::npos) << m_err.str();
}

TEST_F(ConsoleRunTest, PingOnlyTellsByTheExitCodeAndSendsNothingElse) {
  TkxConsoleOptions o = options();
  o.ping_only = true;
  // Runs before the host below exists, so it covers the other exit code.
  EXPECT_EQ(run("nihao\n", o), kx_console_exit_no_host);
  {
    FakeHost host(kPipe, scripted_input_method());
    EXPECT_EQ(run("nihao\n", o), kx_console_exit_ok);
    // requests() includes the ping, so this also proves that no session was activated or released.
    EXPECT_EQ(host.requests(), std::vector<std::string>{"PING"});
  }
  EXPECT_TRUE(m_out.str().empty());
  EXPECT_TRUE(m_err.str().empty());
}

}  // namespace
}  // namespace kx
