/*
 * Checks the run-time SQLite binding from the bottom up: loading and refusing library files, then
 * opening, reading and writing through a connection, then write-ahead log checkpoints and page
 * caches shared between connections. The tests run against the system's real SQLite, on files in
 * temporary folders or on in-memory databases, except where small fake libraries stand in to
 * provoke a refused load. Out-parameters are often filled with a wrong value before a call, so
 * that a call which leaves them untouched fails the test. Scoped statements are declared after
 * their connection, because destruction runs in reverse and a statement has to be finalised or
 * given back while its connection still exists.
 */
#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_sqlite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/testing/kx_sqlite_queries.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Tests that need a real database fail, rather than skip, on a machine where the loader cannot
// find this name.
constexpr char16_t k_system_library[] = u"libsqlite3.so.0";

class TempFolder : public TkxTempFolder {
 public:
  TempFolder() : TkxTempFolder("kx_sqlite_test") {}
};

using testing::query_text;
using testing::query_int64;

// ---------------------------------------------------------------------------
// Binding the library

TEST(SqliteLibTest, BindsTheSystemLibraryAndRefusesOneWithoutTheEntryPoints) {
  TkxSqliteLib lib;
  // Two different refusals: this library can be loaded but has none of the entry points, while the
  // path below cannot be loaded at all. Neither may leave the binding marked as loaded.
  EXPECT_FALSE(lib.load(u"libm.so.6"));
  EXPECT_FALSE(lib.loaded());
  EXPECT_FALSE(lib.load(u"/nonexistent/libsqlite3.so.0"));
  EXPECT_FALSE(lib.loaded());

  // The same object is used on purpose: a refused load must leave it able to take a good library
  // afterwards.
  ASSERT_TRUE(lib.load(k_system_library));
  EXPECT_TRUE(lib.loaded());
  // Once loaded, the name is not looked at again.
  EXPECT_TRUE(lib.load(u"libm.so.6"));
  EXPECT_TRUE(lib.loaded());

  lib.unload();
  EXPECT_FALSE(lib.loaded());
  // A non-null pointer that is only compared, never followed. It shows that open sets the handle
  // to null even when it answers an error without reaching SQLite.
  TkxSqliteDb* db = reinterpret_cast<TkxSqliteDb*>(&lib);
  EXPECT_EQ(lib.open(u":memory:", db, k_sqlite_open_default), k_sqlite_error);
  EXPECT_EQ(db, nullptr);
}

// With nothing loaded, the check for a library comes before the check for a null statement. So
// step answers 1 here but 21 once a library is bound, and finalize and reset answer 1 here but 0
// then.
TEST(SqliteLibTest, UnloadedBindingAnswersErrorsWithoutTouchingSqlite) {
  TkxSqliteLib lib;
  TkxSqliteStmt* stmt = reinterpret_cast<TkxSqliteStmt*>(&lib);
  EXPECT_EQ(lib.prepare(nullptr, u"SELECT 1", stmt), k_sqlite_error);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_EQ(lib.close(nullptr), k_sqlite_error);
  EXPECT_EQ(lib.step(nullptr), k_sqlite_error);
  EXPECT_EQ(lib.finalize(nullptr), k_sqlite_error);
  EXPECT_EQ(lib.bind_text(nullptr, 1, u"x"), k_sqlite_error);
  EXPECT_EQ(lib.bind_int(nullptr, 1, 1), k_sqlite_error);
  EXPECT_EQ(lib.bind_int64(nullptr, 1, 1), k_sqlite_error);
  EXPECT_EQ(lib.column_text(nullptr, 0), u"");
  EXPECT_EQ(lib.column_int(nullptr, 0), 0);
  EXPECT_EQ(lib.column_int64(nullptr, 0), 0);
  EXPECT_EQ(lib.reset(nullptr), k_sqlite_error);
  EXPECT_EQ(lib.clear_bindings(nullptr), k_sqlite_error);
  EXPECT_EQ(lib.errmsg(nullptr), u"");
  EXPECT_EQ(lib.exec(nullptr, u"SELECT 1"), k_sqlite_error);
}

// Builds shared libraries that export every entry point but one, with a C
// compiler from PATH; the tests that need them are skipped without one.
class FakeSqliteLibraryTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, because compiling is slow: one complete library for omitted =
  // -1, then one for each of the fifteen entry points left out, sixteen in all. The first failed
  // build ends the loop and leaves s_available false.
  static void SetUpTestSuite() {
    s_folder = new TempFolder();
    s_available = build(-1, s_folder->file("libcomplete.so"));
    for (int omitted = 0; s_available && omitted < k_sqlite_entry_point_count; ++omitted) {
      s_available = build(omitted, s_folder->file("libwithout" + std::to_string(omitted) + ".so"));
    }
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the bodies can rely on all
    // the libraries being there.
    if (!s_available) GTEST_SKIP() << "no C compiler to build the fake libraries";
  }

  static std::u16string without(int omitted) {
    return s_folder->file16("libwithout" + std::to_string(omitted) + ".so");
  }
  static std::u16string complete() { return s_folder->file16("libcomplete.so"); }

 private:
  // Writes one C function for each export except number omitted; -1 matches no index and so leaves
  // none out. Loading only looks names up, so the functions need neither the real parameters nor
  // real behaviour.
  static bool build(int omitted, const std::string& output) {
    const std::string source = output + ".c";
    {
      // The inner block ends the stream's life, which flushes and closes the source before the
      // compiler reads it.
      std::ofstream out(source);
      for (int i = 0; i < k_sqlite_entry_point_count; ++i) {
        if (i != omitted) out << "int " << k_sqlite_entry_point_names[i] << "(void) { return 1; }\n";
      }
    }
    // The single quotes keep a folder name with spaces in one piece for the shell. The compiler's
    // messages are discarded, since a failure here only means that the tests are skipped.
    const std::string command = "cc -shared -fPIC -o '" + output + "' '" + source + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && file_exists(output);
  }

  static inline TempFolder* s_folder = nullptr;
  static inline bool s_available = false;
};

