/*
 * Google Test cases for the passes that replace the first row. Several tables pair an input
 * exactly on a margin with one just short of it and name the row expected on top. Each table case
 * builds a fresh fixture, because a pass reorders the list it is given. Where a rule reads segment
 * paths, the test hands them to query in the same order as the rows. The character-pair helpers
 * are called directly at the end.
 */
#include "engine/ranking/kx_ranking_long_top.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayLongTop, AHeavierRowMustBeat128AboveTheBestSoFar) {
  struct Case {
    const char* note;
    std::u16string key;
    std::vector<std::u16string> texts;
    std::vector<std::int32_t> weights;
    std::u16string top;
  };
  const std::vector<std::u16string> seven = {u"我喜欢吃饭睡觉", u"我洗欢吃饭睡觉", u"我喜欢吃饭水饺"};
  // The first two cases share texts and differ in weights alone. In the second the bar follows the
  // row accepted last, so 1250, the heaviest, does not win.
  const Case cases[] = {
      {"1100 falls short of 1128; 1200 does not",
       u"woxihuanchifanshuijiao",
       seven,
       {1000, 1100, 1200},
       u"我喜欢吃饭水饺"},
      {"1130 becomes the bar; 1250 falls short of 1258",
       u"woxihuanchifanshuijiao",
       seven,
       {1000, 1130, 1250},
       u"我洗欢吃饭睡觉"},
      {"a top of six characters stays",
       u"woxihuanchifan",
       {u"我喜欢吃饭了", u"我洗欢吃饭了"},
       {1000, 5000},
       u"我喜欢吃饭了"},
      {"another length is no rival",
       u"woxihuanchifanshuijiao",
       {u"我喜欢吃饭睡觉", u"我喜欢吃饭睡觉了"},
       {1000, 5000},
       u"我喜欢吃饭睡觉"},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    TkxCandidateList list;
    // The last argument is the same for each row, which leaves the weight as the difference
    // between rows of one length.
    for (std::size_t i = 0; i < c.texts.size(); ++i) list.push_back(weighted_rule(c.texts[i], c.weights[i], 10));
    f.query(c.key, list);
    promote_heavier_same_length_long_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.top) << c.note;
  }
}

TEST(DisplayLongTop, SpanSupportPromotesAWellBackedSentenceWithinReachOfTheTop) {
  struct Case {
    const char* note;
    std::int32_t score;
    bool promoted;
  };
  // The reach is inclusive: 80000 + 120000 equals the top's 200000 and passes, while 79999 falls
  // short by one.
  const Case cases[] = {{"close to the top", 190000, true},
                        {"120000 below the top", 200000 - 120000, true},
                        {"further below", 200000 - 120001, false}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The entry spans the first five of the six syllables and matches the rival's text, not the
    // top's, which has 洗 in place of 喜.
    f.p().m_exact[u"woxihuanchifan"] = {weighted_rule(u"我喜欢吃饭", 300)};
    f.query(u"woxihuanchifanle", {rule_candidate(u"我洗欢吃饭了", 200000), rule_candidate(u"我喜欢吃饭了", c.score)});
    promote_span_supported_long_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.promoted ? u"我喜欢吃饭了" : u"我洗欢吃饭了") << c.note;
  }
}

TEST(DisplayLongTop, DivergentEvidenceOf8000PromotesUnlessTheConjunctionVetoes) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 500)};
  // The rival's score is 100 lower, so its exact word 喜欢 has to carry the move.
  f.query(u"woxihuanchifanle", {rule_candidate(u"我洗欢吃饭了", 900), rule_candidate(u"我喜欢吃饭了", 800)});
  promote_long_candidate_by_divergent_evidence(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"我喜欢吃饭了");

  TkxDisplayFixture g(false);
  g.p().m_exact[u"niqu"] = {weighted_rule(u"你去", 50)};
  // The rival's 我喝你 gets 60 times the weight of 你去, which both rows contain, and still must not
  // win. The rows differ in 和 against 喝 alone.
  g.p().m_exact[u"woheni"] = {weighted_rule(u"我喝你", 3000)};
  g.query(u"woheniquchifan", {rule_candidate(u"我和你去吃饭", 900), rule_candidate(u"我喝你去吃饭", 800)});
  promote_long_candidate_by_divergent_evidence(TkxPassReach(g.e()).ranking_services(), g.frame);
  EXPECT_EQ(g.texts().front(), u"我和你去吃饭") << "an anchored conjunction keeps the top";
}

TEST(DisplayLongTop, AMultiSegmentShortRowNeeds900More) {
  struct Case {
    const char* note;
    std::u16string top_path;
    std::int32_t score;
    bool promoted;
  };
  // The margin of 900 is inclusive. In the last case the top's path is a single segment, so the
  // pass returns before the rival's lead of 4000 is compared.
  const Case cases[] = {
      {"900 more", seg_path({u"拟", u"好吗"}), 1900, true},
      {"899 more", seg_path({u"拟", u"好吗"}), 1899, false},
      {"a one-segment top stays", u"拟好吗", 5000, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(u"nihaoma", {rule_candidate(u"拟好吗", 1000), rule_candidate(u"你好吗", c.score)},
            {c.top_path, seg_path({u"你好", u"吗"})});
    promote_stronger_multi_segment_short_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.promoted ? u"你好吗" : u"拟好吗") << c.note;
    // The path list has to move along with the rows, or a path would end up describing another
    // row's text.
    EXPECT_EQ(f.paths().front(), c.promoted ? seg_path({u"你好", u"吗"}) : c.top_path) << c.note;
  }
}

