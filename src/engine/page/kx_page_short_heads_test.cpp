/*
 * Exercises the three page passes for short keys and the page edits beneath them on small
 * hand-made pages. The tests fill the exact words of the scoring provider where a pass needs them,
 * add entries to a page, run one pass and compare the texts. Several also compare page_sources,
 * because a pass that moved an entry without its source would tie it to the wrong row.
 */
#include "engine/page/kx_page_short_heads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

using TShortHeadsFixture = testing::TkxPageFrameFixture;

TEST(PageShortHeads, AHeadPlusParticleReadingComesRightBeforeItsPartial) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList page;
    std::vector<std::u16string> after;
  };
  const Case cases[] = {
      {"我们 de brings 我们的 forward",
       u"womende",
       {rule_candidate(u"我们", 9, u"de"), rule_candidate(u"我门", 8), rule_candidate(u"我们的", 7)},
       {u"我们的", u"我们", u"我门"}},
      {"a one-character head is left alone",
       u"wode",
       {rule_candidate(u"我", 9, u"de"), rule_candidate(u"卧", 8), rule_candidate(u"我的", 7)},
       {u"我", u"卧", u"我的"}},
      {"a head that ends in the particle is left alone",
       u"dedede",
       {rule_candidate(u"得的", 9, u"de"), rule_candidate(u"得的的", 7)},
       {u"得的", u"得的的"}},
      {"hao only after 得",
       u"shuodehao",
       {rule_candidate(u"说得", 9, u"hao"), rule_candidate(u"说的", 8, u"hao"), rule_candidate(u"说的好", 7),
        rule_candidate(u"说得好", 6)},
       {u"说得好", u"说得", u"说的", u"说的好"}},
  };
  for (const Case& c : cases) {
    TShortHeadsFixture f(c.key, 3);
    f.add_to_page(c.page);
    promote_particle_tail_composition(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.page_texts(), c.after) << c.note;
    // The pass only moves entries, so both arrays must keep the same length.
    EXPECT_EQ(f.frame.page_sources.size(), f.frame.page.size()) << c.note;
  }
}

TEST(PageShortHeads, ExactHeadWordsAreOfferedForKeysOfThreeToFiveSyllables) {
  TShortHeadsFixture f(u"shiyanshi", 3);
  ASSERT_EQ(f.frame.syllable_count, 3);
  // Six words for a limit of four inserts. 实验 is already on the page, so the first step adds the
  // next four, and 石砚 is left for the step that offers alternatives of the partial, which has a
  // count of its own.
  f.provider->m_exact[u"shiyan"] = {weighted_rule(u"实验", 900), weighted_rule(u"试验", 800),
                                    weighted_rule(u"誓言", 700), weighted_rule(u"示演", 600),
                                    weighted_rule(u"实言", 500), weighted_rule(u"石砚", 400)};
  f.add_to_page({rule_candidate(u"实验室", 9), rule_candidate(u"实验", 8, u"shi")});
  insert_exact_head_alternatives(TkxPassReach(f.e()).page_services(), f.frame);
  // The longest heads first (two syllables here): four entries after the
  // partial they stand beside; then the alternatives of that partial's head
  // not yet shown, after them.
  EXPECT_EQ(f.page_texts(),
            (std::vector<std::u16string>{u"实验室", u"实验", u"试验", u"誓言", u"示演", u"实言", u"石砚"}));
  for (std::size_t i = 1; i < f.frame.page.size(); ++i) EXPECT_EQ(f.frame.page[i].comment, u"shi") << i;
  // The two entries put on the page by hand keep rows 0 and 1; the five that came from the
  // provider have no row and carry -1.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1, -1, -1, -1, -1, -1}));

  // Two syllables, or a later page: nothing.
  for (int variant = 0; variant < 2; ++variant) {
    TShortHeadsFixture g(variant == 0 ? u"shiyan" : u"shiyanshi", variant == 0 ? 2 : 3);
    // Both variants get the same exact words, so an unchanged page comes from the syllable count
    // or the page index and not from missing entries.
    g.provider->m_exact = f.provider->m_exact;
    if (variant == 1) g.e().paging.m_page_index = 1;
    g.add_to_page({rule_candidate(u"实验", 8, u"shi")});
    insert_exact_head_alternatives(TkxPassReach(g.e()).page_services(), g.frame);
    EXPECT_EQ(g.page_texts(), (std::vector<std::u16string>{u"实验"})) << variant;
  }
}

