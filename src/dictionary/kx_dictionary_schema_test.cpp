/*
 * Checks how a database reaches the current schema: from nothing, from older versions with rows in
 * place, and through override texts that are complete, partial or unusable. Most tests hand
 * ensure_schema an explicit text and then compare the resulting tables, indexes, version and rows
 * with the built-in definitions. The older databases come from one builder, and a matching check
 * confirms that their rows survived; the path penalties are checked separately because their fate
 * depends on the starting version. Several figures are pinned as literals, so a change to the
 * schema or its version has to be repeated here.
 */
#include "dictionary/kx_dictionary_schema.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_schema_text.h"
#include "dictionary/testing/kx_schema_names.h"
#include "dictionary/testing/kx_sqlite_queries.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Tests declare the folder ahead of the connection, so the connection is destroyed first and the
// folder outlives the open database file.
class SchemaFolder : public TkxTempFolder {
 public:
  SchemaFolder() : TkxTempFolder("kx_schema_test") {}
};

using testing::builtin_schema_names;
using testing::database_index_names;
using testing::query_text;
using testing::query_int64;
using testing::schema_object_names;

// Removes spaces, carriage returns and line feeds altogether instead of shrinking runs to one, so
// "a (b)" and "a(b)" compare equal. Tabs are kept.
std::u16string collapse_blanks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\r' || c == u'\n') continue;
    out += c;
  }
  return out;
}

// Gives the stored text and not a parsed number, so a test sees exactly what meta holds.
std::string schema_version_text(TkxSqliteConnection& db) {
  return u8(query_text(db, u"SELECT value FROM meta WHERE key = 'schema_version'"));
}

// ---------------------------------------------------------------------------
// The built-in text

TEST(BuiltinSchemaTextTest, HasTheDeclaredSizeLineEndsAndObjects) {
  const std::u16string_view text = builtin_schema_text();
  // The size counts UTF-16 units, carriage returns included. Any edit of the built-in text, even
  // of its spacing, changes this figure and perhaps the line count below.
  EXPECT_EQ(text.size(), 12674u);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') {
      ++lines;
      // The test for i > 0 comes first so that a line feed at the very start does not read before
      // the text.
      ASSERT_TRUE(i > 0 && text[i - 1] == u'\r') << "bare line feed at " << i;
    }
  }
  EXPECT_EQ(lines, 331u);
  EXPECT_TRUE(ends_with(text, u") WITHOUT ROWID;\r\n"));
  // The batch carries its own version literal, apart from k_dictionary_schema_version. The two
  // must be raised together, or a new database would start at the wrong number.
  EXPECT_NE(text.find(u"VALUES('schema_version', '24');"), std::u16string_view::npos);

  // The 30 tables are the 26 named in the lists that ensure_schema repeats plus meta, dict_base,
  // dict_user and dict_user_context_query_choice. The 34 indexes are likewise 30 repeated ones
  // plus four that come from the batch alone.
  EXPECT_EQ(builtin_schema_names(u"", false).size(), 30u);
  EXPECT_EQ(builtin_schema_names(u"", true).size(), 34u);
  // Each one-line form is its statement in the batch, blanks aside.
  const std::u16string collapsed = collapse_blanks(text);
  for (const TkxSchemaStatement& statement : builtin_schema_statements()) {
    SCOPED_TRACE(u8(statement.name));
    EXPECT_EQ(statement.sql.find(u'\n'), std::u16string_view::npos);
    EXPECT_NE(collapsed.find(collapse_blanks(statement.sql)), std::u16string::npos);
    // The trailing blank makes the whole name count: without it, idx_dict_jianpin_key would also
    // be satisfied by idx_dict_jianpin_key_weight_word. IF NOT EXISTS is what lets ensure_schema
    // run a statement again after the batch.
    EXPECT_NE(statement.sql.find(u"IF NOT EXISTS " + std::u16string(statement.name) + u" "), std::u16string_view::npos);
  }
}

// ---------------------------------------------------------------------------
// New databases

