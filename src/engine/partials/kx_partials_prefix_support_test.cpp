#include "engine/partials/kx_partials_prefix_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::TkxPassCase;

TEST(PrefixPartialSupport, InitialLetterCompletionSitsRightBelowItsHead) {
  const std::vector<TkxPassCase> cases = {
      {"w completes with 我 right below the head",
       u"nihaow",
       {},
       {rule_candidate(u"拟好", 700), fake_candidate(u"你好", 600, u"w"), rule_candidate(u"泥", 300, u"haow")},
       {u"拟好", u"你好", u"你好我", u"泥"}},
      {"b has no completion character and stops the scan before a later w head",
       u"nihaob",
       {},
       {fake_candidate(u"你好", 600, u"b"), fake_candidate(u"拟好", 500, u"w")},
       {u"你好", u"拟好"}},
      {"a present complete sentence is not added twice",
       u"nihaow",
       {},
       {fake_candidate(u"你好", 600, u"w"), rule_candidate(u"你好我", 10)},
       {u"你好", u"你好我"}},
      {"a head below the first three is not looked at",
       u"nihaow",
       {},
       {rule_candidate(u"甲", 9, u"haow"), rule_candidate(u"乙", 8, u"haow"), rule_candidate(u"丙", 7, u"haow"),
        fake_candidate(u"你好", 600, u"w")},
       {u"甲", u"乙", u"丙", u"你好"}},
      {"a two-syllable key gets nothing", u"niw", {}, {fake_candidate(u"你", 600, u"w")}, {u"你"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, add_initial_letter_completion), c.expected) << c.note;
  }
}

TEST(PrefixPartialSupport, InitialLetterCompletionScoreAndKind) {
  for (std::int32_t score : {600, 2}) {
    TkxLookupFixture fixture(/*debug_mode=*/true);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaow");
    ASSERT_EQ(ctx.syllable_count, 3);
    TkxCandidateList list = {user_candidate(u"你好", score, u"w")};
    add_initial_letter_completion(ctx, list);
    ASSERT_EQ(list.size(), 2u);
    const TkxCandidate& added = list[1];
    EXPECT_EQ(added.text, u"你好我");
    EXPECT_TRUE(added.comment.empty());
    EXPECT_EQ(added.score, std::max(score - 2, 1));
    EXPECT_EQ(added.source, cs_rule);
    EXPECT_TRUE(added.has_dict_weight);
    EXPECT_EQ(added.dict_weight, added.score);
  }
}

// The partial mover: with A and B passing at the front of the partial block
// and C passing further down, the order becomes A, C, B.
TEST(PrefixPartialSupport, PartialMoverResumesBelowTheNewFrontSlot) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshijie");
  ASSERT_EQ(ctx.syllable_count, 4);
  TkxCandidateList list = {rule_candidate(u"你好世界", 900), fake_candidate(u"你好", 800, u"shijie"),
                           fake_candidate(u"拟好", 700, u"shijie"), rule_candidate(u"泥", 600, u"haoshijie"),
                           fake_candidate(u"逆好", 500, u"shijie")};
  promote_four_syllable_short_head_partials(ctx, list);
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"你好世界", u"你好", u"逆好", u"拟好", u"泥"}));
}

TEST(PrefixPartialSupport, ShortHeadPartialsNeedFourSyllablesWeightAndALongComment) {
  const std::vector<TkxPassCase> cases = {
      {"a dictionary two-character head moves before a single character",
       u"nihaoshijie",
       {},
       {rule_candidate(u"泥", 900, u"haoshijie"), fake_candidate(u"你好", 500, u"shijie")},
       {u"你好", u"泥"}},
      {"without a dictionary weight it stays",
       u"nihaoshijie",
       {},
       {rule_candidate(u"泥", 900, u"haoshijie"), rule_candidate(u"你好", 500, u"shijie")},
       {u"泥", u"你好"}},
      {"three characters are too long",
       u"nihaoshijie",
       {},
       {rule_candidate(u"泥", 900, u"haoshijie"), fake_candidate(u"你好世", 500, u"jie")},
       {u"泥", u"你好世"}},
      {"a three-syllable key is left alone",
       u"nihaoshi",
       {},
       {rule_candidate(u"泥", 900, u"haoshi"), fake_candidate(u"你好", 500, u"shi")},
       {u"泥", u"你好"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, promote_four_syllable_short_head_partials), c.expected) << c.note;
  }
}