TEST(PageShortHeads, ANumeralAndMeasureWordBeforeAParticleIsNeverOffered) {
  EXPECT_TRUE(is_numeral_measure_before_particle(u"一个", u"de"));
  EXPECT_TRUE(is_numeral_measure_before_particle(u"两本", u"le"));
  // ren is not a particle-like tail, and in the next check 下 is not in the measure-word table, so
  // one half of the rule fails in each.
  EXPECT_FALSE(is_numeral_measure_before_particle(u"一个", u"ren"));
  EXPECT_FALSE(is_numeral_measure_before_particle(u"一下", u"de"));
  TShortHeadsFixture f(u"yigede", 3);
  // 一个 has the higher weight and would be offered first, but the numeral rule drops it in both
  // steps; 一哥 is on the page already, so nothing is added.
  f.provider->m_exact[u"yige"] = {weighted_rule(u"一个", 900), weighted_rule(u"一哥", 100)};
  f.add_to_page({rule_candidate(u"一个的", 9), rule_candidate(u"一哥", 8, u"de")});
  insert_exact_head_alternatives(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"一个的", u"一哥"}));
}

TEST(PageShortHeads, TheLongestBackedPartialFollowsTheFullLengthEntries) {
  TShortHeadsFixture f(u"womenqushangxue", 5);
  ASSERT_EQ(f.frame.syllable_count, 5);
  // 我们去 is the one exact word here. It takes three of the five syllables and beats 我们 with two;
  // 窝门区 also takes three but comes later and is not longer.
  f.provider->m_exact[u"womenqu"] = {weighted_rule(u"我们去", 900)};
  f.add_to_page({rule_candidate(u"我们去上学", 9), rule_candidate(u"我", 8, u"menqushangxue"),
                 rule_candidate(u"我们", 7, u"qushangxue"), rule_candidate(u"我们去", 6, u"shangxue"),
                 rule_candidate(u"窝门区", 5, u"shangxue")});
  promote_longest_backed_partial(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们去上学", u"我们去", u"我", u"我们", u"窝门区"}));
  // Row 3 moved to index 1 and rows 1 and 2 slid down, so the sources followed their texts.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 3, 1, 2, 4}));
}

TEST(PageShortHeads, InsertingIntoAFullPageDropsItsLastEntry) {
  TShortHeadsFixture f(u"nihao", 2);
  f.frame.page_size = 3;
  f.add_to_page({rule_candidate(u"甲", 1), rule_candidate(u"乙", 1), rule_candidate(u"丙", 1)});
  insert_page_candidate(f.frame, 1, rule_candidate(u"丁", 1), -1);
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"甲", u"丁", u"乙"}));
  // The entry that fell off the full page took its row 2 with it.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, -1, 1}));
  remove_page_candidate(f.frame, 0);
  // After the removal the page holds two of three entries and can grow again; position 9 is
  // clamped to the new last slot.
  insert_page_candidate(f.frame, 9, rule_candidate(u"戊", 1), 7);
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"丁", u"乙", u"戊"}));
  // The spaces around the text are trimmed before the comparison; in the next check the text
  // agrees but the comment does not, so nothing is found.
  EXPECT_EQ(find_page_candidate(f.frame, u" 乙 ", u""), 1);
  EXPECT_EQ(find_page_candidate(f.frame, u"乙", u"x"), -1);
}

}  // namespace
}  // namespace kx
