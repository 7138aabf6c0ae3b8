/*
 * Drives the completion refresh through a fixture engine whose provider answers a few typed keys
 * with fixed items, then checks the proposal and the recorded feedback in the engine state. Each
 * refresh composes the keys before running the sources, so successive refreshes in one test form a
 * typing history in which the previous proposal is judged against the new keys. The later tests
 * carry the same proposal on to what is shown and what Tab commits.
 */
#include "engine/completion/kx_completion_refresh.h"

#include <gtest/gtest.h>

#include "common/kx_virtual_keys.h"
#include "engine/completion/testing/kx_completion_fixture.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::TkxCompletionFixture;
using testing::word;

class CompletionRefresh : public ::testing::Test {
 protected:
  CompletionRefresh() {
    f.provider->completions[u"nihao"] = {completion_item(u"你好吗", u"nihaoma", 500)};
    f.provider->completions[u"nihaom"] = {completion_item(u"你好吗", u"nihaoma", 500)};
    f.provider->completions[u"nihaob"] = {completion_item(u"你好棒", u"nihaobang", 500)};
  }
  void refresh(const std::u16string& typed) {
    f.compose(typed);
    refresh_completion_sources(TkxCompletionParts(TkxPassReach(f.state())), f.tab_bases());
  }
  const TkxOneKeyCompletion& proposal() { return f.state().completion.m_one_key_completion; }

  TkxCompletionFixture f;
};

TEST_F(CompletionRefresh, TwoSyllablesGetTheDictionaryProposal) {
  refresh(u"nihao");
  EXPECT_EQ(proposal().text, u"你好吗");
  EXPECT_EQ(f.state().completion.m_one_key_completion_query_prefix, u"nihao");
  // The one-syllable key has an item as well, so the empty proposal below means it was refused,
  // not that nothing was found.
  f.provider->completions[u"ni"] = {completion_item(u"你好", u"nihao", 500)};
  refresh(u"ni");
  EXPECT_TRUE(proposal().text.empty());
}

TEST_F(CompletionRefresh, TypingAgainstTheProposalRejectsItAndRemembersThePrefix) {
  refresh(u"nihao");
  refresh(u"nihaom");  // continues nihaoma
  EXPECT_TRUE(f.provider->feedback.empty());
  refresh(u"nihao");  // deleting a letter records nothing
  EXPECT_TRUE(f.provider->feedback.empty());
  // The proposal being judged comes from the second nihao, so the feedback names that prefix and
  // the reading nihaoma, which nihaob does not start.
  refresh(u"nihaob");  // does not continue nihaoma
  EXPECT_EQ(f.provider->feedback, std::vector<std::string>{"reject nihao nihaoma 你好吗"});
  EXPECT_EQ(f.state().completion.m_completion_feedback_origin_prefix, u"nihao");
  EXPECT_EQ(proposal().text, u"你好棒");
}

TEST_F(CompletionRefresh, AUserExactFirstItemWinsWithTheHighestScore) {
  // The number 1 against 500 leaves only the source to explain the win.
  f.provider->completions[u"nihao"] = {completion_item(u"你好呀", u"nihaoya", 1, okcs_user_exact),
                                       completion_item(u"你好吗", u"nihaoma", 500)};
  refresh(u"nihao");
  EXPECT_EQ(proposal().text, u"你好呀");
  // This is the largest signed 32-bit value.
  EXPECT_EQ(f.state().completion.m_one_key_completion_score, 2147483647);
}

TEST_F(CompletionRefresh, ACarriedProposalIsKeptAcrossRefreshes) {
  refresh(u"nihao");
  TkxOneKeyCompletion neural = completion_item(u"你好世界", u"nihaoshijie", 300, okcs_long_neural);
  f.state().completion.m_one_key_completion = neural;
  refresh(u"nihaom");
  EXPECT_EQ(f.tab_bases().m_tab_carry.text, u"你好世界");
  // Clearing resets the proposal's score in the engine state, while the carry stays because it
  // lives in the separate tab base memory.
  clear_one_key_completion(f.state());
  EXPECT_EQ(f.tab_bases().m_tab_carry.text, u"你好世界");
  EXPECT_EQ(f.state().completion.m_one_key_completion_score, kx_no_score);
}

TEST_F(CompletionRefresh, AProposalThatRepeatsTheFirstCandidateIsNotShown) {
  refresh(u"nihao");
  f.show_page({word(u"你好吗", 900, u"", 900)});
  EXPECT_TRUE(compute_shown_completion(TkxCompletionParts(TkxPassReach(f.state())), f.tab_bases()).text.empty());
  // Hiding is decided for the returned value only, so a different first candidate can bring the
  // proposal back without another refresh.
  EXPECT_EQ(proposal().text, u"你好吗");  // still the proposal
  f.show_page({word(u"你好", 900, u"", 900)});
  EXPECT_EQ(compute_shown_completion(TkxCompletionParts(TkxPassReach(f.state())), f.tab_bases()).text, u"你好吗");
  // A custom phrase equal to the first candidate is shown.
  TkxOneKeyCompletion phrase;
  phrase.text = u"你好";
  phrase.source = okcs_custom_phrase;
  EXPECT_FALSE(completion_matches_first_page_top(f.state(), phrase));
  phrase.source = okcs_base_exact;
  EXPECT_TRUE(completion_matches_first_page_top(f.state(), phrase));
}

TEST_F(CompletionRefresh, TheEngineOffersAndCommitsTheProposalOnTab) {
  TkxEngine& engine = *f.engine;
  refresh(u"nihao");
  EXPECT_EQ(engine.get_one_key_completion().text, u"你好吗");
  ASSERT_TRUE(engine.process_key(VK_TAB, TkxKeyState{}));
  std::u16string committed;
  ASSERT_TRUE(engine.commit_text(committed));
  EXPECT_EQ(committed, u"你好吗");
  // Checking the front shows that nothing was recorded before the accept.
  EXPECT_EQ(f.provider->feedback.front(), "accept nihao nihaoma 你好吗");
}

}  // namespace
}  // namespace kx
