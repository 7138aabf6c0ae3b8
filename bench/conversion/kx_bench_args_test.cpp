/*
 * Checks the option parser and the main routine built on it by turning word lists into an argv and
 * comparing what comes out. One helper parses into a record with an option of each kind, for the
 * accepted and refused command lines. The last test runs the whole main routine with its own small
 * options type and compares exit code and standard error together.
 */
#include "conversion/kx_bench_args.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

// The defaults differ from what the first test types, so a value that matches there shows that its
// setter ran.
struct TBenchArgsRun {
  std::string tsv;
  std::string host;
  bool no_model = false;
  int pause_ms = 300;
  std::int64_t limit = -1;
  double minutes = 5;
  bool ok = false;
};

// The words are taken by value because argv needs writable characters that stay in place until the
// parse is over. No null pointer ends argv here, since the parser goes by argc alone.
TBenchArgsRun parse_bench_words(std::vector<std::string> words) {
  TBenchArgsRun run;
  std::vector<char*> argv = {const_cast<char*>("bench")};
  for (std::string& w : words) argv.push_back(w.data());
  const std::vector<TkxBenchOption> options = {bench_text("--host", run.host), bench_flag("--no-model", run.no_model),
                                               bench_int("--pause-ms", run.pause_ms), bench_int64("--limit", run.limit),
                                               bench_double("--minutes", run.minutes)};
  run.ok = parse_bench_args(static_cast<int>(argv.size()), argv.data(), options, run.tsv);
  return run;
}

TEST(BenchArgs, ReadsTheClauseFileAndEachKindOfOption) {
  // The limit of 9000000000 is above 2147483647, so it would not pass through a 32-bit int option.
  const TBenchArgsRun run = parse_bench_words({"--host", "-odd-name", "clauses.tsv", "--no-model", "--pause-ms", "0",
                                               "--limit", "9000000000", "--minutes", "0.5"});
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.tsv, "clauses.tsv");
  EXPECT_EQ(run.host, "-odd-name");  // a value is taken whatever it starts with
  EXPECT_TRUE(run.no_model);
  EXPECT_EQ(run.pause_ms, 0);
  EXPECT_EQ(run.limit, 9000000000LL);
  EXPECT_DOUBLE_EQ(run.minutes, 0.5);
}

TEST(BenchArgs, RefusesWhatItCannotRead) {
  struct Case {
    const char* note;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"an unknown option", {"a.tsv", "--budget"}},
      {"an option without its value", {"a.tsv", "--limit"}},
      {"a value that is no number", {"a.tsv", "--pause-ms", "soon"}},
      {"a number out of range", {"a.tsv", "--pause-ms", "99999999999"}},
      {"a second clause file", {"a.tsv", "b.tsv"}},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_bench_words(c.words).ok) << c.note;
  const TBenchArgsRun empty = parse_bench_words({});
  // A command line without words is accepted with an empty path: asking for a clause file is left
  // to the caller.
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.tsv.empty());
}

struct TBenchMainOptions {
  std::string tsv;
  int code = 0;
};

bool parse_bench_main_words(int argc, char** argv, TBenchMainOptions& options) {
  // Here the clause file is required, which turns the empty command line into the usage and 2.
  return parse_bench_args(argc, argv, {bench_int("--code", options.code)}, options.tsv) && !options.tsv.empty();
}

int run_bench_main_options(const TBenchMainOptions& options) {
  // A negative code makes the run throw, so one option reaches both the returned code and the
  // exception path.
  if (options.code < 0) throw std::runtime_error("the clause file is gone");
  return options.code;
}

// A program's main routine: its usage and 2 for a command line it cannot
// read, what its run answers, and 1 with the program's name for an
// exception out of the run.
TEST(BenchArgs, TheMainRoutineAnswersUsageRunOrItsFailure) {
  struct Case {
    std::vector<std::string> words;
    int code;
    std::string error;
  };
  const Case cases[] = {
      {{}, 2, "usage: bench FILE\n"},
      {{"a.tsv", "--code"}, 2, "usage: bench FILE\n"},
      {{"a.tsv", "--code", "7"}, 7, ""},
      {{"a.tsv"}, 0, ""},
      {{"a.tsv", "--code", "-1"}, 1, "bench: the clause file is gone\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv = {const_cast<char*>("bench")};
    for (std::string& w : words) argv.push_back(w.data());
    ::testing::internal::CaptureStderr();
    const int code = bench_main(static_cast<int>(argv.size()), argv.data(), "bench", "usage: bench FILE\n",
                                parse_bench_main_words, run_bench_main_options);
    // The captured text is taken before the code is checked, which ends the capture for each case.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.code;
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace kx
