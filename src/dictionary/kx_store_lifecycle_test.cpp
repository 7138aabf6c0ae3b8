/*
 * Drives a SQLite-backed dictionary store through opening, learning batches, cache clearing,
 * closing and recovery from databases that are missing, locked, damaged or deleted. The shared
 * fixture writes a small base dictionary and installs a hand-moved clock, so polls and retries
 * fall due at exact millisecond counts. A test usually builds a store, opens it, reaches into its
 * internal state through store(), and then checks the outcome with a separate connection, which
 * sees committed rows alone. Helpers plant markers in caches, fork a second process and collect
 * log lines. The user data generation is process-wide, so tests compare it with a value read
 * beforehand and not with a fixed number.
 */
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_dictionary_schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <algorithm>
#include <chrono>
#include <thread>
#include <system_error>
#include <vector>
#include <string>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_schema_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_log.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_schema_names.h"
#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"

namespace kx {
namespace {

using testing::builtin_schema_names;
using testing::database_index_names;
using testing::schema_object_names;

// Run directly on a connection, so the store is not told of the write: a test must call
// note_user_data_written, commit a batch, or let the poll find it. The fixture's base does not
// hold this text, so a count of it is 0 or 1 according to whether this insert was committed.
const char16_t* const k_insert_word = u"INSERT INTO dict_user(pinyin, text, weight) VALUES('ceshi', '测试', 1);";

// Gives each test a base file, a path for a user file that does not exist yet, and a clock that
// stands still until advanced.
class StoreLifecycleTest : public ::testing::Test {
 protected:
  // The clock goes in before any store exists, so a store's first timestamps come from it. The
  // dict_user row in the base is seed data: a full open copies 你好 into the user database, a
  // deferred open does not, and several tests tell the two apart by that row.
  void SetUp() override {
    set_current_clock(&m_clock);
    m_fx.write_base(
        {{{u"zhongguo", u"中国", 900, {u"zg"}}, {u"xi'an", u"西安", 700}, {u"xian", u"先", 500}, {u"ni", u"你", 300}},
         {{u"dict_user", {u"pinyin", u"text", u"weight", u"last_used"}, {{u"nihao", u"你好", 5, 0}}}}});
  }
  // The clock is a member of the fixture, so the global pointer to it has to be withdrawn before
  // the fixture is destroyed.
  void TearDown() override { set_current_clock(nullptr); }

  // Returns the store unopened, so that a test can still change settings such as
  // set_create_missing_base. The caller has to open it.
  std::unique_ptr<TkxSqliteDictionary> make_store(const std::u16string& base, const std::u16string& user,
                                                  bool prune = true) {
    return std::make_unique<TkxSqliteDictionary>(base, user, prune);
  }
  std::unique_ptr<TkxSqliteDictionary> make_store() { return make_store(m_fx.base_path(), m_fx.user_path()); }

  // Reads by path and not through the store's connection, so rows of a batch still in progress are
  // not counted.
  std::int64_t user_count(const std::u16string& sql) { return m_fx.query_int(m_fx.user_path(), sql); }