TEST_F(FakeSqliteLibraryTest, LibraryLackingAnyOneEntryPointIsRefused) {
  {
    // The control case: the complete fake must load, or the refusals below could come from the way
    // the fakes are built instead of from the one missing name.
    TkxSqliteLib lib;
    EXPECT_TRUE(lib.load(complete()));
  }
  for (int omitted = 0; omitted < k_sqlite_entry_point_count; ++omitted) {
    // Puts the name of the omitted export into a failure message; the index alone would say
    // little.
    SCOPED_TRACE(k_sqlite_entry_point_names[omitted]);
    TkxSqliteLib lib;
    EXPECT_FALSE(lib.load(without(omitted)));
    EXPECT_FALSE(lib.loaded());
  }
}

TEST_F(FakeSqliteLibraryTest, ConnectionSkipsIncompleteLibrariesForTheNextCandidate) {
  TempFolder folder;
  const std::u16string db_path = folder.file16("skip.db");
  // Each candidate fails in its own way until the last: no such file, a library with none of the
  // exports, one lacking entry 12, one lacking entry 0. Anything left bound from a refused library
  // would show in the query below, because the fake functions do nothing but return 1.
  TkxSqliteConnection db(db_path,
                         {u"/nonexistent/libsqlite3.so.0", u"libm.so.6", without(12), without(0), k_system_library});
  ASSERT_TRUE(db.open());
  EXPECT_EQ(query_int64(db, u"SELECT 40 + 2"), 42);
}

// Compares the whole list, so adding any further candidate, even after the system library, fails
// here.
TEST(SqliteDllCandidatesTest, OnlyTheSystemLibraryBySoname) {
  // No folder beside or relative to the program is ever tried.
  EXPECT_EQ(sqlite_dll_candidates(), std::vector<std::u16string>{k_system_library});
}

// ---------------------------------------------------------------------------
// Connections

TEST(SqliteConnectionTest, WithoutAnyLibraryEverythingAnswersNotOpen) {
  TempFolder folder;
  const std::string path = folder.file("none.db");
  // The second constructor replaces the default candidates; with the first one, the system library
  // would be found and the test would prove nothing.
  TkxSqliteConnection db(u16(path), {u"libm.so.6", u"/nonexistent/libsqlite3.so.0"});
  EXPECT_FALSE(db.open());
  EXPECT_FALSE(db.opened());
  EXPECT_EQ(db.errmsg(), u"sqlite not open");
  TkxSqliteStmt* stmt = reinterpret_cast<TkxSqliteStmt*>(&db);
  // prepare tries to open the connection first. When that fails, it must still set the statement
  // to null, since callers pass it on to finalize whatever prepare answered.
  EXPECT_FALSE(db.prepare(u"SELECT 1", stmt));
  EXPECT_EQ(stmt, nullptr);
  EXPECT_FALSE(db.exec(u"CREATE TABLE t(x)"));
  EXPECT_FALSE(db.enable_stable_query_plans());
  EXPECT_EQ(db.step(nullptr), k_sqlite_error);
  EXPECT_EQ(db.column_int(nullptr, 0), 0);
  EXPECT_EQ(db.column_int64(nullptr, 0), 0);
  EXPECT_EQ(db.column_text(nullptr, 0), u"");

  // Values that no failed checkpoint reports, so the -1 expected below must have been written by
  // the call.
  int busy = 7, log = 7, checkpointed = 7;
  std::u16string message = u"stale";
  EXPECT_FALSE(db.checkpoint_wal_truncate(busy, log, checkpointed, message));
  EXPECT_EQ(message, u"sqlite not open");
  EXPECT_EQ(busy, -1);
  EXPECT_EQ(log, -1);
  EXPECT_EQ(checkpointed, -1);
  // The path was good; no file appears because SQLite was never loaded to create one.
  EXPECT_FALSE(file_exists(path));
}

TEST(SqliteConnectionTest, StatementOperationsNeverOpenButPrepareAndExecDo) {
  TempFolder folder;
  const std::string path = folder.file("lazy.db");
  {
    TkxSqliteConnection db(u16(path));
    EXPECT_EQ(db.step(nullptr), k_sqlite_error);
    // False only because the connection is not open. On an open connection finalising null answers
    // true, as the test on null statements shows.
    EXPECT_FALSE(db.finalize(nullptr));
    EXPECT_FALSE(db.bind_text(nullptr, 1, u"a"));
    EXPECT_FALSE(db.bind_int(nullptr, 1, 1));
    EXPECT_FALSE(db.bind_int64(nullptr, 1, 1));
    EXPECT_FALSE(db.reset(nullptr));
    EXPECT_FALSE(db.clear_bindings(nullptr));
    EXPECT_EQ(db.errmsg(), u"sqlite not open");
    EXPECT_FALSE(db.opened());
    EXPECT_FALSE(file_exists(path));

    // prepare opens read-write and creates the missing file.
    TkxSqliteStatement stmt(db, u"SELECT 1");
    // The statement is destroyed before the connection, both at the end of this block, so the file
    // is closed by the time it is removed below.
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(db.opened());
    EXPECT_TRUE(file_exists(path));
  }
  // Brings back the missing file, so that exec has to create it just as prepare did.
  fs::remove(path);
  TkxSqliteConnection db(u16(path));
  EXPECT_TRUE(db.exec(u"CREATE TABLE t(x)"));
  EXPECT_TRUE(db.opened());
  EXPECT_TRUE(file_exists(path));
}

TEST(SqliteConnectionTest, FailedOpenKeepsTheLibraryAndCanBeRetried) {
  TempFolder folder;
  const std::string path = folder.file("later.db");
  TkxSqliteConnection db(u16(path));
  // Read-only refuses a missing file.
  EXPECT_FALSE(db.open(k_sqlite_open_readonly));
  EXPECT_FALSE(db.opened());
  EXPECT_EQ(db.errmsg(), u"sqlite not open");
  EXPECT_FALSE(db.opened_read_only());
  // The refused read-only attempt must not stick: the plain open adds the create flag and succeeds
  // on the same object.
  EXPECT_TRUE(db.open());
  EXPECT_TRUE(db.opened());
  EXPECT_TRUE(db.open(k_sqlite_open_readonly));  // already open: true at once
  EXPECT_FALSE(db.opened_read_only());           // and still read-write

  // SQLite itself takes an empty name as a request for a temporary database that vanishes on
  // close. The connection has to refuse it first, or writes would seem to succeed and then be
  // lost.
  TkxSqliteConnection empty_path(u"");
  EXPECT_FALSE(empty_path.open());
  EXPECT_FALSE(empty_path.exec(u"SELECT 1"));
}

