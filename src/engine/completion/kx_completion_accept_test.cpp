/*
 * Checks what accepting a completion leaves in the pending commit and which feedback calls reach
 * the provider. The tests write a proposal straight into the engine state, call the accept
 * functions over that state, and compare the provider's feedback log as plain strings. A derived
 * fixture prepares a proposal of three words for the word-by-word cases, and the last test calls
 * the feedback function directly with a table of cases.
 */
#include "engine/completion/kx_completion_accept.h"

#include <gtest/gtest.h>

#include "engine/completion/testing/kx_completion_fixture.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::kSep;
using testing::TkxCompletionFixture;

class CompletionAccept : public ::testing::Test {
 protected:
  // Bypasses the refresh, so a test decides the source, path and prefix itself.
  void propose(const TkxOneKeyCompletion& c, const std::u16string& prefix) {
    f.state().completion.m_one_key_completion = c;
    f.state().completion.m_one_key_completion_query_prefix = prefix;
  }
  const TkxPendingCommitState& pending() { return f.state().pending_commit; }
  // Answers the log by mutable reference so that a test can empty it between cases.
  std::vector<std::string>& calls() { return f.provider->feedback; }

  TkxCompletionFixture f;
};

// The blanks around the text and the separators in the pinyin must be gone from both the feedback
// and the commit. No origin prefix is set, so a single call is expected.
TEST_F(CompletionAccept, ALexicalProposalRecordsItsAcceptanceUnderTheTypedPrefix) {
  f.compose(u"nihao");
  propose(completion_item(u" 你好吗 ", u"ni'hao'ma", 500), u"nihao");
  ASSERT_TRUE(accept_shown_completion(TkxCompletionParts(TkxPassReach(f.state()))));
  EXPECT_EQ(calls(), std::vector<std::string>{"accept nihao nihaoma 你好吗"});
  EXPECT_TRUE(pending().m_has_pending_commit);
  EXPECT_EQ(pending().m_pending_commit_text, u"你好吗");
  EXPECT_EQ(pending().m_pending_commit_query_key, u"nihaoma");
  EXPECT_TRUE(pending().m_pending_commit_explicit_choice);
  EXPECT_FALSE(pending().m_pending_commit_allow_learning);
  EXPECT_TRUE(f.state().completion.m_one_key_completion.text.empty());
  EXPECT_EQ(f.state().completion.m_one_key_completion_score, kx_no_score);
}

// The phrase returns before record_acceptance, which is why the log stays empty.
TEST_F(CompletionAccept, ACustomPhraseCommitsWithoutFeedback) {
  f.compose(u"dz");
  TkxOneKeyCompletion phrase;
  phrase.text = u"北京市海淀区";
  phrase.source = okcs_custom_phrase;
  propose(phrase, u"dz");
  ASSERT_TRUE(accept_shown_completion(TkxCompletionParts(TkxPassReach(f.state()))));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(pending().m_pending_commit_text, u"北京市海淀区");
  EXPECT_TRUE(f.state().m_quick_input.pending_commit);
}

// The origin women differs from the typed prefix, yet it is only cleared: a long source never
// credits it, so the log holds one call.
TEST_F(CompletionAccept, ALongProposalCountsInTheLongFeedbackOnly) {
  f.compose(u"womenjintianqu");
  TkxOneKeyCompletion c = completion_item(u"我们今天去公园", u"womenjintianqugongyuan", 600, okcs_long_transition);
  c.anchor_path = u"去";
  c.suffix_text = u"公园";
  propose(c, u"womenjintianqu");
  f.state().completion.m_completion_feedback_origin_prefix = u"women";
  ASSERT_TRUE(accept_shown_completion(TkxCompletionParts(TkxPassReach(f.state()))));
  EXPECT_EQ(calls(), std::vector<std::string>{"long_accept 去 公园"});
  EXPECT_TRUE(f.state().completion.m_completion_feedback_origin_prefix.empty());
}

// The pinyin is valid but the text trims to nothing, and the text alone decides.
TEST_F(CompletionAccept, NothingToCommitAnswersFalse) {
  f.compose(u"nihao");
  propose(completion_item(u"  ", u"nihao", 1), u"nihao");
  EXPECT_FALSE(accept_shown_completion(TkxCompletionParts(TkxPassReach(f.state()))));
  EXPECT_FALSE(pending().m_has_pending_commit);
}

