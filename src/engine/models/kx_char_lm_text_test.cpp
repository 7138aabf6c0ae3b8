/*
 * Checks the four text questions against a fake character model whose answers are set per text and
 * which records the requests it gets. A test fills the fake's tables, calls one function and then
 * compares both the outputs and the recorded calls, so batch sizes, budgets and the context split
 * are pinned along with the results. Outputs often start with values the function must overwrite,
 * which shows that a negative answer resets them. Several tests reuse one fake, and its call list
 * then keeps growing across the calls.
 */
#include "engine/models/kx_char_lm_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/models/testing/kx_fake_char_lm.h"

namespace kx {
namespace {

using testing::fclm_all;
using testing::fclm_continue;
using testing::fclm_next;
using testing::fclm_plain;
using testing::fclm_query;
using testing::make_fake_char_lm;
using testing::TkxFakeCharLmOperation;

// Gives n distinct one-unit characters counting up from U+4E00, so that a character identifies its
// index in the candidate list.
std::vector<std::u16string> numbered_chars(int n) {
  std::vector<std::u16string> c;
  for (int i = 0; i < n; ++i) c.push_back(std::u16string(1, static_cast<char16_t>(0x4E00 + i)));
  return c;
}

TEST(PartialCompletion, NoDecisionWithoutModelCapabilityOrCandidates) {
  struct Case {
    const char* note;
    unsigned capabilities;
    bool null_model;
    bool ready;
    std::vector<std::u16string> candidates;
    std::u16string context;
    std::u16string base;
  };
  const Case cases[] = {
      {"nil model", fclm_all, true, true, {u"好"}, u"你", u"很"},
      {"not ready", fclm_all, false, false, {u"好"}, u"你", u"很"},
      {"no candidates", fclm_all, false, true, {}, u"你", u"很"},
      {"no query capability", fclm_next | fclm_continue, false, true, {u"好"}, u"你", u"很"},
      {"empty base and empty context", fclm_all, false, true, {u"好"}, u"", u""},
  };
  for (const Case& c : cases) {
    auto lm = make_fake_char_lm(c.capabilities);
    lm->ready = c.ready;
    // The fake knows a good answer for this pair, so a refusal comes from the guard under test and
    // not from a lacking probability.
    lm->query_of[{u"很", u"好"}] = -0.1f;
    // 7 is none of the expected results; it shows that the outputs are reset even on the earliest
    // return.
    std::int32_t best = 7;
    double share = 7.0, letters = 7.0;
    EXPECT_FALSE(choose_partial_completion_with_char_lm(c.null_model ? nullptr : lm, c.context, c.base, c.candidates,
                                                        {}, u"hao", best, share, letters))
        << c.note;
    EXPECT_EQ(best, -1) << c.note;
    EXPECT_EQ(share, 0.0) << c.note;
    EXPECT_EQ(letters, 0.0) << c.note;
    // The guards must refuse before a request is sent, not after a failed one.
    EXPECT_TRUE(lm->calls.empty()) << c.note;
  }
}

TEST(PartialCompletion, AnEmptyBaseTakesTheContextsLastCharacter) {
  struct Case {
    std::u16string context;
    std::u16string working_context;
    std::u16string working_base;
  };
  const Case cases[] = {
      {u"我们", u"我", u"们"},
      {u"我\U00020000", u"我", u"\U00020000"},  // a surrogate pair moves whole
      {u"们", u"", u"们"},
      {std::u16string{u'a', u'\xDC00'}, u"", std::u16string{u'a', u'\xDC00'}},  // two units ending in a low one
  };
  for (const Case& c : cases) {
    auto lm = make_fake_char_lm(fclm_query);
    // The probability is stored under the expected base, so a wrong split of the context finds
    // nothing and the call returns false.
    lm->query_of[{c.working_base, u"好"}] = -0.5f;
    std::int32_t best = -1;
    double share = 0.0, letters = 0.0;
    EXPECT_TRUE(choose_partial_completion_with_char_lm(lm, c.context, u"", {u"好"}, {}, u"hao", best, share, letters));
    ASSERT_EQ(lm->calls.size(), 1u);
    EXPECT_EQ(lm->calls[0].context, c.working_context);
    EXPECT_EQ(lm->calls[0].texts, std::vector<std::u16string>{c.working_base});
    // The budget is that of the split strings: for 我们 it is one unit of context, one of base and
    // 2, which makes 4.
    EXPECT_EQ(lm->calls[0].max_nodes, count_char_lm_units(c.working_context) + count_char_lm_units(c.working_base) + 2);
    EXPECT_EQ(lm->calls[0].min_count, 1);
    EXPECT_EQ(lm->calls[0].next_texts, std::vector<std::int32_t>{0});
  }
}

TEST(PartialCompletion, SharesOfTheBestAndOfTheTypedReading) {
  auto lm = make_fake_char_lm(fclm_query);
  lm->query_of[{u"很", u"好"}] = std::log(0.2f);
  lm->query_of[{u"很", u"号"}] = std::log(0.1f);
  lm->query_of[{u"很", u"豪"}] = std::log(0.1f);
  // 浩 has no probability (-1e30) and takes no part.
  std::int32_t best = -1;
  double share = 0.0, letters = 0.0;
  ASSERT_TRUE(choose_partial_completion_with_char_lm(lm, u"你", u"很", {u"好", u"号", u"豪", u"浩"},
                                                     {u"ha", u"hao", u"hao", u"hao"}, u"hao", best, share, letters));
  // 好 wins with 0.2 although its reading ha does not match the typed hao: the reading affects the
  // letters share, not the choice.
  EXPECT_EQ(best, 0);
  // The sum is 0.2 + 0.1 + 0.1 = 0.4, so the best has 0.2 / 0.4.
  EXPECT_NEAR(share, 0.5, 1e-7);
  // 号 and 豪 together give 0.2 / 0.4; 浩 also reads hao but adds nothing.
  EXPECT_NEAR(letters, 0.5, 1e-7);
  EXPECT_EQ(lm->calls[0].context, u"你");
  // 浩 is still sent to the model; it drops out when the answer is read.
  EXPECT_EQ(lm->calls[0].query_count, 4);

  // Readings shorter than the candidates: the ones beyond count in the sum
  // and the choice, never in the letters share; equal log-probabilities keep
  // the earlier candidate.
  lm = make_fake_char_lm(fclm_query);
  lm->query_of[{u"很", u"好"}] = std::log(0.1f);
  lm->query_of[{u"很", u"号"}] = std::log(0.3f);
  lm->query_of[{u"很", u"豪"}] = std::log(0.3f);
  ASSERT_TRUE(choose_partial_completion_with_char_lm(lm, u"", u"很", {u"好", u"号", u"豪"}, {u"hao"}, u"hao", best,
                                                     share, letters));
  EXPECT_EQ(best, 1);
  // The sum is 0.1 + 0.3 + 0.3 = 0.7. The best has 0.3 of it, and 好, the one candidate with a
  // reading, has 0.1.
  EXPECT_NEAR(share, 3.0 / 7.0, 1e-7);
  EXPECT_NEAR(letters, 1.0 / 7.0, 1e-7);

  // Every candidate without a probability: no decision.
  lm = make_fake_char_lm(fclm_query);
  EXPECT_FALSE(
      choose_partial_completion_with_char_lm(lm, u"", u"很", {u"好", u"号"}, {}, u"hao", best, share, letters));
  // best held 1 from the call before, so -1 proves the reset.
  EXPECT_EQ(best, -1);
}

TEST(PartialCompletion, BatchesOfSixtyFourUpToOneHundredTwentyEight) {
  struct Case {
    int candidates;
    std::vector<std::size_t> batches;
  };
  const Case cases[] = {{200, {64, 64}}, {65, {64, 1}}, {64, {64}}, {3, {3}}};
  for (const Case& c : cases) {
    auto lm = make_fake_char_lm(fclm_query);
    const std::vector<std::u16string> chars = numbered_chars(c.candidates);
    // Values rise with the index, so the winner tells how far scoring went: with 200 candidates
    // the highest is at 199, yet 127 must win.
    for (int i = 0; i < c.candidates; ++i) lm->query_of[{u"很", chars[i]}] = -5.0f + 0.001f * i;
    std::int32_t best = -1;
    double share = 0.0, letters = 0.0;
    ASSERT_TRUE(choose_partial_completion_with_char_lm(lm, u"", u"很", chars, {}, u"", best, share, letters));
    // Asserted, not just expected, because the loop below indexes calls by batch.
    ASSERT_EQ(lm->calls.size(), c.batches.size()) << c.candidates;
    std::size_t from = 0;
    for (std::size_t b = 0; b < c.batches.size(); ++b) {
      EXPECT_EQ(lm->calls[b].query_chars.size(), c.batches[b]);
      // The second batch must start at candidate 64, which catches a batch that repeats the first.
      EXPECT_EQ(lm->calls[b].query_chars[0], chars[from]);
      from += c.batches[b];
    }
    // The best is the last scored one: candidates from 128 on never count.
    EXPECT_EQ(best, std::min(c.candidates, 128) - 1) << c.candidates;
  }
}

TEST(PartialCompletion, AFailedBatchEndsWithoutADecision) {
  auto lm = make_fake_char_lm(fclm_query);
  const std::vector<std::u16string> chars = numbered_chars(100);
  lm->query_of[{u"很", chars[0]}] = -0.1f;  // found in the first batch
  // Counts calls from 0: the batch of 64 succeeds and the following one of 36 fails.
  lm->failing_calls = {1};
  std::int32_t best = 0;
  double share = 0.0, letters = 0.0;
  EXPECT_FALSE(choose_partial_completion_with_char_lm(lm, u"", u"很", chars, {}, u"", best, share, letters));
  EXPECT_EQ(best, -1);
  // Two calls show that the failure came in the second batch, after a usable best had been seen.
  EXPECT_EQ(lm->calls.size(), 2u);
}

TEST(NextCharPrediction, TheFirstNextCharacterAndItsProbability) {
  auto lm = make_fake_char_lm(fclm_next);
  lm->next_of[u"你好"] = {{u"吗", std::log(0.6f)}, {u"啊", std::log(0.2f)}};
  std::u16string c;
  double p = 0.0;
  ASSERT_TRUE(predict_next_char_with_char_lm(lm, u"", u"你好", c, p));
  EXPECT_EQ(c, u"吗");
  EXPECT_NEAR(p, 0.6, 1e-6);
  ASSERT_EQ(lm->calls.size(), 1u);
  EXPECT_EQ(lm->calls[0].top_k, 1);
  // Empty context, two characters of text and 2.
  EXPECT_EQ(lm->calls[0].max_nodes, 4);
  EXPECT_EQ(lm->calls[0].texts, std::vector<std::u16string>{u"你好"});

  struct Case {
    const char* note;
    unsigned capabilities;
    std::u16string context;
    std::u16string text;
    bool known;
  };
  const Case cases[] = {
      {"empty text with a context", fclm_next, u"你好", u"", true},
      {"no next capability", fclm_query | fclm_continue, u"", u"你好", true},
      {"no next character", fclm_next, u"", u"他们", false},
  };
  for (const Case& k : cases) {
    auto m = make_fake_char_lm(k.capabilities);
    // In the first two cases an answer exists under the text, so the empty text or the absent
    // capability must be what refuses.
    if (k.known) m->next_of[k.text] = {{u"吗", -0.1f}};
    c.assign(1, u'x');
    p = 1.0;
    EXPECT_FALSE(predict_next_char_with_char_lm(m, k.context, k.text, c, p)) << k.note;
    EXPECT_EQ(c, u"") << k.note;
    EXPECT_EQ(p, 0.0) << k.note;
  }
}

TEST(GreedyExtension, NextCharactersWhileLikelyEnough) {
  auto lm = make_fake_char_lm(fclm_next | fclm_continue);
  lm->next_of[u"我"] = {{u"们", std::log(0.5f)}};
  // The minimum passed below is built through the same float logarithm and double exp as the code
  // uses, so the two sides are exactly equal. A plain 0.4 could differ by rounding and hide
  // whether equality is accepted.
  lm->next_of[u"我们"] = {{u"的", std::log(0.4f)}};
  lm->next_of[u"我们的"] = {{u"家", std::log(0.3f)}};
  // Probability 0.4 equals the minimum and is taken; 0.3 stops.
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"", u"我", std::exp(static_cast<double>(std::log(0.4f)))), u"们的");
  // The third request is the one that returned 家 at 0.3; it is sent, but its character is not
  // appended.
  EXPECT_EQ(lm->calls.size(), 3u);
  EXPECT_EQ(lm->calls[2].texts, std::vector<std::u16string>{u"我们的"});
  EXPECT_EQ(lm->calls[2].max_nodes, 5);
  // The fake offers continuation too, so this pins that next characters are preferred.
  for (const auto& call : lm->calls) EXPECT_EQ(call.operation, TkxFakeCharLmOperation::next);