TEST(SqliteConnectionTest, CloseAndReopenKeepTheData) {
  TempFolder folder;
  TkxSqliteConnection db(folder.file16("reopen.db"));
  // One exec runs several statements separated by semicolons; prepare would compile only the first
  // of them.
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (5);"));
  db.close();
  EXPECT_FALSE(db.opened());
  EXPECT_EQ(db.errmsg(), u"sqlite not open");
  db.close();  // closing twice is harmless
  EXPECT_TRUE(db.open());
  EXPECT_EQ(query_int64(db, u"SELECT x FROM t"), 5);
}

TEST(SqliteConnectionTest, MemoryUseGrowsWithThePagesReadAndTheStatementsKept) {
  TempFolder folder;
  TkxSqliteConnection db(folder.file16("memory.db"));
  const TkxSqliteConnection::TkxMemoryUse closed = db.memory_use();
  EXPECT_EQ(closed.page_cache, -1);
  EXPECT_EQ(closed.schema, -1);
  EXPECT_EQ(closed.statements, -1);

  // Rows over many pages, read back through the page cache.
  ASSERT_TRUE(db.exec(u"PRAGMA cache_size=-4096; CREATE TABLE t(x TEXT);"));
  // The recursive query counts from 1 to 4000, and printf pads each number with zeros to 500
  // digits: 4000 times 500 makes about two million bytes of text.
  ASSERT_TRUE(
      db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
              u"INSERT INTO t SELECT printf('%0500d', i) FROM n;"));
  db.close();
  ASSERT_TRUE(db.open());
  const TkxSqliteConnection::TkxMemoryUse fresh = db.memory_use();
  ASSERT_GE(fresh.page_cache, 0);
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM t WHERE length(x) = 500"), 4000);
  // Left unfinalised while the counters are read, so that the statement memory has something to
  // count. Finalising it must then bring that figure down.
  TkxSqliteStmt* kept = nullptr;
  ASSERT_TRUE(db.prepare(u"SELECT x FROM t WHERE rowid = ?1", kept));
  const TkxSqliteConnection::TkxMemoryUse read = db.memory_use();
  // The scan went through about two megabytes of pages; the cache holds them.
  EXPECT_GT(read.page_cache, fresh.page_cache + 512 * 1024);
  EXPECT_GT(read.schema, 0);
  EXPECT_GT(read.statements, 0);
  EXPECT_TRUE(db.finalize(kept));
  EXPECT_LT(db.memory_use().statements, read.statements);
}

TEST(SqliteConnectionTest, ReadOnlyConnectionRefusesWrites) {
  TempFolder folder;
  const std::u16string path = folder.file16("ro.db");
  {
    // Creates the file first, since a read-only open refuses a missing one. The block closes the
    // writer before the reader opens.
    TkxSqliteConnection writer(path);
    ASSERT_TRUE(writer.exec(u"CREATE TABLE t(x)"));
  }
  TkxSqliteConnection reader(path);
  ASSERT_TRUE(reader.open(k_sqlite_open_readonly));
  EXPECT_TRUE(reader.opened_read_only());
  EXPECT_FALSE(reader.exec(u"INSERT INTO t VALUES (1)"));
  EXPECT_NE(reader.errmsg().find(u"readonly"), std::u16string::npos);
  // Reading still works after the refused insert, and the count of 0 shows that no row slipped in.
  EXPECT_EQ(query_int64(reader, u"SELECT count(*) FROM t"), 0);
  // Reopened read-write, it writes.
  reader.close();
  // False after a close, as the answer needs an open connection and not just the last flags used.
  EXPECT_FALSE(reader.opened_read_only());
  ASSERT_TRUE(reader.open());
  EXPECT_FALSE(reader.opened_read_only());
  EXPECT_TRUE(reader.exec(u"INSERT INTO t VALUES (1)"));
}

TEST(SqliteConnectionTest, TextAndIntegersCrossUnchanged) {
  // An in-memory database lives exactly as long as its connection, so each test that uses one
  // starts empty and leaves no file.
  TkxSqliteConnection db(u":memory:");
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, n INTEGER)"));
  struct Case {
    std::u16string text;
    std::int64_t number;
  };
  // The numbers include the largest 32-bit value and two that do not fit in 32 bits, which a cut
  // to int anywhere on the way would change.
  const std::vector<Case> cases = {
      {u"", 0},
      {u"ni'hao", -1},
      {u"雾笺输入法", 2147483647},
      // Characters outside the Basic Multilingual Plane travel as surrogate pairs.
      {u"\U00020000\U0001F600x", 1700000000123LL},
      {u"tab\tand\nnewline", -4000000000LL},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TkxSqliteStatement insert(db, u"INSERT INTO t(id, s, n) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(insert.ok());
    EXPECT_TRUE(db.bind_int(insert.get(), 1, static_cast<int>(i)));
    EXPECT_TRUE(db.bind_text(insert.get(), 2, cases[i].text));
    EXPECT_TRUE(db.bind_int64(insert.get(), 3, cases[i].number));
    EXPECT_EQ(db.step(insert.get()), k_sqlite_done);

    // typeof is read as well because column_text gives an empty string for both NULL and an empty
    // text; only the type name tells the two apart.
    TkxSqliteStatement select(db, u"SELECT s, n, typeof(s) FROM t WHERE id = ?1");
    ASSERT_TRUE(db.bind_int(select.get(), 1, static_cast<int>(i)));
    ASSERT_EQ(db.step(select.get()), k_sqlite_row);
    EXPECT_EQ(db.column_text(select.get(), 0), cases[i].text);
    EXPECT_EQ(db.column_int64(select.get(), 1), cases[i].number);
    // An empty string is stored as an empty text, never as NULL.
    EXPECT_EQ(db.column_text(select.get(), 2), u"text");
    EXPECT_EQ(db.step(select.get()), k_sqlite_done);
  }
  EXPECT_EQ(query_text(db, u"SELECT NULL"), u"");
  // Exactly the first case matches. A NULL would not be counted, because comparing NULL with '' is
  // not true in SQL.
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM t WHERE s = ''"), 1);
}

