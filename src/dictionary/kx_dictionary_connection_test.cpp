#include "dictionary/kx_dictionary_connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/kx_text.h"
#include "dictionary/testing/kx_sqlite_queries.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class ConnectionFolder : public TkxTempFolder {
 public:
  ConnectionFolder() : TkxTempFolder("kx_dict_connection_test") {}
};

using testing::query_text;

TEST(DictionaryConnectionTest, UserPragmasTurnOnTheWriteAheadLog) {
  ConnectionFolder folder;
  const std::string path = folder.file("user_dict.db");
  TkxSqliteConnection db(u16(path));
  // No open() comes first, so exec is expected to open the file itself.
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
  apply_user_dictionary_pragmas(db);
  EXPECT_EQ(query_text(db, u"PRAGMA journal_mode"), u"wal");
  // In SQLite's numbering, synchronous 1 is NORMAL and temp_store 2 is MEMORY. A negative
  // cache_size is in KiB, so -1024 means 1 MiB.
  EXPECT_EQ(query_text(db, u"PRAGMA synchronous"), u"1");
  EXPECT_EQ(query_text(db, u"PRAGMA temp_store"), u"2");
  EXPECT_EQ(query_text(db, u"PRAGMA cache_size"), u"-1024");
  EXPECT_EQ(query_text(db, u"PRAGMA busy_timeout"), u"100");
  EXPECT_EQ(query_text(db, u"PRAGMA journal_size_limit"), u"4194304");
  // A write after the switch puts content in the log. The log file is checked while db is still
  // open, because SQLite normally deletes it when the last connection closes.
  ASSERT_TRUE(db.exec(u"INSERT INTO t VALUES (2);"));
  EXPECT_TRUE(file_exists(path + "-wal"));
}

TEST(DictionaryConnectionTest, BasePragmasOnAReadOnlyConnection) {
  ConnectionFolder folder;
  const std::u16string path = u16(folder.file("dict_sc.db"));
  {
    // The writer lives in its own scope: a read-only open cannot create the file, so it must exist
    // and be released first.
    TkxSqliteConnection writer(path);
    ASSERT_TRUE(writer.exec(u"CREATE TABLE t(x);"));
  }
  TkxSqliteConnection db(path);
  ASSERT_TRUE(db.open(k_sqlite_open_readonly));
  apply_base_dictionary_pragmas(db);
  EXPECT_EQ(query_text(db, u"PRAGMA mmap_size"), u"0");
  EXPECT_EQ(query_text(db, u"PRAGMA cache_size"), u"-2048");
  EXPECT_EQ(query_text(db, u"PRAGMA temp_store"), u"2");
  // The read lock is held from the first read on: a writer beside it cannot
  // change the file.
  EXPECT_EQ(query_text(db, u"PRAGMA locking_mode"), u"exclusive");
  EXPECT_EQ(query_text(db, u"SELECT count(*) FROM t"), u"0");
  TkxSqliteConnection writer(path);
  ASSERT_TRUE(writer.open());
  EXPECT_FALSE(writer.exec(u"INSERT INTO t VALUES (1);"));
  EXPECT_NE(writer.errmsg().find(u"locked"), std::u16string::npos) << u8(writer.errmsg());
  // Closing gives up the lock. The same insert then succeeds, which shows that the lock was what
  // stopped it.
  db.close();
  EXPECT_TRUE(writer.exec(u"INSERT INTO t VALUES (1);"));
}

