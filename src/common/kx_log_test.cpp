/*
 * Exercises the log writer on real files in a temporary folder, together with its path rules and
 * line format. Writer tests check the byte-order mark, rollover, unusual files at the log path,
 * the named mutex with its back-off, and appends from several threads and processes. Clock and
 * environment are replaced through scoped objects, so time-outs and default folders do not depend
 * on the machine. The back-off time is shared by the whole process, so a test that causes a
 * time-out should end with a successful wait.
 */
#include "common/kx_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/kx_digest.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"

namespace kx {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

using FakeEnvironment = TkxMapEnvironment;

using ScopedEnvironment = TkxScopedEnvironment;

// Installs a clock for current_clock() during its scope. The clock is held by address and must be
// declared first, so that it outlives this object. Leaving the scope sets null rather than the
// previous clock, so these do not nest.
class ScopedClock {
 public:
  explicit ScopedClock(IkxClock& clock) { set_current_clock(&clock); }
  ~ScopedClock() { set_current_clock(nullptr); }
};

class LogWriter : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  // A missing file yields "<absent>", which keeps it distinct from an empty one in comparisons.
  static std::string contents(const std::string& file) { return read_file_bytes(file).value_or("<absent>"); }

  TkxTempFolder m_folder{"kx_log_test"};
  // Initialised from m_folder, so it has to stay declared after it.
  const std::string m_dir = m_folder.path();
};

// Mixes both overloads on one file: they must agree on path and encoding, and only the first write
// may add the mark.
TEST_F(LogWriter, NewFileStartsWithBomAndTextIsAppendedUnchanged) {
  const std::string file = path("a/b/c/engine.log");  // the folders are created
  append_log_text(u16(file), u"first \u4F60\u597D", 1024);
  append_log_text(u16(file), u"second\r\n", 1024);
  // The explicit string_view arguments select the UTF-8 overload.
  append_log_text(std::string_view(file), std::string_view("third"), 1024);
  EXPECT_EQ(contents(file), kBom + "first \xE4\xBD\xA0\xE5\xA5\xBD" + "second\r\nthird");
}

// The mark depends on the size being 0, not on whether the file was just created.
TEST_F(LogWriter, AnExistingEmptyFileGetsTheBom) {
  const std::string file = path("empty.log");
  ASSERT_TRUE(atomic_write_file(file, ""));
  append_log_text(u16(file), u"x", 0);
  EXPECT_EQ(contents(file), kBom + "x");
}

// The size is tested before the append and must be strictly greater than the limit. A limit of
// 1024 means 1048576 bytes, so a file of exactly that size takes one more line and only the
// following write moves it.
TEST_F(LogWriter, RollsOverOnlyPastTheLimit) {
  const std::string file = path("roll.log");
  const std::string rolled = file + ".1";
  ASSERT_TRUE(atomic_write_file(file, std::string(1048576, 'a')));
  append_log_text(u16(file), u"b", 1024);  // exactly the limit: kept
  EXPECT_FALSE(file_exists(rolled));
  // One byte more and no mark, since the file was not empty.
  EXPECT_EQ(file_size(file).value_or(0), 1048577);

  append_log_text(u16(file), u"c", 1024);  // one byte past: moved aside first
  EXPECT_EQ(contents(rolled), std::string(1048576, 'a') + "b");
  EXPECT_EQ(contents(file), kBom + "c");

  // A second rollover replaces the old generation.
  ASSERT_TRUE(atomic_write_file(file, std::string(2000, 'd')));
  // The limit is now 1 KB, and 2000 bytes exceed 1024. The earlier ".1" file is deleted before the
  // rename.
  append_log_text(u16(file), u"e", 1);
  EXPECT_EQ(contents(rolled), std::string(2000, 'd'));
  EXPECT_EQ(contents(file), kBom + "e");
}