  // In milliseconds. Time passes for the store's polls and retries only through advance; waits for
  // a SQLite lock still take real time.
  TkxManualClock m_clock{100000};
  TkxFixtureDictionary m_fx;
};

// Fills one user-derived and one lookup cache so that clearing shows.
void fill_user_caches(TkxSqliteStore& s) {
  s.m_commit_learning.m_query_choice_bonus_cache[u"k"] = 5;
  s.m_main_lookup.m_lookup_result_cache.put(u"k", {});
  // Any value other than -1 would do: -1 is what clearing leaves behind, meaning the words must be
  // probed again.
  s.m_literal_user_words_available = 1;
}

// The byte total is checked beside the entry count, since a cache that dropped its entries but
// kept its total would believe itself fuller than it is. The literal-word flag is not covered
// here; tests check it separately.
bool user_caches_empty(const TkxSqliteStore& s) {
  return s.m_commit_learning.m_query_choice_bonus_cache.empty() && s.m_main_lookup.m_lookup_result_cache.empty() &&
         s.m_main_lookup.m_lookup_result_cache.bytes() == 0;
}

// The first candidate a store gives for a key, empty when none.
std::u16string first_text(TkxSqliteDictionary& store, const std::u16string& key) {
  // A failed lookup and a lookup with no candidates both come out as an empty string.
  TkxCandidateList list;
  if (!store.lookup(key, list) || list.empty()) return {};
  return list.front().text;
}

// A write to the base by a connection that does not wait for locks.
bool base_takes_a_write(const std::u16string& base) {
  // When the write is accepted it really changes the file. Raising each weight by one keeps the
  // candidates in the same order, so later lookups in the test are unaffected.
  TkxSqliteConnection writer(base);
  return writer.open() && writer.exec(u"UPDATE dict_base SET weight = weight + 1;");
}

// Another process on the same base: forked before this one opens the file
// (so its SQLite knows nothing of this process's locks), it waits to be told,
// tries to write the base, then looks the key up through a store of its own.
// Its exit code: 0 when the write was refused and the first candidate was
// the text, 1 when the lookup missed it, 2 when the write went through.
class TkxOtherProcessOnTheBase {
 public:
  // The fork happens here and the work in run(), which lets a test create the process first and
  // open its stores in between. The pipe holds the child back until then.
  TkxOtherProcessOnTheBase(const std::u16string& base, const std::u16string& key, const std::u16string& text) {
    int go[2];
    // Leaves m_pid at 0 and m_go at -1, which run() reports as -1.
    if (::pipe(go) != 0) return;
    m_pid = ::fork();
    // The child closes its own copy of the write end first; while it held one, its read could
    // never see end of file if the parent gave up without writing.
    if (m_pid == 0) {
      ::close(go[1]);
      // Blocks until the parent writes a byte or closes its end. End of file makes read return 0,
      // hence exit code 3. The child leaves through _exit throughout, so it does not run the test
      // program's exit handlers or flush its copied buffers.
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) ::_exit(3);
      // Tried before the child opens a store of its own, whose hold on the base could otherwise be
      // the reason for a refusal.
      if (base_takes_a_write(base)) ::_exit(2);
      // The empty user path leaves the base as the sole source of the candidate.
      TkxSqliteDictionary store(base, u"", false);
      ::_exit(store.open() && first_text(store, key) == text ? 0 : 1);
    }
    ::close(go[0]);
    // After a failed fork this is still set while m_pid is -1; run() then answers -1 and the
    // destructor closes the pipe.
    m_go = go[1];
  }
  // Covers a test that stopped before run(). Closing the pipe has to come before waiting: the
  // child is blocked in read, and waiting first would never end.
  ~TkxOtherProcessOnTheBase() {
    if (m_go >= 0) ::close(m_go);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  // A copy would close the same descriptor and wait for the same child a second time.
  TkxOtherProcessOnTheBase(const TkxOtherProcessOnTheBase&) = delete;
  TkxOtherProcessOnTheBase& operator=(const TkxOtherProcessOnTheBase&) = delete;

  // Lets it run and waits for it: its exit code, -1 when it did not exit.
  int run() {
    // Also the answer to a second call, since the first one resets both members.
    if (m_pid <= 0 || m_go < 0) return -1;
    const bool told = ::write(m_go, "g", 1) == 1;
    ::close(m_go);
    // Tells the destructor that the descriptor is closed; its number may by then belong to another
    // file.
    m_go = -1;
    int status = 0;
    // Waits without a time limit. Clearing m_pid afterwards keeps the destructor from waiting for
    // a child that is already reaped.
    const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
    m_pid = 0;
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal gives -1.
    return told && ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Positive for a child not yet waited for, 0 for none, -1 when the fork failed.
  pid_t m_pid = 0;
  // Write end of the pipe, -1 when there is none or it is already closed.
  int m_go = -1;
};

TEST_F(StoreLifecycleTest, AnOpenStoreSharesItsBaseWithReadersHereAndElsewhereAndLetsNobodyWriteIt) {
  // Has to stand before the first open(), so that the child inherits no open database.
  TkxOtherProcessOnTheBase other_process(m_fx.base_path(), u"zhongguo", u"中国");
  auto first = make_store();
  ASSERT_TRUE(first->open());
  EXPECT_EQ(first_text(*first, u"zhongguo"), u"中国");
  auto second = make_store(m_fx.base_path(), m_fx.user_path(), false);
  ASSERT_TRUE(second->open());
  EXPECT_EQ(first_text(*second, u"zhongguo"), u"中国");
  EXPECT_EQ(first_text(*first, u"ni"), u"你");  // read after the second store took the file
  // Run while both stores are open: 0 means the other process was refused the write and still read
  // 中国.
  EXPECT_EQ(other_process.run(), 0);
  EXPECT_FALSE(base_takes_a_write(m_fx.base_path()));
  // One store letting go leaves the other's hold in place.
  second->close();
  // The same attempt is made three times, with two stores open, with one and with none. It
  // succeeds only the last time, so the hold ends with the last store.
  EXPECT_FALSE(base_takes_a_write(m_fx.base_path()));
  EXPECT_EQ(first_text(*first, u"xian"), u"先");
  first->close();
  EXPECT_TRUE(base_takes_a_write(m_fx.base_path()));
}

TEST_F(StoreLifecycleTest, ABaseMovedIntoPlaceIsReadByTheNextStoreWhileAnOpenOneKeepsItsFile) {
  auto before = make_store();
  ASSERT_TRUE(before->open());
  EXPECT_EQ(first_text(*before, u"zhongguo"), u"中国");
  // Puts another file under the base's name. Both files have zhongguo and ni, with different
  // texts, so one lookup tells which file answered.
  m_fx.replace_base({{{u"zhongguo", u"种果", 900}, {u"ni", u"尼", 300}}});
  // The open store answers from the file it opened, and holds only that one.
  EXPECT_EQ(first_text(*before, u"ni"), u"你");
  // Opens by name and therefore reaches the new file, which no store has opened yet.
  EXPECT_TRUE(base_takes_a_write(m_fx.base_path()));
  auto after = make_store(m_fx.base_path(), m_fx.user_path(), false);
  ASSERT_TRUE(after->open());
  EXPECT_EQ(first_text(*after, u"zhongguo"), u"种果");
  EXPECT_EQ(first_text(*after, u"ni"), u"尼");
  // The new base has no xian at all, so this answer can come from the old file alone.
  EXPECT_EQ(first_text(*before, u"xian"), u"先");
  EXPECT_FALSE(base_takes_a_write(m_fx.base_path()));
  // Reopened, the old store reads the new file too.
  before->close();
  ASSERT_TRUE(before->open());
  // The key was answered with 中国 before the close, so a lookup result kept across the reopening
  // would show here.
  EXPECT_EQ(first_text(*before, u"zhongguo"), u"种果");
}

TEST_F(StoreLifecycleTest, StoresOfOneProcessReadTheBaseThroughOneCacheAndEachItsOwnUserData) {
  // Two sessions' stores: one base file, a user file each.
  const std::u16string other_user = m_fx.path(u"other_user.db");
  auto first = make_store();
  auto second = make_store(m_fx.base_path(), other_user);
  ASSERT_TRUE(first->open());
  ASSERT_TRUE(second->open());
  // Asks the connection itself, because correct lookups alone would not show whether the cache is
  // shared.
  EXPECT_TRUE(first->store().m_base_connection->shares_cache());
  EXPECT_TRUE(second->store().m_base_connection->shares_cache());
  EXPECT_EQ(first_text(*first, u"zhongguo"), u"中国");
  EXPECT_EQ(first_text(*second, u"zhongguo"), u"中国");
  // What one session learns is in its own user data only.
  ASSERT_TRUE(second->record_literal_user_word(u"xiao'ming", u"小明"));
  // Recorded as xiao'ming and found as xiaoming: the separator plays no part in the match.
  EXPECT_TRUE(second->is_user_entry(u"xiaoming", u"小明"));
  EXPECT_FALSE(first->is_user_entry(u"xiaoming", u"小明"));
  // One store closing leaves the other reading the shared base.
  first->close();
  // Neither store has looked up xian so far, so the answer cannot come from an earlier result and
  // needs the base to be still readable.
  EXPECT_EQ(first_text(*second, u"xian"), u"先");
}

TEST_F(StoreLifecycleTest, FullOpenCreatesTheUserDatabaseWithTheWholeSchema) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  EXPECT_TRUE(s.m_ready);
  EXPECT_TRUE(s.m_base_ready);
  EXPECT_TRUE(s.m_base_connection_read_only);
  EXPECT_TRUE(s.m_user_ready);

  // A second, read-only connection sees what is really in the file and cannot create anything
  // missing by itself.
  TkxSqliteConnection db(m_fx.user_path());
  ASSERT_TRUE(db.open(k_sqlite_open_readonly));
  // Pins the number of tables as well as their names. A schema change has to update this number,
  // and a raised schema version the 24 below and in the created-base test.
  EXPECT_EQ(schema_object_names(db, u"table").size(), 30u);
  EXPECT_EQ(schema_object_names(db, u"table"), builtin_schema_names(u"", false));
  EXPECT_EQ(schema_object_names(db, u"index"), database_index_names());
  EXPECT_EQ(m_fx.query_text(m_fx.user_path(), u"SELECT value FROM meta WHERE key = 'schema_version'"), u"24");
  // Write-ahead logging is recorded in the database file, so a connection that never asked for it
  // reports it too.
  EXPECT_EQ(m_fx.query_text(m_fx.user_path(), u"PRAGMA journal_mode"), u"wal");
}

TEST_F(StoreLifecycleTest, NestedBatchesAreOneTransactionNotedOnceAtTheOutermostCommit) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  const std::int32_t generation = process_user_data_generation().load();

  store->begin_learning_batch();
  store->begin_learning_batch();
  EXPECT_EQ(s.m_write_batch_depth, 2);
  // Executed on the store's own connection, so the row belongs to the transaction that the outer
  // batch began.
  ASSERT_TRUE(s.m_user_connection->exec(k_insert_word));
  fill_user_caches(s);

