/*
 * Checks the continuation chooser against a fake character LM whose answers are set by hand, and
 * then the completion tuning. Most chooser tests build a ContinuationFixture, swap in a small
 * hand-built tree model that reacts to one feature, and read the winner, its index and its
 * probability. The fake also records the calls it receives, so the order of the requested texts
 * can be compared exactly. Since the trees are so simple, ties are common, and many expectations
 * rest on the rule that the earliest candidate wins. The tuning tests cover parsing as a pure
 * function and the single read of the environment, which lasts for the whole process.
 */
#include "engine/models/kx_char_lm_continuation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/models/testing/kx_test_trees.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using testing::fclm_all;
using testing::fclm_next;
using testing::fclm_plain;
using testing::fclm_query;
using testing::make_fake_char_lm;
using testing::TkxFakeCharLm;
using testing::TkxFakeCharLmOperation;
using testing::TkxTestTrees;

TkxCharLmContinuation item(std::u16string base, std::u16string suffix, std::u16string full_base, std::int32_t base_rank,
                           std::int32_t replace_units, std::int32_t tail_rank, bool exact_reread) {
  // lm_next keeps its default of false, which marks the record as offered rather than generated.
  TkxCharLmContinuation c;
  c.base_text = std::move(base);
  c.suffix_text = std::move(suffix);
  c.full_base_text = std::move(full_base);
  c.base_rank = base_rank;
  c.replace_units = replace_units;
  c.tail_rank = tail_rank;
  c.exact_reread = exact_reread;
  return c;
}

// Two top texts and three offered continuations:
//   A 今天|添加, replacing the last unit of 今天天, read exactly, tail rank 1;
//   B 今天天|气, appended, tail rank 2;
//   C 今天田|野, appended to the second top text, tail rank 1.
// The model's next characters after each top text and after A's re-read text
// 今天添 repeat one offered continuation each and add one more, so the
// candidates are A, B, C and the generated 今天天空, 今天田里, 今天添上.
struct ContinuationFixture {
  // Held as the concrete fake type, so that a test can change its limits or make calls fail after
  // construction and inspect the recorded calls afterwards.
  std::shared_ptr<TkxFakeCharLm> lm;
  // The order matters: an offered winner is reported by its index here, and equal probabilities go
  // to the lower one.
  std::vector<TkxCharLmContinuation> items = {
      item(u"今天", u"添加", u"今天天", 1, 1, 1, true),
      item(u"今天天", u"气", u"", 1, 0, 2, false),
      item(u"今天田", u"野", u"", 2, 0, 1, false),
  };
  std::vector<std::u16string> prefixes = {u"今天天", u"今天田"};
  explicit ContinuationFixture(unsigned capabilities = fclm_next) : lm(make_fake_char_lm(capabilities)) {
    // Log probabilities of whole texts. A suffix is worth the difference between two of them: 气
    // after 今天天 gives -7.5 - (-6.0) = -1.5, and 添加 after 今天 gives -9.0 - (-3.0) = -6.0.
    const std::pair<const char16_t*, float> logp[] = {{u"今天天", -6.0f},   {u"今天田", -7.0f}, {u"今天", -3.0f},
                                                      {u"今天添加", -9.0f}, {u"今天添", -6.5f}, {u"今天田野", -8.0f},
                                                      {u"今天天气", -7.5f}};
    for (const auto& [t, v] : logp) lm->logp_of[t] = v;
    // Log probabilities of single next characters, which add to that of the text before them: 今天添上
    // comes to -6.5 + -2.0 = -8.5. The first character of each list completes an offered
    // continuation and so yields no new candidate.
    lm->next_of[u"今天天"] = {{u"气", -1.0f}, {u"空", -2.0f}};
    lm->next_of[u"今天田"] = {{u"野", -0.5f}, {u"里", -3.0f}};
    lm->next_of[u"今天添"] = {{u"加", -1.0f}, {u"上", -2.0f}};
  }
};

// A tree scoring 1.0 where feature equals value, 0.0 elsewhere.
TkxTestTrees detector(std::uint8_t feature, double value) {
  // The two thresholds are neighbouring doubles, so only an input exactly equal to value lands on
  // the middle step. The winner is then the earliest candidate with that exact value, and if no
  // candidate has it, all tie at 0.0 and the first one wins.
  TkxTestTrees t;
  t.add_stairs(feature, {std::nextafter(value, -std::numeric_limits<double>::infinity()), value}, {0.0, 1.0, 0.0});
  return t;
}

