/*
 * Drives the lexical choice with small item lists for the typed nihao and reads the outcome from
 * the fixture's completion state. The margin tests place one case on either side of a threshold,
 * so a changed margin breaks them. Tests that go through the choose helper reuse one fixture
 * between calls, while the looped cases build a fresh one, so that a refused case cannot show the
 * proposal of the case before it. The last test checks how extras fill a list.
 */
#include "engine/completion/kx_completion_lexical.h"

#include <gtest/gtest.h>

#include "engine/completion/kx_completion_refresh.h"
#include "engine/completion/testing/kx_completion_fixture.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::TkxCompletionFixture;

// GoogleTest builds a new instance for each test, so provider rows, prev and prev_prefix set in
// one test do not reach another; within a test they persist across calls of choose.
class LexicalChoice : public ::testing::Test {
 protected:
  // Chooses among items for the typed "nihao" (2 syllables) after context.
  bool choose(TkxOneKeyCompletionList items, const std::u16string& context = {}) {
    TkxLexicalChoiceInput in;
    in.items = std::move(items);
    in.lower = u"nihao";
    in.key = u"nihao";
    in.syllables = 2;
    in.context = context;
    in.prev = prev;
    in.prev_prefix = prev_prefix;
    return choose_lexical_completion(completion_services(TkxCompletionParts(TkxPassReach(f.state()))), in);
  }
  const TkxOneKeyCompletion& proposal() { return f.state().completion.m_one_key_completion; }
  std::int32_t score() { return f.state().completion.m_one_key_completion_score; }

  TkxCompletionFixture f;
  TkxOneKeyCompletion prev;
  std::u16string prev_prefix;
};

// The second item weighs 900 against 300 and still loses, so without context or feedback it is the
// list order that decides, not the weight.
TEST_F(LexicalChoice, WithoutPriorContextOrFeedbackTheFirstItemWinsWithItsWeight) {
  ASSERT_TRUE(choose({completion_item(u"你好吗", u"nihaoma", 300), completion_item(u"你好啊", u"nihaoa", 900)}));
  EXPECT_EQ(proposal().text, u"你好吗");
  EXPECT_EQ(score(), 300);
  EXPECT_EQ(f.state().completion.m_one_key_completion_query_prefix, u"nihao");
  EXPECT_FALSE(f.state().completion.m_has_one_key_rerank_request);
}

// The leads are 500 - 477 = 23, which is refused, and 500 - 476 = 24, which is accepted.
TEST_F(LexicalChoice, TwoLeadingTransitionsNeedAMarginOf24) {
  struct Case {
    std::int32_t second_weight;
    bool proposed;
  };
  for (const Case& c : {Case{477, false}, Case{476, true}}) {
    TkxCompletionFixture fresh;
    // A refusal leaves the old proposal in place, so the expected empty text can only be checked
    // on a state that has had none.
    TkxLexicalChoiceInput in;
    in.items = {completion_item(u"你好吗", u"nihaoma", 500, okcs_transition),
                completion_item(u"你好啊", u"nihaoa", c.second_weight, okcs_transition)};
    in.lower = in.key = u"nihao";
    in.syllables = 2;
    EXPECT_EQ(choose_lexical_completion(completion_services(TkxCompletionParts(TkxPassReach(fresh.state()))), in),
              c.proposed)
        << c.second_weight;
    EXPECT_EQ(fresh.state().completion.m_one_key_completion.text, c.proposed ? u"你好吗" : u"");
  }
}

// One accept adds 96 and nine add 480, so the gain is not 96 per accept. Twelve accepts score the
// same as nine, and twelve rejects the same as nine.
TEST_F(LexicalChoice, FeedbackCountsAreCappedAtNine) {
  struct Case {
    std::int32_t accepts;
    std::int32_t rejects;
    std::int32_t expected;
  };
  // A single transition item after a context competes alone; its score is
  // its weight and the feedback terms.
  for (const Case& c :
       {Case{1, 0, 1096}, Case{9, 0, 1480}, Case{12, 0, 1480}, Case{0, 1, 928}, Case{0, 9, 680}, Case{0, 12, 680}}) {
    TkxCompletionFixture fresh;
    TkxLexicalChoiceInput in;
    TkxOneKeyCompletion item = completion_item(u"你好吗", u"nihaoma", 1000, okcs_transition);
    item.feedback_count = c.accepts;
    item.feedback_reject_count = c.rejects;
    in.items = {item};
    in.lower = in.key = u"nihao";
    in.syllables = 2;
    in.context = u"今天";
    ASSERT_TRUE(choose_lexical_completion(completion_services(TkxCompletionParts(TkxPassReach(fresh.state()))), in));
    EXPECT_EQ(fresh.state().completion.m_one_key_completion_score, c.expected) << c.accepts << "/" << c.rejects;
  }
}

TEST_F(LexicalChoice, EqualScoresGoToTheTextThatSortsFirst) {
  TkxOneKeyCompletion a = completion_item(u"你好甲", u"nihaojia", 100);
  TkxOneKeyCompletion b = completion_item(u"你好乙", u"nihaoyi", 100);
  // Equal feedback on equal weights makes a true tie. Item a comes first in the list and still
  // loses, so list order does not settle it here.
  a.feedback_count = b.feedback_count = 1;
  ASSERT_TRUE(choose({a, b}));
  EXPECT_EQ(proposal().text, u"你好乙");  // U+4E59 sorts before U+7532
}

