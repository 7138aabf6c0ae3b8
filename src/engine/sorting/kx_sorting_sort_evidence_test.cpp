/*
 * Pins down how the sort's dictionary evidence scores characters, phrases and multi-segment
 * candidates for one key. Each test fills a fixture provider's tables by hand, calls set_up with a
 * key to get the build context, wraps that in a TkxSortEvidence and queries it. Because the
 * evidence object memoizes its answers, table-driven tests build a new fixture and a new object
 * for each row. The bridge tests also store a segment path in the engine first, since the split
 * into segments is not part of the candidate itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sorting/kx_sorting_sort_evidence.h"

namespace kx {
namespace {

using testing::load_provider_rows;
using testing::TkxLookupFixture;
using testing::TkxProviderRows;

using testing::S;

TEST(SortEvidence, AFunctionWordSyllableHasItsCharacterWithoutALookup) {
  TkxLookupFixture f(false);
  f.provider->m_lookup[u"wo"] = {rule_candidate(u"\u7a9d", 5000)};  // 窝 would win a lookup
  TkxCandidateBuildContext& ctx = f.set_up(u"woshi");
  // The call count is read after set_up, so lookups made while preparing the context cannot hide
  // one made by the evidence.
  const std::size_t calls = f.provider->m_lookup_calls;
  TkxSortEvidence ev(ctx);
  std::u16string ch;
  std::int32_t weight = 0;
  ASSERT_TRUE(best_single_char_of_syllable(ev, 0, ch, weight));
  EXPECT_EQ(ch, u"\u6211");  // 我
  EXPECT_EQ(weight, 960);
  EXPECT_EQ(f.provider->m_lookup_calls, calls);
  // "woshi" has the syllables 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(best_single_char_of_syllable(ev, 2, ch, weight)) << "outside the parse";
}

TEST(SortEvidence, ReadingStrengthByPlaceAndShareOfTheFirstReading) {
  struct Row {
    const char* note;
    std::vector<std::int32_t> weights;  // single characters 一 二 三 四 五 of "zhong", in order
    std::size_t asked;
    bool found;
    bool strong;
  };
  // asked indexes this array, so 4 asks for the fifth character; with a first reading of 1000 the
  // 85 % limit lies exactly at 850.
  const std::u16string chars[] = {u"\u4e00", u"\u4e8c", u"\u4e09", u"\u56db", u"\u4e94"};
  const std::vector<Row> cases = {
      {"fifth reading at 85 % of the first is strong", {1000, 990, 980, 970, 850}, 4, true, true},
      {"fifth reading just below 85 % is weak", {1000, 990, 980, 970, 849}, 4, true, false},
      {"the first four readings are strong from weight 120", {1000, 990, 980, 120, 0}, 3, true, true},
      {"below weight 120 a reading is weak", {1000, 990, 980, 119, 0}, 3, true, false},
      {"a character that is no reading is not found", {1000}, 1, false, false},
  };
  for (const Row& row : cases) {
    TkxLookupFixture f(false);
    TkxCandidateList list;
    for (std::size_t i = 0; i < row.weights.size(); ++i) list.push_back(rule_candidate(chars[i], row.weights[i]));
    // The word goes in second, so the first reading stays the reference. If it counted as a
    // reading, the fourth character would slip to fifth place, where its weight of 120 is far
    // below 85 % of 1000 and the third row would fail.
    list.insert(list.begin() + 1, fake_candidate(u"\u4e2d\u56fd", 9000));  // a word does not count as a reading
    f.provider->m_lookup[u"zhong"] = list;
    TkxCandidateBuildContext& ctx = f.set_up(u"zhongguo");
    TkxSortEvidence ev(ctx);
    // Starting from true makes the last row prove that the function writes false itself.
    bool found = true;
    EXPECT_EQ(single_char_reading_strength(ev, 0, chars[row.asked], found), row.strong) << row.note;
    EXPECT_EQ(found, row.found) << row.note;
  }
}

TEST(SortEvidence, BridgeBonusScoresSegmentsAndWindowsAgainstTheKeysBestWords) {
  struct Row {
    const char* note;
    std::u16string key;
    TkxProviderRows rows;
    TkxCandidate candidate;
    std::u16string path;
    std::int32_t expected;
  };
  const std::u16string zhongguo = u"\u4e2d\u56fd";           // 中国
  const std::u16string zhongguoren = u"\u4e2d\u56fd\u4eba";  // 中国人
  const std::u16string woshiren = u"\u6211\u662f\u4eba";     // 我是人
  const std::u16string wos = u"\u6211\u662f";                // 我是
  const std::u16string all4 = u"\u4e2d\u56fd\u4eba\u6c11";   // 中国人民
  // Four one-character segments, so no segment is a phrase by itself and the points come from the
  // windows: three of 2 syllables, two of 3 and one of 4, 960 + 960 + 640 = 2560 in all.
  const auto all4_path = u"\u4e2d" + S + u"\u56fd" + S + u"\u4eba" + S + u"\u6c11";
  // Same text as the candidate that earns 720, so only the source can explain the expected 0.
  TkxCandidate user_word = rule_candidate(zhongguoren, 100);
  user_word.source = cs_user;
  // A comment that is not empty marks the candidate as partial: "ren" is still unread.
  TkxCandidate partial = rule_candidate(zhongguo, 100);
  partial.comment = u"ren";
  const std::vector<Row> cases = {
      {"a two-character segment equal to the span's best phrase adds 720",
       u"zhongguoren",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 900)}}}},
       rule_candidate(zhongguoren, 100),
       zhongguo + S + u"\u4eba",
       720},
      {"a best phrase of weight 0 does not count",
       u"zhongguoren",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 0)}}}},
       rule_candidate(zhongguoren, 100),
       zhongguo + S + u"\u4eba",
       0},
      {"two function-word characters against a different phrase lose 1600",
       u"woshiren",
       {.exact = {{u"woshi", {fake_candidate(u"\u5367\u5ba4", 800)}}}},
       rule_candidate(woshiren, 100),
       wos + S + u"\u4eba",
       -1600},
      {"every window of a 4-syllable key matching its strong phrase",
       u"zhongguorenmin",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 1500)}},
                  {u"guoren", {fake_candidate(u"\u56fd\u4eba", 1500)}},
                  {u"renmin", {fake_candidate(u"\u4eba\u6c11", 1500)}},
                  {u"zhongguoren", {fake_candidate(zhongguoren, 1500)}},
                  {u"guorenmin", {fake_candidate(u"\u56fd\u4eba\u6c11", 1500)}},
                  {u"zhongguorenmin", {fake_candidate(all4, 1500)}}}},
       rule_candidate(all4, 100),
       all4_path,
       3 * 320 + 2 * 480 + 640},
      {"a window that differs from a strong phrase loses 720",
       u"zhongguoren",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 1500)}}}},
       rule_candidate(u"\u79cd\u679c\u4eba", 100),
       u"\u79cd" + S + u"\u679c" + S + u"\u4eba",
       -720},
      {"a user word gets no bonus",
       u"zhongguoren",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 900)}}}},
       user_word,
       zhongguo + S + u"\u4eba",
       0},
      {"a partial gets no bonus",
       u"zhongguoren",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 900)}}}},
       partial,
       zhongguo + S + u"\u4eba",
       0},
      {"a one-segment path gets no bonus",
       u"zhongguoren",
       {.exact = {{u"zhongguo", {fake_candidate(zhongguo, 900)}}}},
       rule_candidate(zhongguoren, 100),
       zhongguoren,
       0},
  };
  for (const Row& row : cases) {
    TkxLookupFixture f(false);
    load_provider_rows(*f.provider, row.rows);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    // The path is stored under the candidate's text and comment, the pair the scoring has to find
    // it by; without this step there would be no segments to compare.
    remember_candidate_segment_path(f.e(), row.candidate.text, row.candidate.comment, row.path, 100);
    TkxSortEvidence ev(ctx);
    EXPECT_EQ(sort_bridge_bonus(ev, row.candidate), row.expected) << row.note;
  }
}

TEST(SortEvidence, BridgeBonusIsScoredOncePerKeyTextAndPath) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"zhongguo"] = {fake_candidate(u"\u4e2d\u56fd", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"zhongguoren");
  const TkxCandidate c = rule_candidate(u"\u4e2d\u56fd\u4eba", 100);
  remember_candidate_segment_path(f.e(), c.text, c.comment, u"\u4e2d\u56fd" + S + u"\u4eba", 100);
  {
    // The inner block destroys this evidence object, so nothing it memoized can serve the second
    // query.
    TkxSortEvidence ev(ctx);
    ASSERT_EQ(sort_bridge_bonus(ev, c), 720);
  }
  auto& cache = f.e().lookup_caches.m_lookup_display_feature_cache;
  std::size_t bridge_entries = 0;
  // Overwrites the cached bonus with a value scoring could not give here: a recomputation would
  // return 720 again, a cache hit returns 12345. The rfind with position 0 is a prefix test, which
  // leaves other entries of the shared cache alone.
  for (auto& [key, value] : cache)
    if (key.rfind(u"sortbridge", 0) == 0) {
      value = 12345;
      ++bridge_entries;
    }
  // Checked before the second query, because with no entry overwritten the final expectation would
  // fail for a misleading reason.
  ASSERT_EQ(bridge_entries, 1u);
  TkxSortEvidence again(ctx);
  EXPECT_EQ(sort_bridge_bonus(again, c), 12345) << "the second answer comes from the cache";
}

TEST(SortEvidence, KeysWithAOneLetterSyllableOrOneSyllableGiveNoParse) {
  // One key with a one-letter syllable, one with a single syllable and an empty one; with a
  // syllable count of 0 the phrase query must also refuse instead of reading outside the parse.
  for (const char16_t* key : {u"dea", u"zhong", u""}) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(key);
    TkxSortEvidence ev(ctx);
    EXPECT_EQ(sort_syllable_count(ev), 0) << u8(key);
    std::u16string text;
    std::int32_t weight = 0;
    EXPECT_FALSE(best_exact_phrase_of_span(ev, 0, 2, text, weight)) << u8(key);
  }
}

TEST(SortEvidence, WholeKeyExactWeightsTakeTheLargerOfScoreAndWeight) {
  TkxLookupFixture f(false);
  // The three rows cover one rule each: a score of 700 above the weight of 300 is the one
  // returned, a value of -5 is raised to 0, and three characters for two syllables are left out
  // even at 9000.
  TkxCandidate low = fake_candidate(u"\u559c\u6b22", 300);
  low.score = 700;
  TkxCandidate negative = rule_candidate(u"\u897f\u73af", -5);
  TkxCandidate long_word = fake_candidate(u"\u559c\u6b22\u4f60", 9000);
  f.provider->m_exact[u"xihuan"] = {low, negative, long_word};
  TkxCandidateBuildContext& ctx = f.set_up(u"xihuan");
  TkxSortEvidence ev(ctx);
  // Starts at -1, a value the function may not return, so the expected numbers must have been
  // written by the call.
  std::int32_t w = -1;
  // The spaces around the text check that the query is trimmed before it is matched.
  EXPECT_TRUE(full_query_exact_weight_of(ev, u" \u559c\u6b22 ", w));
  EXPECT_EQ(w, 700);
  EXPECT_TRUE(full_query_exact_weight_of(ev, u"\u897f\u73af", w));
  EXPECT_EQ(w, 0) << "never below 0";
  EXPECT_FALSE(full_query_exact_weight_of(ev, u"\u559c\u6b22\u4f60", w)) << "only one character per syllable";
}

}  // namespace
}  // namespace kx