// The lookup's fast-DP mark is written in every mode; the rule reads it only
// for a lookup in debug mode, whatever its debug notes say.
TEST(DisplayLongTop, TheLightPathRulesNeedTheFastDpMarkOfADebugModeLookup) {
  for (const bool debug : {false, true})
    for (const bool marked : {false, true}) {
      TkxDisplayFixture f(debug);
      // A score of 1096 is exactly the 96 needed above 1000, and the rival's path has three
      // segments, so the debug and mark settings alone decide the outcome.
      f.query(u"woxihuanchifanle", {rule_candidate(u"我洗欢吃饭了", 1000), rule_candidate(u"我喜欢吃饭了", 1096)},
              {u"我洗欢吃饭了", seg_path({u"我", u"喜欢", u"吃饭了"})});
      f.e().last_lookup.m_last_lookup_debug_routes = debug;
      f.e().last_lookup.m_last_lookup_fast_dp = marked;
      // The extra text carries a mark in all four runs. The unmarked runs, where the top must
      // stay, show that this text does not trigger the rule.
      f.e().last_lookup.m_last_lookup_debug_extra = u"x prelightfastdp=1 y";
      promote_multi_segment_candidate_after_light_dp_unlocked(TkxPassReach(f.e()).ranking_services(), f.frame);
      EXPECT_EQ(f.texts().front(), marked && debug ? u"我喜欢吃饭了" : u"我洗欢吃饭了") << debug << marked;
    }
}

TEST(DisplayLongTop, AnUnbackedTopGivesWayToAnInterchangeableSpelling) {
  struct Case {
    const char* note;
    std::u16string top_path;
    bool exact_top;
    bool replaced;
  };
  // ta gao xing de pao le: 地 for 的, one segment each, no span support.
  const Case cases[] = {
      {"one segment, no entry", u"他高兴的跑了", false, true},
      {"two segments", seg_path({u"他高兴", u"的跑了"}), false, false},
      {"an exact entry of the key", u"他高兴的跑了", true, false},
  };
  for (const Case& c : cases) {
    // Debug mode has to be on for the vunbacked note that is checked below.
    TkxDisplayFixture f(true);
    // An exact entry for the whole key backs the top by its presence; its weight of 10 is not
    // compared with anything in this pass.
    if (c.exact_top) f.p().m_exact[u"tagaoxingdepaole"] = {weighted_rule(u"他高兴的跑了", 10)};
    // The rival has one segment and no support margin, so the pair 的 and 地 is what admits it.
    f.query(u"tagaoxingdepaole", {rule_candidate(u"他高兴的跑了", 900), rule_candidate(u"他高兴地跑了", 800)},
            {c.top_path, u"他高兴地跑了"});
    replace_unbacked_long_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.replaced ? u"他高兴地跑了" : u"他高兴的跑了") << c.note;
    // The idx is the rival's row before the move, and the text is the top after it. Cases without
    // a replacement must leave no such note.
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info.find(u" vunbacked=[idx=1 text=他高兴地跑了]") !=
                  std::u16string::npos,
              c.replaced)
        << c.note;
  }
}

TEST(DisplayLongTop, InterchangeableCharactersComeInOneOrTwoPairs) {
  TkxDisplayFixture f(false);
  // The helper reads no rows, so the list can be empty; the query is needed for the syllable
  // count, six here.
  f.query(u"tagaoxingdepaole", {});
  auto differs = [&](const TkxStringArray& a, const TkxStringArray& b) {
    return differs_by_interchangeable_chars(TkxPassReach(f.e()).ranking_services(), f.frame, a, b);
  };
  const TkxStringArray top = {u"他", u"高", u"兴", u"的", u"跑", u"了"};
  // 他 with 她 and 的 with 地 make two pairs, the highest count allowed.
  EXPECT_TRUE(differs(top, {u"她", u"高", u"兴", u"地", u"跑", u"了"}));
  // The first two pairs pass, then 了 against 已 fails the group check before the limit of two comes
  // into play.
  EXPECT_FALSE(differs(top, {u"她", u"高", u"兴", u"地", u"跑", u"已"})) << "a pair not in a group";
  EXPECT_FALSE(differs(top, top)) << "no pair at all";
  // Five characters against a query of six syllables are refused before any are compared.
  EXPECT_FALSE(differs(top, {u"她", u"高", u"兴", u"地", u"跑"})) << "another length";
  EXPECT_TRUE(is_interchangeable_char_pair(f.e().settings.m_config, u"是", u"时"));
  // The dictionary variant sets the partner of 是, so after this change 时 stops matching and 時
  // starts to.
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_FALSE(is_interchangeable_char_pair(f.e().settings.m_config, u"是", u"时"));
  EXPECT_TRUE(is_interchangeable_char_pair(f.e().settings.m_config, u"是", u"時"));
}

}  // namespace
}  // namespace kx
