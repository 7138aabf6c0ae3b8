/*
 * Tests the head and tail split, the choice of a tail word and the decoding into shorter words.
 * The fixture holds a fake provider and a page whose top candidate leaves shijie over; a test
 * changes one of them and then calls complete. The fake model records its calls, so tests can also
 * prove that it was not asked.
 */
#include "engine/completion/kx_completion_exact_tail.h"

#include <gtest/gtest.h>

#include "engine/completion/testing/kx_completion_provider.h"

namespace kx {
namespace {

using testing::kSep;
using testing::TkxCompletionProvider;
using testing::TkxFakeCharLm;

// 你好 heads the typed nihao, the tail shijie is 世界 or 视界.
class ExactTail : public ::testing::Test {
 protected:
  ExactTail() {
    // The head needs its own exact entry, because the split confirms the top candidate against the
    // dictionary.
    provider.m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    provider.m_exact[u"shijie"] = {fake_candidate(u"视界", 300), fake_candidate(u"世界", 500)};
    provider.readings = {{u"你", {u"ni"}}, {u"好", {u"hao"}}, {u"世", {u"shi"}}, {u"视", {u"shi"}}, {u"界", {u"jie"}}};
    // The comment is the pinyin left over, which is what makes this top candidate partial.
    page = {fake_candidate(u"你好", 900, u"shijie")};
  }
  bool complete(const std::u16string& typed, IkxCharLm* lm = nullptr) {
    return kx_exact_tail_completion(&provider, typed, page, completion, lm, u"");
  }

  TkxCompletionProvider provider;
  TkxCandidateList page;
  TkxOneKeyCompletion completion;
};

TEST_F(ExactTail, ThePartialTopIsFollowedByTheHeaviestTailWord) {
  ASSERT_TRUE(complete(u"nihaoshijie"));
  EXPECT_EQ(completion.text, u"你好世界");
  EXPECT_EQ(completion.full_pinyin, u"nihao'shijie");
  EXPECT_EQ(completion.path_text, std::u16string(u"你好") + kSep + u"世界");
  EXPECT_EQ(completion.source, okcs_exact_tail_fallback);
  EXPECT_TRUE(completion.prefix_anchored);
}

TEST_F(ExactTail, TheSplitFollowsTheTypedApostrophes) {
  ASSERT_TRUE(complete(u"nihao'shijie"));
  EXPECT_EQ(completion.full_pinyin, u"nihao'shijie");
  // One apostrophe is removed at the join and the second one then leads the tail, which is
  // refused. In the next case the doubled apostrophe falls inside the head.
  EXPECT_FALSE(complete(u"nihao''shijie"));
  EXPECT_FALSE(complete(u"ni''haoshijie"));
}

TEST_F(ExactTail, ACompleteTopOrALongTailGivesNothing) {
  // Without a comment the top candidate leaves no tail to complete.
  page = {fake_candidate(u"你好世界", 900)};
  EXPECT_FALSE(complete(u"nihaoshijie"));
  page = {fake_candidate(u"你好", 900, u"shijieshijieda")};
  EXPECT_FALSE(complete(u"nihaoshijieshijieda"));  // five tail syllables
}

TEST_F(ExactTail, AUserWordWinsAndABoostedWordSkipsTheModel) {
  TkxCandidate user = fake_candidate(u"视界", 10);
  // At weight 10 against 500 only the user source can explain the win.
  user.source = cs_user;
  provider.m_exact[u"shijie"] = {fake_candidate(u"世界", 500), user};
  TkxFakeCharLm lm;
  // The model would favour the other text, so the result would differ if it were asked.
  lm.logp_of = {{u"你好世界", 0.0f}};
  ASSERT_TRUE(complete(u"nihaoshijie", &lm));
  EXPECT_EQ(completion.text, u"你好视界");
  EXPECT_TRUE(lm.calls.empty());

  provider.m_exact[u"shijie"] = {fake_candidate(u"视界", 300), fake_candidate(u"世界", 500)};
  provider.choice_bonus[u"视界"] = 320;
  lm.logp_of = {{u"你好世界", 0.0f}};
  ASSERT_TRUE(complete(u"nihaoshijie", &lm));
  EXPECT_EQ(completion.text, u"你好视界");  // 300 + 320 against 500, no model
  EXPECT_TRUE(lm.calls.empty());
}

TEST_F(ExactTail, TheModelChoosesAmongTheTailWordsWithHalfAPointForTheWeightChoice) {
  TkxFakeCharLm lm;
  // With the half point 世界 stands at -1.5 and beats -1.6; in the second round -1.4 beats it.
  lm.logp_of = {{u"你好世界", -2.0f}, {u"你好视界", -1.6f}};
  ASSERT_TRUE(complete(u"nihaoshijie", &lm));
  EXPECT_EQ(completion.text, u"你好世界");
  lm.logp_of = {{u"你好世界", -2.0f}, {u"你好视界", -1.4f}};
  ASSERT_TRUE(complete(u"nihaoshijie", &lm));
  EXPECT_EQ(completion.text, u"你好视界");
  // With one qualifying word the model is not asked.
  provider.m_exact[u"shijie"] = {fake_candidate(u"世界", 500)};
  // The rounds above left calls behind, which would hide whether this one asks the model.
  lm.calls.clear();
  ASSERT_TRUE(complete(u"nihaoshijie", &lm));
  EXPECT_TRUE(lm.calls.empty());
}

TEST_F(ExactTail, AWholeTextAlreadyOnThePageIsNotOfferedAgain) {
  // The added candidate has no comment, so it counts as the complete text already on offer.
  page.push_back(fake_candidate(u"你好世界", 800));
  EXPECT_FALSE(complete(u"nihaoshijie"));
}

TEST_F(ExactTail, ATailWithoutItsWordDecodesAsSingleSyllables) {
  // With no word for shijie the uncut tail drops out, which leaves the cut after shi.
  provider.m_exact.erase(u"shijie");
  provider.m_exact[u"shi"] = {fake_candidate(u"世", 400)};
  provider.m_exact[u"jie"] = {fake_candidate(u"界", 400)};
  EXPECT_FALSE(complete(u"nihaoshijie"));
  std::u16string text;
  std::u16string path;
  // No model is passed, so the first ranked text is taken.
  ASSERT_TRUE(kx_decode_tail_reading(&provider, u"nihaoshijie", page, nullptr, u"", text, path));
  EXPECT_EQ(text, u"你好世界");
  EXPECT_EQ(path, std::u16string(u"你好") + kSep + u"世" + kSep + u"界");
}

TEST(PinyinKey, NormalisedKeysAndFullSyllables) {
  EXPECT_EQ(kx_normalize_pinyin_key(u"Ni'Hao"), u"nihao");
  // A space is not a separator and voids the whole key, unlike the apostrophe above.
  EXPECT_EQ(kx_normalize_pinyin_key(u"ni hao"), u"");
  const TkxPinyinParser parser;
  TkxPinyinParseResult syllables;
  EXPECT_TRUE(kx_parse_full_syllables(parser, u"shi'jie", syllables));
  EXPECT_EQ(syllables.size(), 2u);
  EXPECT_FALSE(kx_parse_full_syllables(parser, u"'shijie", syllables));
  // The final j completes no syllable, so the text is not made of full syllables.
  EXPECT_FALSE(kx_parse_full_syllables(parser, u"shij", syllables));
}

}  // namespace
}  // namespace kx
