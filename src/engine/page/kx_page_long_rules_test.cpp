/*
 * Runs the page passes on hand-built frames and checks which entry ends on top. The rows carry
 * scores and paths, the provider's m_exact supplies the weights of exact words, and each pass gets
 * the frame together with services made from the same engine state. Several cases sit right at a
 * threshold, so a changed constant in the rules shows up as a different top.
 */
#include "engine/page/kx_page_long_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"
#include "engine/page/testing/kx_page_rows.h"

namespace kx {
namespace {

// womenqushangxuele: wo men qu shang xue le.
struct TLongRulesFixture : testing::TkxPageFrameFixture {
  // The count is not derived here from the key, so another key needs its own number:
  // womenqushangxue comes with 5.
  explicit TLongRulesFixture(const std::u16string& key = u"womenqushangxuele", std::int32_t syllables = 6)
      : TkxPageFrameFixture(key, syllables) {}
  // Each entry is also row i of m_candidates, with its path.
  void page(const std::vector<std::pair<TkxCandidate, std::u16string>>& entries) {
    for (const auto& [c, path] : entries) testing::add_page_row(e(), frame, c, path);
  }
};

using Pass = void (*)(const TkxPageServices&, TkxPageFrame&);
constexpr Pass kPasses[] = {order_long_page_by_coverage, promote_multi_segment_long_top,
                            promote_span_supported_long_alternative, promote_shifted_word_boundary_candidate};

TEST(PageLongRules, ShortKeysAndShortExactPagesAreLeftAlone) {
  // The two rounds test the two halves of the gate: five syllables with short_exact off, then six
  // with it on.
  for (bool short_key : {true, false}) {
    TLongRulesFixture f(short_key ? u"womenqushangxue" : u"womenqushangxuele", short_key ? 5 : 6);
    f.frame.short_exact = !short_key;
    f.provider->m_exact[u"womenqushangxue"] = {weighted_rule(u"我们去上学", 300)};
    // This page would not survive an open gate: with six syllables the coverage pass alone would
    // lift 我们去上雪了 above 我.
    f.page({{rule_candidate(u"我", 9, u"menqushangxuele"), u""},
            {rule_candidate(u"我们去上雪了", 8), u""},
            {rule_candidate(u"我们去", 7, u"shangxuele"), u""},
            {rule_candidate(u"我们去上学了", 7), seg_path({u"我们", u"去", u"上学", u"了"})}});
    const std::vector<std::u16string> before = f.page_texts();
    for (Pass pass : kPasses) pass(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.page_texts(), before) << short_key;
  }
}

TEST(PageLongRules, SentencesThenLongHeadsThenTheRest) {
  TLongRulesFixture f;
  f.page({{rule_candidate(u"我", 9, u"menqushangxuele"), u""},
          {rule_candidate(u"我们去", 8, u"shangxuele"), u""},
          {rule_candidate(u"我们去上雪了", 7), u""}});
  order_long_page_by_coverage(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"我们去上雪了", u"我们去", u"我"}));
  // The sources must follow their entries, so the row numbers are checked as well as the texts.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 1, 0}));
  // Without a long-head partial nothing moves.
  TLongRulesFixture g;
  // 我们 leaves four syllables and 2 + 4 fits the key, but a head of two units is too short for the
  // middle group, so the sentence stays last.
  g.page({{rule_candidate(u"我", 9, u"menqushangxuele"), u""},
          {rule_candidate(u"我们", 8, u"qushangxuele"), u""},
          {rule_candidate(u"我们去上雪了", 7), u""}});
  order_long_page_by_coverage(TkxPassReach(g.e()).page_services(), g.frame);
  EXPECT_EQ(g.page_texts(), (std::vector<std::u16string>{u"我", u"我们", u"我们去上雪了"}));
}

TEST(PageLongRules, AOneRunTopGivesWayToASentenceOfFourSegments) {
  const std::u16string four = seg_path({u"我们", u"去", u"上学", u"了"});
  const std::u16string three = seg_path({u"我们", u"去", u"上学了"});
  struct Case {
    const char* note;
    std::u16string path;
    std::int32_t score;
    std::u16string top;
  };
  // The last score is -149001: adding 150000 gives 999, one short of the top's 1000.
  const Case cases[] = {
      {"four segments", four, 1000, u"我们去上学了"},
      {"three segments are not enough", three, 1000, u"我门区尚雪了"},
      {"150000 below the top at most", four, 1000 - 150001, u"我门区尚雪了"},
  };
  for (const Case& c : cases) {
    TLongRulesFixture f;
    f.page({{rule_candidate(u"我门区尚雪了", 1000), u""}, {rule_candidate(u"我们去上学了", c.score), c.path}});
    promote_multi_segment_long_top(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page[0].text, c.top) << c.note;
  }
}

