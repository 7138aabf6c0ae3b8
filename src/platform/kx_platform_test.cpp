/*
 * Checks the platform layer against real files, processes and users, with the environment and the
 * clock replaced where a result depends on them. Environment, clock and umask belong to the whole
 * process, so a test that changes one has to put it back before its own objects go away. Files are
 * made in temporary folders that belong to one test. Some cases fork, either to act as another
 * user or to die while holding a lock, and the child's result comes back through a pipe or its
 * exit status.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <map>
#include <new>
#include <string>

#include "platform/kx_clock.h"
#include "platform/kx_digest.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_named_mutex.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"
#include "platform/kx_text_codec.h"

namespace kx {
namespace {

using FakeEnvironment = TkxMapEnvironment;

using ScopedEnvironment = TkxScopedEnvironment;

TEST(TextCodec, Utf8RoundTripKeepsSupplementaryCharacters) {
  const std::string text = "a\xC3\xBC\xE4\xB8\xAD\xF0\xA0\x80\x80";  // a ü 中 U+20000
  const std::u16string wide = utf8_to_utf16(text);
  // U+20000 less 0x10000 is 0x10000; its upper ten bits, 0x40, give D840 and its lower ten bits,
  // 0, give DC00.
  EXPECT_EQ(wide, (std::u16string{u'a', u'\u00FC', u'\u4E2D', char16_t(0xD840), char16_t(0xDC00)}));
  EXPECT_EQ(utf16_to_utf8(wide), text);
}

// The rows sit at the edges: 0xFFFF is the last value that fits one unit and 0x10000 the first
// that needs two. 0x10FFFF less 0x10000 is 0xFFFFF, whose ten-bit halves are both 0x3FF, hence
// DBFF and DFFF.
TEST(TextCodec, ACodePointIsAppendedAsOneUnitOrASurrogatePair) {
  struct Case {
    std::uint32_t cp;
    std::u16string units;
  } cases[] = {
      {0x41, u"A"},
      {0x4E2D, u"\u4E2D"},
      {0xFFFF, std::u16string(1, char16_t(0xFFFF))},
      {0x10000, {char16_t(0xD800), char16_t(0xDC00)}},
      {0x20000, {char16_t(0xD840), char16_t(0xDC00)}},
      {0x10FFFF, {char16_t(0xDBFF), char16_t(0xDFFF)}},
  };
  for (const Case& c : cases) {
    // The text starts non-empty so that a function that overwrites instead of appending is caught.
    std::u16string out = u"x";
    append_utf16_code_point(out, c.cp);
    EXPECT_EQ(out, u"x" + c.units) << c.cp;
  }
}

TEST(TextCodec, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string expected;
    bool valid;
  };
  // One U+FFFD is expected per rejected byte, not per broken sequence: ED A0 80 gives three, and
  // the cut-off E4 B8 gives two after the intact "ab". The validity check must agree with the
  // decoder, so both run on the same rows.
  const Case cases[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD", false},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},  // encoded surrogate
      {"ab\xE4\xB8", u"ab\uFFFD\uFFFD", false},        // truncated at the end
      {"\xFF", u"\uFFFD", false},
      {"plain", u"plain", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
}

TEST(TextCodec, LoneSurrogateIsReplacedOnEncoding) {
  // D800 is a high surrogate with nothing after it to pair with; EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'x', char16_t(0xD800)}), "x\xEF\xBF\xBD");
}

TEST(TextCodec, GbkDecodesChineseAndReplacesBrokenBytes) {
  // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the
  // "ab" would be read as part of \xFA.
  EXPECT_EQ(gbk_to_utf16("\xD6\xD0\xB9\xFA"
                         "ab"),
            u"中国ab");
  // D6 opens a two-byte character here, so the text ends in the middle of one.
  const std::u16string broken = gbk_to_utf16("\xD6");
  EXPECT_EQ(broken, u"\uFFFD");
}

TEST(TextCodec, Base64RoundTripAndRejects) {
  struct Case {
    std::string plain, encoded;
  };
  // One, two and three plain bytes cover both padding lengths and no padding. The last row has
  // bytes above 0x7F, which are negative where char is signed.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xE4\xB8\xAD", "5Lit"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded).value_or("<none>"), c.plain);
  }
  // A line end after the data is skipped rather than counted as bad input.
  EXPECT_EQ(base64_decode("Zm9v\r\n").value_or("<none>"), "foo");
  // In order: a length that is no multiple of four, data after a pad, three pads, characters
  // outside the alphabet, and a leading pad.
  for (const char* bad : {"Zm9", "Zm=v", "Z===", "Zm9v!!!!", "=Zm9"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(OsError, ExceptionClassNameIsTheDynamicClassAsWritten) {
  const std::out_of_range range("x");
  // Seen through the base reference the static type is std::exception, so the expected name can
  // come only from the object's run-time type.
  const std::exception& seen = range;
  EXPECT_EQ(exception_class_name(seen), "std::out_of_range");
  EXPECT_EQ(exception_class_name(std::bad_alloc()), "std::bad_alloc");
}

TEST(TextCodec, AsciiPrefixIgnoresTheCaseOfLettersOnly) {
  struct Case {
    std::string s, prefix;
    bool starts;
  };
  // The last two rows hold pairs that differ by 0x20, just as upper and lower case letters do: C4
  // and E4, "[" (5B) and "{" (7B). Folding case by setting that bit without a range check would
  // match them.
  const Case cases[] = {
      {"Local\\Host", "local\\", true},
      {"GLOBAL\\x", "Global\\", true},
      {"Loc", "Local\\", false},
      {"Local/Host", "Local\\", false},
      {"", "", true},
      {"\xC4x", "\xE4", false},
      {"[a", "{A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_starts_with_ci(c.s, c.prefix), c.starts) << c.s << " " << c.prefix;
}

// Variables are added from the weakest to the strongest: HOME, then XDG_DATA_HOME, then
// LOCALAPPDATA. The earlier ones stay set, so each step shows that the new one wins.
TEST(KnownFolders, LocalAppDataFollowsTheEnvironmentOrder) {
  FakeEnvironment env;
  ScopedEnvironment scope(env);
  env.values["HOME"] = "/home/u";
  EXPECT_EQ(local_app_data_dir(), "/home/u/.local/share");
  // The trailing slash is dropped in the result.
  env.values["XDG_DATA_HOME"] = "/xdg/data/";
  EXPECT_EQ(local_app_data_dir(), "/xdg/data");
  env.values["LOCALAPPDATA"] = "/appdata";
  EXPECT_EQ(local_app_data_dir(), "/appdata");
  // Set but empty counts as unset, so the next variable in the order decides again.
  env.values["LOCALAPPDATA"] = "";
  EXPECT_EQ(local_app_data_dir(), "/xdg/data");
}

// A fresh base folder as XDG_RUNTIME_DIR, in an environment of the test's own.
class RuntimeFolders : public ::testing::Test {
 protected:
  RuntimeFolders() { env.values["XDG_RUNTIME_DIR"] = base; }

  const TkxTempFolder m_base_folder{"kx_platform_test"};
  const std::string& base = m_base_folder.path();
  FakeEnvironment env;
  // Declared after env, so it is destroyed before the environment it was given. Members are also
  // set up before the constructor body runs, which is why that body can already use base and env.
  ScopedEnvironment m_scope{env};
};

TEST_F(RuntimeFolders, RuntimeDirIsPrivate) {
  const std::string dir = runtime_dir();
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(RuntimeFolders, ARunTimeFolderOpenToOthersIsRefusedNotMadePrivate) {
  ASSERT_EQ(::mkdir((base + "/virelune").c_str(), 0700), 0);
  // chmod sets the exact mode, whereas the mode passed to mkdir is cut down by the umask.
  ASSERT_EQ(::chmod((base + "/virelune").c_str(), 0755), 0);
  EXPECT_THROW(runtime_dir(), std::runtime_error);
  struct stat st {};
  ASSERT_EQ(stat((base + "/virelune").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // left as found
}

// What ensure_private_dir says of a folder, as seen by a process of user uid
// (forked and switched to that user): empty when the folder passes.
std::string private_dir_refusal_as(uid_t uid, const std::string& dir) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  // The user is switched in a child because a root process that has called setuid cannot become
  // root again, and the later tests need the original user.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string what;
    // The group has to change first: once setuid has given up root, setgid would be refused. A
    // failed switch is sent back as text too, so it cannot pass for the empty answer of an
    // accepted folder.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
      what = "setuid failed";
    } else {
      try {
        ensure_private_dir(dir);
      } catch (const std::runtime_error& e) {
        what = e.what();
      }
    }
    // The refusal travels through the pipe. Leaving by _exit skips the exit handlers and the
    // unflushed output copied from the parent, which would otherwise run or appear twice.
    const ssize_t written = ::write(out[1], what.data(), what.size());
    ::_exit(written == static_cast<ssize_t>(what.size()) ? 0 : 1);
  }
  ::close(out[1]);
  // The parent's write end is closed by now, so read returns 0 once the child is gone; with it
  // open the loop would wait forever.
  std::string what;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) what.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return what;
}

TEST(KnownFolders, AnotherUsersPrivateFolderIsRefusedAsAnotherUsers) {
  // With XDG_RUNTIME_DIR unset the folder is /tmp/virelune-<uid>, which any
  // user can make first, private to themselves: we cannot even enter it.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user then examines";
  const TkxTempFolder base_folder("kx_platform_test");
  const std::string& base = base_folder.path();
  // User 4321 needs to pass through base to examine what lies in it; otherwise the answer would be
  // about base and not about planted.
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  const std::string planted = base + "/virelune-4321";
  ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);  // root's, closed to user 4321
  const std::string refusal = private_dir_refusal_as(4321, planted);
  EXPECT_NE(refusal.find("owned by another user"), std::string::npos) << refusal;
  // The reason counts as well as the refusal: a folder that cannot be entered must not be reported
  // as something other than a folder.
  EXPECT_EQ(refusal.find("not a folder"), std::string::npos) << refusal;
  // The user's own folder passes for that user.
  const std::string own = base + "/own";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::chown(own.c_str(), 4321, 4321), 0);
  EXPECT_EQ(private_dir_refusal_as(4321, own), "");
  std::filesystem::remove_all(base);
}

TEST_F(RuntimeFolders, ASessionFolderThatIsALinkSharedOrAnotherUsersIsRefused) {
  env.values["XDG_SESSION_ID"] = "7";
  // The session folder's path is worked out here without making it, since the cases below need
  // that name to be free.
  const std::string session = runtime_dir() + "/session-" + std::to_string(current_session_id());
  const TkxTempFolder elsewhere_folder("kx_platform_test");
  const std::string& elsewhere = elsewhere_folder.path();
  struct Case {
    const char* name;
    // The ASSERT macros leave their function with a plain return, so the lambdas must return void.
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), session.c_str()), 0); }},
      {"open to others",
       [&] {
         ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(session.c_str(), 0777), 0);
       }},
      {"a file", [&] { ASSERT_TRUE(atomic_write_file(session, "x")); }},
      {"another user's",
       [&] {
         ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(session.c_str(), 4321, 4321), 0);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // only root can plant it
    c.plant();
    EXPECT_THROW(named_object_path("Local\\VireluneIme_Host", ".lock"), std::runtime_error);
    // Where named_object_path throws, the mutex answers false and keeps the reason in
    // last_error_detail.
    TkxNamedMutex mutex("Local\\VireluneIme_Host");
    EXPECT_FALSE(mutex.try_acquire());
    EXPECT_NE(mutex.last_error_detail().find("run-time folder"), std::string::npos);
    // Frees the name for the next case. In the link case remove_all deletes the link itself, not
    // the folder behind it.
    std::filesystem::remove_all(session);
  }
  // A sound one is made and used.
  EXPECT_EQ(named_object_path("Local\\VireluneIme_Host", ".lock"), session + "/VireluneIme_Host.lock");
}

TEST(KnownFolders, ProgramDirIsAbsolute) {
  const std::string dir = program_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_NE(dir.back(), '/');
}

TEST(FileOps, AtomicWriteReplacesAndLeavesNoTemporaryFiles) {
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  const std::string path = join_path(dir, "a.ini");
  ASSERT_TRUE(atomic_write_file(path, "one"));
  ASSERT_TRUE(atomic_write_file(path, "two"));
  EXPECT_EQ(read_file_bytes(path).value_or(""), "two");
  // ls -A also lists dot files but leaves out "." and "..", so a hidden temporary file left behind
  // would make the count 2.
  EXPECT_EQ(system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0);
}

TEST(FileOps, WhatThisSystemCreatesIsPrivateWhateverTheUmask) {
  // With a umask of 0 the requested modes reach the disk uncut, so the bits checked below come
  // from the functions themselves and not from the user's settings.
  const mode_t old_umask = ::umask(0);
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  ASSERT_TRUE(force_directories(dir + "/a/b"));
  ASSERT_TRUE(atomic_write_file(dir + "/a/b/c.ini", "x"));
  ASSERT_TRUE(append_file_bytes(dir + "/a/b/d.log", "x"));
  // Both values of the overwrite flag are tried, as a copy must be private either way and not take
  // over a mode by accident.
  ASSERT_TRUE(copy_file(dir + "/a/b/c.ini", dir + "/a/e", false));
  ASSERT_TRUE(copy_file(dir + "/a/b/c.ini", dir + "/a/f", true));
  // Files meant for everyone say so.
  ASSERT_TRUE(force_directories(dir + "/shared", kx_shared_folder_mode));
  ASSERT_TRUE(atomic_write_file(dir + "/shared/g.conf", "x", kx_shared_file_mode));
  ::umask(old_umask);
  // Folders keep the owner's execute bit, without which they could not be entered; files get none.
  // The two shared entries differ because they were created with the shared modes.
  const std::pair<const char*, unsigned> expected[] = {
      {"/a", 0700},   {"/a/b", 0700}, {"/a/b/c.ini", 0600}, {"/a/b/d.log", 0600},
      {"/a/e", 0600}, {"/a/f", 0600}, {"/shared", 0755},    {"/shared/g.conf", 0644},
  };
  for (const auto& [name, mode] : expected) EXPECT_EQ(file_mode_bits(dir + name), mode) << name;
  std::filesystem::remove_all(dir);
}

TEST(FileOps, NarrowingTakesOthersRightsFromOwnFilesButNeverFollowsALink) {
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  const TkxTempFolder outside_folder("kx_platform_test");
  const std::string& outside = outside_folder.path();
  ASSERT_TRUE(force_directories(dir + "/data", 0755));
  ASSERT_TRUE(atomic_write_file(dir + "/data/user_dict.db", "x", 0644));
  ASSERT_TRUE(atomic_write_file(dir + "/app.ini", "x", 0666));
  // This file can be reached by the file link and through the folder link, so its unchanged 0644
  // shows that neither was followed.
  ASSERT_TRUE(atomic_write_file(outside + "/elsewhere", "x", 0644));
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(::symlink((outside + "/elsewhere").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (dir + "/folder_link").c_str()), 0);
  narrow_to_owner_only(dir);
  EXPECT_EQ(file_mode_bits(dir), 0700u);
  EXPECT_EQ(file_mode_bits(dir + "/data"), 0700u);
  EXPECT_EQ(file_mode_bits(dir + "/data/user_dict.db"), 0600u);
  EXPECT_EQ(file_mode_bits(dir + "/app.ini"), 0600u);
  // What the links point at is not the profile's to change.
  EXPECT_EQ(file_mode_bits(outside + "/elsewhere"), 0644u);
  EXPECT_EQ(file_mode_bits(outside), 0700u);
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(outside);
}

TEST(FileOps, ADatabaseFileIsMadePrivateBeforeItIsOpened) {
  // Under 022 a file created with 0666 would end up as 0644, so the 0600 below has to be asked for
  // explicitly.
  const mode_t old_umask = ::umask(022);
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  prepare_private_database_file(dir + "/new.db");
  EXPECT_EQ(file_mode_bits(dir + "/new.db"), 0600u);
  // Also shows that the file exists: the empty optional of a missing file does not equal 0.
  EXPECT_EQ(file_size(dir + "/new.db"), 0);
  // An existing one and its journals are narrowed, their content kept.
  ASSERT_TRUE(atomic_write_file(dir + "/old.db", "db", 0644));
  // SQLite puts its write-ahead log and shared index beside the database under these suffixes.
  // Recent rows may sit in the log alone, so narrowing just the main file would leave them
  // readable.
  ASSERT_TRUE(atomic_write_file(dir + "/old.db-wal", "wal", 0644));
  ASSERT_TRUE(atomic_write_file(dir + "/old.db-shm", "shm", 0664));
  prepare_private_database_file(dir + "/old.db");
  for (const char* name : {"/old.db", "/old.db-wal", "/old.db-shm"})
    EXPECT_EQ(file_mode_bits(dir + name), 0600u) << name;
  EXPECT_EQ(read_file_bytes(dir + "/old.db").value_or(""), "db");
  // A link in the file's place is neither followed nor replaced.
  const TkxTempFolder outside_folder("kx_platform_test");
  const std::string& outside = outside_folder.path();
  ASSERT_TRUE(atomic_write_file(outside + "/target", "t", 0644));
  ASSERT_EQ(::symlink((outside + "/target").c_str(), (dir + "/linked.db").c_str()), 0);
  prepare_private_database_file(dir + "/linked.db");
  EXPECT_EQ(file_mode_bits(outside + "/target"), 0644u);
  ::umask(old_umask);
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(outside);
}

TEST(FileOps, MoveWithoutOverwriteKeepsAnExistingTarget) {
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  const std::string a = join_path(dir, "a"), b = join_path(dir, "b"), c = join_path(dir, "c");
  ASSERT_TRUE(atomic_write_file(a, "A"));
  ASSERT_TRUE(atomic_write_file(b, "B"));
  // A refused move must lose neither file: b keeps its content and a stays where it was.
  EXPECT_FALSE(move_file_no_overwrite(a, b));
  EXPECT_EQ(read_file_bytes(b).value_or(""), "B");
  EXPECT_TRUE(file_exists(a));
  EXPECT_TRUE(move_file_no_overwrite(a, c));
  EXPECT_FALSE(file_exists(a));
  EXPECT_EQ(read_file_bytes(c).value_or(""), "A");
  EXPECT_FALSE(copy_file(c, b, false));
  // Source and target are those of the refused call above, so the flag alone makes the difference.
  EXPECT_TRUE(copy_file(c, b, true));
  EXPECT_EQ(read_file_bytes(b).value_or(""), "A");
}

TEST(FileOps, IdentityChangesWhenAnotherFileIsMovedIntoPlace) {
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  const std::string path = join_path(dir, "base.db"), next = join_path(dir, "base.db.building");
  ASSERT_TRUE(atomic_write_file(path, "same size"));
  const std::optional<TkxFileIdentity> first = file_identity(path);
  ASSERT_TRUE(first);
  // Reading the identity twice must give equal values, or callers comparing them would see changes
  // that never happened.
  EXPECT_EQ(file_identity(path), first);
  EXPECT_EQ(first->size, 9);
  // Same length and, on a coarse clock, the same time: the moved file is
  // still another file.
  ASSERT_TRUE(atomic_write_file(next, "same text"));
  // Both files exist until this move, so they cannot have the same inode number. Deleting path
  // before writing next could let the number be used again.
  ASSERT_TRUE(move_file_replace(next, path));
  const std::optional<TkxFileIdentity> second = file_identity(path);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_FALSE(file_identity(join_path(dir, "missing")));
}

TEST(FileOps, AppendAndForceDirectories) {
  const TkxTempFolder folder("kx_platform_test");
  const std::string dir = join_path(folder.path(), "x/y/z");
  ASSERT_TRUE(force_directories(dir));
  const std::string path = join_path(dir, "log");
  ASSERT_TRUE(append_file_bytes(path, "a\n"));
  ASSERT_TRUE(append_file_bytes(path, "b\n"));
  EXPECT_EQ(read_file_bytes(path).value_or(""), "a\nb\n");
  // Two appended lines of two bytes each make 4; -1 stands for a missing file, as no size is
  // negative.
  EXPECT_EQ(file_size(path).value_or(-1), 4);
  EXPECT_FALSE(file_size(join_path(dir, "missing")));
}

TEST(FileOps, ARegularFileReaderRefusesFifosDevicesAndLargeFilesWithoutBlocking) {
  const TkxTempFolder dir_folder("kx_platform_test");
  const std::string& dir = dir_folder.path();
  const std::string fifo = join_path(dir, "fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string small = join_path(dir, "small");
  ASSERT_TRUE(atomic_write_file(small, "0123456789"));
  struct Case {
    std::string path;
    std::size_t cap;
    TkxFileReadStatus status;
    std::string bytes;
  };
  // The cap is inclusive: ten bytes pass with a cap of 10, while a cap of 9 gives too_large and no
  // bytes, not the first nine. /dev/zero has no end, so it must be turned away by its type and not
  // by reading it.
  const Case cases[] = {
      {small, 10, TkxFileReadStatus::ok, "0123456789"},
      {small, 9, TkxFileReadStatus::too_large, ""},
      {fifo, 100, TkxFileReadStatus::not_regular, ""},  // nobody writes it: a blocking open would hang here
      {"/dev/zero", 1 << 20, TkxFileReadStatus::not_regular, ""},
      {dir, 100, TkxFileReadStatus::not_regular, ""},
      {join_path(dir, "absent"), 100, TkxFileReadStatus::cannot_open, ""},
  };
  for (const Case& c : cases) {
    const TkxFileReadResult r = read_regular_file_bytes(c.path, c.cap);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.bytes, c.bytes) << c.path;
  }
  // The errno of the failed open is kept in the result, which lets the message be built later from
  // the result alone, whatever errno has become since.
  const TkxFileReadResult absent = read_regular_file_bytes(join_path(dir, "absent"), 100);
  EXPECT_EQ(absent.error_number, ENOENT);
  EXPECT_EQ(file_read_failure_text(absent, 100), "cannot open (errno 2: No such file or directory)");
  EXPECT_EQ(file_read_failure_text(read_regular_file_bytes(small, 9), 9), "larger than 9 bytes");
}

// Gives the lock tests a run-time folder of their own, so they cannot meet the locks of a running
// program. TearDown runs before the members are destroyed, so the address of env_ is withdrawn
// while it is still valid.
class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.values["XDG_RUNTIME_DIR"] = folder_.path();
    set_current_environment(&env_);
  }
  void TearDown() override { set_current_environment(nullptr); }
  TkxTempFolder folder_{"kx_platform_test"};
  FakeEnvironment env_;
};

TEST_F(NamedMutexTest, SecondHolderTimesOutUntilRelease) {
  TkxNamedMutex a("Local\\VireluneIme_Config_v1");
  // Both objects live in one process and one thread, so the lock has to exclude by object and not
  // merely by process.
  TkxNamedMutex b("Local\\VireluneIme_Config_v1");
  EXPECT_EQ(a.acquire(0), TkxMutexWait::mw_acquired);
  EXPECT_EQ(b.acquire(0), TkxMutexWait::mw_timeout);
  // A wait that is not zero must also end by itself when the holder does not let go.
  EXPECT_EQ(b.acquire(30), TkxMutexWait::mw_timeout);
  a.release();
  EXPECT_EQ(b.acquire(0), TkxMutexWait::mw_acquired);
  EXPECT_TRUE(b.held());
}

TEST_F(NamedMutexTest, DifferentNamesDoNotContend) {
  TkxNamedMutex a("Local\\one");
  TkxNamedMutex b("Local\\two");
  EXPECT_TRUE(a.try_acquire());
  EXPECT_TRUE(b.try_acquire());
  EXPECT_NE(a.file_path(), b.file_path());
}

TEST_F(NamedMutexTest, HolderThatDiesLeavesAnAbandonedLock) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TkxNamedMutex m("Local\\abandon");
    // _exit skips the destructor of m, which would release the lock in good order. The exit status
    // carries the outcome, since a failed expectation in the child would not reach the parent's
    // test result.
    _exit(m.acquire(1000) == TkxMutexWait::mw_acquired ? 0 : 1);  // no release
  }
  int status = 0;
  // Waiting for the child makes sure the holder is dead before the parent asks for the lock.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  TkxNamedMutex m("Local\\abandon");
  // mw_abandoned still means that the caller holds the lock. The release after it clears the mark,
  // so the next holder gets a plain mw_acquired.
  EXPECT_EQ(m.acquire(1000), TkxMutexWait::mw_abandoned);
  m.release();
  TkxNamedMutex again("Local\\abandon");
  EXPECT_EQ(again.acquire(0), TkxMutexWait::mw_acquired);
}

TEST_F(NamedMutexTest, ReleasingOnDestructionFreesTheName) {
  {
    // The block ends the life of a without a call to release, leaving the work to its destructor.
    TkxNamedMutex a("Global\\scoped");
    ASSERT_TRUE(a.try_acquire());
  }
  TkxNamedMutex b("Global\\scoped");
  EXPECT_EQ(b.acquire(0), TkxMutexWait::mw_acquired);
}

TEST(Digest, KnownVectors) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string s = "Four score and seven years ago";
  // With no input lookup3 does no mixing and returns its start value, 0xdeadbeef plus a length of
  // 0 and a seed of 0.
  EXPECT_EQ(lookup3_hash("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(lookup3_hash(s.data(), s.size(), 0), 0x17770551u);
  // The same bytes with another seed must give another hash, which shows that the seed is used.
  EXPECT_EQ(lookup3_hash(s.data(), s.size(), 1), 0xcd628161u);
}

TEST(Clock, LogTimestampForm) {
  // Fields are padded with zeros, the milliseconds to three digits: 12 becomes .012, where .12
  // would read as 120.
  EXPECT_EQ(format_log_timestamp({2026, 3, 7, 9, 5, 4, 12}), "2026-03-07 09:05:04.012");
  TkxManualClock clock(50);
  set_current_clock(&clock);
  clock.advance(25);
  EXPECT_EQ(current_clock().now_ms(), 75u);
  // Passing null brings back the default clock; this has to come before the local clock goes out
  // of scope.
  set_current_clock(nullptr);
  EXPECT_NE(current_clock().now_ms(), 75u);
}

}  // namespace
}  // namespace kx