// A column's bytes decode as u16 decodes them, malformed ones included, and
// the text comes with the capacity u16 gives it.
TEST(SqliteConnectionTest, ColumnTextsDecodeAsTheCodecDoes) {
  TkxSqliteConnection db(u":memory:");
  // The expected texts are not written out: each is what u16 makes of the same bytes. The longer
  // mixed case decodes to nine UTF-16 units, more than the seven libstdc++ keeps inside the string
  // object, so it also covers a text on the heap.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"ascii", "zhongguo"},
      {"han", "\xE4\xB8\xAD\xE5\x9B\xBD"},
      {"mixed, past the short-string room",
       "ni\xE4\xB8\xAD"
       "hao\xE5\x9B\xBD"
       "ma"},
      {"two-byte",
       "l\xC3\xBC"
       "e"},
      {"four-byte",
       "\xF0\xA0\x80\x80"
       "a"},
      {"lone continuation",
       "a\x80"
       "b"},
      {"cut short at the end", "\xE4\xB8"},
      {"overlong", "\xE0\x80\x80"},
      {"surrogate half",
       "\xED\xA0\x80"
       "x"},
      {"malformed between han", "\xE4\xB8\xAD\xFF\xE4\xB8\xAD"},
  };
  for (const auto& [note, bytes] : cases) {
    // The bytes go in as a hexadecimal blob literal cast to TEXT. bind_text takes UTF-16 and could
    // not carry malformed UTF-8, while the cast keeps the bytes as they are.
    std::u16string sql = u"SELECT CAST(X'";
    for (const char c : bytes) {
      // Where char is signed, a byte such as E4 would be negative and give a negative index. As
      // unsigned it splits into 14 and 4, the digits E and 4.
      const auto b = static_cast<unsigned char>(c);
      sql += u"0123456789ABCDEF"[b >> 4];
      sql += u"0123456789ABCDEF"[b & 0x0F];
    }
    sql += u"' AS TEXT)";
    TkxSqliteStatement select(db, sql);
    ASSERT_TRUE(select.ok()) << note;
    ASSERT_EQ(db.step(select.get()), k_sqlite_row) << note;
    const std::u16string text = db.column_text(select.get(), 0);
    const std::u16string expected = u16(bytes);
    EXPECT_EQ(text, expected) << note;
    EXPECT_EQ(text.capacity(), expected.capacity()) << note;
  }
}

// A column vouches for its text only when it is stored as TEXT in exactly
// that text's UTF-8: not a number, a blob or NULL read as text, not bytes the
// codec had to repair, not a value with a NUL inside.
TEST(SqliteConnectionTest, ColumnTextSaysWhetherTheValueIsStoredAsThatText) {
  TkxSqliteConnection db(u":memory:");
  struct Case {
    const char16_t* value;  // an SQL expression
    std::u16string text;
    bool stored_exactly;
  };
  // The blob 7A68 holds the bytes of zh and reads as that text, yet it is not TEXT. The last value
  // is a, NUL, b: the text read ends at the NUL, so it is shorter than what is stored.
  const std::vector<Case> cases = {
      {u"'zhongguo'", u"zhongguo", true},
      {u"' Zhong guo '", u" Zhong guo ", true},
      {u"'ni\u4E2Dhao\u56FD'", u"ni\u4E2Dhao\u56FD", true},
      {u"''", u"", true},
      {u"12", u"12", false},
      {u"X'7A68'", u"zh", false},
      {u"NULL", u"", false},
      {u"CAST(X'E4B8' AS TEXT)", u16("\xE4\xB8"), false},
      {u"CAST(X'610062' AS TEXT)", u"a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.value));
    TkxSqliteStatement select(db, u"SELECT " + std::u16string(c.value));
    ASSERT_TRUE(select.ok());
    ASSERT_EQ(db.step(select.get()), k_sqlite_row);
    // Starts as the opposite of the expected answer, so a call that forgets to set it fails in
    // both directions.
    bool stored_exactly = !c.stored_exactly;
    EXPECT_EQ(db.column_text(select.get(), 0, stored_exactly), c.text);
    EXPECT_EQ(stored_exactly, c.stored_exactly);
  }
  // This connection is never opened, and reading a column does not open it. The flag must still be
  // set to false, or a caller would trust a text that was never read.
  TkxSqliteConnection closed(u":memory:");
  bool stored_exactly = true;
  EXPECT_EQ(closed.column_text(nullptr, 0, stored_exactly), u"");
  EXPECT_FALSE(stored_exactly);
}

TEST(SqliteConnectionTest, ResetAndClearBindingsReuseAStatement) {
  TkxSqliteConnection db(u":memory:");
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER)"));
  TkxSqliteStatement insert(db, u"INSERT INTO t(k, v) VALUES (?1, ?2)");
  ASSERT_TRUE(insert.ok());
  for (int v = 1; v <= 3; ++v) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    EXPECT_TRUE(db.bind_text(insert.get(), 1, u"k" + int_to_text(v)));
    KX_GCC12_BOGUS_RESTRICT_END
    EXPECT_TRUE(db.bind_int(insert.get(), 2, v * 10));
    EXPECT_EQ(db.step(insert.get()), k_sqlite_done);
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the next turn
    // depends on this. A reset alone keeps the old bindings; clearing them is the separate step
    // below.
    EXPECT_TRUE(db.reset(insert.get()));
    EXPECT_TRUE(db.clear_bindings(insert.get()));
  }
  // Cleared bindings are NULL: the key is NULL, which a TEXT PRIMARY KEY of a
  // rowid table accepts, and v reads as 0.
  EXPECT_EQ(db.step(insert.get()), k_sqlite_done);
  // 10 + 20 + 30; the fourth row has a NULL v, which sum leaves out.
  EXPECT_EQ(query_int64(db, u"SELECT sum(v) FROM t"), 60);
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM t WHERE k IS NULL AND v IS NULL"), 1);
}

// The rows of one cached statement run: count and sum of the rows whose key
// is ?1, or of every row while ?2 is left unbound (NULL).
std::pair<std::int64_t, std::int64_t> cached_count(TkxSqliteConnection& db, const std::u16string* key) {
  // With a key, ?2 is bound to 1, the second condition is false and only k = ?1 selects rows.
  // coalesce turns the NULL that sum gives over no rows into 0.
  TkxCachedStatement stmt(db, u"SELECT count(*), coalesce(sum(v), 0) FROM t WHERE k = ?1 OR ?2 IS NULL");
  // The pairs -1, -2 and -3 tell a failed prepare, bind or step apart in the test's message; no
  // real count is negative.
  if (!stmt.ok()) return {-1, -1};
  if (key != nullptr && (!db.bind_text(stmt.get(), 1, *key) || !db.bind_int(stmt.get(), 2, 1))) return {-2, -2};
  if (db.step(stmt.get()) != k_sqlite_row) return {-3, -3};
  return {db.column_int64(stmt.get(), 0), db.column_int64(stmt.get(), 1)};
}