// Replaced units are already missing from base_text, so plain joining is right for replacements as
// well as for appended suffixes.
std::u16string whole(const TkxCharLmContinuation& c) { return c.base_text + c.suffix_text; }

TEST(ContinuationChooser, TheRequestAndEveryFeature) {
  struct Case {
    std::uint8_t feature;
    double value;
    std::u16string winner;
  };
  const double ln2 = std::log(2.0);
  // Each row names the earliest candidate with that value, in the order A, B, C, 今天天空, 今天田里, 今天添上.
  // Feature 18, for example, fits a rank by the log probability of the whole text: B -7.5, C -8,
  // 今天天空 -8, 今天添上 -8.5, A -9, 今天田里 -10. The tie at -8 goes to C, so 今天天空 has 2, 今天添上 3 and 今天田里 5.
  const Case cases[] = {
      {0, 0.0, u"今天添加"},   {3, 0.0, u"今天添加"},   {4, -6.0, u"今天添加"},  {4, -1.5, u"今天天气"},
      {4, -5.5, u"今天添上"},  {5, -3.0, u"今天添加"},  {5, -2.75, u"今天添上"}, {6, 2.0, u"今天添加"},
      {6, 1.0, u"今天天气"},   {7, -4.0, u"今天田野"},  {8, -4.5, u"今天添上"},  {8, -2.0, u"今天田里"},
      {9, 1.0, u"今天田野"},   {10, 0.0, u"今天添加"},  {11, 1.0, u"今天添加"},  {12, 1.0, u"今天添加"},
      {13, ln2, u"今天天气"},  {14, -0.5, u"今天添加"}, {15, 1.0, u"今天天气"},  {16, 1.0, u"今天天气"},
      {17, ln2, u"今天天气"},  {18, 2.0, u"今天天空"},  {18, 5.0, u"今天田里"},  {18, 3.0, u"今天添上"},
      {19, 6.0, u"今天添加"},  {20, 3.0, u"今天添加"},  {21, -2.5, u"今天田里"}, {21, -0.5, u"今天田野"},
      {22, -1.0, u"今天添加"}, {22, 0.0, u"今天天气"},  {23, 1.0, u"今天天空"},  {24, ln2, u"今天天空"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so that exactly one call is on record when the request is checked.
    ContinuationFixture fx;
    const TkxTestTrees model = detector(c.feature, c.value);
    TkxCharLmContinuation chosen;
    std::int32_t index = -2;
    double score = 0.0;
    ASSERT_TRUE(
        kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, model.tables(), chosen, index, score));
    EXPECT_EQ(whole(chosen), c.winner) << "feature " << int{c.feature} << " = " << c.value;
    // The tree sum goes through the logistic function: 1.0 gives about 0.731, while a tree that
    // did not fire gives 0.5. This check matters most in the rows won by A, because A would also
    // win if no candidate had the expected value.
    EXPECT_DOUBLE_EQ(score, 1.0 / (1.0 + std::exp(-1.0))) << "feature " << int{c.feature};
    ASSERT_EQ(fx.lm->calls.size(), 1u);
    const auto& call = fx.lm->calls[0];
    EXPECT_EQ(call.operation, TkxFakeCharLmOperation::next);
    // Top texts first, then by tail rank (A before C: the longer
    // replacement), each text once.
    EXPECT_EQ(call.texts, (std::vector<std::u16string>{u"今天天", u"今天田", u"今天", u"今天添加", u"今天添",
                                                       u"今天田野", u"今天天气"}));
    // Two texts must be scored at the least, one for each top text. The offered continuations may
    // fall outside the budget without the call failing.
    EXPECT_EQ(call.min_count, 2);
    EXPECT_EQ(call.max_nodes, 99);
    // Positions in the text list above: the two top texts and 今天添, the first part of A's
    // replacement. Next characters are requested for these three alone.
    EXPECT_EQ(call.next_texts, (std::vector<std::int32_t>{0, 1, 4}));
    EXPECT_EQ(call.top_k, 5);
  }
}