  store->commit_learning_batch();
  EXPECT_EQ(s.m_write_batch_depth, 1);
  // The inner commit only takes the depth from 2 to 1. Announcing the write here would make other
  // stores drop their caches and reload data that is not yet visible to them.
  EXPECT_EQ(process_user_data_generation().load(), generation);
  EXPECT_FALSE(user_caches_empty(s));
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user WHERE text = '测试'"), 0);  // not committed yet

  store->commit_learning_batch();
  EXPECT_EQ(s.m_write_batch_depth, 0);
  EXPECT_EQ(process_user_data_generation().load(), generation + 1);
  // The writer takes over the new generation itself; otherwise its next readiness check would
  // mistake its own commit for another store's and empty the caches again.
  EXPECT_EQ(s.m_process_user_data_generation, generation + 1);
  EXPECT_TRUE(user_caches_empty(s));
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user WHERE text = '测试'"), 1);

  store->commit_learning_batch();  // unmatched: nothing
  EXPECT_EQ(s.m_write_batch_depth, 0);
  EXPECT_EQ(process_user_data_generation().load(), generation + 1);
}

TEST_F(StoreLifecycleTest, RollbackEndsEveryLevelAndForgetsWhatTheBatchCached) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  const std::int32_t generation = process_user_data_generation().load();

  store->begin_learning_batch();
  store->begin_learning_batch();
  ASSERT_TRUE(s.m_user_connection->exec(k_insert_word));
  fill_user_caches(s);
  // One call undoes both begins: the depth goes from 2 straight to 0, since SQLite has a single
  // transaction to roll back.
  store->rollback_learning_batch();

  EXPECT_EQ(s.m_write_batch_depth, 0);
  EXPECT_TRUE(user_caches_empty(s));
  EXPECT_EQ(s.m_literal_user_words_available, -1);
  // Left over from the second begin. At depth 0 it must neither commit nor advance the generation.
  store->commit_learning_batch();
  EXPECT_EQ(process_user_data_generation().load(), generation);
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user WHERE text = '测试'"), 0);

  // The connection is out of the transaction: a new batch works.
  store->begin_learning_batch();
  EXPECT_EQ(s.m_write_batch_depth, 1);
  store->commit_learning_batch();
  // The batch wrote no row, yet its commit advances the generation by one: a commit that goes
  // through is announced without asking whether anything changed.
  EXPECT_EQ(process_user_data_generation().load(), generation + 1);
}

TEST_F(StoreLifecycleTest, FailedCommitRollsBackAndEmptiesTheUserDerivedCaches) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  // A deferred foreign-key violation makes COMMIT itself fail.
  ASSERT_TRUE(s.m_user_connection->exec(u"PRAGMA foreign_keys=ON;"));
  store->begin_learning_batch();
  ASSERT_EQ(s.m_write_batch_depth, 1);
  // Lasts for the current transaction only, so it has to follow the begin. It lets the offending
  // insert succeed and leaves the violation to be found at COMMIT.
  ASSERT_TRUE(s.m_user_connection->exec(u"PRAGMA defer_foreign_keys=ON;"));
  ASSERT_TRUE(s.m_user_connection->exec(k_insert_word));
  // No word with id 999 exists in this fresh database, so the alias row points at nothing.
  ASSERT_TRUE(
      s.m_user_connection->exec(u"INSERT INTO dict_base_pinyin_alias(compact_pinyin, word_id) VALUES('x', 999);"));
  fill_user_caches(s);
  const std::int32_t generation = process_user_data_generation().load();

  store->commit_learning_batch();
  EXPECT_EQ(s.m_write_batch_depth, 0);
  EXPECT_TRUE(user_caches_empty(s));
  EXPECT_EQ(s.m_literal_user_words_available, -1);
  // Unlike an explicit rollback, which leaves the generation alone, a failed commit advances it,
  // so other stores refresh as well.
  EXPECT_EQ(process_user_data_generation().load(), generation + 1);
  // The valid row goes too: the batch is written whole or not at all.
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user WHERE text = '测试'"), 0);
  // Out of the failed transaction again.
  EXPECT_TRUE(s.m_user_connection->exec(k_insert_word));
}

TEST_F(StoreLifecycleTest, BatchThatCannotTakeTheWriteLockWritesNothingAndEndsAtDepthZero) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  TkxSqliteConnection other(m_fx.user_path());
  ASSERT_TRUE(other.open());
  // IMMEDIATE takes the write lock at once, without any write, and holds it until the ROLLBACK at
  // the end.
  ASSERT_TRUE(other.exec(u"BEGIN IMMEDIATE TRANSACTION;"));
  const std::int32_t generation = process_user_data_generation().load();

  store->begin_learning_batch();  // waits out the short lock wait, then keeps its writes
  // The batch counts as begun although the lock was not obtained, so begin and commit stay paired
  // for the caller.
  EXPECT_EQ(s.m_write_batch_depth, 1);
  store->commit_learning_batch();
  EXPECT_EQ(s.m_write_batch_depth, 0);
  // Nothing reached the file, so other stores have no reason to drop their caches.
  EXPECT_EQ(process_user_data_generation().load(), generation);
  EXPECT_TRUE(s.m_deferred.m_pending.empty());  // it learned nothing to keep
  other.exec(u"ROLLBACK;");
}

TEST_F(StoreLifecycleTest, BatchWithoutAUserDatabaseDoesNothing) {
  auto store = make_store(m_fx.base_path(), u"");
  ASSERT_TRUE(store->open());
  store->begin_learning_batch();
  // The depth stays 0, so a later commit would be an unmatched one and do nothing.
  EXPECT_EQ(store->store().m_write_batch_depth, 0);
}

TEST_F(StoreLifecycleTest, AnotherStoreOfTheProcessIsSeenAtOnceAnotherConnectionAfterThePoll) {
  auto a = make_store();
  auto b = make_store();
  ASSERT_TRUE(a->open());
  ASSERT_TRUE(b->open());
  TkxSqliteStore& sa = a->store();
  TkxSqliteStore& sb = b->store();

  // A writes: B drops its caches at its next operation, with no clock change.
  fill_user_caches(sb);
  // The raw insert announces nothing; the call after it plays the writer's part and advances the
  // generation, which B compares with the one it last saw.
  ASSERT_TRUE(sa.m_user_connection->exec(k_insert_word));
  note_user_data_written(sa);
  ASSERT_TRUE(ensure_dictionary_ready(sb));
  EXPECT_TRUE(user_caches_empty(sb));
  EXPECT_EQ(sb.m_literal_user_words_available, -1);

  // A's own write never shows as a foreign commit to A.
  fill_user_caches(sa);
  // Well past the 200 ms interval, so A does poll. SQLite's data version does not change for
  // commits made on the same connection, so A's caches survive.
  m_clock.advance(1000);
  ASSERT_TRUE(ensure_dictionary_ready(sa));
  EXPECT_FALSE(user_caches_empty(sa));

  // Another connection commits: seen once 200 ms have passed since B's last check.
  ASSERT_TRUE(ensure_dictionary_ready(sb));  // B's check happens now
  fill_user_caches(sb);
  TkxSqliteConnection other(m_fx.user_path());
  ASSERT_TRUE(other.exec(u"INSERT INTO dict_user(pinyin, text, weight) VALUES('waibu', '外部', 1);"));
  // 199 ms after the check the caches are still the stale ones; the single millisecond added below
  // reaches 200 and triggers the poll. This pins the limit as inclusive.
  m_clock.advance(199);
  ASSERT_TRUE(ensure_dictionary_ready(sb));
  EXPECT_FALSE(user_caches_empty(sb));
  m_clock.advance(1);
  ASSERT_TRUE(ensure_dictionary_ready(sb));
  EXPECT_TRUE(user_caches_empty(sb));
  EXPECT_EQ(sb.m_literal_user_words_available, -1);

  // Nothing new: the caches stay.
  fill_user_caches(sb);
  // The poll is due again, but the data version equals the one remembered, so a poll by itself
  // clears nothing.
  m_clock.advance(500);
  ASSERT_TRUE(ensure_dictionary_ready(sb));
  EXPECT_FALSE(user_caches_empty(sb));
}