  // Four likely characters in a row still give three.
  lm->next_of[u"我们的家"] = {{u"园", -0.01f}};
  // With the minimum at 0.2 the values 0.5, 0.4, 0.3 and about 0.99 would pass, so the limit of
  // three is what keeps 园 out.
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"", u"我", 0.2), u"们的家");
}

TEST(GreedyExtension, ContinuationWhenNoNextCharacters) {
  auto lm = make_fake_char_lm(fclm_continue);
  lm->continuation = {u"们", u"的", u"家"};
  lm->continuation_logp = {-0.1f, -0.1f, -0.1f};
  lm->continuation_result = 2;  // fewer than delivered: at most two
  // exp(-0.1) is about 0.905, well above 0.5, so the returned count of 2 is what leaves out 家.
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"前文", u"我", 0.5), u"们的");
  ASSERT_EQ(lm->calls.size(), 1u);
  EXPECT_EQ(lm->calls[0].max_chars, 3);
  EXPECT_EQ(lm->calls[0].context, u"前文");

  // Stays set for the next two expectations. Both need a positive count from the call, because a
  // count of 0 or less walks nothing.
  lm->continuation_result = -2;
  lm->continuation = {u"们", u"", u"家"};
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"", u"我", 0.5), u"们") << "an empty character stops";
  lm->continuation = {u"们", u"的"};
  // exp(-2.0) is about 0.135, below the minimum of 0.5.
  lm->continuation_logp = {-0.1f, -2.0f};
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"", u"我", 0.5), u"们") << "an unlikely character stops";
  // The minimum of 0.0 below refuses no character, so the empty result comes from the count alone.
  lm->continuation_result = 0;
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"", u"我", 0.0), u"");

  EXPECT_EQ(extend_text_greedily_with_char_lm(make_fake_char_lm(fclm_plain | fclm_query), u"", u"我", 0.0), u"");
  EXPECT_EQ(extend_text_greedily_with_char_lm(nullptr, u"", u"我", 0.0), u"");
  EXPECT_EQ(extend_text_greedily_with_char_lm(lm, u"", u"", 0.0), u"");
}