TEST(EnsureSchemaTest, NewDatabaseGetsEveryObjectAtTheCurrentVersion) {
  SchemaFolder folder;
  TkxSqliteConnection db(u16(folder.file("user_dict.db")));
  // The connection has not been opened yet; ensure_schema does that with its first statement.
  ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));
  EXPECT_EQ(schema_object_names(db, u"table"), builtin_schema_names(u"", false));
  // The expected set is not builtin_schema_names here, because ensure_schema adds an index of its
  // own beside those of the schema.
  EXPECT_EQ(schema_object_names(db, u"index"), database_index_names());
  EXPECT_EQ(schema_version_text(db), "24");
  int version = 0;
  EXPECT_TRUE(read_schema_version(&db, version));
  EXPECT_EQ(version, k_dictionary_schema_version);
  EXPECT_TRUE(table_has_column(&db, u"dict_base", u"contains_popularity_eligible"));
  EXPECT_TRUE(table_has_column(&db, u"dict_user_stats", u"previous_used"));
  EXPECT_TRUE(table_has_column(&db, u"dict_user_completion_feedback", u"reject_count"));
  // The expression index over the apostrophe-free pinyin is usable.
  EXPECT_TRUE(db.exec(u"INSERT INTO dict_user_literal(pinyin, jianpin, text) VALUES ('ni''hao', 'nh', 'x')"));
  // char(39) is the apostrophe and substr(pinyin, 1, 0) an empty string, so the stored ni'hao is
  // compared as nihao. SQLite can use an expression index only when the query writes the
  // expression as the index does.
  EXPECT_EQ(query_int64(db,
                        u"SELECT count(*) FROM dict_user_literal WHERE REPLACE(pinyin, char(39), "
                        u"substr(pinyin, 1, 0)) = 'nihao'"),
            1);

  // Applying it again changes nothing and keeps the rows.
  ASSERT_TRUE(db.exec(u"INSERT INTO dict_user(pinyin, text, weight) VALUES ('wu''jian', '雾笺', 3)"));
  // The stored version is already 24, so no step runs, and the tables that exist are left alone
  // with their rows.
  ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));
  EXPECT_EQ(query_int64(db, u"SELECT weight FROM dict_user WHERE text = '雾笺'"), 3);
  EXPECT_EQ(schema_version_text(db), "24");
}

TEST(EnsureSchemaTest, OpensAnUnopenedConnectionAndRefusesAMissingOne) {
  SchemaFolder folder;
  const std::string path = folder.file("fresh.db");
  TkxSqliteConnection db(u16(path));
  EXPECT_FALSE(ensure_schema(nullptr, builtin_schema_text()));
  EXPECT_FALSE(ensure_schema(nullptr));
  // This form takes its text from load_schema_text(), so a schema.sql in the test program's own
  // data folder would be applied here in place of the built-in one.
  ASSERT_TRUE(ensure_schema(&db));
  EXPECT_TRUE(db.opened());
  EXPECT_TRUE(file_exists(path));
  EXPECT_EQ(schema_version_text(db), "24");
}

// ---------------------------------------------------------------------------
// Migrations of older user databases

// A user database as an older release left it: three columns missing, most
// of the newer tables absent, rows in the tables that existed.
void build_old_user_database(TkxSqliteConnection& db, const std::u16string& version_text) {
  // The missing columns are contains_popularity_eligible in dict_base, previous_used in
  // dict_user_stats and reject_count in dict_user_completion_feedback. The helper returns void
  // because a failing ASSERT leaves by a bare return. The penalty row joins its two path segments
  // with character 3.
  ASSERT_TRUE(
      db.exec(u"CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
              u"CREATE TABLE dict_base (id INTEGER PRIMARY KEY AUTOINCREMENT, pinyin TEXT NOT NULL, text TEXT NOT NULL,"
              u"  weight INTEGER DEFAULT 0, comment TEXT DEFAULT '');"
              u"CREATE TABLE dict_user (id INTEGER PRIMARY KEY AUTOINCREMENT, pinyin TEXT NOT NULL, text TEXT NOT NULL,"
              u"  weight INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, UNIQUE(pinyin, text));"
              u"CREATE TABLE dict_user_stats (pinyin TEXT NOT NULL, text TEXT NOT NULL, commit_count INTEGER DEFAULT 0,"
              u"  last_used INTEGER DEFAULT 0, PRIMARY KEY(pinyin, text));"
              u"CREATE TABLE dict_user_completion_feedback (typed_prefix TEXT NOT NULL, full_pinyin TEXT NOT NULL,"
              u"  text TEXT NOT NULL, accept_count INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0,"
              u"  PRIMARY KEY(typed_prefix, full_pinyin, text)) WITHOUT ROWID;"
              u"CREATE TABLE dict_user_query_path_penalty (query_pinyin TEXT NOT NULL, path_text TEXT NOT NULL,"
              u"  penalty INTEGER DEFAULT 0, last_used INTEGER DEFAULT 0, PRIMARY KEY(query_pinyin, path_text));"
              u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('ni''hao', '你好', 900), ('shi''jie', '世界', 800);"
              u"INSERT INTO dict_user(pinyin, text, weight, last_used) VALUES ('wu''jian', '雾笺', 12, 1700000000);"
              u"INSERT INTO dict_user_stats(pinyin, text, commit_count, last_used) VALUES ('wu''jian', '雾笺', 4, "
              u"1700000000);"
              u"INSERT INTO dict_user_completion_feedback(typed_prefix, full_pinyin, text, accept_count, last_used)"
              u"  VALUES ('wuj', 'wu''jian', '雾笺', 2, 1700000001);"
              u"INSERT INTO dict_user_query_path_penalty(query_pinyin, path_text, penalty, last_used)"
              u"  VALUES ('nihao', 'ni' || char(3) || 'hao', 50, 1700000002);"));
  // The version is bound as text, so callers can also store values that are no number, such as
  // "abc" or an empty string.
  TkxSqliteStatement stamp(db, u"INSERT INTO meta(key, value) VALUES ('schema_version', ?1)");
  ASSERT_TRUE(stamp.ok());
  ASSERT_TRUE(db.bind_text(stamp.get(), 1, version_text));
  ASSERT_EQ(db.step(stamp.get()), k_sqlite_done);
}