TEST(SqliteConnectionTest, CachedStatementGivesTheRowsOfAFreshOneAndIsKeptIdle) {
  TkxSqliteConnection db(u":memory:");
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(k TEXT, v INTEGER)"));
  ASSERT_TRUE(db.exec(u"INSERT INTO t VALUES ('a', 1), ('a', 2), ('b', 4)"));
  const std::u16string a = u"a";
  const std::u16string b = u"b";
  // The two rows of a hold 1 and 2, so count 2 and sum 3. The call's statement has gone back to
  // the connection by the time it returns, hence one idle statement.
  EXPECT_EQ(cached_count(db, &a), std::make_pair(std::int64_t{2}, std::int64_t{3}));
  EXPECT_EQ(db.idle_statement_count(), 1u);
  // Taken again: the bindings of the last run are gone, so the unbound ?2
  // is NULL and every row counts, as with a new statement.
  EXPECT_EQ(cached_count(db, nullptr), std::make_pair(std::int64_t{3}, std::int64_t{7}));
  EXPECT_EQ(cached_count(db, &b), std::make_pair(std::int64_t{1}, std::int64_t{4}));
  EXPECT_EQ(db.idle_statement_count(), 1u);

  // The same SQL taken twice at once: both run; one stays idle afterwards.
  {
    TkxCachedStatement outer(db, u"SELECT k FROM t ORDER BY v");
    ASSERT_TRUE(outer.ok());
    ASSERT_EQ(db.step(outer.get()), k_sqlite_row);
    {
      TkxCachedStatement inner(db, u"SELECT k FROM t ORDER BY v");
      ASSERT_TRUE(inner.ok());
      // Taking a statement removes it from the idle ones, so the inner one has to be prepared
      // anew. Were the handle shared, stepping the inner one would move the outer one's position.
      EXPECT_NE(inner.get(), outer.get());
      ASSERT_EQ(db.step(inner.get()), k_sqlite_row);
      EXPECT_EQ(db.column_text(inner.get(), 0), u"a");
    }
    EXPECT_EQ(db.step(outer.get()), k_sqlite_row);
  }
  // One for the counting query and one for the ORDER BY text, although two statements of that text
  // were given back.
  EXPECT_EQ(db.idle_statement_count(), 2u);

  // A change of the schema (through exec) finalises the idle statements.
  ASSERT_TRUE(db.exec(u"ALTER TABLE t ADD COLUMN w INTEGER"));
  EXPECT_EQ(db.idle_statement_count(), 0u);
  EXPECT_EQ(cached_count(db, &a), std::make_pair(std::int64_t{2}, std::int64_t{3}));

  // Past the limit the oldest idle statements are finalised.
  for (std::size_t i = 0; i < TkxSqliteConnection::k_idle_statement_limit + 5; ++i) {
    TkxCachedStatement stmt(db, u"SELECT " + int_to_text(static_cast<std::int64_t>(i)));
    ASSERT_TRUE(stmt.ok());
  }
  EXPECT_EQ(db.idle_statement_count(), TkxSqliteConnection::k_idle_statement_limit);

  // A failed prepare keeps nothing.
  { EXPECT_FALSE(TkxCachedStatement(db, u"SELECT k FROM missing_table").ok()); }
  EXPECT_EQ(db.idle_statement_count(), TkxSqliteConnection::k_idle_statement_limit);
}

// A lone BEGIN or COMMIT cannot change the schema, so the statements kept
// idle stay prepared across it; every other exec finalises them.
TEST(SqliteConnectionTest, IdleStatementsOutliveALoneBeginOrCommitOnly) {
  TkxSqliteConnection db(u":memory:");
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(k TEXT, v INTEGER)"));
  ASSERT_TRUE(db.exec(u"INSERT INTO t VALUES ('a', 1), ('a', 2), ('b', 4)"));
  struct TkxCase {
    const char16_t* sql;
    bool keeps;
  };
  // The cases run in this order as one script, because each leaves the transaction open or closed
  // for the next and SQLite refuses a BEGIN inside another. END is SQLite's other word for COMMIT
  // and keeps the statements too; ROLLBACK does not, and neither does a text that goes on after
  // its BEGIN or COMMIT.
  const TkxCase cases[] = {
      {u"BEGIN IMMEDIATE;", true},
      {u"INSERT INTO t VALUES ('a', 8)", false},
      {u" commit transaction ; ", true},
      {u"begin", true},
      {u"ROLLBACK;", false},
      {u"BEGIN DEFERRED TRANSACTION", true},
      {u"END;", true},
      {u"BEGIN; CREATE TABLE u(x); COMMIT;", false},
      {u"BEGIN EXCLUSIVE", true},
      {u"COMMIT; DROP TABLE u;", false},
  };
  const std::u16string a = u"a";
  std::int64_t a_rows = 2;
  for (const TkxCase& c : cases) {
    SCOPED_TRACE(u8(c.sql));
    // Also refills the idle list on each turn: after a case that finalised everything, this call
    // prepares the statement again, so the next check starts from exactly one.
    EXPECT_EQ(cached_count(db, &a).first, a_rows);
    ASSERT_EQ(db.idle_statement_count(), 1u);
    ASSERT_TRUE(db.exec(c.sql));
    EXPECT_EQ(db.idle_statement_count(), c.keeps ? 1u : 0u);
    // The insert adds a third row for a, and the commit that follows keeps it, so the later
    // ROLLBACK, which ends a different transaction, does not take it back.
    if (u8(c.sql).rfind("INSERT", 0) == 0) a_rows = 3;
  }
  // The statement kept across the last BEGIN sees the rows as they stand.
  EXPECT_EQ(cached_count(db, &a).first, 3);
  // The table u was created and dropped by the script. Its absence shows that the statement after
  // COMMIT in the last case really ran.
  EXPECT_FALSE(db.exec(u"SELECT x FROM u"));
}

