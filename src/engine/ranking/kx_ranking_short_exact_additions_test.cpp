/*
 * Checks the added candidates mostly through the whole short-query ranking. Each case fills the
 * fixture's dictionary maps, sets the query, runs the ranking and reads back the rebuilt rows,
 * scores and paths. An appended row therefore has to survive item building as well as the append
 * step. The score formula, row search and partial key are also called directly for their edge
 * values.
 */
#include "engine/ranking/kx_ranking_short_exact_additions.h"

#include <gtest/gtest.h>

#include "engine/ranking/kx_ranking_short_exact.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

const TkxCandidate* row_of(TkxDisplayFixture& f, const std::u16string& text) {
  // Null stands for a missing row, so callers assert on it before reading fields.
  return testing::find_candidate(f.e().candidates.m_candidates, text);
}

TEST(DisplayShortExactAdditions, HeadWordAndParticleComposeWithTheirScore) {
  struct Case {
    const char* note;
    TkxCandidate head;
    std::int32_t score, dict_weight;
  };
  // A weight of 500 with two syllables gives 708, and 50 stays under 80 and gives 58. The user
  // head counts as 500 + 1000, hence 1708, while its dictionary weight remains 500.
  const Case cases[] = {
      {"a head of weight 500", weighted_rule(u"喜欢", 500), 500 + 48 + 160, 500},
      {"a light head", weighted_rule(u"喜欢", 50, 50), 58, 50},
      {"a user head", testing::with_dict_weight(user_candidate(u"喜欢", 100), 500), 1708, 500},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The second entry carries a comment, so it must not be combined with the particle.
    f.p().m_exact[u"xihuan"] = {c.head, weighted_rule(u"西欢", 10, 10, u"x")};
    f.query(u"xihuanle");
    ASSERT_EQ(f.frame.syllable_count, 3) << c.note;
    ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame)) << c.note;
    const TkxCandidate* composed = row_of(f, u"喜欢了");
    ASSERT_NE(composed, nullptr) << c.note;
    EXPECT_EQ(composed->score, c.score) << c.note;
    EXPECT_TRUE(composed->has_dict_weight) << c.note;
    EXPECT_EQ(composed->dict_weight, c.dict_weight) << c.note;
    EXPECT_EQ(composed->source, cs_rule) << c.note;
    EXPECT_EQ(row_of(f, u"西欢了"), nullptr) << c.note;  // a partial head is no word
  }
  // The edges of the formula: a negative weight counts as 0, 79 is the last value on the light
  // branch, 80 the first on the other, and the largest weight is clamped instead of wrapping.
  EXPECT_EQ(particle_composition_score(-20, 2), 8);
  EXPECT_EQ(particle_composition_score(79, 3), 87);
  EXPECT_EQ(particle_composition_score(80, 3), 80 + 72 + 160);
  EXPECT_EQ(particle_composition_score(INT32_MAX, 3), INT32_MAX);
}

TEST(DisplayShortExactAdditions, NoCompositionForTheParticleAOrAHeadEndingInTheParticle) {
  // The head word leads both keys, so the ranking runs; only the head partial
  // is added.
  struct Case {
    const char* note;
    std::u16string key, head_key, head, composed;
  };
  // The first case stops at the check for the particle a, the second at the comparison of the
  // head's last character with the particle.
  const Case cases[] = {
      {"the particle a", u"xiexiea", u"xiexie", u"谢谢", u"谢谢啊"},
      {"a head already ending in its particle", u"chilele", u"chile", u"吃了", u"吃了了"},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[c.head_key] = {weighted_rule(c.head, 500)};
    f.query(c.key);
    ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame)) << c.note;
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{c.head})) << c.note;
    // The comment is the part of the key the head leaves over: "a" for xiexiea and "le" for
    // chilele.
    EXPECT_EQ(f.e().candidates.m_candidates.front().comment, c.key.substr(c.head_key.size())) << c.note;
  }
}

TEST(DisplayShortExactAdditions, HeadPartialsTakeTwoHundredFiftySixEntriesOfOneSyllableOfTwo) {
  for (const std::u16string& key : {std::u16string(u"nihao"), std::u16string(u"nihaoma")}) {
    TkxDisplayFixture f(false);
    TkxCandidateList singles;
    // 300 distinct characters exceed both limits, so the count of partials shows which limit
    // applied.
    for (int i = 0; i < 300; ++i) singles.push_back(rule_candidate(std::u16string(1, char16_t(0x4E00 + i)), 300 - i));
    f.p().m_exact[u"ni"] = singles;
    // The full word is complete and has no comment, so it is not counted among the partials below.
    f.p().m_exact[key] = {weighted_rule(key == u"nihao" ? u"你好" : u"你好吗", 900)};
    f.base(key, {key == u"nihao" ? u"你好" : u"你好吗"});
    f.query(key);
    ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame)) << u8(key);
    std::size_t partials = 0;
    for (const TkxCandidate& c : f.e().candidates.m_candidates)
      if (!c.comment.empty()) {
        ++partials;
        // "ni" takes two letters, so the comment must be "hao" or "haoma".
        EXPECT_EQ(c.comment, key.substr(2)) << u8(key);
      }
    // With two syllables the first head may take 256 entries; with three syllables the limit is
    // 12.
    EXPECT_EQ(partials, key == u"nihao" ? 256u : 12u) << u8(key);
  }
}