// Leaves out the penalty row, which is dropped or kept according to the starting version. The
// three added columns are checked through their defaults.
void expect_old_rows_kept(TkxSqliteConnection& db) {
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_base"), 2);
  // A sum of 2 over two rows means that each old row reads the added column's default of 1.
  EXPECT_EQ(query_int64(db, u"SELECT sum(contains_popularity_eligible) FROM dict_base"), 2);
  EXPECT_EQ(query_int64(db, u"SELECT weight FROM dict_base WHERE text = '你好'"), 900);
  EXPECT_EQ(query_int64(db, u"SELECT weight FROM dict_user WHERE pinyin = 'wu''jian' AND text = '雾笺'"), 12);
  EXPECT_EQ(query_int64(db, u"SELECT last_used FROM dict_user WHERE text = '雾笺'"), 1700000000);
  EXPECT_EQ(query_int64(db, u"SELECT commit_count FROM dict_user_stats WHERE text = '雾笺'"), 4);
  EXPECT_EQ(query_int64(db, u"SELECT previous_used FROM dict_user_stats WHERE text = '雾笺'"), 0);
  EXPECT_EQ(query_int64(db, u"SELECT accept_count FROM dict_user_completion_feedback WHERE text = '雾笺'"), 2);
  EXPECT_EQ(query_int64(db, u"SELECT reject_count FROM dict_user_completion_feedback WHERE text = '雾笺'"), 0);
}

// Starts from 0 to 23 in turn. The edge lies between 14, where step 15 still runs and clears the
// penalties, and 15, where it is skipped.
TEST(SchemaMigrationTest, EveryOlderVersionClimbsToTheCurrentOneWithItsRows) {
  for (int from = 0; from < k_dictionary_schema_version; ++from) {
    SCOPED_TRACE("from version " + std::to_string(from));
    // An in-memory database belongs to its connection alone, so each pass starts empty and nothing
    // carries over from the version before.
    TkxSqliteConnection db(u":memory:");
    build_old_user_database(db, int_to_text(from));
    ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));

    EXPECT_EQ(schema_version_text(db), "24");
    expect_old_rows_kept(db);
    EXPECT_EQ(schema_object_names(db, u"table"), builtin_schema_names(u"", false));
    EXPECT_EQ(schema_object_names(db, u"index"), database_index_names());
    // Segment-path penalties from before version 15 are dropped, later ones kept.
    EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_user_query_path_penalty"), from < 15 ? 0 : 1);
  }
}

TEST(SchemaMigrationTest, PenaltiesAreDroppedOnlyOnce) {
  SchemaFolder folder;
  TkxSqliteConnection db(u16(folder.file("user_dict.db")));
  // With 14 stored, the first step to run is the one that clears the penalties.
  build_old_user_database(db, u"14");
  ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_user_query_path_penalty"), 0);
  ASSERT_TRUE(
      db.exec(u"INSERT INTO dict_user_query_path_penalty(query_pinyin, path_text, penalty) "
              u"VALUES ('shijie', 'shi' || char(3) || 'jie', 20)"));
  // Closing forces the second call to open the file again and go by the version stored in it. An
  // in-memory database would be lost at this point, hence the file.
  db.close();
  // Now 24 is stored, so step 15 is skipped and the row added since the first call stays.
  ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));
  EXPECT_EQ(query_int64(db, u"SELECT penalty FROM dict_user_query_path_penalty WHERE query_pinyin = 'shijie'"), 20);
  EXPECT_EQ(schema_version_text(db), "24");
}