// A long proposal of three two-character segments after two typed syllables.
class CompletionWord : public CompletionAccept {
 protected:
  // Two typed syllables against segments of two characters put the cut after 今天, at 4 of 6.
  CompletionWord() {
    f.compose(u"women");
    TkxOneKeyCompletion c = completion_item(u"我们今天公园", u"womenjintiangongyuan", 600, okcs_long_transition);
    c.path_text = std::u16string(u"我们") + kSep + u"今天" + kSep + u"公园";
    c.anchor_path = u"我们";
    c.suffix_text = u"今天公园";
    propose(c, u"women");
  }
};

TEST_F(CompletionWord, ShiftCommitsTheNextWordWithItsKey) {
  // Only 公园 needs a dictionary row, because peeling stops at the cut and never looks up 今天.
  f.provider->add_word(u"公园", u"gong'yuan");
  ASSERT_TRUE(accept_completion_word(TkxCompletionParts(TkxPassReach(f.state()))));
  EXPECT_EQ(pending().m_pending_commit_text, u"我们今天");
  EXPECT_EQ(pending().m_pending_commit_query_key, u"womenjintian");
  EXPECT_TRUE(calls().empty());  // no feedback for a word
  EXPECT_TRUE(f.state().completion.m_one_key_completion.text.empty());
}

// Without a row for 公园 its reading cannot be removed from the key, so the key is voided while the
// word and its length of 4 remain.
TEST_F(CompletionWord, AnUnknownLastWordLeavesTheWordKeyEmpty) {
  std::u16string word;
  std::u16string key;
  ASSERT_TRUE(choose_one_key_completion_word(TkxCompletionParts(TkxPassReach(f.state())), word, key));
  EXPECT_EQ(word, u"我们今天");
  EXPECT_EQ(key, u"");
  EXPECT_EQ(f.engine->get_one_key_completion_word_length(), 4);
}

TEST_F(CompletionWord, ALexicalProposalIsCommittedWhole) {
  propose(completion_item(u"我们今天公园", u"womenjintiangongyuan", 600, okcs_base_exact), u"women");
  // The path offers the same cut as in the fixture, which leaves the source as the only reason for
  // committing the whole.
  f.state().completion.m_one_key_completion.path_text = std::u16string(u"我们") + kSep + u"今天" + kSep + u"公园";
  // Has to be asked before the acceptance, which clears the proposal.
  EXPECT_EQ(completion_next_word_length(TkxCompletionParts(TkxPassReach(f.state()))), 0);  // no next word to offer
  ASSERT_TRUE(accept_completion_word(TkxCompletionParts(TkxPassReach(f.state()))));
  EXPECT_EQ(pending().m_pending_commit_text, u"我们今天公园");
  EXPECT_EQ(calls(), std::vector<std::string>{"accept women womenjintiangongyuan 我们今天公园"});
}

// Only a key that goes on beyond the origin nihao, with text that is not plain ASCII, counts.
// NiHao equals the origin when case is ignored, and women does not begin with it.
TEST_F(CompletionAccept, ACommitExtendingARejectedPrefixCountsAsItsAcceptance) {
  struct Case {
    const char* name;
    std::u16string key;
    std::u16string text;
    std::vector<std::string> calls;
  };
  for (const Case& c : {Case{"extends", u"nihaoma", u"你好吗", {"accept nihao nihaoma 你好吗"}},
                        Case{"ascii text", u"nihaoma", u"nihaoma", {}}, Case{"same key", u"NiHao", u"你好", {}},
                        Case{"another key", u"women", u"我们", {}}}) {
    calls().clear();
    // Set anew for each case, because every call is expected to clear it, whether or not it
    // records.
    f.state().completion.m_completion_feedback_origin_prefix = u"nihao";
    record_completion_accept_feedback(f.state(), c.key, c.text);
    EXPECT_EQ(calls(), c.calls) << c.name;
    EXPECT_TRUE(f.state().completion.m_completion_feedback_origin_prefix.empty()) << c.name;
  }
}

}  // namespace
}  // namespace kx