TEST(DisplayShortExactAdditions, PrefixWordsAreRecordedOnceAndAtMostTwelveAppended) {
  TkxDisplayFixture f(false);
  TkxCandidateList words;
  // U+4E00 is 一, so the first of the twenty words is 你一, the row the query below already holds.
  for (int i = 0; i < 20; ++i) words.push_back(weighted_rule(u"你" + std::u16string(1, char16_t(0x4E00 + i)), 900 - i));
  f.p().m_prefix[u"nih"] = words;
  // The first word is in the list already: it is not appended again and does
  // not count toward the twelve.
  f.query(u"nih", {rule_candidate(u"你一", 5)});
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame));
  // The existing row plus twelve appended ones. 你一 stays because its text is recorded as a prefix
  // word before the presence check.
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 13u);
  // Completion words rank by their weight; the row already there keeps its own.
  EXPECT_EQ(f.texts().front(), u"你" + std::u16string(1, char16_t(0x4E00 + 1)));
  // The appended words are numbers 1 to 12, in falling weight, so number 12 sits at index 11 and
  // 你一 with its score of 5 comes last.
  EXPECT_EQ(f.texts()[11], u"你" + std::u16string(1, char16_t(0x4E00 + 12)));
  EXPECT_EQ(f.texts().back(), u"你一");
}

TEST(DisplayShortExactAdditions, PairTextsComeWithTheirBestEvidenceAndPath) {
  struct Case {
    const char* note;
    TkxPairPathEvidenceList evidence;
    std::int32_t score;  // 0: not appended
    std::u16string path;
  };
  const std::u16string ta_de = seg_path({u"他", u"的"});
  // In the third case every entry is worth 500, from either weight. The first one wins, and its
  // path is expected without the outer blanks; the second joins to the same text but must not
  // replace it.
  const Case cases[] = {
      {"transition 700 over path weight 30", {testing::pair_evidence(ta_de, 30, 700)}, 16700, ta_de},
      {"weights 0 and 0", {testing::pair_evidence(ta_de, 0, 0)}, 0, u""},
      {"the first of equal values keeps its path",
       {testing::pair_evidence(u" 他\u0003的 ", 500, 0), testing::pair_evidence(u"他的\u0003", 500, 0),
        testing::pair_evidence(seg_path({u"他", u"的 "}), 0, 500)},
       16500,
       ta_de},
      {"another text's path is no evidence", {testing::pair_evidence(seg_path({u"她", u"的"}), 900, 900)}, 0, u""},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.e().short_query.m_short_two_single_pair_query = u"tade";
    // The blanks around 他的 check that remembered texts are trimmed before they are compared and
    // appended.
    f.e().short_query.m_short_two_single_pair_texts = {u" 他的 ", u"她的"};
    f.p().m_pairs[u"tade"] = c.evidence;
    f.p().m_exact[u"tade"] = {weighted_rule(u"她的", 300)};
    f.base(u"tade", {u"她的"});
    f.query(u"tade");
    ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(f.e()).ranking_services(), f.frame)) << c.note;
    // An empty comment restricts the search to complete rows, so a partial with the same text
    // would not satisfy the case.
    const std::int32_t at = find_short_exact_candidate(f.e().candidates.m_candidates, u"他的", u"");
    if (c.score == 0) {
      EXPECT_EQ(at, -1) << c.note;
      continue;
    }
    ASSERT_GE(at, 0) << c.note;
    const TkxCandidate& pair = f.e().candidates.m_candidates[static_cast<std::size_t>(at)];
    EXPECT_EQ(pair.score, c.score) << c.note;
    EXPECT_EQ(pair.display_kind, cdk_lm_compound) << c.note;
    EXPECT_FALSE(pair.has_dict_weight) << c.note;
    EXPECT_EQ(f.paths()[static_cast<std::size_t>(at)], c.path) << c.note;
    // Appending the row and building its item both need the evidence; the shared state keeps this
    // to one provider call.
    EXPECT_EQ(f.p().m_pair_calls, 1u) << c.note;  // loaded once for the call
  }
}

TEST(DisplayShortExactAdditions, FindingARowFoldsAsciiCaseAndAnEmptyCommentFindsCompleteRowsOnly) {
  TkxDisplayFixture f(false);
  // Row 0 and row 2 share their text and differ in the comment, so the index returned shows that
  // both fields are compared.
  f.query(u"ab", {rule_candidate(u"你", 1, u"hao"), rule_candidate(u" AB ", 1), rule_candidate(u"你", 1)});
  EXPECT_EQ(find_short_exact_candidate(f.e().candidates.m_candidates, u"ab", u""), 1);
  EXPECT_EQ(find_short_exact_candidate(f.e().candidates.m_candidates, u"你", u""), 2);
  EXPECT_EQ(find_short_exact_candidate(f.e().candidates.m_candidates, u"你", u"HAO"), 0);
  EXPECT_EQ(find_short_exact_candidate(f.e().candidates.m_candidates, u"妳", u""), -1);
  EXPECT_EQ(head_partial_key(u" 你 ", u" Hao "), u"你\thao");
}

}  // namespace
}  // namespace kx