// 3000 bytes would roll over at a limit of 1, so the file staying in place comes from the limit
// being zero or negative.
TEST_F(LogWriter, NoRolloverAtALimitOfZeroOrLess) {
  for (const std::int32_t limit : {0, -1, -1024}) {
    const std::string file = path("unlimited" + std::to_string(limit) + ".log");
    ASSERT_TRUE(atomic_write_file(file, std::string(3000, 'a')));
    append_log_text(u16(file), u"b", limit);
    EXPECT_FALSE(file_exists(file + ".1")) << limit;
    EXPECT_EQ(contents(file), std::string(3000, 'a') + "b") << limit;
  }
}

// A configured log path in a shared folder may be a link, a FIFO or a file
// another user made there: none of them receives a line, none blocks the
// writer, and the user's own file at the path still does.
TEST_F(LogWriter, APlantedLinkFifoOrOtherUsersFileAtThePathGetsNothing) {
  const std::string outside = path("outside.txt");
  ASSERT_TRUE(atomic_write_file(outside, "theirs"));
  struct TkxPlanted {
    const char* name;
    // Places the obstacle at the log path and returns false where that is not possible, in which
    // case the row is skipped.
    bool (*plant)(const std::string& at, const std::string& outside);
  };
  const TkxPlanted planted[] = {
      {"link",
       [](const std::string& at, const std::string& target) { return ::symlink(target.c_str(), at.c_str()) == 0; }},
      {"dangling link",
       [](const std::string& at, const std::string& target) {
         return ::symlink((target + ".absent").c_str(), at.c_str()) == 0;
       }},
      {"fifo", [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0666) == 0; }},
      {"other user's file",
       [](const std::string& at, const std::string&) {
         // Only root can make a file another user's; elsewhere the case is left out.
         return atomic_write_file(at, "theirs", 0666) && ::chown(at.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const TkxPlanted& each : planted) {
    SCOPED_TRACE(each.name);
    const std::string file = path(std::string("planted-") + each.name + ".log");
    if (!each.plant(file, outside)) continue;
    append_log_text(u16(file), u"typed line\r\n", 1024);
    EXPECT_EQ(contents(outside), "theirs");
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(file_exists(outside + ".absent"));
    struct stat st {};
    // lstat examines the entry itself rather than what a link points to, so links and the FIFO do
    // not count as regular files below.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(contents(file), "theirs");
    }
  }
  // The counterpart to the refusals above: an ordinary path in the same folder is still written.
  const std::string own = path("own.log");
  append_log_text(u16(own), u"line", 1024);
  EXPECT_EQ(contents(own), kBom + "line");
}

// Processes that spell a path differently in ASCII case or outer spaces must still meet at one
// mutex, while different files get different names here.
TEST_F(LogWriter, MutexNameFollowsTheFoldedPath) {
  const std::regex form("^Local\\\\virelune_ime_log_[0-9A-F]{8}$");
  EXPECT_TRUE(std::regex_match(log_mutex_name(u"/tmp/x.log"), form));
  EXPECT_EQ(log_mutex_name(u"/Tmp/Logs/Engine.LOG"), log_mutex_name(u"  /tmp/logs/engine.log\t"));
  // Folding covers ASCII letters only, so these two paths remain distinct.
  EXPECT_NE(log_mutex_name(u"/tmp/\u00C4.log"), log_mutex_name(u"/tmp/\u00E4.log"));  // Ä, ä
  EXPECT_NE(log_mutex_name(u"/tmp/a.log"), log_mutex_name(u"/tmp/b.log"));
  // hashlittle of no bytes with initial value 0
  EXPECT_EQ(log_mutex_name(u"   "), "Local\\virelune_ime_log_DEADBEEF");
  // The hash covers the UTF-16LE bytes of the path, two per character.
  const unsigned char bytes[] = {'a', 0, 0x60, 0x4F};
  char expected[48];
  std::snprintf(expected, sizeof expected, "Local\\virelune_ime_log_%08X", lookup3_hash(bytes, sizeof bytes, 0));
  // The capital A is lowered before hashing, and U+4F60 contributes its low byte 60 before its
  // high byte 4F, which gives the four bytes listed above.
  EXPECT_EQ(log_mutex_name(u"A\u4F60"), expected);
}

// A busy lock costs the line neither its place nor its content; only the rollover is put off. The
// manual clock moves solely through advance, so the edges of the 10 s back-off can be hit exactly.
TEST_F(LogWriter, BusyMutexWritesUnlockedAndBacksOff) {
  TkxManualClock clock(50000);
  ScopedClock scoped_clock(clock);
  const std::string file = path("busy.log");
  ASSERT_TRUE(atomic_write_file(file, std::string(2000, 'a')));

  // A separate mutex object under the same name stands in for another writer that keeps the lock.
  TkxNamedMutex holder(log_mutex_name(u16(file)));
  ASSERT_TRUE(holder.try_acquire());
  EXPECT_EQ(log_mutex_wait_ms(), 250);
  append_log_text(u16(file), u"b", 1);  // times out: written, not rolled over
  EXPECT_EQ(contents(file), std::string(2000, 'a') + "b");
  EXPECT_FALSE(file_exists(file + ".1"));

  // The time-out was recorded at 50000. At 59999 the difference is 9999, still under 10000, so the
  // wait is 0.
  clock.advance(9999);
  EXPECT_EQ(log_mutex_wait_ms(), 0);
  // Records a new time-out at 59999, so the back-off now runs until 69999.
  append_log_text(u16(file), u"c", 1);  // still busy: a 0 ms try renews the back-off
  clock.advance(9999);
  EXPECT_EQ(log_mutex_wait_ms(), 0);
  // Reaches 69999, exactly 10000 after the last time-out, where the full wait returns.
  clock.advance(1);
  EXPECT_EQ(log_mutex_wait_ms(), 250);  // 10 s after the last time-out

  // The lock is still held, so the attempt gives null and starts the back-off again.
  EXPECT_EQ(acquire_log_mutex(u16(file)), nullptr);
  EXPECT_EQ(log_mutex_wait_ms(), 0);
  holder.release();
  append_log_text(u16(file), u"d", 1);  // the 0 ms try succeeds, so the oversized file rolls over
  // Both lines written without the lock are in the rolled file, so nothing was lost while it was
  // busy.
  EXPECT_EQ(contents(file + ".1"), std::string(2000, 'a') + "bc");
  EXPECT_EQ(contents(file), kBom + "d");
  EXPECT_EQ(log_mutex_wait_ms(), 250);  // a successful wait clears the back-off
}

TEST_F(LogWriter, AcquireAndReleaseTheMutex) {
  const std::u16string file = u16(path("m.log"));
  std::unique_ptr<TkxNamedMutex> held = acquire_log_mutex(file);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->held());
  // Upper case and leading spaces fold to the same name, so this object competes for the mutex
  // already held.
  TkxNamedMutex other(log_mutex_name(u"  " + ascii_upper(file)));
  EXPECT_FALSE(other.try_acquire());
  release_log_mutex(held);
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(other.try_acquire());
  other.release();
  release_log_mutex(held);  // releasing nothing is harmless
}