TEST_F(StoreLifecycleTest, DeferredOpenCreatesAMissingUserFileAtOnceSoTheFirstCommitIsLearned) {
  ASSERT_FALSE(file_exists(u8(m_fx.user_path())));
  auto store = make_store();
  ASSERT_TRUE(store->open_deferred());
  TkxSqliteStore& s = store->store();
  EXPECT_TRUE(s.m_base_ready);
  EXPECT_TRUE(s.m_user_ready);
  EXPECT_TRUE(file_exists(u8(m_fx.user_path())));
  EXPECT_FALSE(s.m_maintenance.m_base_exact_pinyin_bloom_ready);  // optional models stay unloaded
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user"), 0);    // no seeding either

  // No batch is open, so the commit is written at once and the separate connection sees it.
  store->record_commit(u"nihao", u"你好", false);
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'nihao' AND text = '你好'"), 1);
}

TEST_F(StoreLifecycleTest, DeferredOpenUsesAnExistingUserFileWithoutMaintenance) {
  // Creates the user file beforehand, so the deferred open finds one and does not have to make it.
  m_fx.write_user({});
  auto store = make_store();
  ASSERT_TRUE(store->open_deferred());
  TkxSqliteStore& s = store->store();
  EXPECT_TRUE(s.m_user_ready);
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user"), 0);  // no seeding
}

TEST_F(StoreLifecycleTest, AfterCloseTheNextOperationReopensWithTheLastDeferral) {
  // Both rounds use the same user path, so the full round finds the file that the deferred round
  // created.
  for (const bool deferred : {true, false}) {  // deferred first: no user file yet
    SCOPED_TRACE(deferred ? "deferred" : "full");
    auto store = make_store();
    ASSERT_TRUE(deferred ? store->open_deferred() : store->open());
    TkxSqliteStore& s = store->store();
    store->close();
    EXPECT_FALSE(s.m_ready);
    EXPECT_FALSE(s.m_base_ready);
    EXPECT_FALSE(s.m_base_connection->opened());
    EXPECT_FALSE(s.m_maintenance.m_base_exact_pinyin_bloom_ready);

    // A public operation reopens at once, without waiting for any retry interval.
    EXPECT_GT(store->get_base_text_prefix_bonus(u"中国"), 0);
    EXPECT_TRUE(s.m_ready);
    EXPECT_TRUE(s.m_base_ready);
    EXPECT_TRUE(s.m_user_ready);
    // The filter is built by a full open and left out by a deferred one, so it shows which kind
    // the automatic reopening chose.
    EXPECT_EQ(s.m_maintenance.m_base_exact_pinyin_bloom_ready, !deferred);
  }
}

TEST_F(StoreLifecycleTest, CloseFinalisesKeptStatementsAndDropsBaseDerivedState) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  // Statements the open itself used stay prepared too.
  const std::size_t opened_user = s.m_registries.m_statements.held_on(s.m_user_connection.get());
  const std::size_t opened_base = s.m_registries.m_statements.held_on(s.m_base_connection.get());
  TkxKeptStatement& extra_user = s.m_penalties.m_stmt_candidate_penalty;
  ASSERT_TRUE(prepare_kept_statement(s, true, s.m_exact_lookup.m_stmt_exact_user, u"SELECT 1 FROM dict_user"));
  ASSERT_TRUE(prepare_kept_statement(s, true, extra_user, u"SELECT 2 FROM dict_user"));
  ASSERT_TRUE(prepare_kept_statement(s, false, s.m_main_lookup.m_stmt_lookup_base, u"SELECT 3 FROM dict_base"));
  EXPECT_TRUE(
      prepare_kept_statement(s, false, s.m_main_lookup.m_stmt_lookup_base, u"not even sql"));  // kept one answers
  TkxKeptStatement& broken = s.m_frequency.m_stmt_word_frequency;
  // SQL that does not compile leaves the holder empty, so a later attempt can prepare it again.
  EXPECT_FALSE(prepare_kept_statement(s, false, broken, u"SELECT FROM nowhere"));
  EXPECT_FALSE(broken.held());
  // Two statements were added on the user connection and one on the base: the bad SQL given to a
  // filled holder was never compiled, and the broken one is not held.
  EXPECT_EQ(s.m_registries.m_statements.held_on(s.m_user_connection.get()), opened_user + 2u);
  EXPECT_EQ(s.m_registries.m_statements.held_on(s.m_base_connection.get()), opened_base + 1u);
  // Plants state of both kinds: the first two values derive from the base and must go with it, the
  // last two must stay.
  s.m_single_chars.m_single_char_weight_cache[u"zhong\t中"] = 9;
  s.m_char_lm.m_char_lm_available = 1;
  s.m_fuzzy.m_fuzzy_choice_bonus_cache[u"k"] = 1;
  s.m_entry_tests.m_pinyin_shape_cache.add(u"k", {});

  store->close();
  EXPECT_EQ(s.m_exact_lookup.m_stmt_exact_user, nullptr);
  EXPECT_FALSE(extra_user.held());
  EXPECT_EQ(s.m_registries.m_statements.held_on(s.m_user_connection.get()), 0u);
  // Zero, not the earlier count: the statements prepared by the open are finalised as well. SQLite
  // refuses to close a connection fully while statements on it remain.
  EXPECT_EQ(s.m_registries.m_statements.held_on(s.m_base_connection.get()), 0u);
  EXPECT_EQ(s.m_main_lookup.m_stmt_lookup_base, nullptr);
  EXPECT_FALSE(s.m_user_connection->opened());
  EXPECT_TRUE(s.m_single_chars.m_single_char_weight_cache.empty());
  EXPECT_EQ(s.m_char_lm.m_char_lm_available, -1);
  // These outlive a close.
  EXPECT_EQ(s.m_fuzzy.m_fuzzy_choice_bonus_cache.size(), 1u);
  EXPECT_EQ(s.m_entry_tests.m_pinyin_shape_cache.size(), 1u);
}