// The two calls give the second item a lead of 87, which is too little, and then 88, which is
// enough.
TEST_F(LexicalChoice, TheDictionaryFirstChoiceKeepsItsPlaceUnlessClearlyBeaten) {
  // After a context, without priors, base items compete; the first keeps
  // its place against a lead below 88.
  ASSERT_TRUE(
      choose({completion_item(u"你好吗", u"nihaoma", 500), completion_item(u"你好啊", u"nihaoa", 587)}, u"今天"));
  EXPECT_EQ(proposal().text, u"你好吗");
  ASSERT_TRUE(
      choose({completion_item(u"你好吗", u"nihaoma", 500), completion_item(u"你好啊", u"nihaoa", 588)}, u"今天"));
  EXPECT_EQ(proposal().text, u"你好啊");
}

TEST_F(LexicalChoice, AKeptProposalStaysWithin95Points) {
  // The earlier proposal was made for niha, a shorter prefix of the typed nihao, and is found
  // again in the new list by its text and pinyin. Its weight in prev is 0; the weight that counts
  // is that of the listed item.
  prev = completion_item(u"你好呀", u"nihaoya", 0);
  prev_prefix = u"niha";
  TkxOneKeyCompletion kept = completion_item(u"你好呀", u"nihaoya", 405);
  TkxOneKeyCompletion top = completion_item(u"你好吗", u"nihaoma", 500);
  top.feedback_count = kept.feedback_count = 1;
  ASSERT_TRUE(choose({top, kept}));
  EXPECT_EQ(proposal().text, u"你好呀");  // 500 + 96 against 405 + 96
  // The lead grows to 500 - 404 = 96, one more than a kept proposal survives.
  kept.weight = 404;
  ASSERT_TRUE(choose({top, kept}));
  EXPECT_EQ(proposal().text, u"你好吗");
}

TEST_F(LexicalChoice, CompetitionEvidenceAtTheWidestContextDecides) {
  f.provider->competition_answers = true;
  auto row = [](std::int32_t width, const std::u16string& text, const std::u16string& pinyin, std::int32_t evidence) {
    TkxOneKeyCompletionCompetitionEvidence r;
    r.context_width = width;
    r.text = text;
    r.full_pinyin = pinyin;
    r.evidence_score = evidence;
    return r;
  };
  // Width 4 favours the second item; width 1 evidence for the first is
  // never reached.
  f.provider->competition = {row(1, u"你好吗", u"nihaoma", 9000), row(4, u"你好啊", u"ni'hao'a", 1000)};
  ASSERT_TRUE(
      choose({completion_item(u"你好吗", u"nihaoma", 500), completion_item(u"你好啊", u"nihaoa", 400)}, u"今天"));
  EXPECT_EQ(proposal().text, u"你好啊");

  // A challenger with fewer accepted feedbacks than best never wins.
  TkxOneKeyCompletion best = completion_item(u"你好吗", u"nihaoma", 500);
  best.feedback_count = 1;
  ASSERT_TRUE(choose({best, completion_item(u"你好啊", u"nihaoa", 400)}, u"今天"));
  EXPECT_EQ(proposal().text, u"你好吗");
}

TEST_F(LexicalChoice, OnlyASwitchingAuditChangesTheChoiceAndTheWiderContextWins) {
  auto audit = [](std::int32_t decision, std::int32_t width, std::int32_t confidence) {
    TkxOneKeyCompletionPairAudit a;
    a.available = true;
    a.decision = decision;
    a.context_width = width;
    a.confidence_milli = confidence;
    return a;
  };
  // The weights fall in list order, so the first item leads by score and a different result can
  // only come from the audits.
  const TkxOneKeyCompletionList items = {completion_item(u"你好吗", u"nihaoma", 500),
                                         completion_item(u"你好啊", u"nihaoa", 400),
                                         completion_item(u"你好呀", u"nihaoya", 300)};
  // Decisions 1 and 0 both leave the choice alone; only -1 switches. The audits are keyed by the
  // challenger's text.
  f.provider->audits = {{u"你好啊", audit(1, 4, 100)}, {u"你好呀", audit(0, 4, 100)}};
  ASSERT_TRUE(choose(items, u"今天"));
  EXPECT_EQ(proposal().text, u"你好吗");

  // Width 3 beats width 2 even though its confidence figure is 900 against 100, so width is
  // compared before confidence.
  f.provider->audits = {{u"你好啊", audit(-1, 2, 100)}, {u"你好呀", audit(-1, 3, 900)}};
  ASSERT_TRUE(choose(items, u"今天"));
  EXPECT_EQ(proposal().text, u"你好呀");

  f.provider->audits = {{u"你好啊", audit(-1, 3, 700)}, {u"你好呀", audit(-1, 3, 900)}};
  ASSERT_TRUE(choose(items, u"今天"));
  EXPECT_EQ(proposal().text, u"你好啊");  // the lower confidence
}

TEST_F(LexicalChoice, ExtrasFillTheListUpTo48WithoutRepeats) {
  TkxOneKeyCompletionList list = {completion_item(u"你好吗", u"nihaoma", 500)};
  // The same text with upper-case pinyin counts as a repeat of the item already listed, so it must
  // not take a place.
  TkxOneKeyCompletionList extras = {completion_item(u"你好吗", u"NIHAOMA", 1)};
  // These share one pinyin but differ in text, so none repeats another; 47 of the 60 fit beside
  // the item already there.
  for (int i = 0; i < 60; ++i) extras.push_back(completion_item(u"你好" + u16(std::to_string(i)), u"nihao", 1));
  f.provider->extras[u"nihao"] = extras;
  append_one_key_completion_extras(f.state().dictionary.m_dictionary.get(), u"nihao", list);
  ASSERT_EQ(list.size(), 48u);
  EXPECT_EQ(list[1].text, u"你好0");
}

}  // namespace
}  // namespace kx
