/*
 * Drives a rerank of the one-key completion from the choice to the applied answer. The lexical
 * choice runs on a two-entry pool and leaves a request in the engine state; the tests fetch that
 * request, answer it with a pool index and check whether the proposal changes. Later steps edit
 * the stored pool or proposal between the choice and the answer, to reach the refusals. The
 * syllable test stands apart and calls typed_prefix_cuts_syllable on a plain table.
 */
#include "engine/completion/kx_completion_rerank.h"

#include <gtest/gtest.h>

#include "engine/completion/kx_completion_lexical.h"
#include "engine/completion/kx_completion_refresh.h"
#include "engine/completion/testing/kx_completion_fixture.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::TkxCompletionFixture;

TEST(RerankMisreading, TheTypedPrefixMustStopInsideASyllableInEveryReading) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string reading;
    std::u16string typed;
    bool cuts;
  };
  // With one syllable for each character, xian can only be xi plus an. Typed xia therefore stops
  // one letter into an, while xi ends on the boundary.
  for (const Case& c : {Case{"xia in xi+an", u"西安", u"xian", u"xia", true},
                        Case{"xi ends a syllable", u"西安", u"xian", u"xi", false},
                        Case{"not shorter than the reading", u"西安", u"xian", u"xian", false},
                        Case{"non-CJK text", u"西a", u"xian", u"xia", false},
                        Case{"apostrophe in the reading", u"西安", u"xi'an", u"xi'", false},
                        Case{"no reading per character", u"西安", u"xi", u"x", false}})
    EXPECT_EQ(typed_prefix_cuts_syllable(c.text, c.reading, c.typed), c.cuts) << c.name;
}

class RerankRequest : public ::testing::Test {
 protected:
  RerankRequest() {
    f.attach_char_lm();
    f.compose(u"nihao");
    items = {completion_item(u"你好吗", u"nihaoma", 500), completion_item(u"你好啊", u"nihaoa", 400)};
    items[0].feedback_count = items[1].feedback_count = 1;
  }
  bool choose() {
    TkxLexicalChoiceInput in;
    in.items = items;
    in.lower = in.key = u"nihao";
    in.syllables = 2;
    return choose_lexical_completion(completion_services(TkxCompletionParts(TkxPassReach(f.state()))), in);
  }

  TkxCompletionFixture f;
  TkxOneKeyCompletionList items;
};

TEST_F(RerankRequest, TheChoiceHandsThePoolToTheWorkerAndAnAnswerReplacesTheProposal) {
  // The model scores favour the second entry by 20, yet entry 0 is expected as incumbent: here the
  // scores travel with the request and do not overturn the choice.
  f.provider->lm_scores = {{u"你好吗", -30}, {u"你好啊", -10}};
  ASSERT_TRUE(choose());
  TkxOneKeyRerankRequest request;
  ASSERT_TRUE(f.engine->get_one_key_rerank_request(request));
  EXPECT_EQ(request.query_prefix, u"nihao");
  EXPECT_EQ(request.typed_units, 2);
  EXPECT_EQ(request.incumbent, 0);
  EXPECT_EQ(request.incumbent_text, u"你好吗");
  ASSERT_EQ(request.candidates.size(), 2u);
  EXPECT_EQ(request.candidates[1].pool_rank, 2);
  EXPECT_EQ(request.candidates[1].engine_lm_score, -10);

  EXPECT_FALSE(f.engine->apply_one_key_rerank(request, 0));  // the incumbent itself
  // A request for another prefix must be refused without using up the stored one, since the
  // genuine request still has to succeed on the next step.
  TkxOneKeyRerankRequest other = request;
  other.query_prefix = u"nihaom";
  EXPECT_FALSE(f.engine->apply_one_key_rerank(other, 1));
  ASSERT_TRUE(f.engine->apply_one_key_rerank(request, 1));
  EXPECT_EQ(f.state().completion.m_one_key_completion.text, u"你好啊");
  EXPECT_EQ(f.state().completion.m_one_key_completion_score, 400);
  EXPECT_FALSE(f.engine->apply_one_key_rerank(request, 1));  // applied once
}

TEST_F(RerankRequest, AChoiceWithFewerAcceptsOrMoreRejectsIsRefused) {
  items[1].feedback_reject_count = 1;
  items[0].feedback_reject_count = 1;
  ASSERT_TRUE(choose());
  TkxOneKeyRerankRequest request;
  ASSERT_TRUE(f.engine->get_one_key_rerank_request(request));
  // The edit goes to the stored pool after the request was fetched, so the refusal has to come
  // from the engine's own counts, 2 rejects against 1, and not from the copy in request.
  f.state().completion.m_one_key_rerank_pool[1].feedback_reject_count = 2;
  EXPECT_FALSE(f.engine->apply_one_key_rerank(request, 1));
  f.state().completion.m_one_key_rerank_pool[1].feedback_reject_count = 1;
  f.state().completion.m_one_key_rerank_pool[1].feedback_count = 0;
  EXPECT_FALSE(f.engine->apply_one_key_rerank(request, 1));
}

TEST_F(RerankRequest, WithoutTheModelOrASecondEntryNoRequestIsMade) {
  f.engine->set_char_lm(nullptr, false, false);
  ASSERT_TRUE(choose());
  EXPECT_FALSE(f.state().completion.m_has_one_key_rerank_request);
  f.attach_char_lm();
  items.resize(1);
  ASSERT_TRUE(choose());
  EXPECT_FALSE(f.state().completion.m_has_one_key_rerank_request);
  // A failed scoring call leaves every model score at 0.
  items = {completion_item(u"你好吗", u"nihaoma", 500), completion_item(u"你好啊", u"nihaoa", 400)};
  items[0].feedback_count = items[1].feedback_count = 1;
  f.provider->lm_fails = true;
  ASSERT_TRUE(choose());
  TkxOneKeyRerankRequest request;
  ASSERT_TRUE(f.engine->get_one_key_rerank_request(request));
  EXPECT_EQ(request.candidates[0].engine_lm_score, 0);
  EXPECT_EQ(request.candidates[1].engine_lm_score, 0);
}

TEST_F(RerankRequest, ACustomPhraseIsNeverReranked) {
  ASSERT_TRUE(choose());
  f.state().completion.m_one_key_completion.source = okcs_custom_phrase;
  TkxOneKeyRerankRequest request;
  EXPECT_FALSE(f.engine->get_one_key_rerank_request(request));
  // The getter has just refused, so the request is copied from the state to show that applying
  // checks the source by itself.
  request = f.state().completion.m_one_key_rerank_request;
  EXPECT_FALSE(f.engine->apply_one_key_rerank(request, 1));
}

}  // namespace
}  // namespace kx