TEST(ContinuationChooser, GeneratedAndOfferedWinnersCarryTheirRecords) {
  ContinuationFixture fx;
  TkxCharLmContinuation chosen;
  std::int32_t index = -2;
  double score = 0.0;
  // 空 is the second likeliest character after 今天天, so its tail_rank is 2 and the feature equals ln
  // 2.
  const TkxTestTrees generated = detector(24, std::log(2.0));
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, generated.tables(), chosen, index, score));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(chosen.base_text, u"今天天");
  EXPECT_EQ(chosen.suffix_text, u"空");
  EXPECT_EQ(chosen.full_base_text, u"今天天");
  EXPECT_EQ(chosen.base_rank, 1);
  EXPECT_EQ(chosen.replace_units, 0);
  EXPECT_EQ(chosen.tail_rank, 2);
  EXPECT_TRUE(chosen.lm_next);
  EXPECT_FALSE(chosen.exact_reread);

  // The re-read prefix keeps the replacement in the suffix.
  const TkxTestTrees reread = detector(8, -4.5);
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, reread.tables(), chosen, index, score));
  EXPECT_EQ(chosen.base_text, u"今天");
  EXPECT_EQ(chosen.suffix_text, u"添上");
  EXPECT_EQ(chosen.full_base_text, u"今天天");
  EXPECT_EQ(chosen.replace_units, 1);

  // A generated continuation equal to an offered one is not added: the
  // offered one keeps its index.
  const TkxTestTrees offered = detector(9, 1.0);
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, offered.tables(), chosen, index, score));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(whole(chosen), u"今天田野");
  EXPECT_FALSE(chosen.lm_next);
}

TEST(ContinuationChooser, EqualProbabilitiesKeepTheEarliestAndATailRankModelTheBestTailRank) {
  ContinuationFixture fx;
  TkxTestTrees flat;
  // With one leaf and no split, all candidates score alike, which leaves the choice to their order
  // alone.
  flat.add_leaf(-0.5);
  TkxCharLmContinuation chosen;
  std::int32_t index = -2;
  double score = 0.0;
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, flat.tables(), chosen, index, score));
  EXPECT_EQ(index, 0);
  EXPECT_DOUBLE_EQ(score, std::exp(-0.5) / (std::exp(-0.5) + 1.0));

  // A model falling with the tail rank (feature 13, its logarithm) prefers
  // the best one; A and C tie, A is first.
  TkxTestTrees by_tail_rank;
  // The thresholds lie halfway between whole ranks, so tail rank 1 (logarithm 0) gets 0.4 and rank
  // 2 (about 0.69) gets 0.3.
  by_tail_rank.add_stairs(13, {std::log(1.5), std::log(2.5), std::log(3.5), std::log(4.5)}, {0.4, 0.3, 0.2, 0.1, 0.0});
  // The input order is now B, C, A. C and A share tail rank 1, and C at index 1 comes first, so it
  // wins the tie.
  std::vector<TkxCharLmContinuation> items = {fx.items[1], fx.items[2], fx.items[0]};
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", items, fx.prefixes, by_tail_rank.tables(), chosen, index, score));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(whole(chosen), u"今天田野");
  EXPECT_GT(score, 0.0);
  EXPECT_LT(score, 1.0);
  // A enters the text list before C, which comes first in the input: equal
  // tail ranks go by the longer replacement.
  ASSERT_EQ(fx.lm->calls.size(), 2u);
  EXPECT_EQ(fx.lm->calls[1].texts, (std::vector<std::u16string>{u"今天天", u"今天田", u"今天", u"今天添加", u"今天添",
                                                                u"今天田野", u"今天天气"}));
}

TEST(ContinuationChooser, OnlyTopTextsGiveGeneratedContinuationsOrNothing) {
  // The second set of capabilities lacks next characters. The chooser then falls back to a plain
  // scoring call, which provides log probabilities but no generated candidates.
  for (const unsigned caps : {unsigned{fclm_next}, unsigned{fclm_plain | fclm_query}}) {
    auto lm = make_fake_char_lm(caps);
    lm->next_of[u"你好"] = {{u"吗", -0.5f}, {u"啊", -1.0f}};
    TkxTestTrees flat;
    flat.add_leaf(0.0);
    TkxCharLmContinuation chosen;
    std::int32_t index = -2;
    double score = -1.0;
    const bool answered =
        kx_char_lm_choose_continuation(lm, u"", {}, {u"你好", u""}, flat.tables(), chosen, index, score);
    // The empty second prefix counts as an absent top text: it is neither sent nor included in the
    // minimum count of 1.
    ASSERT_EQ(lm->calls.size(), 1u);
    EXPECT_EQ(lm->calls[0].texts, std::vector<std::u16string>{u"你好"});
    EXPECT_EQ(lm->calls[0].min_count, 1);
    if (caps == fclm_next) {
      ASSERT_TRUE(answered);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(whole(chosen), u"你好吗");
      EXPECT_TRUE(chosen.lm_next);
      EXPECT_EQ(chosen.tail_rank, 1);
      EXPECT_EQ(score, 0.5);
    } else {
      EXPECT_FALSE(answered) << "without next characters there is no candidate";
      EXPECT_EQ(lm->calls[0].operation, TkxFakeCharLmOperation::score);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(score, 0.0);
    }
  }
}

