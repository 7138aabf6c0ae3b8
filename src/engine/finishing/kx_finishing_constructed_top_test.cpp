/*
 * Tests of the steps that put a constructed or learned full-length candidate first and clear its
 * rivals. Each case builds a fresh lookup fixture, sets up a key, runs one step on a copy of the
 * incoming list and compares the texts in order. The score, source or counter the step leaves
 * behind is checked as well, because later steps read those values from the list and the frame.
 * Where a case needs provider data or settings, they are put in place before set_up, so the
 * context is built on them.
 */
#include "engine/finishing/kx_finishing_constructed_top.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(FinishingConstructedTop, HeadPlusTailCompositionNeedsAStrongTailAndNoRival) {
  struct Case {
    const char* note;
    std::u16string key;
    testing::TkxProviderRows rows;
    TkxCandidateList incoming;
    std::u16string constructed;  // empty: none
    std::vector<std::u16string> expected;
    std::int32_t score;  // tail strength + head score + 1200 per tail syllable + 50000
  };
  // The third argument is the part of the key the candidate leaves uncovered: this head reads
  // nihao and leaves ma, so the step has to find a tail for ma.
  const TkxCandidate head = rule_candidate(u"你好", 1000, u"ma");
  // Both limits are tried from both sides: tail strength 260 against 259, and whole-key rival
  // strength 500 against 499. In the first case the score is 260 + 1000 + 1200 + 50000 = 52460,
  // far above the 2000 of the rival, so the composition leads and the head stays in the list.
  const std::vector<Case> cases = {
      {"a tail of strength 260 completes the head",
       u"nihaoma",
       {.exact = {{u"ma", {fake_candidate(u"吗", 260)}}}},
       {rule_candidate(u"拟好吗", 2000), head},
       u"你好吗",
       {u"你好吗", u"拟好吗", u"你好"},
       260 + 1000 + 1200 + 50000},
      {"259 is too weak",
       u"nihaoma",
       {.exact = {{u"ma", {fake_candidate(u"吗", 259)}}}},
       {rule_candidate(u"拟好吗", 2000), head},
       u"",
       {u"拟好吗", u"你好"},
       0},
      {"a rival exact entry of the whole key with strength 500 drops it",
       u"nihaoma",
       {.exact = {{u"ma", {fake_candidate(u"吗", 900)}}, {u"nihaoma", {fake_candidate(u"拟好吗", 500)}}}},
       {head},
       u"",
       {u"你好"},
       0},
      {"at 499 it stays",
       u"nihaoma",
       {.exact = {{u"ma", {fake_candidate(u"吗", 900)}}, {u"nihaoma", {fake_candidate(u"拟好吗", 499)}}}},
       {head},
       u"你好吗",
       {u"你好吗", u"你好"},
       900 + 1000 + 1200 + 50000},
      {"a two-syllable key is never composed",
       u"nihao",
       {.exact = {{u"hao", {fake_candidate(u"好", 900)}}}},
       {rule_candidate(u"你", 1000, u"hao")},
       u"",
       {u"你"},
       0},
      {"a one-character head is never composed",
       u"nihaoma",
       {.exact = {{u"haoma", {fake_candidate(u"好吗", 900)}}}},
       {rule_candidate(u"你", 1000, u"haoma")},
       u"",
       {u"你"},
       0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    testing::load_provider_rows(*fixture.provider, c.rows);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    TkxFinalPipelineFrame frame;
    TkxCandidateList list = c.incoming;
    compose_partial_with_tail_completion(ctx, frame, list);
    EXPECT_EQ(frame.constructed_text, c.constructed) << c.note;
    EXPECT_EQ(testing::candidate_texts(list), c.expected) << c.note;
    // Rejected cases are checked too: the text has to be empty and the score 0, so that a later
    // filter finds no constructed candidate to defend.
    EXPECT_EQ(frame.constructed_score, c.score) << c.note;
    // Only a composed case has the constructed candidate in front; in the others the front is an
    // ordinary entry, or the head itself.
    if (!c.constructed.empty()) {
      EXPECT_EQ(list.front().score, frame.constructed_score) << c.note;
      EXPECT_TRUE(list.front().has_dict_weight) << c.note;
    }
  }
}

