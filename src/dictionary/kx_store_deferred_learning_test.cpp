#include "dictionary/kx_store_deferred_learning.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "platform/kx_locked_file.h"

namespace kx {
namespace {

// Another process's connection holding the user dictionary's write lock
// (an sqlite3 shell in the middle of a transaction, a backup tool).
class TkxForeignWriteLock {
 public:
  explicit TkxForeignWriteLock(const std::u16string& path) : m_db(path) {
    m_held = m_db.open(k_sqlite_open_readwrite) && m_db.exec(u"BEGIN IMMEDIATE;");
  }
  ~TkxForeignWriteLock() { release(); }
  bool held() const { return m_held; }
  void release() {
    if (m_held) m_db.exec(u"ROLLBACK;");
    m_held = false;
  }

 private:
  TkxSqliteConnection m_db;
  bool m_held = false;
};

class DeferredLearning : public testing::TkxStoreTest {
 protected:
  void SetUp() override {
    fx.write_base({{{u"nihao", u"你好", 500},
                    {u"ni", u"你", 700},
                    {u"hao", u"好", 600},
                    {u"women", u"我们", 700},
                    {u"wo", u"我", 800},
                    {u"men", u"们", 500}}});
    open_with_user();
  }
  std::int64_t commits_of(const std::u16string& text) {
    return user_int(u"SELECT COALESCE(SUM(commit_count), 0) FROM dict_user_stats WHERE text = '" + text + u"'");
  }
  // One commit's learning as the engine runs it: one batch.
  static void learn_commit(TkxSqliteDictionary& store, const std::u16string& pinyin, const std::u16string& text) {
    store.begin_learning_batch();
    store.record_commit(pinyin, text, true);
    store.commit_learning_batch();
  }
  std::vector<std::string> journals() {
    const std::string path = u8(fx.user_path());
    const std::size_t slash = path.rfind('/');
    return folder_entries_with_prefix(path.substr(0, slash), path.substr(slash + 1) + "-deferred-");
  }
};

// A batch that finds the lock taken keeps its writes and returns; the first
// batch after the lock is free writes them before its own, each once, in
// order: the later commit of a word is its latest choice.
TEST_F(DeferredLearning, ABatchUnderAForeignLockIsKeptAndWrittenOnceTheLockIsFree) {
  TkxForeignWriteLock lock(fx.user_path());
  ASSERT_TRUE(lock.held());
  learn_commit(dict, u"nihao", u"你好");
  learn_commit(dict, u"women", u"我们");
  learn_commit(dict, u"nihao", u"你好");
  EXPECT_EQ(commits_of(u"你好"), 0);
  EXPECT_EQ(s().m_deferred.m_pending.size(), 3u);
  EXPECT_EQ(journals().size(), 1u);
  lock.release();

  learn_commit(dict, u"women", u"我们");
  EXPECT_EQ(commits_of(u"你好"), 2);
  EXPECT_EQ(commits_of(u"我们"), 2);
  EXPECT_TRUE(s().m_deferred.m_pending.empty());
  EXPECT_TRUE(journals().empty());
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nihao"), u"你好");
}

// Without another commit, the host's retry writes what was kept.
TEST_F(DeferredLearning, TheRetryWritesKeptBatchesWhenTheLockComes) {
  TkxForeignWriteLock lock(fx.user_path());
  learn_commit(dict, u"nihao", u"你好");
  EXPECT_FALSE(dict.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 0);
  lock.release();
  EXPECT_TRUE(dict.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 1);
  EXPECT_TRUE(dict.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 1);
}

// A write outside any batch does not wait for the lock either.
TEST_F(DeferredLearning, AWriteOutsideABatchIsKeptToo) {
  TkxForeignWriteLock lock(fx.user_path());
  dict.record_commit(u"nihao", u"你好", true);
  dict.record_candidate_penalty(u"women", u"我们");
  EXPECT_EQ(s().m_deferred.m_pending.size(), 2u);
  lock.release();
  EXPECT_TRUE(dict.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 1);
  EXPECT_GT(dict.get_candidate_penalty(u"women", u"我们"), 0);
}

// A batch rolled back leaves nothing kept.
TEST_F(DeferredLearning, ARolledBackBatchKeepsNothing) {
  TkxForeignWriteLock lock(fx.user_path());
  dict.begin_learning_batch();
  dict.record_commit(u"nihao", u"你好", true);
  dict.rollback_learning_batch();
  lock.release();
  EXPECT_TRUE(dict.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 0);
}

// A store that closes while the lock is still held leaves its batches in
// its journal; the next store to open the file writes them.
TEST_F(DeferredLearning, BatchesAClosedStoreKeptAreWrittenByTheNextOpener) {
  TkxForeignWriteLock lock(fx.user_path());
  learn_commit(dict, u"nihao", u"你好");
  dict.close();
  EXPECT_EQ(journals().size(), 1u);
  lock.release();
  TkxSqliteDictionary next(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(next.open());
  EXPECT_EQ(commits_of(u"你好"), 0);
  learn_commit(next, u"women", u"我们");
  EXPECT_EQ(commits_of(u"你好"), 1);
  EXPECT_EQ(commits_of(u"我们"), 1);
  EXPECT_TRUE(journals().empty());
}

// A process killed with batches kept loses none of them: its journal is
// taken over by the next run.
TEST_F(DeferredLearning, BatchesOfAKilledProcessAreWrittenByTheNextRun) {
  TkxForeignWriteLock lock(fx.user_path());
  const pid_t child = ::fork();
  if (child == 0) {
    TkxSqliteDictionary* store = new TkxSqliteDictionary(fx.base_path(), fx.user_path(), false);
    if (!store->open()) _exit(2);
    learn_commit(*store, u"nihao", u"你好");
    learn_commit(*store, u"nihao", u"你好");
    _exit(0);  // no destructor runs, as for a kill
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(journals().size(), 1u);
  lock.release();

  TkxSqliteDictionary next(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(next.open());
  EXPECT_TRUE(next.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 2);
  EXPECT_TRUE(journals().empty());
}

// User commands write all or nothing, never later: with the lock taken an
// import changes nothing and says the dictionary was locked.
TEST_F(DeferredLearning, AnImportUnderAForeignLockChangesNothingAndSaysWhy) {
  const std::vector<TkxUserWordImportEntry> words{{u"nihao", u"你好", 3}};
  std::int32_t imported = 0;
  {
    TkxForeignWriteLock lock(fx.user_path());
    EXPECT_FALSE(dict.import_user_choices(words, imported));
    EXPECT_TRUE(dict.user_data_was_locked());
    std::int32_t removed = 0;
    EXPECT_FALSE(dict.forget_user_choices(words, removed));
    EXPECT_TRUE(dict.user_data_was_locked());
    EXPECT_FALSE(dict.clear_user_dictionary());
    EXPECT_TRUE(dict.user_data_was_locked());
  }
  EXPECT_EQ(commits_of(u"你好"), 0);
  EXPECT_TRUE(s().m_deferred.m_pending.empty());
  EXPECT_TRUE(dict.import_user_choices(words, imported));
  EXPECT_FALSE(dict.user_data_was_locked());
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(commits_of(u"你好"), 3);
}

// Clearing the dictionary drops what was kept from before.
TEST_F(DeferredLearning, ClearingTheDictionaryDropsKeptLearning) {
  {
    TkxForeignWriteLock lock(fx.user_path());
    learn_commit(dict, u"nihao", u"你好");
  }
  // Kept from before the clear, it is not written after it.
  ASSERT_TRUE(dict.clear_user_dictionary());
  EXPECT_TRUE(dict.flush_deferred_learning(0));
  EXPECT_EQ(commits_of(u"你好"), 0);
  EXPECT_TRUE(journals().empty());
}

TEST(DeferredLearningJournal, ABatchLineReadsBackAsItWasAndATornLineIsRefused) {
  TkxLearningOps ops{learning_op(lok_commit, u"ni'hao", u"你好\t,\n", u"", 0, true),
                     learning_op(lok_typed_run, u"走\u0003路", u"", u"", -3, false),
                     learning_op(lok_context_query_choice, u"上文", u"shang", u"上")};
  const std::string line = encode_learning_ops(ops);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  TkxLearningOps back;
  ASSERT_TRUE(decode_learning_ops(line, back));
  EXPECT_EQ(back, ops);
  const std::string refused[] = {
      "", line.substr(0, line.rfind(',')), "99,0,0,,,", "1,0,0,,", "1,2,0,,,", "1,0,x,,,", "1,0,0,%%%,,"};
  for (const std::string& torn : refused) {
    EXPECT_FALSE(decode_learning_ops(torn, back)) << torn;
    EXPECT_TRUE(back.empty());
  }
}

}  // namespace
}  // namespace kx
