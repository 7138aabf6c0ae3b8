/*
 * Checks the short-query rerank, the character splitter and the guard that may keep the current
 * top. The rerank tests pair a fake character LM, whose tables fix the scores of the probe texts,
 * with tiny hand-built trees passed in place of the models, so a decision can be worked out by
 * hand. The call log of the fake then shows which probes went out, in what order, and whether a
 * second request with context followed. Many of the trees split on feature 6, the display index,
 * which ties a score directly to a candidate. The guard is plain arithmetic and needs neither.
 */
#include "engine/models/kx_char_lm_short.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/models/testing/kx_test_trees.h"

namespace kx {
namespace {

using testing::fclm_plain;
using testing::make_fake_char_lm;
using testing::TkxFakeCharLm;
using testing::TkxTestTrees;

TEST(SplitTextCharacters, SurrogatePairsStayTogether) {
  EXPECT_TRUE(split_text_characters(u"").empty());
  EXPECT_EQ(split_text_characters(u"a\U00020000b"), (std::vector<std::u16string>{u"a", u"\U00020000", u"b"}));
  // The letter between the two halves keeps them from pairing, so each lone surrogate must come
  // back as a character of its own instead of being dropped or joined.
  const std::u16string lone{u'\xD840', u'a', u'\xDC00'};
  EXPECT_EQ(split_text_characters(lone),
            (std::vector<std::u16string>{std::u16string(1, u'\xD840'), u"a", std::u16string(1, u'\xDC00')}));
}

TkxCharLmShortCandidate cand(std::u16string text, std::int32_t position, std::int32_t weight, bool has_weight,
                             std::int32_t display, std::int32_t frequency, bool user = false) {
  TkxCharLmShortCandidate c;
  c.text = std::move(text);
  c.position = position;
  c.dict_weight = weight;
  c.has_dict_weight = has_weight;
  c.display_score = display;
  c.word_frequency = frequency;
  c.user = user;
  return c;
}

// Three candidates whose probes and scores are chosen so that candidate 2's
// features take distinct, exactly representable values.
struct ShortFixture {
  std::shared_ptr<TkxFakeCharLm> lm = make_fake_char_lm(fclm_plain);
  // Index 2 carries position 4, so a feature built from the index cannot pass for one built from
  // the engine position. The numbers end in 9 because the features take log(1 + x): 99 gives
  // log(100).
  std::vector<TkxCharLmShortCandidate> candidates = {
      cand(u"今天", 0, 99, true, 999, 10),
      cand(u"金田", 1, 0, false, 499, 30),
      cand(u"今日好", 4, 9, true, 99, 20),
  };
  // The two tables rank the candidates differently: 金田 is the worst text without context (-6.0)
  // and the best with it (-3.0). A pass that read the wrong table would therefore miss its
  // expected values.
  ShortFixture() {
    const std::pair<const char16_t*, float> free[] = {{u"今天", -4.0f}, {u"今", -2.0f},     {u"金田", -6.0f},
                                                      {u"金", -3.0f},   {u"今日好", -5.0f}, {u"今日", -4.5f}};
    const std::pair<const char16_t*, float> in_context[] = {{u"今天", -3.5f}, {u"今", -1.75f},    {u"金田", -3.0f},
                                                            {u"金", -1.0f},   {u"今日好", -4.5f}, {u"今日", -4.25f}};
    for (const auto& [t, v] : free) lm->logp_of[t] = v;
    for (const auto& [t, v] : in_context) lm->context_logp_of[{u"我说", t}] = v;
  }
};

// A tree that gives 1.0 only to the candidate at index 2 and only when
// feature equals value.
void add_detector(TkxTestTrees& trees, std::uint8_t feature, double value) {
  const double below = std::nextafter(value, -std::numeric_limits<double>::infinity());
  trees.add_tree({{6, 1.5, -1, 1}, {feature, below, -2, 2}, {feature, value, -3, -4}}, {0.0, 0.0, 1.0, 0.0});
}

TEST(ShortRerank, FeaturesOfThePassWithoutContext) {
  struct Case {
    std::uint8_t feature;
    double value;
  };
  // Expected values for candidate 2, from the fixture. Feature 1 is -5.0 over three characters,
  // and 17 is -5.0 less the first character's -2.0. Feature 5 is log(1 + 4) from the position, 9
  // is log(1 + 9) from the dictionary weight, and 11 subtracts the top's log(1 + 99). Features 26
  // and 27 set the frequency 20 against the top's 10 and against the highest, 30. Features 23 and
  // 24 are 0 because no context adds anything.
  const Case cases[] = {
      {0, -5.0},
      {1, -5.0 / 3.0},
      {2, -1.0},
      {3, -1.0},
      {4, 1.0},
      {5, std::log(5.0)},
      {6, 2.0},
      {7, 3.0},
      {8, 3.0},
      {9, std::log(10.0)},
      {10, 1.0},
      {11, std::log(10.0) - std::log(100.0)},
      {12, std::log(100.0)},
      {13, std::log(100.0) - std::log(1000.0)},
      {14, 0.0},
      {15, -2.0},
      {16, -4.5},
      {17, -3.0},
      {18, 0.0},
      {19, 0.0},
      {20, 1.0},
      {21, 1.0},
      {22, -5.0},
      {23, 0.0},
      {24, 0.0},
      {25, 20.0},
      {26, 10.0},
      {27, -10.0},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case keeps the call log at the requests of one rerank.
    ShortFixture fx;
    TkxTestTrees model, flat;
    add_detector(model, c.feature, c.value);
    flat.add_leaf(0.0);
    std::int32_t chosen = -1, second = -1;
    ASSERT_TRUE(choose_short_candidate_with_char_lm(fx.lm, u"", fx.candidates, model.tables(), flat.tables(),
                                                    flat.tables(), chosen, second));
    // If the feature differs from the expected value, the detector gives 0.0 to all three
    // candidates, and the tie leaves candidate 0 in place. Choosing 2 thus proves the exact value.
    EXPECT_EQ(chosen, 2) << "feature " << int{c.feature};
    ASSERT_EQ(fx.lm->calls.size(), 1u) << "no left context: one request";
    // Three candidates ask for a text, its first character and its first two, nine probes in all.
    // 今 is shared, and the two-character texts equal their own two-character prefix, which leaves
    // six.
    EXPECT_EQ(fx.lm->calls[0].texts, (std::vector<std::u16string>{u"今", u"今天", u"今日", u"今日好", u"金", u"金田"}))
        << "distinct probes, in code unit order";
    EXPECT_EQ(fx.lm->calls[0].context, u"");
    EXPECT_EQ(fx.lm->calls[0].min_count, 6);
    EXPECT_EQ(fx.lm->calls[0].max_nodes, 0);
  }
}

TEST(ShortRerank, FeaturesOfThePassWithContext) {
  struct Case {
    std::uint8_t feature;
    double value;
  };
  // With context, features 2 and 3 part: -4.5 less the best score, -3.0, is -1.5, while less the
  // top's -3.5 it is -1.0. Feature 22 keeps the score without context, -5.0. Feature 23 is the
  // gain from context, -4.5 + 5.0 = 0.5, and 24 sets it against the largest gain, 3.0 for 金田,
  // giving -2.5.
  const Case base_cases[] = {
      {0, -4.5},   {1, -1.5},   {2, -1.5}, {3, -1.0},  {4, 2.0},  {15, -1.75}, {16, -4.25},
      {17, -2.75}, {18, -0.75}, {19, 2.0}, {22, -5.0}, {23, 0.5}, {24, -2.5},
  };
  // Features 28 and 29 are the scores of 今 and 今日 without context, and 30 and 31 what the context
  // adds to them. Feature 32 is that gain for the part after the first character, -2.75 against
  // -3.0. Features 33 to 35 subtract the largest gain of the same kind, 金田's 2.0, 3.0 and 1.0, so
  // 33 is 0.25 - 2.0 = -1.75.
  const Case detail_cases[] = {
      {28, -2.0},  {29, -4.5},  {30, 0.25},  {31, 0.25}, {32, 0.25},
      {33, -1.75}, {34, -2.75}, {35, -0.75}, {0, -4.5},  {24, -2.5},  // the detail model sees the base features too
  };
  for (const bool detail : {false, true}) {
    for (const Case& c : detail ? std::vector<Case>(std::begin(detail_cases), std::end(detail_cases))
                                : std::vector<Case>(std::begin(base_cases), std::end(base_cases))) {
      ShortFixture fx;
      TkxTestTrees detector, flat;
      add_detector(detector, c.feature, c.value);
      flat.add_leaf(0.0);
      std::int32_t chosen = -1, second = -1;
      // The model of the first pass is flat, so its margin is 0 and the request with context
      // follows. The detector sits in one of the other two slots, which shows which model reads
      // the feature.
      ASSERT_TRUE(choose_short_candidate_with_char_lm(fx.lm, u"我说", fx.candidates, flat.tables(),
                                                      detail ? flat.tables() : detector.tables(),
                                                      detail ? detector.tables() : flat.tables(), chosen, second));
      EXPECT_EQ(chosen, 2) << (detail ? "detail " : "base ") << "feature " << int{c.feature};
      ASSERT_EQ(fx.lm->calls.size(), 2u);
      EXPECT_EQ(fx.lm->calls[1].context, u"我说");
      EXPECT_EQ(fx.lm->calls[1].texts,
                (std::vector<std::u16string>{u"今天", u"今", u"金田", u"金", u"今日好", u"今日"}))
          << "with context the probes go in first-seen order";
      EXPECT_EQ(fx.lm->calls[1].min_count, 6);
    }
  }
}

TEST(ShortRerank, NoDecisionWithoutModelOrFullAnswers) {
  ShortFixture fx;
  // Both outputs start at 5, a value no decision here could give, so the checks prove that a
  // refusal resets them.
  std::int32_t chosen = 5, second = 5;
  EXPECT_FALSE(choose_short_candidate_with_char_lm(nullptr, u"", fx.candidates, chosen, second));
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(second, -1);
  EXPECT_FALSE(choose_short_candidate_with_char_lm(fx.lm, u"", {fx.candidates[0]}, chosen, second));
  fx.lm->ready = false;
  EXPECT_FALSE(choose_short_candidate_with_char_lm(fx.lm, u"", fx.candidates, chosen, second));
  EXPECT_TRUE(fx.lm->calls.empty());

  // The pass without context picks candidate 2; a failed request with
  // context discards it.
  TkxTestTrees pick2, flat;
  // Candidate 2 leads by 1.0, too little to settle the choice in the first pass, so the second
  // request is made and can fail.
  pick2.add_split(6, 1.5, 0.0, 1.0);
  flat.add_leaf(0.0);
  for (const std::size_t failing : {0u, 1u}) {
    ShortFixture f;
    f.lm->failing_calls = {failing};
    chosen = 5;
    second = 5;
    EXPECT_FALSE(choose_short_candidate_with_char_lm(f.lm, u"我说", f.candidates, pick2.tables(), flat.tables(),
                                                     flat.tables(), chosen, second));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(second, -1);
  }
  // A short answer is a failure too.
  ShortFixture f;
  // One answer short of the six distinct probes.
  f.lm->scored_limit = 5;
  EXPECT_FALSE(choose_short_candidate_with_char_lm(f.lm, u"", f.candidates, chosen, second));
}

TEST(ShortRerank, OnlyTheFirstEightTakePartAndOneCharacterTextsAreOneProbe) {
  auto lm = make_fake_char_lm(fclm_plain);
  std::vector<TkxCharLmShortCandidate> ten;
  for (int i = 0; i < 10; ++i)
    ten.push_back(cand(std::u16string(1, static_cast<char16_t>(0x4E00 + i)), i, 0, false, 0, 0));
  // The model prefers candidate 7 (feature 6 is the index); 8 and 9 would
  // score higher still but never take part.
  TkxTestTrees by_index;
  // The leaf value equals the index, so candidate 9 would win with 9.0 if the list were not cut
  // after eight.
  by_index.add_stairs(6, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::int32_t chosen = -1, second = -1;
  ASSERT_TRUE(choose_short_candidate_with_char_lm(lm, u"", ten, by_index.tables(), by_index.tables(), by_index.tables(),
                                                  chosen, second));
  EXPECT_EQ(chosen, 7);
  EXPECT_EQ(second, 6) << "6 beats candidate 0 by far more than 0.25";
  ASSERT_EQ(lm->calls.size(), 1u);
  EXPECT_EQ(lm->calls[0].texts.size(), 8u) << "one probe text per one-character candidate";
}

TEST(ShortRerank, TiesMarginsAndTheCombinedSwitch) {
  TkxTestTrees flat, tie01, margin6, pick1;
  flat.add_leaf(0.0);
  // Candidates 0 and 1 tie at the top: candidate 0 stays, margin 0, so a
  // left context brings the second request.
  tie01.add_split(6, 1.5, 1.0, 0.0);
  // Candidate 1 leads by exactly 6.0: no request with context.
  margin6.add_split(6, 0.5, 0.0, 6.0);
  // The two splits add up: index 0 gets 0.0, index 1 gets 6.0 and index 2 gets 6.0 - 6.0 = 0.0.
  margin6.add_split(6, 1.5, 0.0, -6.0);
  // Agrees with margin6 on candidate 1, so in that case the number of requests, not the choice,
  // shows that the second pass was skipped.
  pick1.add_stairs(6, {0.5, 1.5}, {0.0, 1.0, 0.0});
  struct Case {
    const char* note;
    const TkxGbdtTables context_model;
    const TkxGbdtTables with_context_model;
    const TkxGbdtTables detail_model;
    std::size_t requests;
    std::int32_t chosen;
  };
  // Detail model giving candidate 2 a combined score exactly 0.25 above
  // candidate 0's (s = 0, t = 0.5) switches the choice; 0.25 - 2^-20 does not.
  TkxTestTrees detail_at, detail_below;
  // The combined score takes half of the detail score here: 0.5 for candidate 2 becomes a lead of
  // 0.25. The base models in these cases are flat, so nothing else can move the choice.
  detail_at.add_stairs(6, {1.5}, {0.0, 0.5});
  // A power of two is subtracted so that the value is exact in a double and the case tests the
  // limit, not rounding.
  detail_below.add_stairs(6, {1.5}, {0.0, 0.5 - std::ldexp(1.0, -20)});
  const Case cases[] = {
      {"tie at the top", tie01.tables(), tie01.tables(), flat.tables(), 2, 0},
      {"margin of exactly 6", margin6.tables(), pick1.tables(), flat.tables(), 1, 1},
      {"combined exactly 0.25 above", flat.tables(), flat.tables(), detail_at.tables(), 2, 2},
      {"combined just below 0.25 above", flat.tables(), flat.tables(), detail_below.tables(), 2, 0},
  };
  for (const Case& c : cases) {
    ShortFixture fx;
    std::int32_t chosen = -1, second = -1;
    ASSERT_TRUE(choose_short_candidate_with_char_lm(fx.lm, u"我说", fx.candidates, c.context_model,
                                                    c.with_context_model, c.detail_model, chosen, second))
        << c.note;
    EXPECT_EQ(fx.lm->calls.size(), c.requests) << c.note;
    EXPECT_EQ(chosen, c.chosen) << c.note;
  }
}

TEST(ShortRerank, RunnerUp) {
  // Scores by index: s(0), s(1), s(2), s(3) as given; no left context.
  struct Case {
    const char* note;
    std::vector<double> scores;
    bool user_at_3;
    std::int32_t chosen;
    std::int32_t second;
  };
  // The limits 0.25 and 0.125 are exact in binary. In the user word case the lead of 0.5 would be
  // ample, and the user word is neither the chosen candidate nor the runner-up; its mere presence
  // rules out a second choice.
  const Case cases[] = {
      {"runner-up exactly 0.25 above the top", {0.0, 0.25, 1.0, 0.1}, false, 2, 1},
      {"runner-up less than 0.25 above", {0.0, 0.125, 1.0, 0.1}, false, 2, -1},
      {"best other than the chosen is candidate 0", {0.5, 0.25, 1.0, 0.1}, false, 2, -1},
      {"a user word among them", {0.0, 0.5, 1.0, 0.1}, true, 2, -1},
      {"the top stays: no runner-up", {1.0, 0.5, 0.0, 0.9}, false, 0, -1},
  };
  for (const Case& c : cases) {
    auto lm = make_fake_char_lm(fclm_plain);
    std::vector<TkxCharLmShortCandidate> four = {cand(u"一", 0, 0, false, 0, 0), cand(u"二", 1, 0, false, 0, 0),
                                                 cand(u"三", 2, 0, false, 0, 0),
                                                 cand(u"四", 3, 0, false, 0, 0, c.user_at_3)};
    TkxTestTrees model;
    // Three thresholds between the indexes give four leaves, so candidate i receives scores[i]
    // unchanged.
    model.add_stairs(6, {0.5, 1.5, 2.5}, c.scores);
    std::int32_t chosen = -1, second = -1;
    ASSERT_TRUE(choose_short_candidate_with_char_lm(lm, u"", four, model.tables(), model.tables(), model.tables(),
                                                    chosen, second))
        << c.note;
    EXPECT_EQ(chosen, c.chosen) << c.note;
    EXPECT_EQ(second, c.second) << c.note;
  }
  // With two candidates there is never a runner-up.
  auto lm = make_fake_char_lm(fclm_plain);
  TkxTestTrees model;
  model.add_stairs(6, {0.5}, {0.0, 1.0});
  // second starts at 5 so that the -1 below must have been written by the call.
  std::int32_t chosen = -1, second = 5;
  ASSERT_TRUE(choose_short_candidate_with_char_lm(lm, u"",
                                                  {cand(u"一", 0, 0, false, 0, 0), cand(u"二", 1, 0, false, 0, 0)},
                                                  model.tables(), model.tables(), model.tables(), chosen, second));
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(second, -1);
}

TEST(ShortRerank, ModelsFallingWithTheDisplayIndexKeepThePage) {
  ShortFixture fx;
  fx.lm->logp_of[u"今日好"] = -0.5f;  // the model prefers candidate 2 outright
  TkxTestTrees by_index;              // feature 6: the display index
  // The trees read nothing but the index, so the LM score raised above cannot lift candidate 2.
  // The steps of 0.01 are far below the margin of 6, so the call with context goes through the
  // second pass and the detail model too.
  by_index.add_stairs(6, {0.5, 1.5, 2.5}, {0.0, -0.01, -0.02, -0.03});
  const TkxGbdtTables t = by_index.tables();
  std::int32_t chosen = -1, second = -1;
  for (const std::u16string context : {u"", u"我说"}) {
    ASSERT_TRUE(choose_short_candidate_with_char_lm(fx.lm, context, fx.candidates, t, t, t, chosen, second));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(second, -1);
  }
}

TEST(ShortTopGuard, ConversationLeadKeepsAHeavierTop) {
  struct Case {
    std::int32_t first_weight, chosen_weight, first_frequency, chosen_frequency, first_conversation,
        chosen_conversation;
    bool keep;
  };
  // Here d is the top's conversation score less the chosen one's, and g the chosen word frequency
  // less the top's. The pairs of rows bracket the largest g allowed at a given d: 10 at 70, 40 at
  // 150 and 60 at 250, while d 69 fails even with g 0. The weight test compares twice the top's
  // weight with three times the chosen one's, counting the top as at least 0 and the chosen as at
  // least 1. In the last two rows 4294967294 is set against 4294967292 and then 4294967295.
  const Case cases[] = {
      {3, 2, 10, 50, 300, 150, true},   // d 150, g 40: 6 >= 6
      {3, 2, 10, 51, 300, 150, false},  // g 41
      {3, 2, 10, 70, 400, 150, true},   // d 250, g 60
      {3, 2, 10, 71, 400, 150, false},  // g 61
      {3, 2, 10, 20, 220, 150, true},   // d 70, g 10
      {3, 2, 10, 21, 220, 150, false},
      {2, 0, 10, 10, 300, 150, true},   // chosen without weight counts 1: 4 >= 3
      {1, 0, 10, 10, 300, 150, false},  // 2 < 3
      {5, 4, 10, 10, 300, 150, false},  // 10 < 12
      {3, 2, 10, 10, 0, 150, false},    // no conversation score on one side
      {3, 2, 10, 10, 300, 0, false},
      {3, 2, 10, 10, 219, 150, false},                 // d 69
      {-5, -5, 10, 10, 300, 150, false},               // 0 against 3
      {2147483647, 1431655764, 0, 0, 300, 150, true},  // products beyond 32 bits
      {2147483647, 1431655765, 0, 0, 300, 150, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keep_short_top_by_conversation_frequency(c.first_weight, c.chosen_weight, c.first_frequency,
                                                       c.chosen_frequency, c.first_conversation, c.chosen_conversation),
              c.keep)
        << c.first_weight << " " << c.chosen_weight << " " << c.chosen_frequency << " " << c.first_conversation;
  }
}

}  // namespace
}  // namespace kx
