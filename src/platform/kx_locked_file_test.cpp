/*
 * Follows a journal file from one holder to the next, then checks what can never be claimed and
 * how folder entries are listed by prefix. Each test works in its own temporary folder on real
 * files, links and locks.
 */
#include "platform/kx_locked_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

TEST(LockedFile, OneHolderAtATimeAndTheNextClaimsWhatTheLastLeft) {
  const TkxTempFolder folder("kx_locked_file");
  const std::string path = folder.file("journal-1");
  auto holder = TkxLockedFile::create(path);
  ASSERT_TRUE(holder);
  EXPECT_FALSE(TkxLockedFile::create(path));  // the name is taken
  ASSERT_TRUE(holder->append("one\n"));
  ASSERT_TRUE(holder->append("two\n"));
  EXPECT_EQ(file_mode_bits(path), 0600u);
  EXPECT_FALSE(TkxLockedFile::claim(path));  // held

  // Another process cannot take it either while it is held.
  const pid_t child = ::fork();
  // The child inherits the holder's descriptor, but claim opens the file anew, and flock sets
  // separate opens against each other. Status 0 means the claim was refused; _exit leaves without
  // running the parent's cleanup.
  if (child == 0) _exit(TkxLockedFile::claim(path) ? 1 : 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  holder.reset();
  auto next = TkxLockedFile::claim(path);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->read_all().value_or(""), "one\ntwo\n");
  // Six bytes replace eight, so a missing truncation would show as leftover text.
  ASSERT_TRUE(next->replace("three\n"));
  EXPECT_EQ(next->read_all().value_or(""), "three\n");
  ASSERT_TRUE(next->remove());
  EXPECT_FALSE(file_exists(path));
  EXPECT_FALSE(TkxLockedFile::claim(path));
}

TEST(LockedFile, ALinkOrAFolderIsNeverClaimed) {
  const TkxTempFolder folder("kx_locked_file");
  ASSERT_TRUE(atomic_write_file(folder.file("target"), "theirs"));
  // The target is a regular file of this user, so the refusal below can only come from the link
  // itself.
  ASSERT_EQ(::symlink(folder.file("target").c_str(), folder.file("link").c_str()), 0);
  ASSERT_EQ(::mkdir(folder.file("dir").c_str(), 0700), 0);
  EXPECT_FALSE(TkxLockedFile::claim(folder.file("link")));
  EXPECT_FALSE(TkxLockedFile::claim(folder.file("dir")));
  EXPECT_FALSE(TkxLockedFile::claim(folder.file("absent")));
  EXPECT_FALSE(TkxLockedFile::create(folder.file("link")));
  EXPECT_EQ(read_file_bytes(folder.file("target")).value_or(""), "theirs");
}

TEST(LockedFile, EntriesOfAFolderByPrefix) {
  const TkxTempFolder folder("kx_locked_file");
  // Created out of order to show the sorting; "user.db" is shorter than the prefix and must not
  // match.
  for (const char* name : {"user.db-deferred-2", "user.db", "user.db-deferred-1", "other-deferred-1"})
    ASSERT_TRUE(atomic_write_file(folder.file(name), ""));
  EXPECT_EQ(folder_entries_with_prefix(folder.path(), "user.db-deferred-"),
            (std::vector<std::string>{"user.db-deferred-1", "user.db-deferred-2"}));
  // A folder that cannot be opened gives an empty list, not an error.
  EXPECT_TRUE(folder_entries_with_prefix(folder.file("absent"), "x").empty());
}

}  // namespace
}  // namespace kx
