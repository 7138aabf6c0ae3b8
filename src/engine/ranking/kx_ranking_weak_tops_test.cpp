/*
 * Exercises the four passes on weak tops and unsupported rows, with cases on both sides of two
 * weight limits. The fixture's scripted tables decide which words are exact, and f.query installs
 * the rows, their index-aligned paths and a new frame. Assertions read the texts back from the
 * engine, since the passes edit its list in place.
 */
#include "engine/ranking/kx_ranking_weak_tops.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayWeakTops, AnUnchosenUserTopWithATokenWeightYieldsToAMultiSegmentSentence) {
  // replaced tells whether 实验室 takes row 0; alternative_path is that row's path and decides
  // whether it counts as multi-segment.
  struct Case {
    const char* note;
    TkxCandidate top;
    std::u16string alternative_path;
    bool replaced;
  };
  const Case cases[] = {
      {"weight 32", with_dict_weight(user_candidate(u"事业室", 900), 32), seg_path({u"实验", u"室"}), true},
      {"weight 33", with_dict_weight(user_candidate(u"事业室", 900), 33), seg_path({u"实验", u"室"}), false},
      {"no dictionary weight", user_candidate(u"事业室", 900), seg_path({u"实验", u"室"}), true},
      {"a one-word alternative", user_candidate(u"事业室", 900), u"实验室", false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The partial 实验 in row 1 has a syllable left and cannot win, so the alternative sits in row 2
    // and its path is the third entry.
    f.query(u"shiyanshi", {c.top, rule_candidate(u"实验", 1, u"shi"), rule_candidate(u"实验室", 10)},
            {u"", u"", c.alternative_path});
    replace_weak_user_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.replaced ? u"实验室" : u"事业室") << c.note;
  }
  // The user's latest choice for the query stays.
  TkxDisplayFixture f(false);
  f.p().m_latest_choice[u"shiyanshi"] = u"事业室";
  f.query(u"shiyanshi", {user_candidate(u"事业室", 900), rule_candidate(u"实验室", 10)},
          {u"", seg_path({u"实验", u"室"})});
  replace_weak_user_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"事业室");
}

TEST(DisplayWeakTops, ThreeSyllablesPreferTheLongestExactHeadPartial) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 500)};
  // 是 is an exact word with the larger weight, so it is the head length of one that keeps it out.
  f.p().m_exact[u"shi"] = {weighted_rule(u"是", 5000)};
  f.query(u"shiyanshi", {rule_candidate(u"事业室", 900), rule_candidate(u"是", 3000, u"yanshi"),
                         rule_candidate(u"实验", 10, u"shi")});
  promote_exact_head_partial_three_syllables(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"实验");
  // An exact top of the whole key stays.
  f.p().m_exact[u"shiyanshi"] = {weighted_rule(u"事业室", 100)};
  f.query(u"shiyanshi", {rule_candidate(u"事业室", 900), rule_candidate(u"实验", 10, u"shi")});
  promote_exact_head_partial_three_syllables(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"事业室");
}

TEST(DisplayWeakTops, ABackedHeadWithAnotherRestIsMisaligned) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"nihao"] = {weighted_rule(u"你好", 500)};
  // Backs 你 as a one-character head, so 你 with haomai is held against haoma and dropped.
  f.readings({{u"ni", u"你"}});
  f.query(u"nihaoma",
          {rule_candidate(u"你好", 1, u"mai"), rule_candidate(u"泥号", 1, u"mai"), rule_candidate(u"你好", 1, u"ma"),
           rule_candidate(u"你", 1, u"haomai"), rule_candidate(u"你好吗", 1)});
  drop_misaligned_partial_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 泥号 stays because it is no exact word of nihao, 你好 with ma because its rest matches, and 你好吗
  // because it has no comment.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"泥号", u"你好", u"你好吗"}));
}

TEST(DisplayWeakTops, AStrongExactEntryOfTheKeyDropsUnbackedFullLengthRows) {
  for (std::int32_t weight : {499, 500}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", weight)};
    // 湿 has a syllable left and 失言啊 has three characters for two syllables, so neither is judged
    // as a full-length row.
    f.query(u"shiyan", {weighted_rule(u"实验", weight), rule_candidate(u"湿烟", 900), user_candidate(u"十眼", 800),
                        rule_candidate(u"湿", 1, u"yan"), rule_candidate(u"失言啊", 1)});
    drop_unbacked_full_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), weight == 499 ? (std::vector<std::u16string>{u"实验", u"湿烟", u"十眼", u"湿", u"失言啊"})
                                       : (std::vector<std::u16string>{u"实验", u"湿", u"失言啊"}))
        << weight;
  }
  // A user row stays while text is confirmed.
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 500)};
  f.query(u"shiyan", {weighted_rule(u"实验", 500), user_candidate(u"十眼", 800)});
  // At weight 500 the pass applies, and 十眼 would go without this confirmed text.
  f.e().confirmed.m_confirmed_text = u"做";
  drop_unbacked_full_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验", u"十眼"}));
}

}  // namespace
}  // namespace kx
