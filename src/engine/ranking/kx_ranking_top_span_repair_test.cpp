/*
 * Checks the repair of long tops on a six-syllable input whose last two characters are wrong. The
 * cases set exact words for part of the key, load a top and run the repair once per query. They
 * then compare the list, the score or the debug note. Between them they pin the weight thresholds,
 * the choice of row, the protected spans and the length limits.
 */
#include "engine/ranking/kx_ranking_top_span_repair.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// Six syllables, wo men yi qi chi fan, the shortest input the repair accepts.
constexpr char16_t kRepairKey[] = u"womenyiqichifan";

TEST(DisplayTopSpanRepair, AHeavierWordOfTwoSyllablesGoesInBelowTheTop) {
  for (bool debug : {false, true}) {
    TkxDisplayFixture f(debug);
    f.p().m_exact[u"chifan"] = {weighted_rule(u"吃反", 100), weighted_rule(u"吃饭", 1000)};
    f.query(kRepairKey, {rule_candidate(u"我们一起吃反", 5000), rule_candidate(u"我们", 10, u"yiqichifan")});
    ASSERT_EQ(f.frame.syllable_count, 6);
    // Cleared after the query, so that the text compared below comes from the repair alone.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    repair_top_candidate_spans(TkxPassReach(f.e()).ranking_services(), f.frame);
    ASSERT_EQ(f.texts(), (Texts{u"我们一起吃反", u"我们一起吃饭", u"我们"})) << debug;
    const TkxCandidate& repaired = f.e().candidates.m_candidates[1];
    // A repair of two syllables stays one point below the top's 5000.
    EXPECT_EQ(repaired.score, 4999);
    EXPECT_EQ(repaired.source, cs_rule);
    EXPECT_FALSE(repaired.has_dict_weight);
    // The repaired row's path is its whole text as one segment, without separators.
    EXPECT_EQ(f.paths()[1], u"我们一起吃饭");
    // Gain: min(1000 * 2, 12000) + 3000 * 4 + min(2 * (1000 - 100), 8000).
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info,
              debug ? u" spanrepair=[target=1 reps=1 units=2 gain=15800 text=我们一起吃饭]" : u"");
  }
}

// Runs one set of chifan entries per case against the same top. An accepted replacement shows as a
// second row, a refused one leaves the top alone.
TEST(DisplayTopSpanRepair, TheThresholdsOfAReplacement) {
  struct Case {
    const char* note;
    TkxCandidateList entries;
    bool repaired;
  };
  // The margin matters only if 吃反 is listed: at weight 1000 it raises the bar for 吃饭 from 900 to
  // 1360. The user word has score 0 and passes on its bonus of 2400 alone.
  const Case cases[] = {
      {"below the minimum of 900", {weighted_rule(u"吃饭", 899)}, false},
      {"at the minimum", {weighted_rule(u"吃饭", 900)}, true},
      {"within 360 of the current text", {weighted_rule(u"吃反", 1000), weighted_rule(u"吃饭", 1359)}, false},
      {"360 above the current text", {weighted_rule(u"吃反", 1000), weighted_rule(u"吃饭", 1360)}, true},
      {"a user word gains 2400", {user_candidate(u"吃饭", 0)}, true},
      {"a partial entry", {rule_candidate(u"吃饭", 5000, u"le")}, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"chifan"] = c.entries;
    f.query(kRepairKey, {rule_candidate(u"我们一起吃反", 5000)});
    repair_top_candidate_spans(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().size(), c.repaired ? 2u : 1u) << c.note;
  }
}