TEST_F(StoreLifecycleTest, UnopenableUserDatabaseIsRetriedWithABackOffKeepingTheBase) {
  // SQLite creates a missing file but not a missing folder, so the user database cannot be opened
  // until the folder exists.
  const std::u16string folder = m_fx.path(u"later");
  const std::u16string user = folder + u"/user_dict.db";
  auto store = make_store(m_fx.base_path(), user);
  ASSERT_TRUE(store->open());  // the base alone
  TkxSqliteStore& s = store->store();
  ASSERT_FALSE(s.m_user_ready);
  ASSERT_TRUE(s.m_maintenance.m_base_exact_pinyin_bloom_ready);
  // Markers in base-derived state show whether it was rebuilt.
  auto marked_bloom = std::make_shared<TkxBasePinyinBloom>(*s.m_maintenance.m_base_exact_pinyin_bloom);
  // XOR with a nonzero value is certain to change the byte, so a filter rebuilt from the base
  // could not match the marker.
  marked_bloom->bits[0] ^= 0x5A;
  const std::uint8_t marker = marked_bloom->bits[0];
  s.m_maintenance.m_base_exact_pinyin_bloom = std::move(marked_bloom);
  TkxQueryPathTableBuilder marked;
  marked.add_query(u"marker");
  s.m_paths.m_query_path_bonus_cache.share(std::make_shared<const TkxPathBonusTable>(marked.build()));

  std::filesystem::create_directory(u8(folder));
  // One millisecond short of the 2000 ms retry interval. The operation still succeeds, because a
  // ready base is enough to answer.
  m_clock.advance(1999);
  EXPECT_TRUE(ensure_dictionary_ready(s));  // still waiting
  EXPECT_FALSE(s.m_user_ready);

  m_clock.advance(1);
  EXPECT_TRUE(ensure_dictionary_ready(s));
  EXPECT_TRUE(s.m_user_ready);
  // Both markers survived, so the retry opened the user database and left the base and what was
  // derived from it alone.
  EXPECT_EQ(s.m_maintenance.m_base_exact_pinyin_bloom->bits[0], marker);
  EXPECT_EQ(s.m_paths.m_query_path_bonus_cache.count(u"marker"), 1u);
  // The open-time maintenance ran with the user database: the base's seed word is there.
  EXPECT_EQ(m_fx.query_int(user, u"SELECT COUNT(1) FROM dict_user WHERE text = '你好'"), 1);
}

TEST_F(StoreLifecycleTest, BaseThatMayNotBeCreatedIsRetriedWithABackOff) {
  const std::u16string base = m_fx.path(u"dict_missing.db");
  auto store = make_store(base, m_fx.user_path());
  store->set_create_missing_base(false);
  // Enough for success: open() needs one of the two databases.
  ASSERT_TRUE(store->open());  // the user database alone
  TkxSqliteStore& s = store->store();
  EXPECT_FALSE(s.m_base_ready);
  EXPECT_TRUE(s.m_user_ready);

  m_fx.write_base({{{u"ma", u"妈", 3}}}, u"dict_missing.db");
  // The base exists by now, but no time has passed since the failed open, so it is not tried again
  // yet.
  EXPECT_TRUE(ensure_dictionary_ready(s));
  EXPECT_FALSE(s.m_base_ready);

  // A commit made elsewhere meanwhile is not lost by the reopen.
  fill_user_caches(s);
  TkxSqliteConnection other(m_fx.user_path());
  ASSERT_TRUE(other.exec(k_insert_word));
  // Makes the retry and the data version poll due together. If the reopening took the current
  // version as its starting point without clearing, the foreign commit would go unnoticed.
  m_clock.advance(2000);
  EXPECT_TRUE(ensure_dictionary_ready(s));
  EXPECT_TRUE(s.m_base_ready);
  EXPECT_TRUE(s.m_user_ready);
  EXPECT_TRUE(user_caches_empty(s));
}

TEST_F(StoreLifecycleTest, MissingBaseIsCreatedOnlyWhenAllowed) {
  // Read-only flags alone never create the file.
  const std::u16string probe = m_fx.path(u"probe.db");
  TkxSqliteConnection db(probe);
  EXPECT_FALSE(db.open(k_sqlite_open_readonly));
  EXPECT_FALSE(file_exists(u8(probe)));

  struct Case {
    bool create_missing;
    bool base_ready;
  };
  // Either way the open succeeds through the user database; the cases differ in whether a base
  // file appears and becomes ready.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.create_missing);
    const std::u16string base = m_fx.path(c.create_missing ? u"created.db" : u"never.db");
    auto store = make_store(base, m_fx.user_path());
    store->set_create_missing_base(c.create_missing);
    EXPECT_TRUE(store->open());
    TkxSqliteStore& s = store->store();
    EXPECT_EQ(s.m_base_ready, c.base_ready);
    EXPECT_EQ(file_exists(u8(base)), c.create_missing);
    EXPECT_FALSE(s.m_base_connection_read_only);
    // A base opened read-write gets no filter: every spelling may exist.
    EXPECT_FALSE(s.m_maintenance.m_base_exact_pinyin_bloom_ready);
    // No base holds this spelling. Without a filter the answer must be yes, since a wrong no would
    // hide words while a wrong yes costs a lookup.
    EXPECT_TRUE(base_pinyin_may_exist(s, u"qqqq"));
  }
  EXPECT_EQ(m_fx.query_text(m_fx.path(u"created.db"), u"SELECT value FROM meta WHERE key = 'schema_version'"), u"24");
}

TEST_F(StoreLifecycleTest, OpenFailsWhenNeitherDatabaseOpens) {
  auto nothing = make_store(u"", u"");
  EXPECT_FALSE(nothing->open());
  auto missing = make_store(m_fx.path(u"none.db"), u"");
  missing->set_create_missing_base(false);
  EXPECT_FALSE(missing->open());
  // With no database ready, operations give up and answer with nothing, here a bonus of 0.
  EXPECT_FALSE(ensure_dictionary_ready(missing->store()));
  EXPECT_EQ(missing->get_base_text_prefix_bonus(u"中国"), 0);
}

TEST_F(StoreLifecycleTest, ReloadIsRefusedInsideABatchAndReopensTheUserDatabaseOutside) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  store->begin_learning_batch();
  // Reopening would close the connection under the open transaction. The refusal leaves the depth
  // and the readiness as they were, so the batch can still be committed.
  EXPECT_FALSE(store->reload_user_dictionary());
  EXPECT_EQ(s.m_write_batch_depth, 1);
  EXPECT_TRUE(s.m_user_ready);
  store->commit_learning_batch();

  // A kept statement belongs to the connection that prepared it, so it must be gone after the
  // reload has replaced that connection.
  ASSERT_TRUE(
      prepare_kept_statement(s, true, s.m_commit_learning.m_stmt_query_choice_bonus, u"SELECT 1 FROM dict_user"));
  fill_user_caches(s);
  EXPECT_TRUE(store->reload_user_dictionary());
  EXPECT_EQ(s.m_commit_learning.m_stmt_query_choice_bonus, nullptr);
  EXPECT_TRUE(user_caches_empty(s));
  EXPECT_EQ(s.m_literal_user_words_available, -1);
  EXPECT_TRUE(s.m_user_ready);
  // The reopened connection has had its data version read, giving later polls something to compare
  // with.
  EXPECT_NE(s.m_user_data_version, 0);

  auto base_only = make_store(m_fx.base_path(), u"");
  ASSERT_TRUE(base_only->open());
  // Without a user database there is nothing to reload, which counts as success.
  EXPECT_TRUE(base_only->reload_user_dictionary());

  auto deferred = make_store(m_fx.base_path(), m_fx.path(u"absent.db"));
  ASSERT_TRUE(deferred->open_deferred());
  EXPECT_TRUE(deferred->reload_user_dictionary());
  EXPECT_TRUE(file_exists(u8(m_fx.path(u"absent.db"))));

  // This folder never existed, so the reload does not create it; a folder is recreated only for a
  // database that was open and whose file then vanished.
  auto broken = make_store(m_fx.base_path(), m_fx.path(u"no/such/folder.db"));
  ASSERT_TRUE(broken->open());
  EXPECT_FALSE(broken->reload_user_dictionary());
}

