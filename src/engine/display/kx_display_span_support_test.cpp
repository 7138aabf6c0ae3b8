#include "engine/display/kx_display_span_support.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::rule_candidate;
using testing::weighted_rule;

struct TSpanFixture : testing::TkxScoringFixture {
  explicit TSpanFixture(const std::u16string& key) {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = key;
    lookup(key, 6);
    prepare_display_query(e(), frame);
  }
  TkxDisplayStageContext frame;
};

TEST(DisplaySpanSupport, LongerSpansCountFirstAndNeverOverlap) {
  struct Case {
    const char* note;
    std::int32_t weight;
    std::int32_t support;
  };
  // The five-syllable head is one word: 25 x 800 + 5 x weight, and 我们
  // inside it no longer counts; below 120 the head is no support and 我们
  // counts alone (4 x 800 + 2 x 900).
  const Case cases[] = {{"a word of weight 300", 300, 21500}, {"120 counts", 120, 20600}, {"119 does not", 119, 5000}};
  for (const Case& c : cases) {
    TSpanFixture f(u"womenqushangxuele");
    ASSERT_EQ(f.frame.syllable_count, 6);
    f.provider->m_exact[u"womenqushangxue"] = {weighted_rule(u"我们去上学", c.weight)};
    f.provider->m_exact[u"women"] = {weighted_rule(u"我们", 900)};
    EXPECT_EQ(span_support_score(f.e(), f.frame, rule_candidate(u"我们去上学了", 1)), c.support) << c.note;
    // A partial or a text of another length has none.
    EXPECT_EQ(span_support_score(f.e(), f.frame, rule_candidate(u"我们去上学了", 1, u"le")), 0) << c.note;
    EXPECT_EQ(span_support_score(f.e(), f.frame, rule_candidate(u"我们去上学", 1)), 0) << c.note;
  }
  // Five syllables: no support.
  TSpanFixture g(u"womenqushangxue");
  g.provider->m_exact[u"womenqushangxue"] = {weighted_rule(u"我们去上学", 300)};
  EXPECT_EQ(span_support_score(g.e(), g.frame, rule_candidate(u"我们去上学", 1)), 0);
}

TEST(DisplaySpanSupport, AnAnchoredConjunctionReplacedByAPlainCharacterIsVetoed) {
  TSpanFixture f(u"wohetaqushangxue");
  ASSERT_EQ(f.frame.syllable_count, 6);
  f.provider->m_exact[u"taqu"] = {weighted_rule(u"他去", 10)};
  const TkxCandidate top = rule_candidate(u"我和他去上学", 1);
  EXPECT_TRUE(differs_in_non_grammar_chars(f.e(), f.frame, top, rule_candidate(u"我喝他去上学", 1)));
  // A grammar character in its place, or a change of the first character
  // only, is no veto.
  EXPECT_FALSE(differs_in_non_grammar_chars(f.e(), f.frame, top, rule_candidate(u"我在他去上学", 1)));
  EXPECT_FALSE(differs_in_non_grammar_chars(f.e(), f.frame, top, rule_candidate(u"窝和他去上学", 1)));
  // Without an exact word beside it the conjunction is not anchored.
  TSpanFixture g(u"wohetaqushangxue");
  EXPECT_FALSE(differs_in_non_grammar_chars(g.e(), g.frame, top, rule_candidate(u"我喝他去上学", 1)));
}

}  // namespace
}  // namespace kx