// Lines of "<writer>:<n>:<padding>\r\n" from several writers must all arrive
// whole, each once, behind a single byte-order mark.
void expect_whole_lines(const std::string& bytes, const std::vector<std::string>& writers, int per_writer,
                        std::size_t padding) {
  ASSERT_EQ(bytes.substr(0, 3), kBom);
  // A second mark would mean that two writers both saw the file as empty.
  EXPECT_EQ(bytes.find(kBom, 3), std::string::npos);
  std::set<std::string> seen;
  std::size_t pos = 3;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = bytes.substr(pos, end - pos);
    // A torn or interleaved line would break the pattern through a wrong padding length or stray
    // characters.
    ASSERT_TRUE(std::regex_match(line, std::regex("^[a-z]+:\\d+:x{" + std::to_string(padding) + "}$"))) << line;
    // Writer and number make each line unique, so a failed insert means that a line arrived twice.
    EXPECT_TRUE(seen.insert(line).second) << line;
    pos = end + 2;
  }
  // With duplicates ruled out, a matching count shows that no line is missing.
  EXPECT_EQ(seen.size(), writers.size() * static_cast<std::size_t>(per_writer));
}

std::string numbered_line(const std::string& writer, int n, std::size_t padding) {
  return writer + ":" + std::to_string(n) + ":" + std::string(padding, 'x') + "\r\n";
}