TEST(PrefixPartialSupport, MultiCharPartialsMoveAboveTheFirstSingleCharPartial) {
  const std::vector<TkxPassCase> cases = {
      {"the word below the single character moves to the front of the partial block",
       u"nihaoshi",
       {},
       {rule_candidate(u"你好是", 900), rule_candidate(u"泥", 800, u"haoshi"), rule_candidate(u"你好", 500, u"shi"),
        rule_candidate(u"拟好", 400, u"shi")},
       {u"你好是", u"你好", u"拟好", u"泥"}},
      {"no single-character partial: nothing moves",
       u"nihaoshi",
       {},
       {rule_candidate(u"拟好", 800, u"shi"), rule_candidate(u"你好是", 900), rule_candidate(u"你好", 500, u"shi")},
       {u"拟好", u"你好是", u"你好"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, promote_multi_char_partials_after_single), c.expected) << c.note;
  }
}

TEST(PrefixPartialSupport, PartialsSortByHeadLengthWithinEachRunStably) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshijie");
  TkxCandidateList list = {rule_candidate(u"你", 9, u"haoshijie"), rule_candidate(u"你好", 8, u"shijie"),
                           rule_candidate(u"泥", 7, u"haoshijie"), rule_candidate(u"你好世", 6, u"jie"),
                           rule_candidate(u"你好世界", 5),         rule_candidate(u"拟", 4, u"haoshijie"),
                           rule_candidate(u"拟好", 3, u"shijie")};
  order_partials_by_head_length(ctx, list);
  EXPECT_EQ(candidate_texts(list),
            (std::vector<std::u16string>{u"你好世", u"你好", u"你", u"泥", u"你好世界", u"拟好", u"拟"}));
}

TEST(PrefixPartialSupport, TwoWordTopComesFromThePathOrTheDictionaryWithinTheFirst32) {
  struct Case {
    const char* note;
    std::size_t at;  // where the two-word sentence stands
    bool by_path;    // recognised by its segment path (else by the dictionary)
    bool expect_promoted;
  };
  const Case cases[] = {
      {"a two-piece path at index 19 comes to the top", 19, true, true},
      {"base entries for both halves at index 5 bring it up", 5, false, true},
      {"index 32 is beyond the scan", 32, true, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshijie");
    TkxCandidateList& list = fixture.e().candidates.m_candidates;
    list.clear();
    for (std::size_t i = 0; i < 40; ++i)
      list.push_back(
          rule_candidate(std::u16string(1, u'字').append(int_to_text(static_cast<std::int64_t>(i))), 100, u"x"));
    list[c.at] = rule_candidate(u"你好世界", 50);
    if (c.by_path) {
      fixture.e().segment_paths.m_current_segment_path_map[segment_path_map_key(u"你好世界", u"")] = u"你好\u0003世界";
    } else {
      fixture.provider->m_base_entries.insert(u"nihao|你好");
      fixture.provider->m_base_entries.insert(u"shijie|世界");
    }
    EXPECT_EQ(promote_four_syllable_two_word_top(ctx, false), c.expect_promoted) << c.note;
    EXPECT_EQ(list.front().text == u"你好世界", c.expect_promoted) << c.note;
    EXPECT_FALSE(promote_four_syllable_two_word_top(ctx, true)) << c.note << ": never with the finishing passes";
  }
}

TEST(PrefixPartialSupport, TwoWordTestNeedsBothHalves) {
  for (bool tail_is_word : {false, true}) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.provider->m_base_entries.insert(u"nihao|你好");
    if (tail_is_word) fixture.provider->m_exact[u"shijie"] = {fake_candidate(u"试接", 300)};
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshijie");
    fixture.e().candidates.m_candidates = {rule_candidate(u"甲", 100, u"haoshijie"), rule_candidate(u"你好试接", 50)};
    EXPECT_EQ(promote_four_syllable_two_word_top(ctx, false), tail_is_word);
    EXPECT_EQ(fixture.e().candidates.m_candidates.front().text == u"你好试接", tail_is_word);
  }
}

