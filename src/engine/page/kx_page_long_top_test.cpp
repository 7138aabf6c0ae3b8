/*
 * Checks the two long-top passes and their helpers on small hand-built pages, with a scoring
 * provider that supplies bonuses, user data and LM scores from its maps. A test adds page entries,
 * registers scores, runs one pass and compares the order of texts, often with page_sources to show
 * that both moved together. Most inputs sit right at a threshold or break one condition of a page
 * that would otherwise be reordered.
 */
#include "engine/page/kx_page_long_top.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_rows.h"

namespace kx {
namespace {

// A six-syllable query "wang xiao ming qu shang xue" and a first page whose
// entries stand in m_candidates with their segment paths.
struct TLongTopFixture : testing::TkxScoringFixture {
  // query_parse and syllable_count have to agree with the query, because transition spans are cut
  // by syllable. The bonus keys in these tests are the joined texts of such spans, for example
  // wangxiaomingqu for syllables 0 to 3.
  TLongTopFixture() {
    lookup(query, 6);
    frame.query_key = query;
    for (const char16_t* s : {u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"}) {
      TkxPinyinSyllable syllable;
      syllable.text = s;
      frame.query_parse.push_back(syllable);
    }
    frame.syllable_count = 6;
  }
  // A non-empty comment makes the entry a partial one. Rows are added in page order, so
  // page_sources starts as 0, 1, 2 and later shows which entry went where.
  void add(const std::u16string& text, const std::u16string& path, std::int32_t score,
           const std::u16string& comment = {}) {
    testing::add_page_row(e(), frame, testing::rule_candidate(text, score, comment), path);
  }
  // The span has to cover exactly the syllables of the segments, since it is part of the key. A
  // pair that is not registered ends up as bonus 0 in the evidence.
  void bonus(const std::u16string& span, std::initializer_list<std::u16string> segments, std::int32_t value) {
    provider->m_lm_transition[join_key({span, seg_path(segments)})] = value;
  }
  std::u16string query = u"wangxiaomingqushangxue";
  TkxPageFrame frame;
};

// The top 王小明去上学 has no learned transitions; 汪晓明去上学 (汪晓明 去 上学)
// gets first_pair on (汪晓明, 去) and second_pair on (去, 上学).
void alternative_page(TLongTopFixture& f, std::int32_t first_pair, std::int32_t second_pair,
                      std::int32_t alternative_score = 25000) {
  // The default scores lie 5000 apart, well inside the allowed 20000, so the bonuses decide unless
  // a test lowers alternative_score.
  f.add(u"王小明去上学", seg_path({u"王小明", u"去", u"上学"}), 30000);
  f.add(u"汪晓明去上学", seg_path({u"汪晓明", u"去", u"上学"}), alternative_score);
  // Without a triple bonus the average is half the sum of both pairs, negative ones counting as 0:
  // 640 and 0 give 320.
  f.bonus(u"wangxiaomingqu", {u"汪晓明", u"去"}, first_pair);
  f.bonus(u"qushangxue", {u"去", u"上学"}, second_pair);
}

TEST(PageLongTop, TransitionEvidenceAveragesTheBestOfPairAndTripleBonuses) {
  TLongTopFixture f;
  alternative_page(f, 700, -100);
  // The triple spans all six syllables and competes with the second pair's -100; its 301 wins and
  // makes that pair positive.
  f.bonus(u"wangxiaomingqushangxue", {u"汪晓明", u"去", u"上学"}, 301);
  const TkxTransitionEvidence ev = segment_transition_evidence(TkxPassReach(f.e()).page_services(), f.frame, 1);
  ASSERT_TRUE(ev.valid);
  EXPECT_EQ(ev.pairs, 2);
  EXPECT_EQ(ev.positives, 2);
  EXPECT_EQ(ev.average, 500);  // (700 + max(-100, 301)) div 2
  const TkxTransitionEvidence top = segment_transition_evidence(TkxPassReach(f.e()).page_services(), f.frame, 0);
  // The top's path is well formed, so its evidence is valid even though no bonus is registered for
  // it.
  EXPECT_TRUE(top.valid);
  EXPECT_EQ(top.average, 0);
  EXPECT_EQ(top.positives, 0);
}

TEST(PageLongTop, TransitionEvidenceNeedsAFullLengthMultiSegmentPathThatSpellsTheText) {
  struct Case {
    const char* note;
    std::u16string text;
    std::u16string path;
    std::u16string comment;
  };
  // The rows fail in turn on the segment count, the spelling of the text, a blank segment,
  // completeness and the length, five units against six syllables.
  const Case cases[] = {
      {"one segment", u"汪晓明去上学", u"汪晓明去上学", u""},
      {"a path of another text", u"汪晓明去上学", seg_path({u"王小明", u"去", u"上学"}), u""},
      {"an empty segment", u"汪晓明去上学", seg_path({u"汪晓明", u" ", u"去上学"}), u""},
      {"a partial entry", u"汪晓明去上学", seg_path({u"汪晓明", u"去", u"上学"}), u"x"},
      {"five characters", u"汪晓明去上", seg_path({u"汪晓明", u"去", u"上"}), u""},
  };
  for (const Case& c : cases) {
    TLongTopFixture f;
    f.add(u"王小明去上学", seg_path({u"王小明", u"去", u"上学"}), 30000);
    f.add(c.text, c.path, 25000, c.comment);
    // Were the three-segment path 汪晓明, 去, 上学 accepted, this bonus would give an average of 2500,
    // enough for promotion. The unchanged top therefore shows that the partial entry was refused.
    f.bonus(u"wangxiaomingqu", {u"汪晓明", u"去"}, 5000);
    EXPECT_FALSE(segment_transition_evidence(TkxPassReach(f.e()).page_services(), f.frame, 1).valid) << c.note;
    promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page[0].text, u"王小明去上学") << c.note;
  }
  // A page entry without a row of m_candidates has no evidence either.
  TLongTopFixture f;
  alternative_page(f, 5000, 0);
  // The bonuses still average 2500; dropping the source row alone makes the evidence invalid.
  f.frame.page_sources[1] = -1;
  EXPECT_FALSE(segment_transition_evidence(TkxPassReach(f.e()).page_services(), f.frame, 1).valid);
}

TEST(PageLongTop, AnAlternativeNeedsAMarginOf320AndAThirdOfItsPairsPositive) {
  struct Case {
    const char* note;
    std::int32_t first_pair, second_pair, alternative_score;
    bool promoted;
  };
  // 640 and 0 average 320, 638 and 0 average 319. The last two rows keep the average at 320 and
  // move the score gap from 30000 - 10000 = 20000 to 20001.
  const Case cases[] = {
      {"average 320 above the top", 640, 0, 25000, true},
      {"average 319 above the top", 638, 0, 25000, false},
      {"no positive pair", 0, 0, 25000, false},
      {"a score 20000 below the top", 640, 0, 10000, true},
      {"a score 20001 below the top", 640, 0, 9999, false},
  };
  for (const Case& c : cases) {
    TLongTopFixture f;
    alternative_page(f, c.first_pair, c.second_pair, c.alternative_score);
    // A partial third entry has no valid evidence and cannot compete. It shows that entries behind
    // the promoted one keep their place.
    f.add(u"王小明", seg_path({u"王小明"}), 100, u"qushangxue");
    promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
    const std::vector<std::u16string> expected =
        c.promoted ? std::vector<std::u16string>{u"汪晓明去上学", u"王小明去上学", u"王小明"}
                   : std::vector<std::u16string>{u"王小明去上学", u"汪晓明去上学", u"王小明"};
    EXPECT_EQ(candidate_texts(f.frame.page), expected) << c.note;
    EXPECT_EQ(f.frame.page_sources, (c.promoted ? TkxIntArray{1, 0, 2} : TkxIntArray{0, 1, 2})) << c.note;
  }
  // One positive pair of three is below the share of 35 %.
  TLongTopFixture f;
  f.add(u"王小明去上学", seg_path({u"王小明", u"去", u"上学"}), 30000);
  f.add(u"汪晓明去上学", seg_path({u"汪", u"晓明", u"去", u"上学"}), 25000);
  // Four segments make three pairs, and 3000 over three is an average of 1000. The margin is met,
  // so the share alone refuses it: 1 * 100 is below 3 * 35 = 105.
  f.bonus(u"wangxiaoming", {u"汪", u"晓明"}, 3000);
  ASSERT_EQ(segment_transition_evidence(TkxPassReach(f.e()).page_services(), f.frame, 1).pairs, 3);
  promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page[0].text, u"王小明去上学");
}

TEST(PageLongTop, AtEqualAveragesTheLargerShareOfPositivePairsWins) {
  TLongTopFixture f;
  alternative_page(f, 640, 0);  // average 320, one pair of two positive
  // Its score is 5000 lower than that of the other alternative, which must not matter, because the
  // share is compared before the score.
  f.add(u"汪小明去上学", seg_path({u"汪小明", u"去", u"上学"}), 20000);
  f.bonus(u"wangxiaomingqu", {u"汪小明", u"去"}, 320);
  // 去, 上学 has no pair bonus for this sentence; the triple supplies the second 320. Two of two then
  // beats one of two.
  f.bonus(u"wangxiaomingqushangxue", {u"汪小明", u"去", u"上学"}, 320);  // average 320, both positive
  promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(candidate_texts(f.frame.page),
            (std::vector<std::u16string>{u"汪小明去上学", u"王小明去上学", u"汪晓明去上学"}));
  // The winner is moved, not swapped: the old top and the other alternative each slide down one
  // slot in their old order.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 0, 1}));
}

TEST(PageLongTop, TheComparerOrdersByAverageShareCountAndScore) {
  const TkxTransitionEvidence best{500, 1, 2, true};
  struct Case {
    const char* note;
    TkxTransitionEvidence candidate;
    std::int32_t score;
    bool better;
  };
  // The best so far has average 500, one positive pair of two and score 100. The score 99999 on
  // two losing rows shows that the score counts last. Two of three wins by 2 * 2 against 1 * 3,
  // while two of four ties at 4 against 4 and wins on the count.
  const Case cases[] = {
      {"higher average", {501, 0, 3, true}, 0, true},
      {"lower average", {499, 3, 3, true}, 99999, false},
      {"larger share", {500, 2, 3, true}, 0, true},
      {"smaller share", {500, 1, 3, true}, 99999, false},
      {"same share, more positives", {500, 2, 4, true}, 0, true},
      {"same share and count, higher score", {500, 1, 2, true}, 101, true},
      {"everything equal", {500, 1, 2, true}, 100, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_better_transition_evidence(c.candidate, c.score, &best, 100), c.better) << c.note;
  // With no best yet, evidence without a single positive pair is accepted too; the thresholds are
  // the promoting pass's task.
  EXPECT_TRUE(is_better_transition_evidence({0, 0, 1, true}, 0, nullptr, 0));
}

TEST(PageLongTop, TextsThatDifferOnlyByDeParticlesAreNeverSwapped) {
  TLongTopFixture f;
  f.add(u"我的书去上学", seg_path({u"我的书", u"去", u"上学"}), 30000);
  f.add(u"我得书去上学", seg_path({u"我得书", u"去", u"上学"}), 25000);
  // An average of 2500 against 0 and a score gap of 5000 meet the other conditions, so the
  // particle rule alone holds the top.
  f.bonus(u"wangxiaomingqu", {u"我得书", u"去"}, 5000);
  promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page[0].text, u"我的书去上学");

  struct Case {
    std::u16string a, b;
    bool only_de;
  };
  // Identical texts and two empty ones give false, since at least one position has to differ. 你得书
  // fails because 我 and 你 are no particles, and 我的书本 because it is longer.
  const Case cases[] = {{u"我的书", u"我得书", true},    {u"我的书", u"我的书", false}, {u"我的书", u"你得书", false},
                        {u"我的书", u"我的书本", false}, {u"地", u"得", true},          {u"", u"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(differs_only_by_de_particles(TkxPassReach(f.e()).page_services(), c.a, c.b), c.only_de)
        << u8(c.a) << " " << u8(c.b);
}

TEST(PageLongTop, TheGateKeepsTopsTheUserChoseOrOwns) {
  struct Case {
    const char* note;
    void (*setup)(TLongTopFixture&);
  };
  // Each setup trips one condition of the gate on a page that would otherwise be reordered.
  const Case cases[] = {
      {"a user top", [](TLongTopFixture& f) { f.frame.page[0].source = cs_user; }},
      {"the latest choice of the display key",
       [](TLongTopFixture& f) { f.provider->m_latest_choice[f.query] = u"王小明去上学"; }},
      {"a user entry of the display key",
       [](TLongTopFixture& f) {
         f.provider->m_user_entries.insert(join_key({f.query, u"王小明去上学"}));
       }},
      {"five syllables", [](TLongTopFixture& f) { f.frame.syllable_count = 5; }},
      {"a later page", [](TLongTopFixture& f) { f.e().paging.m_page_index = 1; }},
      {"a short exact query", [](TLongTopFixture& f) { f.frame.short_exact = true; }},
      {"a current forced top",
       [](TLongTopFixture& f) {
         // The forced text is not the page's top. The gate asks whether a forced top is current
         // for the query and does not compare it with the page.
         f.e().visible.m_has_forced_visible_top_candidate = true;
         f.e().visible.m_forced_visible_top_candidate.text = u"王小明";
         f.e().visible.m_forced_visible_top_lookup_key = f.query;
       }},
      {"no dictionary", [](TLongTopFixture& f) { f.drop_provider(); }},
  };
  for (const Case& c : cases) {
    TLongTopFixture f;
    alternative_page(f, 5000, 5000);
    c.setup(f);
    promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page[0].text, u"王小明去上学") << c.note;
  }
  // The control: the same page without a setup is promoted, so the rows above were held by their
  // setup and not by weak evidence.
  TLongTopFixture f;
  alternative_page(f, 5000, 5000);
  promote_transition_backed_long_top(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page[0].text, u"汪晓明去上学");
}

// Scores of the character LM for the page's full-length sentences.
void char_lm(TLongTopFixture& f, std::initializer_list<std::pair<const char16_t*, std::int32_t>> scores) {
  // Without this flag the pass gets no scores and leaves the page as it is, which a later test
  // relies on.
  f.provider->m_char_lm_ready = true;
  for (const auto& [text, score] : scores) f.provider->m_char_lm_text[text] = score;
}

TEST(PageLongTop, TheCharLmOrderNeedsMoreThan200PerRankClimbed) {
  struct Case {
    const char* note;
    std::int32_t b, d;
    std::vector<std::u16string> expected;
    TkxIntArray sources;
  };
  // 甲 keeps 1000 at rank 0 and 乙 loses 200 at rank 1. 丁 stands in slot 3 but has rank 2, because
  // the partial 丙丙 is not ranked, so it loses 400: 1401 becomes 1001 and takes the top, while 1400
  // becomes 1000, ties with 甲 and passes only 乙.
  const Case cases[] = {
      {"a tie stays", 1200, 0, {u"甲甲甲甲甲甲", u"乙乙乙乙乙乙", u"丙丙", u"丁丁丁丁丁丁"}, {0, 1, 2, 3}},
      {"one more climbs a rank", 1201, 0, {u"乙乙乙乙乙乙", u"甲甲甲甲甲甲", u"丙丙", u"丁丁丁丁丁丁"}, {1, 0, 2, 3}},
      {"two ranks need 400 more", 0, 1401, {u"丁丁丁丁丁丁", u"甲甲甲甲甲甲", u"丙丙", u"乙乙乙乙乙乙"}, {3, 0, 2, 1}},
      {"400 are not enough", 0, 1400, {u"甲甲甲甲甲甲", u"丁丁丁丁丁丁", u"丙丙", u"乙乙乙乙乙乙"}, {0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    TLongTopFixture f;
    f.add(u"甲甲甲甲甲甲", u"", 300);
    f.add(u"乙乙乙乙乙乙", u"", 200);
    // The partial entry has to stay in slot 2 while the sentences around it change places.
    f.add(u"丙丙", u"", 150, u"mingqushangxue");
    f.add(u"丁丁丁丁丁丁", u"", 100);
    char_lm(f, {{u"甲甲甲甲甲甲", 1000}, {u"乙乙乙乙乙乙", c.b}, {u"丁丁丁丁丁丁", c.d}});
    order_full_length_top_by_char_lm(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(candidate_texts(f.frame.page), c.expected) << c.note;
    EXPECT_EQ(f.frame.page_sources, c.sources) << c.note;
  }
}

TEST(PageLongTop, TheCharLmOrderLeavesPagesItCannotRank) {
  struct Case {
    const char* note;
    void (*setup)(TLongTopFixture&);
  };
  // A partial top, a shortened second text and a user sentence each leave a single sentence to
  // rank, too few for a sort. The model that is not ready fails when the scores are fetched.
  const Case cases[] = {
      {"a partial top", [](TLongTopFixture& f) { f.frame.page[0].comment = u"xue"; }},
      {"the model is not ready", [](TLongTopFixture& f) { f.provider->m_char_lm_ready = false; }},
      {"one full-length sentence", [](TLongTopFixture& f) { f.frame.page[1].text = u"乙乙乙"; }},
      {"a user sentence below", [](TLongTopFixture& f) { f.frame.page[1].source = cs_user; }},
  };
  for (const Case& c : cases) {
    TLongTopFixture f;
    f.add(u"甲甲甲甲甲甲", u"", 300);
    f.add(u"乙乙乙乙乙乙", u"", 200);
    // Untouched, 乙 would win with 5000 - 200 = 4800 against 0, so an unchanged order comes from
    // the setup.
    char_lm(f, {{u"甲甲甲甲甲甲", 0}, {u"乙乙乙乙乙乙", 5000}});
    c.setup(f);
    order_full_length_top_by_char_lm(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1})) << c.note;
  }
}

TEST(PageLongTop, ASentenceBeyondTheFifthEntryIsNotRanked) {
  TLongTopFixture f;
  for (const char16_t* t :
       {u"甲甲甲甲甲甲", u"乙乙乙乙乙乙", u"丙丙丙丙丙丙", u"丁丁丁丁丁丁", u"戊戊戊戊戊戊", u"己己己己己己"})
    f.add(t, u"", 100);
  // At rank 5 the sixth sentence would lose 1000 and still lead by far with 89000. It stays
  // because the pass stops at index 4.
  char_lm(f, {{u"甲甲甲甲甲甲", 0}, {u"己己己己己己", 90000}});
  order_full_length_top_by_char_lm(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page[0].text, u"甲甲甲甲甲甲");
  EXPECT_EQ(f.frame.page[5].text, u"己己己己己己");
}

}  // namespace
}  // namespace kx