TEST(FinishingConstructedTop, LearnedChoiceEndsFirstAboveThePreviousTop) {
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t top_score;
  };
  // A stored choice backed by nothing else: 200000 twice (the latest choice
  // and the stored choice) gives 400000, scored 450000.
  const std::vector<Case> cases = {
      {"inserted over a weaker list", {rule_candidate(u"拟好", 1000)}, {u"你好", u"拟好"}, 450000},
      {"placed 4096 above a stronger top", {rule_candidate(u"拟好", 500000)}, {u"你好", u"拟好"}, 504096},
      {"a copy further down is replaced by it",
       {rule_candidate(u"拟好", 500000), rule_candidate(u"你好", 600000)},
       {u"你好", u"拟好"},
       600000},
      {"an empty list gets it", {}, {u"你好"}, 450000},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    // The choice is stored under the whole key. The reading rows pair a syllable with a character
    // and are needed to confirm that 你 reads as ni and 好 as hao.
    fixture.provider->m_latest_choice[u"nihao"] = u"你好";
    fixture.provider->m_char_readings = {u"ni|你", u"hao|好"};
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
    TkxCandidateList list = c.incoming;
    promote_learned_choice_candidate(ctx, list);
    EXPECT_EQ(testing::candidate_texts(list), c.expected) << c.note;
    // Stops the test before front() is called on an empty list, which would be undefined
    // behaviour.
    ASSERT_FALSE(list.empty());
    // In these cases the score is the largest of the choice's own 450000, the previous top plus
    // 4096, and the score of a replaced copy. For the third case that is the largest of 450000,
    // 504096 and 600000, so 600000.
    EXPECT_EQ(list.front().score, c.top_score) << c.note;
    EXPECT_EQ(list.front().source, cs_user) << c.note;
  }
  // Without a learned choice no candidate is built and the slot is untouched.
  {
    TkxLookupFixture none(/*debug_mode=*/false);
    none.provider->m_char_readings = {u"ni|你", u"hao|好"};
    TkxCandidateBuildContext& none_ctx = none.set_up(u"nihao");
    // The slot starts with a recognisable mark, so a write to it shows even when the function
    // returns false.
    TkxCandidate slot = testing::marked_slot();
    EXPECT_FALSE(build_learned_choice_candidate(none_ctx, slot));
    EXPECT_FALSE(testing::slot_written(slot));
  }
  // A choice whose characters do not read as the syllables is ignored.
  TkxLookupFixture fixture(/*debug_mode=*/false);
  fixture.provider->m_latest_choice[u"nihao"] = u"你好";
  // The row for hao is left out, so the second character cannot be confirmed and the list has to
  // stay as it came.
  fixture.provider->m_char_readings = {u"ni|你"};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
  TkxCandidateList list{rule_candidate(u"拟好", 1000)};
  promote_learned_choice_candidate(ctx, list);
  EXPECT_EQ(testing::candidate_texts(list), (std::vector<std::u16string>{u"拟好"}));
}

TEST(FinishingConstructedTop, ConstructedFilterDropsUnbackedRivals) {
  struct Case {
    const char* note;
    std::u16string leader;
    std::u16string constructed;
    bool fuzzy;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t removed;
  };
  // Used in two cases that differ only in the fuzzy setting, so the setting alone decides whether
  // this rival stays.
  TkxCandidate fuzzy_rival = rule_candidate(u"泥好吗", 100);
  fuzzy_rival.fuzzy_cost = 1;
  const std::vector<Case> cases = {
      {"with neither a leader nor a constructed text nothing happens",
       u"",
       u"",
       false,
       {rule_candidate(u"拟好吗", 10), rule_candidate(u"你好吗", 9)},
       {u"拟好吗", u"你好吗"},
       0},
      {"unweighted rule rivals of the leader go; the leader, partials and short texts stay",
       u"你好吗",
       u"",
       false,
       {rule_candidate(u"拟好吗", 10), fake_candidate(u"你好吗", 9), rule_candidate(u"你好", 8, u"ma"),
        rule_candidate(u"你好", 7)},
       {u"你好吗", u"你好", u"你好"},
       1},
      {"a user word that is no learned choice is a weak rival of the constructed text",
       u"",
       u"你好吗",
       false,
       {fake_candidate(u"你好吗", 10), user_candidate(u"拟好吗", 9)},
       {u"你好吗"},
       1},
      {"a fuzzy full-length rival stays while fuzzy pinyin is on",
       u"你好吗",
       u"",
       true,
       {fake_candidate(u"你好吗", 10), fuzzy_rival},
       {u"你好吗", u"泥好吗"},
       0},
      {"the same rival goes with fuzzy pinyin off",
       u"你好吗",
       u"",
       false,
       {fake_candidate(u"你好吗", 10), fuzzy_rival},
       {u"你好吗"},
       1},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    if (c.fuzzy) {
      // The switch and one rule are both turned on, before set_up.
      fixture.e().settings.m_config.fuzzy_pinyin_enabled = true;
      fixture.e().settings.m_config.fuzzy_pinyin_rules.include(static_cast<TkxFuzzyPinyinRule>(0));
    }
    // The key has three syllables, so only a three-character text can be a full-length rival; the
    // complete 你好 is too short to count and stays.
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoma");
    TkxFinalPipelineFrame frame;
    frame.leader_text = c.leader;
    frame.constructed_text = c.constructed;
    // No case expects 99, so a step that added to the counter, or left it alone when nothing is
    // filtered, would fail.
    frame.constructed_filter_count = 99;
    TkxCandidateList list = c.incoming;
    filter_rivals_of_constructed_top(ctx, frame, list);
    EXPECT_EQ(testing::candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(frame.constructed_filter_count, c.removed) << c.note;
  }
}

}  // namespace
}  // namespace kx