TEST_F(StoreLifecycleTest, FuzzySettingsEmptyTheFuzzyCacheOnlyWhenTheyChange) {
  auto store = make_store();
  TkxSqliteStore& s = store->store();
  TkxFuzzyPinyinRules rules;
  // The two masks only have to differ from each other.
  rules.bits = 0x3;
  TkxFuzzyPinyinRules other;
  other.bits = 0x5;
  store->set_fuzzy_pinyin_config(true, rules);

  struct Case {
    bool enabled;
    TkxFuzzyPinyinRules rules;
    bool emptied;
  };
  // Each case starts from the settings the one before left. Switching off empties the cache, and
  // so does changing the rules while switched off; repeating the same pair keeps it.
  for (const Case c :
       {Case{true, rules, false}, Case{false, rules, true}, Case{false, other, true}, Case{false, other, false}}) {
    // Filled anew in each round, otherwise a round that should keep the cache would find it
    // already emptied.
    s.m_fuzzy.m_fuzzy_lookup_result_cache.put(u"k", {});
    store->set_fuzzy_pinyin_config(c.enabled, c.rules);
    EXPECT_EQ(s.m_fuzzy.m_fuzzy_lookup_result_cache.empty(), c.emptied);
    EXPECT_EQ(s.m_fuzzy.m_fuzzy_pinyin_enabled, c.enabled);
    EXPECT_EQ(s.m_fuzzy.m_fuzzy_pinyin_rules, c.rules);
  }
}

TEST_F(StoreLifecycleTest, TurningDebugModeOffForgetsTheLastHint) {
  auto store = make_store();
  TkxSqliteStore& s = store->store();
  store->set_debug_mode(true);
  s.m_last_lookup_debug_hint = u"hint";
  // Switching on what is already on must not count as a change and lose the hint.
  store->set_debug_mode(true);
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"hint");
  store->set_debug_mode(false);
  EXPECT_FALSE(s.m_debug_mode);
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"");
}

// Captures what the store logs.
class StoreLogCapture {
 public:
  StoreLogCapture() {
    // The lines outlive each capture object, so they are emptied here to keep one test's messages
    // out of the next.
    lines().clear();
    set_store_log_sink(&StoreLogCapture::sink);
  }
  ~StoreLogCapture() { set_store_log_sink(nullptr); }
  // Static because the sink is a plain function without an object. Two captures alive at once
  // would therefore share the lines.
  static std::vector<std::u16string>& lines() {
    static std::vector<std::u16string> captured;
    return captured;
  }
  // Counts the lines that contain the text, so a line with it twice counts once.
  std::size_t count(std::u16string_view part) const {
    std::size_t n = 0;
    for (const std::u16string& line : lines())
      if (line.find(part) != std::u16string::npos) ++n;
    return n;
  }

 private:
  static void sink(TkxLogLevel, std::u16string_view text) { lines().emplace_back(text); }
};

TEST_F(StoreLifecycleTest, ACorruptUserFileIsMovedAsideAndAFreshOneLearns) {
  // Two pages' worth of bytes at a 4096-byte page size, without the header that SQLite expects at
  // the start of a database.
  const std::string garbage(8192, 'x');
  ASSERT_TRUE(atomic_write_file(u8(m_fx.user_path()), garbage));
  StoreLogCapture log;
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  EXPECT_TRUE(s.m_user_ready);
  EXPECT_EQ(log.count(u"user dictionary corrupt"), 1u);

  std::vector<std::filesystem::path> aside;
  // The file set aside stays in the same folder, under the original name plus .corrupt- and a
  // suffix the test does not assume.
  const std::filesystem::path user_file = std::filesystem::path(u8(m_fx.user_path()));
  for (const auto& entry : std::filesystem::directory_iterator(user_file.parent_path()))
    if (entry.path().filename().string().rfind(user_file.filename().string() + ".corrupt-", 0) == 0)
      aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file_bytes(aside[0].string()), garbage);  // kept as it was

  store->record_commit(u"nihao", u"你好", false);
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'nihao'"), 1);
}

// What stands at the user dictionary's name may be no database this store
// can use: a folder, a link to a device, a database whose tables are
// another program's. Each is set aside as a corrupt file is, and learning
// goes on in a fresh file instead of staying off for the run.
TEST_F(StoreLifecycleTest, AFolderALinkToADeviceOrForeignTablesAreSetAsideAndAFreshFileLearns) {
  struct TkxUnusableUserFile {
    const char* name;
    std::function<void(const std::string&)> plant;
  };
  const TkxUnusableUserFile cases[] = {
      {"folder", [](const std::string& at) { std::filesystem::create_directories(at + "/inside"); }},
      {"link to /dev/zero", [](const std::string& at) { std::filesystem::create_symlink("/dev/zero", at); }},
      {"foreign tables",
       [](const std::string& at) {
         // The table has a name the store uses but none of its columns. The connection goes out of
         // scope here, so it holds no lock when the store opens the file.
         TkxSqliteConnection db(u16(at));
         ASSERT_TRUE(db.exec(u"CREATE TABLE dict_user(x TEXT); INSERT INTO dict_user VALUES ('theirs');"));
       }},
  };
  const std::string path = u8(m_fx.user_path());
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string name = std::filesystem::path(path).filename().string();
  for (const TkxUnusableUserFile& each : cases) {
    SCOPED_TRACE(each.name);
    // The rounds share one path. Removing the file and what earlier rounds set aside makes the
    // expected count of 1 belong to this round.
    std::filesystem::remove_all(path);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind(name + ".corrupt-", 0) == 0) std::filesystem::remove_all(entry);
    each.plant(path);
    StoreLogCapture log;
    auto store = make_store();
    ASSERT_TRUE(store->open());
    EXPECT_TRUE(store->store().m_user_ready);
    EXPECT_EQ(log.count(u"learning is off"), 0u);
    std::size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind(name + ".corrupt-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1u);
    // symlink_status does not follow links, so a link left in place would be reported as a link
    // and fail here.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    store->record_commit(u"nihao", u"你好", false);
    EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'nihao'"), 1);
    store.reset();
  }
}