TEST(ContinuationChooser, WithoutNextCharactersOnlyOfferedOnesCompete) {
  ContinuationFixture fx(fclm_plain);
  // Feature 23 is 1 for generated continuations. With none present, all three offered ones score
  // 0.0 and the first is kept, hence index 0.
  const TkxTestTrees generated = detector(23, 1.0);
  TkxCharLmContinuation chosen;
  std::int32_t index = -2;
  double score = 0.0;
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, generated.tables(), chosen, index, score));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(fx.lm->calls[0].operation, TkxFakeCharLmOperation::score);
  // Three candidates only.
  const TkxTestTrees three = detector(19, 3.0);
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, three.tables(), chosen, index, score));
  EXPECT_DOUBLE_EQ(score, 1.0 / (1.0 + std::exp(-1.0)));
}

TEST(ContinuationChooser, ItemsBeyondTheBudgetTakeNoPart) {
  // Six of the seven texts are scored: B's full text is not, so B takes no
  // part and the model's 气 after 今天天 is a continuation of its own.
  struct Case {
    std::int32_t limit;
    std::u16string winner;
    std::int32_t index;
  };
  // A limit of -1 leaves the fake unrestricted. With 6, the last text of the request, 今天天气, stays
  // unscored. C then becomes the first candidate with feature 16 at 1, and it still reports index
  // 2, its place in the input and not among the survivors.
  const Case cases[] = {{-1, u"今天天气", 1}, {6, u"今天田野", 2}};
  for (const Case& c : cases) {
    ContinuationFixture fx;
    fx.lm->scored_limit = c.limit;
    const TkxTestTrees appended_one = detector(16, 1.0);
    TkxCharLmContinuation chosen;
    std::int32_t index = -2;
    double score = 0.0;
    ASSERT_TRUE(kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, appended_one.tables(), chosen,
                                               index, score));
    EXPECT_EQ(whole(chosen), c.winner);
    EXPECT_EQ(index, c.index);
    // With B out of the running, 气 no longer repeats an offered continuation, so it becomes the
    // first generated candidate ahead of 空.
    const TkxTestTrees generated_first = detector(23, 1.0);
    ASSERT_TRUE(kx_char_lm_choose_continuation(fx.lm, u"前文", fx.items, fx.prefixes, generated_first.tables(), chosen,
                                               index, score));
    EXPECT_EQ(whole(chosen), c.limit < 0 ? u"今天天空" : u"今天天气");
  }
}

TEST(ContinuationChooser, ReReadPrefixOnlyAsLongAsTheLongestTopText) {
  struct Case {
    std::u16string top;
    std::u16string winner;
  };
  // 今天添 has three characters: it expands next to a three-character top
  // text, not next to a four-character one.
  const Case cases[] = {{u"今天地", u"今天添上"}, {u"今天天吧", u"今天添加"}};
  // In the first case 今天添 is expanded: 加 repeats the offered 今天添加 and is dropped, and 上 is the
  // only generated candidate. In the second nothing is generated, so the offered one wins although
  // its tree gives 0.0.
  for (const Case& c : cases) {
    ContinuationFixture fx;
    const TkxTestTrees generated = detector(23, 1.0);
    TkxCharLmContinuation chosen;
    std::int32_t index = -2;
    double score = 0.0;
    ASSERT_TRUE(
        kx_char_lm_choose_continuation(fx.lm, u"", {fx.items[0]}, {c.top}, generated.tables(), chosen, index, score));
    EXPECT_EQ(whole(chosen), c.winner) << c.top.size() << " units in the top text";
  }
}