TEST(PageLongRules, ASentenceBetterSupportedBySpanWordsReplacesTheTop) {
  const std::u16string two = seg_path({u"我们去上", u"雪了"});
  struct Case {
    const char* note;
    std::int32_t head_weight;  // the exact word 我们去上学
    bool debug;
    std::u16string top;
  };
  // Both rows weigh 1000, so weight alone cannot decide; only the exact word 我们去上学 can lift the
  // alternative, and without it the top stays.
  const Case cases[] = {
      {"span support 8000 above a segmented top's", 300, true, u"我们去上学了"},
      {"the same in plain mode", 300, false, u"我们去上学了"},
      {"no exact span word", 0, true, u"我们去上雪了"},
  };
  for (const Case& c : cases) {
    TLongRulesFixture f;
    f.e().settings.m_config.debug_mode = c.debug;
    if (c.head_weight > 0) f.provider->m_exact[u"womenqushangxue"] = {weighted_rule(u"我们去上学", c.head_weight)};
    f.page({{rule_candidate(u"我们去上雪了", 1000), two}, {rule_candidate(u"我们去上学了", 1000), u""}});
    promote_span_supported_long_alternative(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page[0].text, c.top) << c.note;
    // The note is expected only when debug mode is on and the top changed; it names index 1, the
    // place the winner left.
    const bool noted = f.e().last_lookup.m_last_full_path_debug_info.find(u" vhscore=[idx=1 text=我们去上学了]") !=
                       std::u16string::npos;
    EXPECT_EQ(noted, c.debug && c.top != u"我们去上雪了") << c.note;
  }
  // With no span winner a segmented alternative 12000 heavier still wins.
  TLongRulesFixture g;
  // Exactly at the limit, 1000 + 12000 = 13000. Both rows carry the same two-segment path, so the
  // one-run restriction does not apply.
  g.page({{rule_candidate(u"我们去上雪了", 1000), two}, {rule_candidate(u"我们去上学了", 13000), two}});
  promote_span_supported_long_alternative(TkxPassReach(g.e()).page_services(), g.frame);
  EXPECT_EQ(g.frame.page[0].text, u"我们去上学了");
}

TEST(PageLongRules, AStrongExactWordOfTheTopIsNeverBroken) {
  TLongRulesFixture f;
  f.provider->m_exact[u"shangxue"] = {weighted_rule(u"上学", 800), weighted_rule(u"上雪", 100)};
  // The texts differ at position 4 only; the two-unit span from 3 is shangxue, where 800 is at
  // least 700 and at least 100 + 80.
  EXPECT_TRUE(breaks_strong_exact_span(TkxPassReach(f.e()).page_services(), f.frame, rule_candidate(u"我们去上学了", 1),
                                       rule_candidate(u"我们去上雪了", 1)));
  // The alternative's own form must be an exact entry too.
  EXPECT_FALSE(breaks_strong_exact_span(TkxPassReach(f.e()).page_services(), f.frame,
                                        rule_candidate(u"我们去上学了", 1), rule_candidate(u"我们去尚雪了", 1)));
}

TEST(PageLongRules, AWordOneSyllableEarlierWinsWhenItIsAsStrong) {
  // The top reads 去上 at qu shang; the alternative 们区 at men qu, the
  // rest the same.
  struct Case {
    const char* note;
    std::int32_t alt_weight;
    std::int32_t alt_score;
    std::u16string top;
  };
  // The top's word 去上 weighs 500 throughout: 484 + 16 reaches it, 483 + 16 is 499. The third row
  // has the stronger word at 900, but its score of 999 is under the top's 1000.
  const Case cases[] = {
      {"16 below the top's word", 484, 1000, u"我们区尚学了"},
      {"17 below", 483, 1000, u"我们去上学了"},
      {"a lower score is never considered", 900, 999, u"我们去上学了"},
  };
  for (const Case& c : cases) {
    TLongRulesFixture f;
    f.provider->m_exact[u"qushang"] = {weighted_rule(u"去上", 500)};
    f.provider->m_exact[u"menqu"] = {weighted_rule(u"们区", c.alt_weight)};
    // The texts differ at positions 2 and 3, so p = 2 is the only shift that fits.
    f.page({{rule_candidate(u"我们去上学了", 1000), u""}, {rule_candidate(u"我们区尚学了", c.alt_score), u""}});
    promote_shifted_word_boundary_candidate(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page[0].text, c.top) << c.note;
  }
}

}  // namespace
}  // namespace kx