TEST(PrefixPartialSupport, HeadWordPartialsMoveWhenTheirHeadIsAWord) {
  const std::vector<TkxPassCase> cases = {
      {"a base entry of the uncovered head moves up",
       u"nihaoshi",
       {},
       {rule_candidate(u"你好是", 900), rule_candidate(u"泥", 800, u"haoshi"), rule_candidate(u"你好", 500, u"shi")},
       {u"你好是", u"你好", u"泥"}},
      {"an exact entry of the head moves up too",
       u"nihaoshi",
       {{}, {{u"nihao", {fake_candidate(u"拟好", 300)}}}, {}, {}, {}, {}},
       {rule_candidate(u"泥", 800, u"haoshi"), rule_candidate(u"拟好", 500, u"shi")},
       {u"拟好", u"泥"}},
      {"a head that is no word stays",
       u"nihaoshi",
       {},
       {rule_candidate(u"泥", 800, u"haoshi"), rule_candidate(u"逆好", 500, u"shi")},
       {u"泥", u"逆好"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.provider->m_base_entries.insert(u"nihao|你好");
    EXPECT_EQ(testing::run_pass_case(fixture, c, promote_head_word_partials), c.expected) << c.note;
  }
}

TEST(PrefixPartialSupport, BestHeadWordPartialTakesTheTopOfAComposedSentence) {
  {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshi");
    fixture.provider->m_base_entries.insert(u"nihao|你好");
    TkxCandidateList list = {rule_candidate(u"泥好是", 900), rule_candidate(u"你", 800, u"haoshi"),
                             rule_candidate(u"你好", 500, u"shi")};
    promote_best_head_word_partial(ctx, list);
    ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"你好", u"泥好是", u"你"}));
    EXPECT_EQ(list.front().score, 901) << "the winner is lifted above the old top's score";
  }
  {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoshi");
    fixture.provider->m_base_entries.insert(u"nihao|你好");
    fixture.provider->m_base_entries.insert(u"nihaoshi|泥好是");
    TkxCandidateList list = {rule_candidate(u"泥好是", 900), rule_candidate(u"你好", 500, u"shi")};
    promote_best_head_word_partial(ctx, list);
    EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"泥好是", u"你好"}))
        << "a top that is an entry of the whole key stays";
  }
}

TEST(PrefixPartialSupport, QuickThreeSyllableTopNeedsAWordHeadAndAnOpenTail) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate top;
    bool finishing;
    bool expected;
  };
  const Case cases[] = {
      {"a user two-character word plus one open syllable", u"nihaow", user_candidate(u"你好", 500, u"w"), false, true},
      {"a dictionary word plus one open syllable", u"nihaow", fake_candidate(u"你好", 500, u"w"), false, true},
      {"a rule candidate is not enough", u"nihaow", rule_candidate(u"你好", 500, u"w"), false, false},
      {"never with the finishing passes", u"nihaow", user_candidate(u"你好", 500, u"w"), true, false},
      {"a complete top is no partial top", u"nihaow", user_candidate(u"你好我", 500), false, false},
      {"a one-character head is too short", u"nihaow", user_candidate(u"你", 500, u"haow"), false, false},
      {"four syllables are not three", u"nihaoshij", user_candidate(u"你好", 500, u"shij"), false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    fixture.e().candidates.m_candidates = {c.top};
    EXPECT_EQ(is_quick_three_syllable_partial_top(ctx, c.finishing), c.expected) << c.note;
  }
}

TEST(PrefixPartialSupport, ParticleEndingCompleteNeedsAWordEndingInTheParticle) {
  struct Case {
    const char* note;
    TkxCandidateList list;
    bool expected;
  };
  const Case cases[] = {
      {"a complete phrase ending in 吗", {rule_candidate(u"你", 1, u"haoma"), rule_candidate(u"好吗", 500)}, true},
      {"the particle alone is not a phrase", {rule_candidate(u"吗", 500)}, false},
      {"a partial ending in 吗 does not count", {rule_candidate(u"好吗", 500, u"x")}, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"haoma");
    fixture.e().candidates.m_candidates = c.list;
    EXPECT_EQ(has_particle_ending_complete(ctx), c.expected) << c.note;
  }
}

}  // namespace
}  // namespace kx