TEST_F(StoreLifecycleTest, ANewUserFileLockedByAnotherOpenerIsWaitedForNotGivenUp) {
  // Two openers of one fresh profile (the host's sessions) create the user
  // file at the same moment: the second waits for the first instead of
  // turning learning off and dropping the first commits.
  ASSERT_FALSE(file_exists(u8(m_fx.user_path())));
  TkxSqliteConnection other(m_fx.user_path());
  ASSERT_TRUE(other.open());
  ASSERT_TRUE(other.exec(u"BEGIN EXCLUSIVE;"));
  // Sleeps in real time because the store waits inside SQLite, where the manual clock has no
  // effect.
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.exec(u"COMMIT;");
  });
  StoreLogCapture log;
  auto store = make_store();
  const bool opened = store->open();
  // Joined before any assertion can end the test: destroying a thread that is still joinable
  // terminates the program.
  release.join();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(store->store().m_user_ready);
  EXPECT_EQ(log.count(u"learning is off"), 0u);
  store->record_commit(u"nihao", u"你好", false);
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'nihao'"), 1);
}

TEST_F(StoreLifecycleTest, AnUnusableUserDatabaseIsLoggedOnceAsLearningOff) {
  StoreLogCapture log;
  auto store = make_store(m_fx.base_path(), m_fx.path(u"no/such/folder/user.db"));
  ASSERT_TRUE(store->open());  // typing goes on with the base alone
  TkxSqliteStore& s = store->store();
  EXPECT_FALSE(s.m_user_ready);
  for (int i = 0; i < 4; ++i) {  // every retry fails the same way
    // Each step passes the retry interval, so all four checks attempt the open again and none is
    // held back by the back-off.
    m_clock.advance(k_open_retry_interval_ms + 1);
    EXPECT_TRUE(ensure_dictionary_ready(s));
  }
  EXPECT_EQ(log.count(u"learning is off"), 1u);
  // Nothing else may be logged either, so four failed retries add no line of any kind.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(StoreLifecycleTest, AFreshUserDictionaryAndItsJournalsAreTheUsersAlone) {
  // Under this mask a file created with mode 0666 ends up as 0644, so 0600 shows that the store
  // narrows the mode itself.
  const mode_t old_umask = ::umask(022);
  ASSERT_FALSE(file_exists(u8(m_fx.user_path())));
  auto store = make_store();
  ASSERT_TRUE(store->open());
  store->record_commit(u"nihao", u"你好", false);
  ::umask(old_umask);
  const std::string user = u8(m_fx.user_path());
  // Checked while the store is still open, because SQLite removes both side files when the last
  // connection closes cleanly.
  for (const std::string& file : {user, user + "-wal", user + "-shm"}) {
    ASSERT_TRUE(file_exists(file)) << file;
    EXPECT_EQ(file_mode_bits(file), 0600u) << file;
  }
}

TEST_F(StoreLifecycleTest, LearningOffIsToldOnceForTheFileNotOncePerStore) {
  // Every session of the host has its own store on the one user file.
  StoreLogCapture log;
  const std::u16string user = m_fx.path(u"missing/user.db");
  std::vector<std::unique_ptr<TkxSqliteDictionary>> stores;
  for (int i = 0; i < 3; ++i) {
    stores.push_back(make_store(m_fx.base_path(), user));
    ASSERT_TRUE(stores.back()->open());
    EXPECT_FALSE(stores.back()->store().m_user_ready);
  }
  EXPECT_EQ(log.count(u"learning is off"), 1u);
  // The folder appears: the news that learning is on again is told once too.
  std::filesystem::create_directories(std::filesystem::path(u8(user)).parent_path());
  // The first store to succeed reports the news; the other two find it already told for this file.
  for (auto& store : stores) EXPECT_TRUE(store->reload_user_dictionary());
  EXPECT_EQ(log.count(u"learning is on"), 1u);
  // A later episode on the same file is told again: a file now stands where
  // the folder was.
  const std::filesystem::path folder = std::filesystem::path(u8(user)).parent_path();
  // Closed first, so that no store still holds the user file when its folder is removed.
  for (auto& store : stores) store->close();
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(atomic_write_file(folder.string(), "x"));
  for (auto& store : stores) store->reload_user_dictionary();
  // Counts from the start of the capture: one from the first episode and one from this, although
  // three stores failed both times.
  EXPECT_EQ(log.count(u"learning is off"), 2u);
}

