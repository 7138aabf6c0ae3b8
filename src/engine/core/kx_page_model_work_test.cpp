#include "engine/core/kx_page_model_work.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/testing/kx_page_model_fixture.h"

namespace kx {
namespace {

using testing::TkxFakeCorrectingRepair;

// A query question with every argument set.
TkxPageModelQuestion query_question() {
  TkxPageModelQuestion q;
  q.ask = TkxPageModelAsk::query;
  q.context = u"他说";
  q.texts = {u"我们", u"我们好"};
  q.min_count = 2;
  q.max_nodes = 128;
  q.next_texts = {0};
  q.query_chars = {u"好", u"号"};
  q.query_count = 2;
  return q;
}

// An answer is remembered by its question's key: two questions that differ
// in any argument, also in where one query character ends and the next
// begins, must not share one.
TEST(PageModelWork, QuestionsThatDifferInAnyArgumentHaveTheirOwnKeys) {
  struct Case {
    const char* note;
    std::function<void(TkxPageModelQuestion&)> change;
  };
  const Case cases[] = {
      {"another ask", [](TkxPageModelQuestion& q) { q.ask = TkxPageModelAsk::score; }},
      {"another text asked after", [](TkxPageModelQuestion& q) { q.next_texts = {1}; }},
      {"one more text asked after",
       [](TkxPageModelQuestion& q) {
         q.next_texts = {0, 1};
       }},
      {"another query character",
       [](TkxPageModelQuestion& q) {
         q.query_chars = {u"好", u"毫"};
       }},
      {"the query characters cut elsewhere",
       [](TkxPageModelQuestion& q) {
         q.query_chars = {u"好号", u""};
       }},
      {"another query count", [](TkxPageModelQuestion& q) { q.query_count = 1; }},
      {"a short correction of the same texts", [](TkxPageModelQuestion& q) { q.ask = TkxPageModelAsk::correct_short; }},
  };
  const std::u16string key = query_question().key();
  EXPECT_EQ(query_question().key(), key);
  for (const Case& c : cases) {
    TkxPageModelQuestion changed = query_question();
    c.change(changed);
    EXPECT_NE(changed.key(), key) << c.note;
  }
}

// Each ask is answered by the very call it names, with every output; a
// model without the call answers -1, and a model that throws gives an
// answer that says so instead of throwing at the answerer.
TEST(PageModelWork, EachAskIsAnsweredByItsOwnCall) {
  const std::shared_ptr<testing::TkxFakeCharLm> query_lm = testing::make_fake_char_lm(testing::fclm_query);
  query_lm->logp_of = {{u"我们", -3.0f}, {u"我们好", -5.0f}};
  query_lm->query_of[{u"我们", u"好"}] = -1.5f;
  const TkxPageModelQuestion query = query_question();
  std::vector<float> logp, query_logp;
  const std::int32_t direct = dynamic_cast<IkxCharLmQuery&>(*query_lm).score_texts_query(
      query.context, query.texts, query.min_count, query.max_nodes, query.next_texts, query.query_chars,
      query.query_count, logp, query_logp);
  ASSERT_EQ(direct, 2);
  const TkxPageModelAnswer answered = answer_page_model_question(query_lm.get(), nullptr, query);
  EXPECT_EQ(answered.result, direct);
  EXPECT_EQ(answered.logp, logp);
  EXPECT_EQ(answered.query_logp, query_logp);
  EXPECT_FALSE(answered.threw);

  const std::shared_ptr<testing::TkxFakeCharLm> plain_lm = testing::make_fake_char_lm(testing::fclm_plain);
  EXPECT_EQ(answer_page_model_question(plain_lm.get(), nullptr, query).result, -1);

  TkxFakeCorrectingRepair repair;
  repair.short_result = 1;
  repair.short_corrected = u"我们号";
  repair.short_aligned = u"wo'men'hao";
  repair.short_gain = 2.5f;
  TkxPageModelQuestion correction;
  correction.ask = TkxPageModelAsk::correct_short;
  correction.query_text = u"wo'men'hao";
  correction.draft_text = u"我们好";
  correction.preceding_text = u"他说";
  const TkxPageModelAnswer corrected = answer_page_model_question(nullptr, &repair, correction);
  EXPECT_EQ(corrected.result, 1);
  EXPECT_EQ(corrected.corrected_text, u"我们号");
  EXPECT_EQ(corrected.aligned_pinyin, u"wo'men'hao");
  EXPECT_EQ(corrected.gain, 2.5f);
  ASSERT_EQ(repair.short_calls.size(), 1u);

  repair.short_throws = true;
  TkxPageModelWork work;
  work.questions = {correction, query};
  answer_page_model_work(query_lm.get(), &repair, work);
  ASSERT_EQ(work.answers.size(), 2u);
  EXPECT_TRUE(work.answers[0].threw);
  EXPECT_EQ(work.answers[0].result, -1);
  EXPECT_EQ(work.answers[1].result, direct);
}

}  // namespace
}  // namespace kx