TEST(SchemaMigrationTest, VersionTextsOutsideTheClimb) {
  struct Case {
    std::u16string stored;
    std::string after;
    std::int64_t penalties_after;
  };
  // The fixture holds one penalty row, so the last number tells whether step 15 ran. With 30 or 24
  // stored no step is left to run; the other texts all count as less than 15, so the row goes and
  // the climb ends at 24.
  const std::vector<Case> cases = {
      {u"30", "30", 1},                     // a newer database is left as it is
      {u"24", "24", 1}, {u"abc", "24", 0},  // unreadable text counts as version 0
      {u"", "24", 0},   {u"-3", "24", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.stored));
    TkxSqliteConnection db(u":memory:");
    build_old_user_database(db, c.stored);
    ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));
    EXPECT_EQ(schema_version_text(db), c.after);
    EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_user_query_path_penalty"), c.penalties_after);
    expect_old_rows_kept(db);
  }
}

// Shows that the stamp follows the work: a step that fails is not recorded as done, and the steps
// before it are.
TEST(SchemaMigrationTest, FailedPenaltyResetStopsTheClimbBeforeVersion15) {
  SchemaFolder folder;
  TkxSqliteConnection db(u16(folder.file("user_dict.db")));
  build_old_user_database(db, u"10");
  // RAISE(ABORT) makes the DELETE fail and undoes it. The trigger fires per row, so it needs the
  // penalty row that the builder put in; on an empty table the delete would succeed.
  ASSERT_TRUE(
      db.exec(u"CREATE TRIGGER keep_penalties BEFORE DELETE ON dict_user_query_path_penalty "
              u"BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  EXPECT_FALSE(ensure_schema(&db, builtin_schema_text()));
  // From 10, steps 11 to 14 are stamped one after another; step 15 fails in its delete, before its
  // own stamp.
  EXPECT_EQ(schema_version_text(db), "14");
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_user_query_path_penalty"), 1);
  // Everything before the version steps was applied and stays.
  EXPECT_TRUE(table_has_column(&db, u"dict_user_stats", u"previous_used"));
  EXPECT_EQ(schema_object_names(db, u"table"), builtin_schema_names(u"", false));
}

// ---------------------------------------------------------------------------
// Schema texts other than the built-in one

// The smallest override that works: meta and a full dict_base, no version row.
constexpr char k_minimal_override[] =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS dict_base (id INTEGER PRIMARY KEY AUTOINCREMENT, pinyin TEXT NOT NULL,\n"
    "  text TEXT NOT NULL, weight INTEGER DEFAULT 0, comment TEXT DEFAULT '',\n"
    "  contains_popularity_eligible INTEGER NOT NULL DEFAULT 1);\n";

TEST(SchemaOverrideTest, MinimalOverrideGetsTheRepeatedTablesAndVersion15) {
  SchemaFolder folder;
  TkxSqliteConnection db(u16(folder.file("user_dict.db")));
  // The text inserts no version row, so ensure_schema finds none to climb from and stamps 15
  // itself.
  ASSERT_TRUE(ensure_schema(&db, u16(k_minimal_override)));

  // Of the four tables that only the built-in batch makes, this override brings meta and
  // dict_base. The other two are taken out, which leaves 28 of the 30.
  std::set<std::u16string> expected_tables = builtin_schema_names(u"", false);
  expected_tables.erase(u"dict_user");
  expected_tables.erase(u"dict_user_context_query_choice");
  EXPECT_EQ(schema_object_names(db, u"table"), expected_tables);
  // Indexes come with the repeated tables, except those of the tables only the
  // batch defines and the one on dict_base's pinyin alone.
  std::set<std::u16string> expected_indexes = database_index_names();
  for (const char16_t* batch_only :
       {u"idx_dict_base_pinyin", u"idx_dict_user_pinyin", u"idx_dict_user_context_query_choice_lookup",
        u"idx_dict_user_context_query_choice_last_used"}) {
    // erase returns how many entries it removed, so a name that is misspelt or no longer in the
    // set fails here instead of going unnoticed.
    EXPECT_EQ(expected_indexes.erase(batch_only), 1u);
  }
  EXPECT_EQ(schema_object_names(db, u"index"), expected_indexes);
  EXPECT_EQ(schema_version_text(db), "15");

  // The next open with the built-in text climbs on without dropping anything.
  ASSERT_TRUE(db.exec(u"INSERT INTO dict_user_query_path_penalty(query_pinyin, path_text) VALUES ('a', 'b')"));
  // The climb starts at 15 and stamps 16 to 24, so the clearing step is not reached again. The
  // batch also supplies the tables and indexes the override lacked.
  ASSERT_TRUE(ensure_schema(&db, builtin_schema_text()));
  EXPECT_EQ(schema_version_text(db), "24");
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_user_query_path_penalty"), 1);
}

TEST(SchemaOverrideTest, OverridesThatCannotServeMakeTheDatabaseNotReady) {
  struct Case {
    const char* name;
    std::u16string text;
  };
  // Each text fails at a different point. Without dict_base the batch runs but the first ALTER
  // finds no table; text that is not SQL fails in the batch itself; the bare dict_base takes the
  // added column, and then the first repeated list needs columns it does not have.
  const std::vector<Case> cases = {
      {"no dict_base", u"CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"},
      {"not SQL", u"this is not a schema"},
      {"dict_base without its columns", u"CREATE TABLE dict_base (id INTEGER PRIMARY KEY);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that tables left by one failed attempt cannot help the next.
    SchemaFolder folder;
    TkxSqliteConnection db(u16(folder.file("user_dict.db")));
    EXPECT_FALSE(ensure_schema(&db, c.text));
    // Nothing after the failing step ran.
    EXPECT_EQ(schema_object_names(db, u"table").count(u"dict_user_stats"), 0u);
  }
}

TEST(SchemaOverrideTest, MissingPopularityColumnIsAddedWithItsDefault) {
  SchemaFolder folder;
  TkxSqliteConnection db(u16(folder.file("base.db")));
  ASSERT_TRUE(
      db.exec(u"CREATE TABLE dict_base (id INTEGER PRIMARY KEY AUTOINCREMENT, pinyin TEXT NOT NULL, "
              u"text TEXT NOT NULL, weight INTEGER DEFAULT 0, comment TEXT DEFAULT '');"
              u"INSERT INTO dict_base(pinyin, text) VALUES ('a', '啊'), ('ba', '吧');"));
  // The text makes only meta, like the "no dict_base" case above, yet it succeeds because the
  // database already holds a dict_base for the ALTER to work on.
  ASSERT_TRUE(ensure_schema(&db, u"CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"));
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM dict_base WHERE contains_popularity_eligible = 1"), 2);
}

TEST(SchemaOverrideTest, OnlyTheProgramsDataFolderIsSearched) {
  EXPECT_EQ(schema_override_candidates("/opt/virelune/bin"),
            (std::vector<std::string>{"/opt/virelune/bin/data/schema.sql"}));
  EXPECT_TRUE(schema_override_candidates("").empty());
  const std::vector<std::string> running = schema_override_candidates();
  // Holds as long as program_dir() can tell the program's folder; an answer of "." would give an
  // empty list.
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running.front(), program_dir() + "/data/schema.sql");
}

TEST(SchemaOverrideTest, FirstExistingFileWinsAndAnEmptyOneMeansBuiltIn) {
  SchemaFolder folder;
  const std::string first = folder.file("first.sql");
  const std::string second = folder.file("second.sql");
  const std::string missing = folder.file("missing.sql");
  const std::vector<std::string> candidates = {missing, first, second};
  // Only the second file exists at first, so the search has to pass over two absent paths before
  // it finds a text.
  ASSERT_TRUE(atomic_write_file(second, "SECOND"));

  EXPECT_EQ(load_schema_text({missing}), builtin_schema_text());
  EXPECT_EQ(load_schema_text(candidates), u"SECOND");
  ASSERT_TRUE(atomic_write_file(first, "FIRST;\r\n"));
  // The carriage return and line feed come through unchanged: the file is read as bytes, without
  // line-end conversion.
  EXPECT_EQ(load_schema_text(candidates), u"FIRST;\r\n");
  // A found file that is empty is not passed over for the next one.
  ASSERT_TRUE(atomic_write_file(first, ""));
  EXPECT_EQ(load_schema_text(candidates), builtin_schema_text());
  // The text is read as 7-bit ASCII.
  ASSERT_TRUE(atomic_write_file(first, "SELECT '\xe9\x9b\xbe';"));
  EXPECT_EQ(load_schema_text(candidates), u"SELECT '\?\?\?';");
}

// A schema.sql planted in the working folder's data folder is never run.
TEST(SchemaOverrideTest, AnOverrideInTheWorkingFolderIsIgnored) {
  SchemaFolder folder;
  ASSERT_TRUE(force_directories(folder.file("data")));
  // The minimal override would leave version 15 and no dict_user, so the last two checks can tell
  // whether it was applied.
  ASSERT_TRUE(atomic_write_file(folder.file("data/schema.sql"), k_minimal_override));
  const fs::path previous = fs::current_path();
  // The working folder belongs to the whole process. Results are kept in variables and checked
  // only after it is restored, so a failing check cannot leave later tests in this folder.
  fs::current_path(folder.path());
  TkxSqliteConnection db(u16(folder.file("user_dict.db")));
  const bool applied = ensure_schema(&db);
  const std::u16string loaded = load_schema_text();
  fs::current_path(previous);

  EXPECT_TRUE(applied);
  EXPECT_EQ(loaded, builtin_schema_text());
  EXPECT_EQ(schema_version_text(db), "24");
  EXPECT_EQ(schema_object_names(db, u"table").count(u"dict_user"), 1u);
}

// ---------------------------------------------------------------------------
// Helpers

TEST(SchemaHelpersTest, TableHasColumnIgnoresAsciiCaseOnly) {
  TkxSqliteConnection db(u":memory:");
  ASSERT_TRUE(
      db.exec(u"CREATE TABLE dict_user_stats (pinyin TEXT, previous_used INTEGER, \"名字\" TEXT);"
              u"CREATE TABLE meta (key TEXT, value TEXT);"));
  struct Case {
    std::u16string table;
    std::u16string column;
    bool expected;
  };
  const std::vector<Case> cases = {
      {u"dict_user_stats", u"previous_used", true},
      {u"dict_user_stats", u"PREVIOUS_USED", true},
      {u"DICT_USER_STATS", u"Pinyin", true},
      {u"dict_user_stats", u"名字", true},
      {u"dict_user_stats", u"previous", false},
      {u"dict_user_stats", u"", false},
      {u"missing_table", u"pinyin", false},
      // A table name cannot leave the pragma's argument.
      {u"meta); DROP TABLE meta; --", u"key", false},
      {u"x\" ; DROP TABLE meta; --", u"key", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.table) + "." + u8(c.column));
    EXPECT_EQ(table_has_column(&db, c.table, c.column), c.expected);
  }
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM meta"), 0);  // still there
  EXPECT_FALSE(table_has_column(nullptr, u"meta", u"key"));
}

TEST(SchemaHelpersTest, ReadAndWriteTheVersion) {
  // Starting from 99 shows that the function itself sets the 0 when it fails.
  int version = 99;
  EXPECT_FALSE(read_schema_version(nullptr, version));
  EXPECT_EQ(version, 0);

  SchemaFolder folder;
  const std::string path = folder.file("v.db");
  TkxSqliteConnection db(u16(path));
  version = 99;
  EXPECT_FALSE(read_schema_version(&db, version));  // not open: not opened either
  EXPECT_EQ(version, 0);
  EXPECT_FALSE(file_exists(path));

  ASSERT_TRUE(db.open());
  // The connection is open now, so the false result comes from the query, which cannot be prepared
  // without the table.
  EXPECT_FALSE(read_schema_version(&db, version));  // no meta table
  write_schema_version(&db, 7);                     // ignored without the table
  ASSERT_TRUE(db.exec(u"CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"));
  EXPECT_FALSE(read_schema_version(&db, version));  // no row
  write_schema_version(&db, 7);
  EXPECT_TRUE(read_schema_version(&db, version));
  EXPECT_EQ(version, 7);
  write_schema_version(&db, 24);
  EXPECT_TRUE(read_schema_version(&db, version));
  EXPECT_EQ(version, 24);
  // The version is bound as text into a TEXT column, so it is stored as the characters 24 and not
  // as an integer.
  EXPECT_EQ(query_text(db, u"SELECT typeof(value) || ':' || value FROM meta"), u"text:24");
  // The second write replaced the first row through the primary key on key, so 7 and 24 do not
  // stand side by side.
  EXPECT_EQ(query_int64(db, u"SELECT count(*) FROM meta"), 1);
}

}  // namespace
}  // namespace kx