TEST(ContinuationChooser, TheThreeLikeliestReReadPrefixesExpand) {
  // Four exactly read replacements of 甲乙丙; their re-read texts score -5,
  // -3, -3 and -4. The three likeliest expand, equal ones in input order.
  auto lm = make_fake_char_lm(fclm_next);
  const std::u16string firsts[] = {u"丁", u"戊", u"己", u"庚"};
  const float logp[] = {-5.0f, -3.0f, -3.0f, -4.0f};
  const std::u16string next[] = {u"子", u"丑", u"寅", u"卯"};
  std::vector<TkxCharLmContinuation> items;
  // The four items differ only in the replacement character, so the log probability of the re-read
  // text alone decides which of them expand.
  for (int i = 0; i < 4; ++i) {
    items.push_back(item(u"甲乙", firsts[i] + u"一", u"甲乙丙", 1, 1, 1, true));
    lm->logp_of[u"甲乙" + firsts[i]] = logp[i];
    lm->next_of[u"甲乙" + firsts[i]] = {{next[i], -1.0f}};
  }
  TkxCharLmContinuation chosen;
  std::int32_t index = -2;
  double score = 0.0;
  const TkxTestTrees generated = detector(23, 1.0);
  ASSERT_TRUE(kx_char_lm_choose_continuation(lm, u"", items, {u"甲乙丙"}, generated.tables(), chosen, index, score));
  // 戊 and 己 tie at -3.0 and 戊 comes first in the input, so its next character 丑 gives the first
  // generated candidate.
  EXPECT_EQ(whole(chosen), u"甲乙戊丑");
  ASSERT_EQ(lm->calls.size(), 1u);
  // Next characters are requested for all four, because their log probabilities arrive in the same
  // answer; the cut to three happens afterwards.
  EXPECT_EQ(lm->calls[0].next_texts.size(), 5u) << "the top text and the four re-read texts";
  const TkxTestTrees seven = detector(19, 7.0);  // four offered, three generated
  ASSERT_TRUE(kx_char_lm_choose_continuation(lm, u"", items, {u"甲乙丙"}, seven.tables(), chosen, index, score));
  EXPECT_DOUBLE_EQ(score, 1.0 / (1.0 + std::exp(-1.0)));
  // 甲乙庚卯 comes to -4 - 1 = -5 and the best, 甲乙戊丑, to -3 - 1 = -4. The difference of -1 shows that
  // 庚 was the third prefix to expand and 丁, at -5.0, was left out.
  const TkxTestTrees last_generated = detector(21, -1.0);  // 甲乙庚卯: lp_full -5 against the best -4
  ASSERT_TRUE(
      kx_char_lm_choose_continuation(lm, u"", items, {u"甲乙丙"}, last_generated.tables(), chosen, index, score));
  EXPECT_EQ(whole(chosen), u"甲乙庚卯");
}

TEST(ContinuationChooser, FailuresAnswerNothing) {
  struct Case {
    const char* note;
    bool null_model;
    bool ready;
    std::vector<TkxCharLmContinuation> items;
    std::vector<std::u16string> prefixes;
    std::size_t failing_call;
  };
  const ContinuationFixture base;
  std::vector<TkxCharLmContinuation> no_suffix = base.items;
  no_suffix[2].suffix_text.clear();
  std::vector<TkxCharLmContinuation> no_base = base.items;
  no_base[1].base_text.clear();
  // A call number that is not reached, so no call fails in the rows that use it.
  const std::size_t none = 99;
  const Case cases[] = {
      {"no model", true, true, base.items, base.prefixes, none},
      {"not ready", false, false, base.items, base.prefixes, none},
      {"no items and no top text", false, true, {}, {}, none},
      {"no items and an empty first top text", false, true, {}, {u"", u"今天田"}, none},
      {"an empty suffix", false, true, no_suffix, base.prefixes, none},
      {"an empty base", false, true, no_base, base.prefixes, none},
      {"the model call fails", false, true, base.items, base.prefixes, 0},
  };
  for (const Case& c : cases) {
    ContinuationFixture fx;
    fx.lm->ready = c.ready;
    fx.lm->failing_calls = {c.failing_call};
    // The outputs start with values that a failure must overwrite, so leftovers from an earlier
    // success would be noticed.
    TkxCharLmContinuation chosen = base.items[0];
    std::int32_t index = 5;
    double score = 0.5;
    EXPECT_FALSE(kx_char_lm_choose_continuation(c.null_model ? nullptr : fx.lm, u"前文", c.items, c.prefixes, chosen,
                                                index, score))
        << c.note;
    EXPECT_TRUE(chosen.base_text.empty() && chosen.suffix_text.empty()) << c.note;
    EXPECT_EQ(index, -1) << c.note;
    EXPECT_EQ(score, 0.0) << c.note;
  }
  // A short answer: fewer texts than the top texts.
  ContinuationFixture fx;
  // Two top texts need two scored texts. With only one, the chooser gives up instead of going on
  // with the first.
  fx.lm->scored_limit = 1;
  TkxCharLmContinuation chosen;
  std::int32_t index = 5;
  double score = 0.5;
  EXPECT_FALSE(kx_char_lm_choose_continuation(fx.lm, u"", fx.items, fx.prefixes, chosen, index, score));
}