TEST_F(LogWriter, ConcurrentThreadsAppendWholeLines) {
  const std::string file = path("threads.log");
  const std::vector<std::string> writers = {"alpha", "beta", "gamma", "delta"};
  constexpr int kLines = 60;
  constexpr std::size_t kPadding = 500;
  std::vector<std::thread> threads;
  for (const std::string& w : writers)
    threads.emplace_back([&file, w] {
      // A limit of 0 turns rollover off, which keeps all lines in the one file that is checked.
      for (int i = 0; i < kLines; ++i) append_log_text(u16(file), u16(numbered_line(w, i, kPadding)), 0);
    });
  for (auto& t : threads) t.join();
  expect_whole_lines(contents(file), writers, kLines, kPadding);
}

TEST_F(LogWriter, TwoProcessesAppendWholeLines) {
  const std::string file = path("procs.log");
  constexpr int kLines = 80;
  constexpr std::size_t kPadding = 700;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  const std::string me = child == 0 ? "child" : "parent";
  // Both processes run this loop after the fork. The std::string arguments choose the UTF-8
  // overload.
  for (int i = 0; i < kLines; ++i) append_log_text(file, numbered_line(me, i, kPadding), 0);
  // _exit ends the child without running destructors or the rest of the test run, which belong to
  // the parent.
  if (child == 0) _exit(0);
  int status = 0;
  // The file may be read only after the child has finished, or its last lines could be absent.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expect_whole_lines(contents(file), {"child", "parent"}, kLines, kPadding);
}