TEST(DictionaryConnectionTest, BasePragmasOnAReadWriteConnectionTakeNoLastingLock) {
  // A base the store had to create (or could open only for writing) keeps
  // SQLite's usual locking: it may be written, and others may write it.
  ConnectionFolder folder;
  const std::u16string path = u16(folder.file("dict_sc.db"));
  TkxSqliteConnection db(path);
  ASSERT_TRUE(db.open(k_sqlite_open_default));
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(x);"));
  apply_base_dictionary_pragmas(db);
  EXPECT_EQ(query_text(db, u"PRAGMA mmap_size"), u"0");
  EXPECT_EQ(query_text(db, u"PRAGMA locking_mode"), u"normal");
  EXPECT_EQ(query_text(db, u"SELECT count(*) FROM t"), u"0");
  // The temporary connection closes at the end of this statement, and the count of 1 below shows
  // that db sees its row.
  EXPECT_TRUE(TkxSqliteConnection(path).exec(u"INSERT INTO t VALUES (1);"));
  EXPECT_EQ(query_text(db, u"SELECT count(*) FROM t"), u"1");
}

TEST(DictionaryConnectionTest, DataVersionMovesOnlyForOtherConnectionsCommits) {
  ConnectionFolder folder;
  const std::u16string path = u16(folder.file("user_dict.db"));
  TkxSqliteConnection mine(path);
  TkxSqliteConnection other(path);
  ASSERT_TRUE(mine.exec(u"CREATE TABLE t(x);"));
  apply_user_dictionary_pragmas(mine);
  ASSERT_TRUE(other.open());

  std::int32_t start = 0;
  // Each version compared here is read through mine, since SQLite's data version is meaningful
  // only against earlier values from the same connection.
  ASSERT_TRUE(read_data_version(mine, start));
  ASSERT_TRUE(mine.exec(u"INSERT INTO t VALUES (1);"));
  std::int32_t after_own = 0;
  ASSERT_TRUE(read_data_version(mine, after_own));
  EXPECT_EQ(after_own, start);

  ASSERT_TRUE(other.exec(u"INSERT INTO t VALUES (2);"));
  std::int32_t after_other = 0;
  ASSERT_TRUE(read_data_version(mine, after_other));
  EXPECT_NE(after_other, start);
}

TEST(DictionaryConnectionTest, DataVersionOfAClosedConnectionIsNotRead) {
  ConnectionFolder folder;
  const std::string path = folder.file("never.db");
  TkxSqliteConnection db(u16(path));
  // 77 is an arbitrary marker: finding it again proves that a failed read leaves the output alone.
  std::int32_t version = 77;
  EXPECT_FALSE(read_data_version(db, version));
  EXPECT_EQ(version, 77);
  EXPECT_FALSE(db.opened());
  EXPECT_FALSE(file_exists(path));
}

TEST(DictionaryConnectionTest, HostCheckpointTruncatesTheLogAndReportsBusyReaders) {
  ConnectionFolder folder;
  const std::string path = folder.file("user_dict.db");
  TkxSqliteConnection store(u16(path));
  ASSERT_TRUE(store.exec(u"CREATE TABLE t(x);"));
  apply_user_dictionary_pragmas(store);
  ASSERT_TRUE(store.exec(u"INSERT INTO t VALUES (1), (2);"));
  ASSERT_GT(file_size(path + "-wal").value_or(0), 0);

  int busy = 0, log = 0, checkpointed = 0;
  std::u16string message;
  {
    // One of two rows is stepped, so the statement stays unfinished and holds its snapshot. The
    // insert beside it extends the log past that snapshot, and the checkpoint cannot truncate
    // until the reader ends.
    TkxSqliteStatement reading(store, u"SELECT x FROM t");
    ASSERT_EQ(store.step(reading.get()), k_sqlite_row);
    ASSERT_TRUE(TkxSqliteConnection(u16(path)).exec(u"INSERT INTO t VALUES (3);"));
    EXPECT_FALSE(checkpoint_user_dictionary(u16(path), busy, log, checkpointed, message));
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(starts_with(message, u"checkpoint busy=1 log="));
  }
  EXPECT_TRUE(checkpoint_user_dictionary(u16(path), busy, log, checkpointed, message));
  EXPECT_EQ(message, u"");
  EXPECT_EQ(busy, 0);
  // The fallback of -1 makes a missing log fail the test: the file must exist with length 0.
  EXPECT_EQ(file_size(path + "-wal").value_or(-1), 0);
}

}  // namespace
}  // namespace kx
