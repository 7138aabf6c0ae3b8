/*
 * Drives a whole engine through a test host and a scripted dictionary, and checks what a commit
 * leaves behind: the text handed out, the learning calls the dictionary received, the left context
 * and the short commit history. The usual path is to type a key, press Space, then read
 * host.committed, the dictionary's m_calls and the engine state. Some tests place a pending commit
 * themselves and call commit_text directly. Where m_calls is cleared, this comes before the action
 * under test, so that only later calls count.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::TkxHostDriver;
using testing::word;

// A global, because the sink is a plain function pointer and cannot carry a capture. SetUp empties
// it, so a test sees only its own lines.
std::vector<std::u16string> g_logged;

// Only the error level is told apart, so one string comparison can check both severity and
// message.
void capture_log(TkxLogLevel level, const std::u16string& message) {
  g_logged.push_back(std::u16string(level == ll_error ? u"error: " : u"other: ") + message);
}

class EngineCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logged.clear();
    set_engine_log_sink(capture_log);
  }
  // The sink outlives the fixture object, so without this step later tests outside the fixture
  // would still write into g_logged.
  void TearDown() override { set_engine_log_sink(nullptr); }

  // Only nihao has two words. 你好 with 900 stands before 拟好 with 300, so Space commits 你好; the
  // other keys have a single word each.
  static TkxHostDriver driver(const TkxEngineConfig& config = TkxEngineConfig{}) {
    TkxHostDriver host(config);
    host.dict->m_lookup[u"nihao"] = {word(u"你好", 900, u"", 900), word(u"拟好", 300)};
    host.dict->m_lookup[u"ma"] = {word(u"吗", 900, u"", 900)};
    host.dict->m_lookup[u"de"] = {word(u"的", 900, u"", 900)};
    host.dict->m_lookup[u"zaijian"] = {word(u"再见", 900, u"", 900)};
    host.dict->answer_listed_words_as_base_entries();
    return host;
  }
};

TEST_F(EngineCommit, ALearningFailureStillHandsTheTextOutOnceAndRollsBack) {
  TkxHostDriver host = driver();
  host.engine->set_external_left_context(u"今天", u"doc", u"");
  host.type(u"nihao");
  // Switched on after the typing, so that only the commit itself can meet the failure.
  host.dict->fail_record_commit = true;
  host.dict->m_calls.clear();

  EXPECT_TRUE(host.key(VK_SPACE));
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好"}));
  EXPECT_EQ(host.dict->batches_rolled_back, 1);
  EXPECT_EQ(host.dict->batches_committed, 0);
  // A depth of zero shows that the rollback closed the batch, so the next commit does not start
  // inside an open one.
  EXPECT_EQ(host.dict->batch_depth, 0);
  // An assertion, since the next lines index g_logged[0].
  ASSERT_EQ(g_logged.size(), 1u);
  EXPECT_NE(g_logged[0].find(u"error: commit learning rolled back"), std::u16string::npos);
  EXPECT_NE(g_logged[0].find(u"disk full"), std::u16string::npos);

  // The left context and the typed runs know the committed text, once.
  const TkxEngineState& e = host.state();
  // The external 今天 is no longer in the left context after the commit, while the typed run below
  // still begins with it.
  EXPECT_EQ(e.left_context.m_left_context, u"你好");
  EXPECT_EQ(e.left_context.m_session_left_text, u"你好");
  EXPECT_EQ(host.dict->calls_starting_with("learn_typed_run"),
            (std::vector<std::string>{"learn_typed_run 今天你好 3"}));
  // The failed commit is no history to join later commits to.
  EXPECT_TRUE(e.confirmed.m_last_committed_text.empty());

  // The commit is complete: nothing is left to hand out again.
  EXPECT_TRUE(host.engine->get_composition_text().empty());
  std::u16string again;
  // If the failed learning kept the commit pending, a host asking again would insert 你好 a second
  // time.
  EXPECT_FALSE(host.engine->commit_text(again));

  // Learning works again once the provider recovers.
  host.dict->fail_record_commit = false;
  host.type(u"ma");
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed.back(), u"吗");
  EXPECT_EQ(host.dict->batches_committed, 1);
  // 你好 from the failed commit is still there before 吗: a rollback undoes what the dictionary
  // learned, not the context.
  EXPECT_EQ(e.left_context.m_left_context, u"你好吗");
}

TEST_F(EngineCommit, ACommitIsOneLearningBatchFromItsTypedRunsToItsLastChoice) {
  // What one commit teaches is kept or lost as a whole, so the store's word
  // that learning failed or resumed speaks of whole commits: a typed run that
  // fits on a full disk is no resumption while the choice after it is lost.
  TkxHostDriver host = driver();
  host.engine->set_external_left_context(u"今天", u"doc", u"");
  host.type(u"nihao");
  host.dict->m_calls.clear();
  host.key(VK_SPACE);
  std::vector<std::string> learning;
  // Calls with other names, such as clear_committed_penalties, are left out, so front() and back()
  // speak of the learning alone.
  for (const std::string& call : host.dict->m_calls)
    if (call.rfind("begin_", 0) == 0 || call.rfind("commit_", 0) == 0 || call.rfind("learn_", 0) == 0 ||
        call.rfind("record_", 0) == 0)
      learning.push_back(call);
  // Four is the least expected here: the batch's begin, one typed run, one recorded choice and the
  // batch's commit.
  ASSERT_GE(learning.size(), 4u);
  EXPECT_EQ(learning.front(), "begin_learning_batch");
  EXPECT_EQ(learning.back(), "commit_learning_batch");
  EXPECT_EQ(std::count(learning.begin(), learning.end(), "begin_learning_batch"), 1);
  EXPECT_EQ(host.dict->batches_committed, 1);
  EXPECT_EQ(host.dict->calls_starting_with("learn_typed_run").size(), 1u);
  EXPECT_FALSE(host.dict->calls_starting_with("record_commit").empty());
}

TEST_F(EngineCommit, ACommittedTextLosesItsPenaltiesUnderItsKeyLearnedOrNot) {
  // A text the user commits for a key is no rejection there: its penalty
  // and the session's penalties of the paths that spell it go, also when
  // the commit is not learned as a choice (here a compound of the language
  // model, which is never learned).
  for (bool learned : {true, false}) {
    TkxHostDriver host = driver();
    TkxEngineState& e = host.state();
    host.dict->penalties[{u"nihao", u"你好"}] = 48;
    record_session_query_path_penalty(e, u"nihao", u"你\u0003好");
    record_session_query_path_penalty(e, u"nihao", u"拟\u0003好");
    host.type(u"nihao");
    if (!learned) {
      // The list is replaced from outside the engine, so the visible page is cleared with it;
      // otherwise Space could still take the ordinary word found by typing.
      TkxCandidate compound = word(u"你好", 900, u"", 900);
      compound.display_kind = cdk_lm_compound;
      e.candidates.m_candidates = {compound};
      e.visible.clear();
    }
    host.key(VK_SPACE);
    ASSERT_EQ(host.committed, (std::vector<std::u16string>{u"你好"})) << learned;
    // The emptiness has to equal !learned: the first round wants at least one record_commit, the
    // second wants none.
    EXPECT_EQ(host.dict->calls_starting_with("record_commit").empty(), !learned) << learned;
    EXPECT_EQ(host.dict->calls_starting_with("clear_committed_penalties"),
              (std::vector<std::string>{"clear_committed_penalties nihao 你好"}))
        << learned;
    EXPECT_EQ(host.dict->get_candidate_penalty(u"nihao", u"你好"), 0) << learned;
    EXPECT_EQ(session_query_path_penalty(e, u"nihao", u"你\u0003好"), 0) << learned;
    EXPECT_GT(session_query_path_penalty(e, u"nihao", u"拟\u0003好"), 0) << learned << ": another text's path stays";
  }
}

TEST_F(EngineCommit, CommitsFeedTheLeftContextAndTheTypedRuns) {
  TkxHostDriver host = driver();
  host.type(u"nihao");
  host.key(VK_SPACE);
  host.key(VK_OEM_1, testing::shift_state());  // ：
  host.type(u"ma");
  host.key(VK_SPACE);
  const TkxEngineState& e = host.state();
  EXPECT_EQ(e.left_context.m_session_left_text, u"你好：吗");
  EXPECT_EQ(e.left_context.m_left_context, u"你好：吗");
  // The colon joins the left context but parts the typed runs: 吗 is learned alone, not as 你好：吗.
  EXPECT_EQ(host.dict->calls_starting_with("learn_typed_run"),
            (std::vector<std::string>{"learn_typed_run 你好 1", "learn_typed_run 吗 1"}));

  host.key(VK_OEM_2, testing::shift_state());  // ？ ends the sentence
  // Here the two texts diverge. The sentence end empties m_left_context, while m_session_left_text
  // keeps everything, the question mark included.
  EXPECT_EQ(e.left_context.m_left_context, u"");
  EXPECT_EQ(e.left_context.m_session_left_text, u"你好：吗？");
}

TEST_F(EngineCommit, TypedRunsNeedTabMemory) {
  TkxEngineConfig config;
  config.tab_memory = false;
  TkxHostDriver host = driver(config);
  host.type(u"nihao");
  host.key(VK_SPACE);
  // The commit must have happened, or the empty call list below would prove nothing.
  EXPECT_EQ(host.committed.size(), 1u);
  EXPECT_TRUE(host.dict->calls_starting_with("learn_typed_run").empty());
}

TEST_F(EngineCommit, TheHistoryKeepsTheLastTwoShortSingleStepCommits) {
  TkxHostDriver host = driver();
  const TkxEngineState& e = host.state();
  host.type(u"nihao");
  host.key(VK_SPACE);
  EXPECT_EQ(e.confirmed.m_last_committed_text, u"你好");
  EXPECT_EQ(e.confirmed.m_last_committed_pinyin, u"nihao");
  host.type(u"ma");
  host.key(VK_SPACE);
  EXPECT_EQ(e.confirmed.m_last_committed_text, u"吗");
  // 你好 moves from the last slot to the previous one, with its pinyin, as 吗 takes its place.
  EXPECT_EQ(e.confirmed.m_prev_committed_text, u"你好");
  EXPECT_EQ(e.confirmed.m_prev_committed_pinyin, u"nihao");
  host.type(u"de");
  host.key(VK_SPACE);  // a particle alone ends the history
  // Both slots are emptied rather than shifted, so 吗 cannot be joined to whatever follows 的.
  EXPECT_TRUE(e.confirmed.m_last_committed_text.empty());
  EXPECT_TRUE(e.confirmed.m_prev_committed_text.empty());
}

TEST_F(EngineCommit, ADirectCommitLearnsNothingAndEmptiesTheHistory) {
  TkxEngineConfig config;
  config.select_character_keys = sck_brackets;
  TkxHostDriver host = driver(config);
  const TkxEngineState& e = host.state();
  host.type(u"zaijian");
  host.key(VK_SPACE);
  // The history has to be filled first, or finding it empty after the direct commit would show
  // nothing.
  ASSERT_EQ(e.confirmed.m_last_committed_text, u"再见");
  host.dict->m_calls.clear();
  host.type(u"nihao");
  host.key(VK_OEM_4);  // first character of the selection
  EXPECT_EQ(host.committed.back(), u"你");
  // The list was cleared before the typing, so neither the typing nor the commit left a call.
  // Unlike a fuzzy choice, a direct commit does not even open a batch.
  EXPECT_TRUE(host.dict->m_calls.empty());
  EXPECT_TRUE(e.confirmed.m_last_committed_text.empty());
  // Unlearned text still counts as context: 再见 followed by 你.
  EXPECT_EQ(e.left_context.m_left_context, u"再见你");
  host.type(u"nihao");
  host.key(VK_SPACE);
  // The next ordinary commit starts the history afresh.
  EXPECT_EQ(e.confirmed.m_last_committed_text, u"你好");
}

TEST_F(EngineCommit, AFuzzyChoiceOnlyRecordsTheFuzzyChoice) {
  TkxEngineConfig config;
  config.fuzzy_pinyin_enabled = true;
  config.fuzzy_pinyin_rules.include(fpr_l_n);
  TkxHostDriver host(config);
  TkxCandidate fuzzy = word(u"你好", 900, u"", 900);
  // The typed lihao differs from nihao by l for n, the pair the enabled rule names. The nonzero
  // cost marks the word as a fuzzy match.
  fuzzy.fuzzy_cost = 1;
  host.dict->m_lookup[u"lihao"] = {fuzzy};
  host.type(u"lihao");
  host.dict->m_calls.clear();
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好"}));
  // The prefix record_ also matches record_commit, so the exact list shows that no ordinary choice
  // was recorded beside the fuzzy one.
  EXPECT_EQ(host.dict->calls_starting_with("record_"), (std::vector<std::string>{"record_fuzzy_choice lihao 你好"}));
  EXPECT_EQ(host.dict->batches_committed, 1);  // the commit's own, with nothing learned inside
  EXPECT_TRUE(host.state().confirmed.m_last_committed_text.empty());
}

TEST_F(EngineCommit, ALiteralUserWordIsNotLearnedAgain) {
  TkxHostDriver host = driver();
  // The entry is a pair of key and text, matching exactly what Space is about to commit.
  host.dict->literal_entries.insert({u"nihao", u"你好"});
  host.type(u"nihao");
  host.dict->m_calls.clear();
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"你好"}));
  EXPECT_TRUE(host.dict->calls_starting_with("record_").empty());
  EXPECT_EQ(host.dict->batches_committed, 1);  // the commit's own, with nothing learned inside
}

TEST_F(EngineCommit, APendingCommitWithARestContinuesTheComposition) {
  TkxHostDriver host = driver();
  TkxEngineState& e = host.state();
  host.type(u"nihao");
  TkxPendingCommitArgs args;
  args.text = u"你";
  // The rest is given twice: hao is what the engine goes on composing, HAO is what the host is
  // shown. The different case lets the checks below tell them apart.
  args.remaining = u"hao";
  args.remaining_input_code = u"HAO";
  args.allow_learning = true;
  set_pending_commit(e, args);
  std::u16string out;
  EXPECT_TRUE(host.engine->commit_text(out));
  EXPECT_EQ(out, u"你");
  EXPECT_EQ(e.composition.m_composition_text, u"hao");
  EXPECT_EQ(host.engine->get_composition_text(), u"HAO");
  // Learning was allowed, yet committing 你 while hao is still open records no choice.
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());
}

TEST_F(EngineCommit, DebugNoteTypedTextActsAsACommit) {
  TkxHostDriver host = driver();
  // Nothing was typed and no commit is pending, yet the text reaches both the left context and the
  // typed runs.
  host.engine->debug_note_typed_text(u"测试");
  EXPECT_EQ(host.state().left_context.m_left_context, u"测试");
  EXPECT_EQ(host.dict->calls_starting_with("learn_typed_run"), (std::vector<std::string>{"learn_typed_run 测试 1"}));
}

// The particles 的 and 了 refuse the join on either side tested, and 再 refuses it as the second
// text. Outer spaces do not matter, as " 我" with "们 " shows. One empty side is accepted beside 我,
// but two empty sides are not.
TEST(EngineCommitJoin, CanJoinCommitPair) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool expected;
  } const cases[] = {
      {u"你好", u"吗", true}, {u"", u"", false},      {u"的", u"人", false}, {u"好", u"的", false},
      {u"好", u"再", false},  {u" 我", u"们 ", true}, {u"我", u"", true},    {u"了", u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(can_join_commit_pair(c.a, c.b), c.expected) << u8(c.a) << "+" << u8(c.b);
}

TEST_F(EngineCommit, TypedLettersAreNeverLearnedAsAChoice) {
  struct Case {
    const char* note;
    std::u16string text;
    bool learned;
  };
  // The rows mark the border: lower-case letters prevent learning even after a Chinese character,
  // while the upper-case T in T恤 does not.
  const Case cases[] = {
      {"the typed letters themselves", u"woxihuan", false},
      {"Chinese followed by typed letters", u"我xihuan", false},
      {"a Chinese word", u"你好", true},
      {"a word with an upper-case letter", u"T恤", true},
  };
  for (const Case& c : cases) {
    TkxHostDriver host = driver();
    // The same key is typed for each row, so only the committed text can change the outcome.
    host.type(u"nihao");
    host.dict->m_calls.clear();
    TkxPendingCommitArgs args;
    args.text = c.text;
    args.allow_learning = true;
    set_pending_commit(host.state(), args);
    std::u16string out;
    EXPECT_TRUE(host.engine->commit_text(out)) << c.note;
    // The text is handed out unchanged in every row; only the learning differs.
    EXPECT_EQ(out, c.text) << c.note;
    EXPECT_EQ(host.dict->calls_starting_with("record_commit").empty(), !c.learned) << c.note;
  }
}

TEST_F(EngineCommit, CommittingTheTypedLettersFallbackLearnsNothing) {
  TkxHostDriver host = driver();
  // The driver lists no word for woxihuan, so Space commits the typed letters themselves.
  host.type(u"woxihuan");
  host.dict->m_calls.clear();
  EXPECT_TRUE(host.key(VK_SPACE));
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"woxihuan"}));
  EXPECT_TRUE(host.dict->calls_starting_with("record_commit").empty());
  // Short phrases are recorded through a call of their own, so it has to be ruled out separately.
  EXPECT_TRUE(host.dict->calls_starting_with("record_selected_short_phrase").empty());
}

}  // namespace
}  // namespace kx