TEST_F(StoreLifecycleTest, AUserFolderDeletedWhileOpenIsRecreatedAndLearnsAgain) {
  const std::u16string user = m_fx.path(u"profile/user_dict.db");
  const std::filesystem::path folder = std::filesystem::path(u8(user)).parent_path();
  std::filesystem::create_directories(folder);
  StoreLogCapture log;
  auto store = make_store(m_fx.base_path(), user);
  ASSERT_TRUE(store->open());
  store->record_commit(u"nihao", u"你好", false);
  // Linux lets an open file be deleted. The connection would go on writing to a file without a
  // name, and the learning would be lost at the close.
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(file_exists(u8(user)));

  // The next batch notices at once, without waiting for the poll.
  store->begin_learning_batch();
  store->record_commit(u"shijie", u"世界", false);
  // The clock has not moved, so the poll cannot have noticed the loss; the begin looked for the
  // file itself.
  store->commit_learning_batch();
  EXPECT_EQ(log.count(u"vanished"), 1u);
  ASSERT_TRUE(file_exists(u8(user)));
  EXPECT_EQ(m_fx.query_int(user, u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'shijie'"), 1);

  // Outside a batch the poll notices it.
  std::filesystem::remove_all(folder);
  // One millisecond more than needed for the poll to be due.
  m_clock.advance(k_user_data_version_poll_ms + 1);
  store->record_commit(u"pengyou", u"朋友", false);
  EXPECT_EQ(log.count(u"vanished"), 2u);
  EXPECT_EQ(m_fx.query_int(user, u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'pengyou'"), 1);
}

TEST_F(StoreLifecycleTest, AFullDiskIsLoggedOncePerEpisodeWithTheCommitsLostAndTheResumption) {
  StoreLogCapture log;
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  // Gives each word a batch of its own, so lost and learned batches can be counted.
  auto learn = [&](const std::u16string& pinyin, const std::u16string& text) {
    store->begin_learning_batch();
    store->record_commit(pinyin, text, false);
    store->commit_learning_batch();
  };
  learn(u"nihao", u"你好");
  // The file may not grow any more: the disk is full.
  const std::int64_t pages = user_count(u"PRAGMA page_count");
  // Caps the file at its present size, so a write that needs a new page fails as on a full disk.
  // The limit belongs to the connection, so it is set on the store's own.
  ASSERT_TRUE(s.m_user_connection->exec(u"PRAGMA max_page_count=" + int_to_text(pages) + u";"));
  // Choices long enough that the rows need pages the file may not have.
  for (int k = 0; k < 100; ++k) {
    store->begin_learning_batch();
    // 400 such characters take 1200 bytes in UTF-8, and each round uses a different one, so the
    // rows differ. Early batches may still fit into free space in existing pages.
    store->record_raw_input_choice(u"key" + int_to_text(k), std::u16string(400, char16_t(0x4E00 + k)));
    store->commit_learning_batch();
  }
  EXPECT_EQ(log.count(u"learning failed: database or disk is full"), 1u)
      << (log.lines().empty() ? "" : u8(log.lines().front()));
  EXPECT_EQ(log.count(u"learning resumed"), 0u);
  EXPECT_TRUE(s.m_learning_failing);
  // A batch that writes nothing commits while the disk is still full: that is
  // no resumption.
  store->begin_learning_batch();
  store->commit_learning_batch();
  EXPECT_EQ(log.count(u"learning resumed"), 0u);
  EXPECT_TRUE(s.m_learning_failing);
  // Kept for the message expected below. The exact number depends on how many batches fitted, so
  // it is only required to be positive.
  const std::int32_t lost = s.m_learning_batches_lost;
  EXPECT_GT(lost, 0);

  // Space again: the next commit is learned and the episode ends, once.
  ASSERT_TRUE(s.m_user_connection->exec(u"PRAGMA max_page_count=1073741823;"));
  learn(u"xiexie", u"谢谢");
  // A second learned batch, to show that the resumption is not announced again.
  learn(u"zaijian", u"再见");
  EXPECT_EQ(user_count(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'xiexie'"), 1);
  // The message repeats the count and the cause, and uses the singular for a single batch.
  EXPECT_EQ(
      log.count(u"learning resumed (" + int_to_text(lost) + (lost == 1 ? u" learning batch" : u" learning batches") +
                u" lost since: database or disk is full"),
      1u);
  EXPECT_EQ(log.count(u"learning failed"), 1u);
}

// Another connection's lock is no learning failure: the batches wait, the
// log says so once, and once more when they are written.
TEST_F(StoreLifecycleTest, ALockedUserDictionaryIsLoggedOnceAndAgainWhenTheKeptLearningIsWritten) {
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteConnection other(m_fx.user_path());
  ASSERT_TRUE(other.open());
  ASSERT_TRUE(other.exec(u"BEGIN IMMEDIATE TRANSACTION;"));
  StoreLogCapture log;
  for (int i = 0; i < 3; ++i) {
    store->begin_learning_batch();
    store->record_commit(u"nihao", u"你好", false);
    store->commit_learning_batch();
  }
  EXPECT_EQ(log.count(u"user dictionary locked by another connection: learning is kept until it is free"), 1u);
  EXPECT_EQ(log.count(u"learning failed"), 0u);
  other.exec(u"ROLLBACK;");
  // An empty batch is enough: once the lock is free it writes the three kept ones, which stay
  // separate in the count although all hold the same word.
  store->begin_learning_batch();
  store->commit_learning_batch();
  EXPECT_EQ(log.count(u"kept learning written to the user dictionary (3 batches)"), 1u);
  EXPECT_EQ(log.count(u"learning failed"), 0u);
}

TEST_F(StoreLifecycleTest, AUserFileThatCannotBeOpenedNamesTheSystemError) {
  StoreLogCapture log;
  auto store = make_store(m_fx.base_path(), m_fx.path(u"no/such/folder/user.db"));
  ASSERT_TRUE(store->open());
  ASSERT_EQ(log.lines().size(), 1u);
  const std::u16string& line = log.lines().front();
  // ENOENT is 2 on Linux. SQLite's own message does not say why the open failed, so the system's
  // error is added to it.
  EXPECT_NE(line.find(u"learning is off: cannot open the file: unable to open database file (errno 2: No such file"),
            std::u16string::npos)
      << u8(line);
  // SQLite's text for its success code, which would appear if the message were read after the
  // connection's error had been reset.
  EXPECT_EQ(line.find(u"not an error"), std::u16string::npos);
}

TEST_F(StoreLifecycleTest, AReloadAfterTheFolderWasDeletedRecreatesItAndLearns) {
  const std::u16string user = m_fx.path(u"profile/user_dict.db");
  const std::filesystem::path folder = std::filesystem::path(u8(user)).parent_path();
  std::filesystem::create_directories(folder);
  StoreLogCapture log;
  auto store = make_store(m_fx.base_path(), user);
  ASSERT_TRUE(store->open());
  store->record_commit(u"nihao", u"你好", false);
  // Long after the commit (past every poll), the engine's own file check
  // notices the change first and asks for a reload.
  m_clock.advance(1600);
  std::filesystem::remove_all(folder);
  // The file was open before, so its absence is treated as a loss to repair: the folder is
  // recreated and learning is not reported as off.
  EXPECT_TRUE(store->reload_user_dictionary());
  EXPECT_EQ(log.count(u"vanished"), 1u);
  EXPECT_EQ(log.count(u"learning is off"), 0u);
  store->begin_learning_batch();
  store->record_commit(u"shijie", u"世界", false);
  store->commit_learning_batch();
  ASSERT_TRUE(file_exists(u8(user)));
  EXPECT_EQ(m_fx.query_int(user, u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = 'shijie'"), 1);
}

// Descriptors open on a file, from /proc/self/fd.
std::size_t descriptors_on(const std::u16string& path) {
  // The links under /proc/self/fd hold resolved absolute paths, so the path is resolved in the
  // same way before comparing.
  const std::string target = std::filesystem::weakly_canonical(std::filesystem::path(u8(path))).string();
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may close between the listing and the reading of its link. With an error code
    // such an entry is skipped instead of throwing.
    std::error_code ec;
    const std::string link = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && link.rfind(target, 0) == 0) ++n;  // the file, its -wal and -shm
  }
  return n;
}

TEST_F(StoreLifecycleTest, DescriptorsOnTheDatabasesDoNotGrowWithStoresCreatedAndDropped) {
  {
    // One store is opened and dropped before the baseline, so descriptors the process may keep
    // after a first use are already counted.
    auto first = make_store();
    ASSERT_TRUE(first->open());
  }
  const std::size_t user_before = descriptors_on(m_fx.user_path());
  const std::size_t base_before = descriptors_on(m_fx.base_path());
  std::size_t user_one_store = 0;
  for (int i = 0; i < 60; ++i) {
    // The rounds mix both values of the last argument, deferred and full opens, and stores closed
    // explicitly or just destroyed, since each way must release its descriptors.
    auto store = i % 2 == 0 ? make_store() : make_store(m_fx.base_path(), m_fx.user_path(), false);
    ASSERT_TRUE(i % 3 == 0 ? store->open_deferred() : store->open());
    store->record_commit(u"nihao", u"你好", false);
    EXPECT_GT(store->get_base_text_prefix_bonus(u"中国"), 0);
    // Measured while the store is open, and kept as the highest value over all rounds.
    user_one_store = std::max(user_one_store, descriptors_on(m_fx.user_path()));
    if (i % 4 == 0) store->close();
  }
  EXPECT_LE(user_one_store, user_before + 3u);  // one connection: the file, its WAL and shared memory
  // Compared for equality, so a single descriptor left behind in any of the 60 rounds would show.
  EXPECT_EQ(descriptors_on(m_fx.user_path()), user_before);
  EXPECT_EQ(descriptors_on(m_fx.base_path()), base_before);
}

}  // namespace
}  // namespace kx