TEST(TabPartialTuning, ParsedByPosition) {
  const TkxTabPartialTuning d = default_tab_partial_tuning();
  EXPECT_EQ(d[1], 0.05);
  EXPECT_EQ(d[2], 0.4);
  EXPECT_EQ(d[3], 0.35);
  EXPECT_EQ(d[4], 0.05);
  EXPECT_EQ(d[5], 0.03);
  EXPECT_EQ(d[7], 0.15);
  EXPECT_EQ(d[8], 0.7);
  EXPECT_EQ(d[9], 0.85);
  EXPECT_EQ(d[10], 0.9);
  struct Case {
    const char* value;
    std::vector<std::pair<int, double>> changed;  // against the defaults
  };
  // Rejected elements leave their position's default: 0.5.5, 1 2, x1, inf, nan and 0x10. A seventh
  // element also reaches position 10 when it is malformed: abc leaves 0.15 in position 7, and
  // position 10 takes that 0.15 in place of its own 0.9.
  const Case cases[] = {
      {"", {}},
      {"0.1,,0.5", {{1, 0.1}, {3, 0.5}}},
      {"1,2,3,4,5,6,0.2", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 0.2}, {10, 0.2}}},
      {",,,,,,0.2,,,0.95", {{7, 0.2}, {10, 0.95}}},
      {",,,,,,abc", {{10, 0.15}}},     // 7 and 10 both 0.15
      {",,,,,,0.3,,,zz", {{7, 0.3}}},  // a malformed tenth gives its default
      {" 0.25\t, x1 ,1e-2, +0.5", {{1, 0.25}, {3, 0.01}, {4, 0.5}}},
      {"inf,nan,0x10,1,5", {{4, 1}, {5, 5}}},
      {"1,2,3,4,5,6,7,8,9,10,11,12", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
      {"0.5.5,-0.5,1 2", {{2, -0.5}}},
  };
  for (const Case& c : cases) {
    TkxTabPartialTuning expected = d;
    for (const auto& [position, value] : c.changed) expected[static_cast<std::size_t>(position)] = value;
    const TkxTabPartialTuning got = parse_tab_partial_tuning(c.value);
    for (std::size_t p = 1; p <= 10; ++p) {
      // Position 6 has no reader, so its content is left unspecified here.
      if (p == 6) continue;
      EXPECT_EQ(got[p], expected[p]) << '"' << c.value << "\" position " << p;
    }
  }
}

TEST(TabPartialTuning, ReadOnceFromTheEnvironment) {
  // The only test of the process that reads the tuning through its getters.
  TkxMapEnvironment env;
  // Must be in place before the first getter runs, as that call fixes the values. The gaps at 3
  // and 4 and the missing ninth element give defaults, and the 0.5 in seventh place also becomes
  // position 10.
  env.values["VIRELUNE_TAB_PARTIAL"] = "0.2,0.6,,,0.07,9,0.5,0.75";
  TkxScopedEnvironment scoped(env);
  EXPECT_EQ(tab_partial_min_share_long_context(), 0.2);
  // Changed after the first getter has loaded the tuning. The getters below must still return the
  // first string's values.
  env.values["VIRELUNE_TAB_PARTIAL"] = "0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9,0.9";
  EXPECT_EQ(tab_partial_extension_threshold(), 0.6);
  EXPECT_EQ(tab_partial_min_share_syllable(), 0.35);
  EXPECT_EQ(tab_partial_min_share_short_context(), 0.05);
  EXPECT_EQ(tab_continuation_min_score(), 0.07);
  EXPECT_EQ(tab_completion_min_probability_long_text(), 0.5);
  EXPECT_EQ(tab_lm_next_extension_threshold(), 0.75);
  EXPECT_EQ(tab_continuation_extension_threshold(), 0.85);
  EXPECT_EQ(tab_completion_min_probability_short_text(), 0.5);
}

}  // namespace
}  // namespace kx