// Texts of the rows a LIKE pattern finds through one statement kept idle
// between patterns.
std::vector<std::u16string> kept_like_texts(TkxSqliteConnection& db, std::u16string_view sql,
                                            const std::u16string& pattern) {
  std::vector<std::u16string> texts;
  TkxCachedStatement stmt(db, sql);
  // A made-up text instead of an empty list, because an empty list is the right answer for a
  // pattern that matches nothing.
  if (!stmt.ok() || !db.bind_text(stmt.get(), 1, pattern)) return {u"(not run)"};
  while (db.step(stmt.get()) == k_sqlite_row) texts.push_back(db.column_text(stmt.get(), 0));
  return texts;
}

TEST(SqliteConnectionTest, StablePlansKeepOneStatementForEveryLikePattern) {
  TkxSqliteConnection db(u":memory:");
  EXPECT_FALSE(db.enable_stable_query_plans());  // not open yet
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(p TEXT, x TEXT, w INTEGER)"));
  // An ordinary index compares case, while LIKE ignores it for ASCII letters, so no plan can use
  // this index for the pattern. That is the kind of schema stable plans ask for.
  ASSERT_TRUE(db.exec(u"CREATE INDEX t_p ON t(p)"));
  ASSERT_TRUE(db.exec(u"INSERT INTO t VALUES ('zhong', 'a', 3), ('zhao', 'b', 2), ('Zhu', 'c', 1), ('chong', 'd', 4)"));
  ASSERT_TRUE(db.enable_stable_query_plans());
  const std::u16string sql = u"SELECT x FROM t WHERE p LIKE ?1 ORDER BY w DESC";
  using Texts = std::vector<std::u16string>;
  // The rows come by falling weight: zh% gives weights 3, 2, 1, and %ong gives chong with 4 before
  // zhong with 3. ZHU finds Zhu because LIKE ignores ASCII case.
  const struct {
    std::u16string pattern;
    Texts texts;
  } cases[] = {
      {u"zh%", {u"a", u"b", u"c"}}, {u"%ong", {u"d", u"a"}}, {u"ZHU", {u"c"}}, {u"q%", {}}, {u"zh%o%", {u"a", u"b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kept_like_texts(db, sql, c.pattern), c.texts) << u8(c.pattern);
    // Stays at 1 over all five patterns: the same statement is taken, bound to a new pattern and
    // given back each time.
    EXPECT_EQ(db.idle_statement_count(), 1u);
  }
}

TEST(SqliteConnectionTest, CachedStatementHoldsNoLockAndClosesWithItsConnection) {
  TempFolder folder;
  const std::u16string path = folder.file16("cached.db");
  TkxSqliteConnection reader(path);
  ASSERT_TRUE(reader.exec(u"CREATE TABLE t(k TEXT, v INTEGER)"));
  ASSERT_TRUE(reader.exec(u"INSERT INTO t VALUES ('a', 1), ('b', 2), ('c', 3)"));
  {
    // Left after its first row: a statement still stepping holds the read.
    TkxCachedStatement stmt(reader, u"SELECT k FROM t");
    ASSERT_TRUE(stmt.ok());
    ASSERT_EQ(reader.step(stmt.get()), k_sqlite_row);
  }
  ASSERT_EQ(reader.idle_statement_count(), 1u);
  // The idle statement was reset: another connection can write at once.
  TkxSqliteConnection writer(path);
  // Without a wait, a read lock left behind would make the insert fail at once rather than be
  // hidden by a delay.
  ASSERT_TRUE(writer.exec(u"PRAGMA busy_timeout=0"));
  EXPECT_TRUE(writer.exec(u"INSERT INTO t VALUES ('d', 4)"));

  // The close finalises the idle statements; the reopened connection
  // prepares anew.
  reader.close();
  EXPECT_EQ(reader.idle_statement_count(), 0u);
  ASSERT_TRUE(reader.open());
  TkxCachedStatement again(reader, u"SELECT count(*) FROM t");
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(reader.step(again.get()), k_sqlite_row);
  // The three first rows and the writer's one; the count comes from a statement prepared after the
  // reopen.
  EXPECT_EQ(reader.column_int(again.get(), 0), 4);
}

TEST(SqliteConnectionTest, FailuresAnswerFalseOrTheirResultCode) {
  TkxSqliteConnection db(u":memory:");
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(k TEXT PRIMARY KEY NOT NULL)"));

  TkxSqliteStmt* stmt = reinterpret_cast<TkxSqliteStmt*>(&db);
  EXPECT_FALSE(db.prepare(u"SELEC k FROM t", stmt));
  EXPECT_EQ(stmt, nullptr);
  EXPECT_NE(db.errmsg().find(u"syntax error"), std::u16string::npos);
  // Names are resolved while SQLite compiles, so a missing table already fails in prepare and no
  // statement comes out.
  EXPECT_FALSE(db.prepare(u"SELECT k FROM missing_table", stmt));
  EXPECT_NE(db.errmsg().find(u"no such table"), std::u16string::npos);
  EXPECT_FALSE(db.exec(u"INSERT INTO missing_table VALUES (1)"));

  TkxSqliteStatement insert(db, u"INSERT INTO t(k) VALUES (?1)");
  ASSERT_TRUE(insert.ok());
  // The statement has one parameter and numbering starts at 1, so both 2 and 0 are out of range.
  // The failed binds leave it usable, as the insert below shows.
  EXPECT_FALSE(db.bind_text(insert.get(), 2, u"out of range"));
  EXPECT_FALSE(db.bind_int(insert.get(), 0, 1));
  EXPECT_TRUE(db.bind_text(insert.get(), 1, u"a"));
  EXPECT_EQ(db.step(insert.get()), k_sqlite_done);
  EXPECT_TRUE(db.reset(insert.get()));
  // The same key again violates the primary key: the step answers the
  // constraint code, and reset reports it too.
  EXPECT_EQ(db.step(insert.get()), 19);
  // The false repeats the failure of the last step; it does not mean that the statement still
  // needs a reset.
  EXPECT_FALSE(db.reset(insert.get()));
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM t"), 1);
}

TEST(SqliteConnectionTest, EmptySqlGivesNoStatementAndNullStatementsAreSafe) {
  TkxSqliteConnection db(u":memory:");
  TkxSqliteStmt* stmt = reinterpret_cast<TkxSqliteStmt*>(&db);
  // Also opens the connection, which the checks on null statements below depend on: unopened, step
  // would answer 1 and finalize false.
  EXPECT_TRUE(db.prepare(u"", stmt));
  EXPECT_EQ(stmt, nullptr);
  EXPECT_TRUE(db.prepare(u"  -- only a comment", stmt));
  EXPECT_EQ(stmt, nullptr);
  // prepare succeeded here, so ok has to look at the handle as well; otherwise callers would go on
  // to step a null statement.
  EXPECT_FALSE(TkxSqliteStatement(db, u"").ok());

  EXPECT_EQ(db.step(nullptr), k_sqlite_misuse);
  EXPECT_FALSE(db.bind_text(nullptr, 1, u"x"));
  EXPECT_FALSE(db.bind_int(nullptr, 1, 1));
  EXPECT_FALSE(db.bind_int64(nullptr, 1, 1));
  EXPECT_FALSE(db.clear_bindings(nullptr));
  EXPECT_EQ(db.column_text(nullptr, 0), u"");
  EXPECT_EQ(db.column_int(nullptr, 0), 0);
  EXPECT_TRUE(db.reset(nullptr));
  EXPECT_TRUE(db.finalize(nullptr));
}

TEST(SqliteConnectionTest, SeparateConnectionsEachBindTheLibrary) {
  TempFolder folder;
  const std::u16string path = folder.file16("shared.db");
  // Held by pointer so that it can be destroyed in the middle of the test, while the second
  // connection goes on.
  auto first = std::make_unique<TkxSqliteConnection>(path);
  TkxSqliteConnection second(path);
  ASSERT_TRUE(first->exec(u"CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
  ASSERT_TRUE(second.open());
  // Freeing one connection releases only its own reference to the library.
  first.reset();
  EXPECT_EQ(query_int64(second, u"SELECT count(*) FROM t"), 1);
}

// ---------------------------------------------------------------------------
// Write-ahead log checkpoints

class WalCheckpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = m_folder.file16("wal.db");
    m_writer = std::make_unique<TkxSqliteConnection>(m_path);
    // The WAL mode is stored in the file, so every connection opened on it later uses the log as
    // well. The writer stays open through each test because the last connection to close would
    // checkpoint the log and delete it.
    ASSERT_TRUE(m_writer->exec(u"PRAGMA journal_mode=WAL;"));
    ASSERT_TRUE(m_writer->exec(u"CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
  }

  // Declared before the writer and so destroyed after it: the database is closed before its folder
  // goes.
  TempFolder m_folder;
  std::u16string m_path;
  std::unique_ptr<TkxSqliteConnection> m_writer;
};

TEST_F(WalCheckpointTest, ActiveReaderMakesTheCheckpointBusy) {
  TkxSqliteConnection reader(m_path);
  TkxSqliteStatement reading(reader, u"SELECT x FROM t");
  ASSERT_TRUE(reading.ok());
  ASSERT_EQ(reader.step(reading.get()), k_sqlite_row);  // holds its snapshot of the log
  // In WAL mode a writer does not wait for readers. The new row lands in the log behind the
  // reader's snapshot, and the log cannot be cut to nothing while that snapshot is in use.
  ASSERT_TRUE(m_writer->exec(u"INSERT INTO t VALUES (4);"));

  TkxSqliteConnection checkpointer(m_path);
  int busy = 0, log = 0, checkpointed = 0;
  std::u16string message;
  EXPECT_FALSE(checkpointer.checkpoint_wal_truncate(busy, log, checkpointed, message));
  EXPECT_EQ(busy, 1);
  EXPECT_GT(log, 0);
  EXPECT_GE(checkpointed, 0);
  // Built from the counts the call returned, since the number of frames depends on how SQLite lays
  // out its pages.
  const std::u16string expected =
      u"checkpoint busy=1 log=" + int_to_text(log) + u" checkpointed=" + int_to_text(checkpointed);
  EXPECT_EQ(message, expected);
}

TEST_F(WalCheckpointTest, IdleLogIsCheckpointedAndTruncated) {
  TkxSqliteConnection checkpointer(m_path);
  // Start values that a checkpoint cannot report, and a stale message that success has to clear.
  int busy = -5, log = -5, checkpointed = -5;
  std::u16string message = u"stale";
  EXPECT_TRUE(checkpointer.checkpoint_wal_truncate(busy, log, checkpointed, message));
  EXPECT_EQ(message, u"");
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(log, checkpointed);
  const auto wal_size = file_size(u8(m_path) + "-wal");
  // The file must still exist, at zero length: TRUNCATE empties the log and does not remove it,
  // and the open writer keeps it from being deleted.
  ASSERT_TRUE(wal_size.has_value());
  EXPECT_EQ(*wal_size, 0);
  EXPECT_EQ(query_int64(checkpointer, u"SELECT count(*) FROM t"), 3);
}

TEST(SqliteCheckpointTest, ConnectionThatCannotOpenReportsNotOpen) {
  // SQLite creates a missing file but not a missing folder, so this path fails even with the
  // create flag.
  TkxSqliteConnection db(u"/nonexistent-folder/x/user_dict.db");
  int busy = 0, log = 0, checkpointed = 0;
  std::u16string message;
  EXPECT_FALSE(db.checkpoint_wal_truncate(busy, log, checkpointed, message));
  EXPECT_EQ(message, u"sqlite not open");
  EXPECT_EQ(busy, -1);
  EXPECT_EQ(log, -1);
  EXPECT_EQ(checkpointed, -1);
}

TEST(SqliteCheckpointTest, ReadOnlyConnectionCannotCheckpoint) {
  TempFolder folder;
  const std::u16string path = folder.file16("ro_wal.db");
  {
    TkxSqliteConnection writer(path);
    ASSERT_TRUE(writer.exec(u"PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    // The writer stays open in the same block, so the log still exists when the read-only
    // connection tries to checkpoint it.
    TkxSqliteConnection reader(path);
    ASSERT_TRUE(reader.open(k_sqlite_open_readonly));
    int busy = 0, log = 0, checkpointed = 0;
    std::u16string message;
    EXPECT_FALSE(reader.checkpoint_wal_truncate(busy, log, checkpointed, message));
    EXPECT_FALSE(message.empty());
    // The message has to be SQLite's own error, not the line of counts that a checkpoint held up
    // by readers gives.
    EXPECT_EQ(message.find(u"checkpoint busy"), std::u16string::npos);
  }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// A small read-only dictionary file: `rows` rows of one table.
void write_rows_file(const std::u16string& path, int rows, const std::u16string& tag) {
  // A failed ASSERT returns from this helper only, and the calling test goes on. The tag is pasted
  // into the SQL between quotes, so it must not contain one; with tag a, row 7 holds a7.
  TkxSqliteConnection db(path);
  ASSERT_TRUE(db.exec(u"CREATE TABLE t(i INTEGER PRIMARY KEY, v TEXT);"));
  ASSERT_TRUE(db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      u16(std::to_string(rows)) + u") INSERT INTO t SELECT i, '" + tag + u"' || i FROM n;"));
  db.close();
}

constexpr int k_read_only_shared = k_sqlite_open_readonly | k_sqlite_open_shared_cache;

TEST(SqliteSharedCacheTest, ReadOnlyConnectionsToOneFileShareOneCacheAndWritersNever) {
  TempFolder folder;
  const std::u16string path = folder.file16("base.db");
  write_rows_file(path, 50, u"a");
  TkxSqliteConnection first(path), second(path), own(path), writer(path);
  ASSERT_TRUE(first.open(k_read_only_shared));
  ASSERT_TRUE(second.open(k_read_only_shared));
  ASSERT_TRUE(own.open(k_sqlite_open_readonly));
  // Asks for the shared cache but can write, so it must get a cache of its own: the flag counts
  // only together with read-only.
  ASSERT_TRUE(writer.open(k_sqlite_open_readwrite | k_sqlite_open_shared_cache));
  EXPECT_TRUE(first.shares_cache());
  EXPECT_TRUE(second.shares_cache());
  EXPECT_FALSE(own.shares_cache());
  EXPECT_FALSE(writer.shares_cache());
  // The page cache's size is the cache's: set through one connection, the
  // other sharing it reads it back; a connection of its own keeps its own.
  ASSERT_TRUE(first.exec(u"PRAGMA cache_size=-1234;"));
  EXPECT_EQ(query_int64(second, u"PRAGMA cache_size"), -1234);
  EXPECT_NE(query_int64(own, u"PRAGMA cache_size"), -1234);
  EXPECT_EQ(query_text(second, u"SELECT v FROM t WHERE i = 7"), u"a7");
  // A sharing connection closed and opened again joins the cache again.
  second.close();
  EXPECT_FALSE(second.shares_cache());
  ASSERT_TRUE(second.open(k_read_only_shared));
  EXPECT_EQ(query_int64(second, u"PRAGMA cache_size"), -1234);
}

TEST(SqliteSharedCacheTest, AFileReplacedUnderItsNameIsReadAfreshWhileTheOldOneStillHasReaders) {
  TempFolder folder;
  const std::u16string path = folder.file16("base.db");
  write_rows_file(path, 20, u"old");
  TkxSqliteConnection old_reader(path);
  ASSERT_TRUE(old_reader.open(k_read_only_shared));
  ASSERT_EQ(query_text(old_reader, u"SELECT v FROM t WHERE i = 3"), u"old3");

  // A rebuilt dictionary is moved over the old file.
  const std::u16string next = folder.file16("next.db");
  write_rows_file(next, 20, u"new");
  // The rename swaps the file behind the name, while the old reader keeps its open file and goes
  // on reading the old rows.
  fs::rename(u8(next), u8(path));
  TkxSqliteConnection new_reader(path);
  ASSERT_TRUE(new_reader.open(k_read_only_shared));
  // The open succeeds although the shared flag could not be honoured; sharing here would have
  // answered old3 for the new file.
  EXPECT_FALSE(new_reader.shares_cache());
  EXPECT_EQ(query_text(new_reader, u"SELECT v FROM t WHERE i = 3"), u"new3");
  EXPECT_EQ(query_text(old_reader, u"SELECT v FROM t WHERE i = 3"), u"old3");

  // Once the old file's readers are gone, the new file's share again.
  old_reader.close();
  new_reader.close();
  TkxSqliteConnection first(path), second(path);
  ASSERT_TRUE(first.open(k_read_only_shared));
  ASSERT_TRUE(second.open(k_read_only_shared));
  EXPECT_TRUE(first.shares_cache());
  EXPECT_TRUE(second.shares_cache());
  EXPECT_EQ(query_text(second, u"SELECT v FROM t WHERE i = 3"), u"new3");
}

TEST(SqliteSharedCacheTest, ConnectionsSharingACacheReadItFromManyThreadsAtOnce) {
  TempFolder folder;
  const std::u16string path = folder.file16("base.db");
  write_rows_file(path, 3000, u"r");
  constexpr int k_threads = 6;
  // One connection for each thread, since a connection serves one thread at a time. All are opened
  // before any thread starts, so the vector no longer grows while the threads hold references into
  // it.
  std::vector<std::unique_ptr<TkxSqliteConnection>> connections;
  for (int t = 0; t < k_threads; ++t) {
    connections.push_back(std::make_unique<TkxSqliteConnection>(path));
    ASSERT_TRUE(connections.back()->open(k_read_only_shared));
    ASSERT_TRUE(connections.back()->shares_cache());
    // As the base dictionary's connections are set up: no map of the file,
    // so every page comes through the one cache they share.
    ASSERT_TRUE(connections.back()->exec(u"PRAGMA mmap_size=0; PRAGMA cache_size=-512;"));
  }
  // Each thread counts in its own element, so no lock is needed, and the results are checked on
  // the main thread.
  std::vector<int> wrong(k_threads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < k_threads; ++t) {
    // t is captured by value because the loop changes it while the threads run; everything else
    // outlives them and is captured by reference.
    readers.emplace_back([&, t] {
      TkxSqliteConnection& db = *connections[static_cast<std::size_t>(t)];
      for (int round = 0; round < 40; ++round) {
        // Spreads the threads over different rows and stays within 1 to 3000. Thread 2 in round 10
        // gets 970 + 662 = 1632 and so reads row 1633.
        const int i = 1 + (round * 97 + t * 331) % 3000;
        if (query_text(db, u"SELECT v FROM t WHERE i = " + u16(std::to_string(i))) != u"r" + u16(std::to_string(i)))
          ++wrong[static_cast<std::size_t>(t)];
        // The numbers up to 3000 that begin with 1 are 1, 10 to 19, 100 to 199 and 1000 to 1999: 1
        // + 10 + 100 + 1000 = 1111. The count looks at every row, so it goes through the whole
        // table each time.
        if (query_int64(db, u"SELECT count(*) FROM t WHERE v LIKE 'r1%'") != 1111) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  // Joining first makes the counters final and visible to this thread, and ends the use of the
  // connections before they are destroyed.
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < k_threads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace kx