// Both sides get a trailing slash before the prefix comparison, so "/opt/application/" does not
// match "/opt/app/", yet a folder counts as being under itself. Dot segments and doubled slashes
// are resolved first.
TEST(LogPaths, PathUnderRoot) {
  struct Case {
    std::u16string path, root;
    bool under;
  };
  const Case cases[] = {
      {u"/opt/App/bin/x", u"/opt/app", true},
      {u"/opt/app", u"/opt/app", true},
      {u" /opt/app/x ", u"/opt/app/ ", true},
      {u"/opt/application", u"/opt/app", false},
      {u"/opt/app/../other/x", u"/opt/app", false},
      {u"/opt/other/../app/x", u"/opt/app", true},
      {u"/opt//app/x", u"/opt/app", true},
      {u"/anything", u"/", true},
      {u"", u"/opt", false},
      {u"/opt/x", u"  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_path_under(c.path, c.root), c.under) << u8(c.path) << " in " << u8(c.root);
  // Relative paths are taken against the current folder.
  EXPECT_TRUE(is_path_under(u"some/file", u16(std::filesystem::current_path().string())));
}

TEST(LogPaths, ProgramFolders) {
  // Starts without variables, so the first checks rest on the system folders alone. It is declared
  // before the scoped object that refers to it.
  FakeEnvironment env;
  ScopedEnvironment scoped(env);
  EXPECT_TRUE(is_under_program_files(u"/usr/lib/virelune/host"));
  EXPECT_TRUE(is_under_program_files(u"/opt/virelune"));
  EXPECT_FALSE(is_under_program_files(u"/srv/programs/virelune"));
  EXPECT_FALSE(is_under_program_files(u"/usrx/virelune"));
  // Changed while the environment is already installed: the same path that failed above must now
  // pass, so the variable has to be read on each call.
  env.values["ProgramW6432"] = "/srv/programs";
  EXPECT_TRUE(is_under_program_files(u"/srv/programs/virelune"));
  EXPECT_FALSE(is_under_program_files(u"/srv/other"));
}

TEST(LogPaths, DefaultLogPathIsInTheUsersStateFolderNeverBesideTheProgram) {
  // Beside the program, two users' hosts would write (and read) one file.
  const std::string module_folder = program_dir();
  // A precondition for the "installed" row, which makes the program folder count as a program
  // folder purely through ProgramW6432.
  ASSERT_FALSE(is_under_program_files(u16(module_folder))) << "tests must not run from a system folder";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char16_t* log;
  };
  // The rows show the order of preference: LOCALAPPDATA wins over XDG_STATE_HOME, which wins over
  // HOME. The trailing slash in the third row must not be doubled, and the last row shows that an
  // installed program gets the same path as any other.
  const Case cases[] = {
      {"state home",
       {{"XDG_STATE_HOME", "/srv/me/state"}, {"HOME", "/home/me"}},
       u"/srv/me/state/VireluneIme/logs/virelune_ime.log"},
      {"home only", {{"HOME", "/home/me"}}, u"/home/me/.local/state/VireluneIme/logs/virelune_ime.log"},
      {"one profile folder",
       {{"LOCALAPPDATA", "/tmp/kx_log_test_appdata/"}, {"XDG_STATE_HOME", "/srv/me/state"}},
       u"/tmp/kx_log_test_appdata/VireluneIme/logs/virelune_ime.log"},
      {"installed",
       {{"XDG_STATE_HOME", "/srv/me/state"}, {"ProgramW6432", module_folder}},
       u"/srv/me/state/VireluneIme/logs/virelune_ime.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnvironment env;
    env.values = c.env;
    ScopedEnvironment scoped(env);
    EXPECT_EQ(default_log_path(), c.log);
    // The folder must be the path without its file name and without a trailing slash.
    EXPECT_EQ(default_log_folder() + u"/virelune_ime.log", c.log);
  }
}

// The timestamp varies, so its shape is matched by pattern, down to three digits of milliseconds.
// The tag, the message and the closing CR LF must match exactly.
TEST(LogFormat, LineFormatAndTags) {
  struct Case {
    TkxLogLevel level;
    const char* tag;
  };
  const Case cases[] = {{ll_debug, "DEBUG"}, {ll_info, "INFO"}, {ll_warn, "WARN"}, {ll_error, "ERROR"}};
  for (const auto& c : cases) {
    EXPECT_EQ(log_level_tag(c.level), u16(c.tag));
    const std::string line = u8(format_log_line(c.level, u"hello \u4F60"));
    EXPECT_TRUE(
        std::regex_match(line, std::regex(std::string("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[") +
                                          c.tag + "\\] hello \xE4\xBD\xA0\r\n$")))
        << line;
  }
}

TEST(LogFormat, EscapesEveryControlTheLineSeparatorsAndTheBackslashInQuotedText) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"a\r\nb\tc\u4F60", u"a\\r\\nb\\tc\u4F60"},
      {u"c\\d", u"c\\\\d"},                                    // so "\\n" in a text cannot pass for an escape
      {std::u16string(u"x\0y", 3), u"x\\x00y"},                // NUL
      {u"\x1b[31mred", u"\\x1b[31mred"},                       // ESC
      {u"\v\f\x7f", u"\\x0b\\x0c\\x7f"},                       // VT, FF, DEL
      {u"\u0085\u009b", u"\\u0085\\u009b"},                    // NEL, CSI
      {u"a\u2028b\u2029c", u"a\\u2028b\\u2029c"},              // line and paragraph separators
      {u"\u00a0\u4F60\U00020000", u"\u00a0\u4F60\U00020000"},  // printable text is kept
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_log_text(c.in), c.out) << u8(c.in);
}

}  // namespace
}  // namespace kx
