/*
 * Pins the arithmetic and the cut-offs of the span evidence on queries of five and six syllables.
 * Each test gives exact weights to a few spans, loads the rows with query and passes row 0 or
 * another row to the function under test. Since row 0 is the top in the comparing functions, the
 * order of the rows in a query call is part of the test.
 */
#include "engine/ranking/kx_ranking_span_support.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// wo xi huan chi fan le: six syllables.
constexpr char16_t kSupportKey[] = u"woxihuanchifanle";

TEST(DisplaySpanSupport, TheLongestBackedSpansCountOnceEach) {
  struct Case {
    const char* note;
    std::int32_t head_weight;
    std::int32_t score;
  };
  // A five-syllable head word: 25 * 800 + 5 * weight; nothing inside it
  // counts again. Below 120 a span backs nothing.
  const Case cases[] = {{"weight 300", 300, 21500}, {"weight 120", 120, 20600}, {"weight 119", 119, 0}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"woxihuanchifan"] = {weighted_rule(u"我喜欢吃饭", c.head_weight)};
    f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 900)};
    f.query(kSupportKey, {rule_candidate(u"我喜欢吃饭了", 900)});
    // At 119 the five-syllable word backs nothing and so leaves its syllables free; 喜欢 then counts
    // by itself with 4 * 800 + 2 * 900 = 5000, and the table's score is not used for that case.
    EXPECT_EQ(span_support_score(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates[0]),
              c.head_weight >= 120 ? c.score : 4 * 800 + 2 * 900)
        << c.note;
  }
}

TEST(DisplaySpanSupport, ShortQueriesAndPartialsHaveNoSupport) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"woxihuanchifan"] = {weighted_rule(u"我喜欢吃饭", 300)};
  // The sentence is complete and a word of weight 300 covers it, so only the syllable count, one
  // below the minimum of six, explains the 0.
  f.query(u"woxihuanchifan", {rule_candidate(u"我喜欢吃饭", 900)});
  EXPECT_EQ(span_support_score(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates[0]), 0)
      << "five syllables";
  // Now the query is long enough, but the row leaves le in its comment.
  f.query(kSupportKey, {rule_candidate(u"我喜欢吃饭", 900, u"le")});
  EXPECT_EQ(span_support_score(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates[0]), 0)
      << "a partial";
}

TEST(DisplaySpanSupport, DivergentEvidenceCountsOnlyWhereTheTwoDiffer) {
  TkxDisplayFixture f(false);
  // 洗欢 has an entry, yet 100 is below the floor of 120. The top's side of xi huan therefore counts
  // as unbacked, and the first check takes the branch for a word on the alternative's side only.
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 500), weighted_rule(u"洗欢", 100)};
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 900)};
  f.query(kSupportKey, {rule_candidate(u"我洗欢吃饭了", 900), rule_candidate(u"我喜欢吃饭了", 800),
                        rule_candidate(u"我洗欢吃放了", 700), rule_candidate(u"我洗欢吃饭了", 600)});
  const TkxCandidateList list = f.e().candidates.m_candidates;
  // Backed on the alternative's side only (xi huan): min(500*2, 10000) + 4*2200.
  EXPECT_EQ(divergent_span_evidence_score(TkxPassReach(f.e()).ranking_services(), f.frame, list[1]), 1000 + 8800);
  // Backed on the top's side only (chi fan): the same measure taken off.
  EXPECT_EQ(divergent_span_evidence_score(TkxPassReach(f.e()).ranking_services(), f.frame, list[2]), -(1800 + 8800));
  // Equal texts have no differing span, so the backed 吃饭 does not enter the sum.
  EXPECT_EQ(divergent_span_evidence_score(TkxPassReach(f.e()).ranking_services(), f.frame, list[3]), 0)
      << "the top's own text";
  // The flag is tested before any span, so the alternative that just scored 9800 now gets 0.
  f.frame.short_exact = true;
  EXPECT_EQ(divergent_span_evidence_score(TkxPassReach(f.e()).ranking_services(), f.frame, list[1]), 0)
      << "after the short-query ranking";
}

TEST(DisplaySpanSupport, AStronglyBackedTopSpanVetoesOnlyAnAlternativeThatIsAWordThere) {
  TkxDisplayFixture f(false);
  // 800 clears the minimum of 700 and leads 洗欢 by far more than 80, so the first alternative meets
  // both conditions of the veto.
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 800), weighted_rule(u"洗欢", 100)};
  f.query(kSupportKey, {rule_candidate(u"我喜欢吃饭了", 900), rule_candidate(u"我洗欢吃饭了", 800),
                        rule_candidate(u"我希欢吃饭了", 700)});
  const TkxCandidateList list = f.e().candidates.m_candidates;
  EXPECT_TRUE(top_has_strong_divergent_span(TkxPassReach(f.e()).ranking_services(), f.frame, list[1]));
  // This alternative has no weight to compare with, and the veto needs an entry on both sides.
  EXPECT_FALSE(top_has_strong_divergent_span(TkxPassReach(f.e()).ranking_services(), f.frame, list[2]))
      << "希欢 is no exact entry";
}

TEST(DisplaySpanSupport, AnAnchoredConjunctionIsNotGivenAwayForAContentCharacter) {
  // wo he ni qu chi fan: 和 sits before the exact word 你去.
  struct Case {
    const char* note;
    std::u16string alternative;
    bool vetoed;
  };
  const Case cases[] = {
      {"a content character for the conjunction", u"我喝你去吃饭", true},
      {"another function character", u"我与你去吃饭", false},
      {"only the first character differs", u"喔和你去吃饭", false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // A weight of 50 would back nothing in the span scores, but as an anchor any positive exact
    // weight will do.
    f.p().m_exact[u"niqu"] = {weighted_rule(u"你去", 50)};
    f.query(u"woheniquchifan", {rule_candidate(u"我和你去吃饭", 900), rule_candidate(c.alternative, 800)});
    EXPECT_EQ(
        differs_in_non_grammar_chars(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates[1]),
        c.vetoed)
        << c.note;
  }
  TkxDisplayFixture f(false);
  // The same two sentences as in the first case, this time without the entry for 你去.
  f.query(u"woheniquchifan", {rule_candidate(u"我和你去吃饭", 900), rule_candidate(u"我喝你去吃饭", 800)});
  EXPECT_FALSE(
      differs_in_non_grammar_chars(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates[1]))
      << "nothing anchors it";

  // A page's top is given: the list's own order does not matter then.
  TkxDisplayFixture g(false);
  g.p().m_exact[u"niqu"] = {weighted_rule(u"你去", 50)};
  g.query(u"woheniquchifan", {rule_candidate(u"我喝你去吃饭", 900), rule_candidate(u"我和你去吃饭", 800)});
  // Row 1 is passed as the top. It holds the conjunction, so the call reports a loss; the overload
  // below takes row 0, whose 喝 is no conjunction, and reports none.
  const TkxCandidate page_top = g.e().candidates.m_candidates[1];
  EXPECT_TRUE(differs_in_non_grammar_chars(TkxPassReach(g.e()).ranking_services(), g.frame, page_top,
                                           g.e().candidates.m_candidates[0]));
  EXPECT_FALSE(
      differs_in_non_grammar_chars(TkxPassReach(g.e()).ranking_services(), g.frame, g.e().candidates.m_candidates[0]));
}

}  // namespace
}  // namespace kx