TEST(DisplayTopSpanRepair, ALongerRepairLeadsAndAnExistingRowIsMovedInstead) {
  for (bool whole_key_word : {false, true}) {
    TkxDisplayFixture f(false);
    // Weight 300 passes the minimum of 220 for four syllables. The present text 一起吃反 is not
    // listed, so no margin applies.
    f.p().m_exact[u"yiqichifan"] = {weighted_rule(u"一起吃饭", 300)};
    if (whole_key_word) f.p().m_exact[kRepairKey] = {weighted_rule(u"我们一起吃饭", 100)};
    f.query(kRepairKey, {rule_candidate(u"我们一起吃反", 5000)});
    repair_top_candidate_spans(TkxPassReach(f.e()).ranking_services(), f.frame);
    // A repair of four syllables goes to row 0 unless the full-length top is
    // protected against it (it is, unless the repaired text is a word of the
    // whole key and the top is not).
    ASSERT_EQ(f.texts(),
              whole_key_word ? (Texts{u"我们一起吃饭", u"我们一起吃反"}) : (Texts{u"我们一起吃反", u"我们一起吃饭"}))
        << whole_key_word;
    // min(300 * 4, 12000) + 3000 * 16 above the top.
    EXPECT_EQ(f.e().candidates.m_candidates[whole_key_word ? 0 : 1].score, 5000 + 1200 + 48000);
  }

  TkxDisplayFixture g(false);
  g.p().m_exact[u"yiqichifan"] = {weighted_rule(u"一起吃饭", 300)};
  // The repaired text is already at row 2. It moves to row 0 although no word of the whole key is
  // set, unlike the insertion above, and the other rows keep their order.
  g.query(kRepairKey, {rule_candidate(u"我们一起吃反", 5000), rule_candidate(u"我们", 10, u"yiqichifan"),
                       rule_candidate(u"我们一起吃饭", 20)});
  repair_top_candidate_spans(TkxPassReach(g.e()).ranking_services(), g.frame);
  EXPECT_EQ(g.texts(), (Texts{u"我们一起吃饭", u"我们一起吃反", u"我们"}));
}

TEST(DisplayTopSpanRepair, StrongSegmentsAndAClosingTailCharacterStay) {
  // The top's path backs 吃反 with weight 20000: it is not repaired.
  TkxDisplayFixture f(false);
  // 吃饭 leads by 10000, far more than the margin of 360, so it is the protection that stops the
  // repair.
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃反", 20000), weighted_rule(u"吃饭", 30000)};
  f.query(kRepairKey, {rule_candidate(u"我们一起吃反", 5000)}, {seg_path({u"我们", u"一起", u"吃反"})});
  repair_top_candidate_spans(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().size(), 1u);
  // 19999 does not protect it.
  TkxDisplayFixture g(false);
  g.p().m_exact[u"chifan"] = {weighted_rule(u"吃反", 19999), weighted_rule(u"吃饭", 30000)};
  // One point below the limit the path no longer protects the span, and 30000 against 19999 passes
  // the margin.
  g.query(kRepairKey, {rule_candidate(u"我们一起吃反", 5000)}, {seg_path({u"我们", u"一起", u"吃反"})});
  repair_top_candidate_spans(TkxPassReach(g.e()).ranking_services(), g.frame);
  EXPECT_EQ(g.texts().size(), 2u);
  // A top ending in 了 for le keeps its last span.
  TkxDisplayFixture h(false);
  // 饭乐 at 5000 would pass the minimum of 900. The span is skipped before its entries are looked
  // up, since it ends in 了 on the last syllable.
  h.p().m_exact[u"fanle"] = {weighted_rule(u"饭乐", 5000)};
  h.query(u"womenyiqichifanle", {rule_candidate(u"我们一起吃饭了", 5000)});
  repair_top_candidate_spans(TkxPassReach(h.e()).ranking_services(), h.frame);
  EXPECT_EQ(h.texts().size(), 1u);
}

TEST(DisplayTopSpanRepair, FiveSyllablesOrAPartialTopAreUntouched) {
  TkxDisplayFixture f(false);
  // Heavy enough to replace 吃反 in a longer input, so the limits tested here are what keep the list
  // unchanged.
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 1000)};
  f.query(u"womenqichifan", {rule_candidate(u"我们起吃反", 5000)});
  ASSERT_EQ(f.frame.syllable_count, 5);
  repair_top_candidate_spans(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().size(), 1u);
  // The key now has six syllables, but the top covers five and leaves fan open, so its characters
  // do not match the syllable count.
  f.query(kRepairKey, {rule_candidate(u"我们一起吃", 5000, u"fan")});
  repair_top_candidate_spans(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().size(), 1u);
}

}  // namespace
}  // namespace kx