TEST(BestTextPick, LaterPositionsPayTheLogOfTheirPlace) {
  struct Case {
    std::vector<float> logp;
    bool answered;
    std::int32_t best;
  };
  // In the third case the scores are -3.0, about -2.5 - 0.693 = -3.193 and about -1.0 - 1.099 =
  // -2.099, so the last text wins in spite of the largest deduction.
  const Case cases[] = {
      {{-2.0f, -1.5f}, true, 0},  // -1.5 - ln 2 is about -2.193
      {{-2.0f, -1.0f}, true, 1},  // about -1.693
      {{-3.0f, -3.0f + 0.5f, -1.0f}, true, 2},
      {{-1.0f}, false, 0},  // one text: no pick
  };
  for (const Case& c : cases) {
    auto lm = make_fake_char_lm(fclm_plain);
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < c.logp.size(); ++i) {
      texts.push_back(std::u16string(1, static_cast<char16_t>(u'a' + i)));
      lm->logp_of[texts.back()] = c.logp[i];
    }
    // Starts at -1 so that the one-text case shows index 0 being written along with the refusal.
    std::int32_t best = -1;
    EXPECT_EQ(pick_best_text_with_char_lm(lm, u"左", texts, best), c.answered);
    EXPECT_EQ(best, c.best);
  }

  auto lm = make_fake_char_lm(fclm_plain);
  std::int32_t best = -1;
  const std::vector<std::u16string> six = {u"a", u"b", u"c", u"d", u"e", u"f"};
  // Scored, f would reach 0 - ln 6, about -1.792. It is the sixth text and must not be sent, so a
  // keeps the pick.
  lm->logp_of[u"f"] = 0.0f;
  ASSERT_TRUE(pick_best_text_with_char_lm(lm, u"左", six, best));
  ASSERT_EQ(lm->calls.size(), 1u);
  EXPECT_EQ(lm->calls[0].texts, std::vector<std::u16string>(six.begin(), six.begin() + 5));
  EXPECT_EQ(lm->calls[0].min_count, 5);
  // Whole-text scoring passes 0 here, unlike the query and next requests, which pass a computed
  // budget.
  EXPECT_EQ(lm->calls[0].max_nodes, 0);
  EXPECT_EQ(lm->calls[0].context, u"左");
  EXPECT_EQ(best, 0);

  lm->scored_limit = 4;  // fewer than asked: no pick
  best = -1;
  lm->failing_calls.clear();
  // Four scored texts out of five are refused as a whole; no pick is made among those four, and
  // best goes from -1 to 0.
  EXPECT_FALSE(pick_best_text_with_char_lm(lm, u"", six, best));
  EXPECT_EQ(best, 0);
}

}  // namespace
}  // namespace kx
