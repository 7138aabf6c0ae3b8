/*
 * Exercises the scoring rules and the final order without opening a store. The bonus, parameter
 * and comparison functions depend only on their arguments, so tables of cases drive them directly,
 * while the single-character cap runs on a lookup state filled by hand. Expected numbers are
 * written out as literals, so changing a factor, cap or rounding rule in the passes means changing
 * the matching rows here.
 */
#include "dictionary/kx_store_main_rerank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/testing/kx_candidate_rows.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

// A query, the characters and syllables of a candidate, its weight and the
// bonus the pattern gives it.
struct PatternBonusCase {
  std::u16string query;
  Strings characters, syllables;
  std::int32_t weight, bonus;
};

// Builds a rule candidate first and then overrides its source, so a case needs to name only the
// properties it is about.
TkxCandidate ranked(std::u16string text, std::int32_t score, TkxCandidateSource source = cs_rule,
                    std::u16string comment = {}) {
  return testing::with_source(testing::rule_candidate(std::move(text), score, std::move(comment)), source);
}

TEST(MainRerankTest, FinalOrderBreaksTiesBySourceCommentLengthThenText) {
  // In the source and comment rows the expected winner has the longer text, so a comparison that
  // looked at length too early would fail. The ASCII row pairs aB with Ac, which a case-sensitive
  // comparison would put the other way round.
  const struct {
    const char* why;
    TkxCandidate first, second;
  } cases[] = {
      {"higher score", ranked(u"乙", 11), ranked(u"甲", 10, cs_user)},
      {"user before rule", ranked(u"乙乙", 10, cs_user), ranked(u"甲", 10)},
      {"rule before wubi", ranked(u"乙乙", 10), ranked(u"甲", 10, cs_wubi)},
      {"rule before quick input", ranked(u"乙乙", 10), ranked(u"甲", 10, cs_quick_input)},
      {"no comment first", ranked(u"乙乙", 10), ranked(u"甲", 10, cs_rule, u"ma")},
      {"shorter text", ranked(u"乙", 10), ranked(u"甲甲", 10)},
      {"text ignoring ASCII case", ranked(u"aB", 10, cs_rule, u"x"), ranked(u"Ac", 10, cs_rule, u"x")},
      {"then comment", ranked(u"ab", 10, cs_rule, u"X1"), ranked(u"AB", 10, cs_rule, u"x2")},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(main_lookup_candidate_before(c.first, c.second)) << c.why;
    // Checking the reverse direction catches a comparison that answers true both ways, which would
    // break the sort.
    EXPECT_FALSE(main_lookup_candidate_before(c.second, c.first)) << c.why;
    // The list starts in the wrong order, so a sort that moved nothing would fail.
    TkxCandidateList list = {c.second, c.first};
    sort_candidate_list_by_score(list);
    EXPECT_EQ(list.front().text, c.first.text) << c.why;
  }
  // Equal in every key: neither comes first.
  EXPECT_FALSE(main_lookup_candidate_before(ranked(u"ab", 1), ranked(u"AB", 1)));
}

TEST(MainRerankTest, ReduplicatedPairBonus) {
  // The last two rows break the length rules: three characters for two letters, and a query of a
  // single letter.
  const PatternBonusCase cases[] = {
      {u"mm", {u"妈", u"妈"}, {u"ma", u"ma"}, 1000, 1010},                    // nearest(850) + 160
      {u"ttt", {u"天", u"天", u"天"}, {u"tian", u"tian", u"tian"}, 10, 168},  // nearest(8.5) is 8
      {u"zz", {u"转", u"转"}, {u"zhuan", u"zhuan"}, 100, 245},                // zh answers to z
      {u"mm", {u"妈", u"妹"}, {u"ma", u"mei"}, 1000, 0},                      // different characters
      {u"mm", {u"妈", u"妈"}, {u"ma", u"mo"}, 1000, 0},                       // different syllables
      {u"mn", {u"妈", u"妈"}, {u"ma", u"ma"}, 1000, 0},                       // two letters
      {u"aa", {u"啊", u"啊"}, {u"a", u"a"}, 1000, 0},                         // no initial
      {u"mm", {u"妈", u"妈", u"妈"}, {u"ma", u"ma", u"ma"}, 1000, 0},
      {u"m", {u"妈"}, {u"ma"}, 1000, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reduplicated_pair_bonus(c.query, c.characters, c.syllables, c.weight), c.bonus) << u8(c.query);
}

TEST(MainRerankTest, AbbPatternBonus) {
  // The zero rows each break one condition or more: the third repeats the wrong character, the
  // fourth has equal syllables but different characters, and the fifth is too short.
  const PatternBonusCase cases[] = {
      {u"lyy", {u"绿", u"油", u"油"}, {u"lv", u"you", u"you"}, 500, 1000},   // nearest(300) + 700
      {u"hhh", {u"红", u"彤", u"彤"}, {u"hong", u"tong", u"tong"}, 500, 0},  // letters must spell the initials
      {u"lyy", {u"绿", u"油", u"绿"}, {u"lv", u"you", u"lv"}, 500, 0},
      {u"lyy", {u"绿", u"油", u"游"}, {u"lv", u"you", u"you"}, 500, 0},
      {u"ly", {u"绿", u"油"}, {u"lv", u"you"}, 500, 0},
      {u"shh", {u"湿", u"乎", u"乎"}, {u"shi", u"hu", u"hu"}, 5, 703},  // nearest(3.0); sh answers to s
  };
  for (const auto& c : cases)
    EXPECT_EQ(abb_pattern_bonus(c.query, c.characters, c.syllables, c.weight), c.bonus) << u8(c.query);
}

TEST(MainRerankTest, InterjectionBonusFollowsTheUserScript) {
  const struct {
    char16_t letter;
    std::u16string character;
    bool traditional;
    std::int32_t bonus;
  } cases[] = {
      {u'a', u"啊", false, 220}, {u'a', u"阿", true, 80}, {u'a', u"吖", false, 40}, {u'e', u"呃", false, 240},
      {u'e', u"详", false, 180}, {u'e', u"详", true, 0},  {u'e', u"詳", true, 180}, {u'e', u"詳", false, 0},
      {u'e', u"饿", true, 0},    {u'e', u"餓", true, 80}, {u'e', u"哦", false, 60}, {u'o', u"哦", false, 240},
      {u'o', u"喔", true, 160},  {u'a', u"哦", false, 0}, {u'i', u"啊", false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(interjection_bonus(c.letter, c.character, c.traditional), c.bonus)
        << u8(c.character) << " traditional=" << c.traditional;
}

TEST(MainRerankTest, ShortJianpinParametersByLength) {
  // Both rows are repeated in full because the parameters are filled by position, where two
  // swapped values would still compile.
  const struct {
    std::int32_t letters;
    double commonness_scale, followup_scale;
    std::int32_t followup_cap;
    double char_weight_factor;
    std::int32_t char_weight_cap;
  } cases[] = {{2, 68.0, 20.0, 180, 0.5, 420}, {3, 88.0, 28.0, 200, 0.32, 300}};
  for (const auto& c : cases) {
    // Adds the letter count to any failure message from this round of the loop.
    SCOPED_TRACE(c.letters);
    const TkxShortJianpinRerankParams params = short_jianpin_rerank_params(c.letters);
    EXPECT_DOUBLE_EQ(params.commonness_scale, c.commonness_scale);
    EXPECT_DOUBLE_EQ(params.followup_scale, c.followup_scale);
    EXPECT_EQ(params.followup_cap, c.followup_cap);
    EXPECT_DOUBLE_EQ(params.char_weight_factor, c.char_weight_factor);
    EXPECT_EQ(params.char_weight_cap, c.char_weight_cap);
  }
}

// Covers both outcomes of the pass: scores pulled under the lowest character of the letter itself,
// and an untouched list when there is no such character.
TEST(MainRerankTest, CapLooseSingleCharsKeepsOtherReadingsBelowTheLetter) {
  TkxMainLookupState st;
  st.query = u"a";
  st.is_full = true;
  st.one_letter = true;
  // The lowest character read as a is 阿 with 650, so the ceiling is 649. 爱 starts above it and 安
  // below; the last two score higher still but are exempt, one by its comment and one by its
  // length.
  st.candidates = {ranked(u"爱", 900),
                   ranked(u"啊", 700),
                   ranked(u"阿", 650),
                   ranked(u"安", 640),
                   ranked(u"吖", 990, cs_rule, u"note"),
                   ranked(u"阿姨", 995)};
  st.text_pinyin = {{u"爱", u"ai"}, {u"啊", u"a"}, {u"阿", u"a"}, {u"安", u"an"}, {u"吖", u"ya"}, {u"阿姨", u"a'yi"}};
  cap_loose_single_chars(st);
  // Scores can be read by position because the pass edits candidates in place and leaves sorting
  // to a later step.
  const std::vector<std::int32_t> scores = {st.candidates[0].score, st.candidates[1].score, st.candidates[2].score,
                                            st.candidates[3].score, st.candidates[4].score, st.candidates[5].score};
  // Ceiling 649: 爱 is capped, 安 already lies below; a commented or
  // multi-character ranked is left alone.
  EXPECT_EQ(scores, (std::vector<std::int32_t>{649, 700, 650, 640, 990, 995}));

  // Without any character of the letter itself nothing is capped.
  st.candidates = {ranked(u"爱", 900), ranked(u"安", 800)};
  // 安 has no pinyin entry here, which alone would make it subject to the cap; only the absence of
  // a character read as a spares it. The query and flags carry over from the first half.
  st.text_pinyin = {{u"爱", u"ai"}};
  cap_loose_single_chars(st);
  EXPECT_EQ(st.candidates[0].score, 900);
  EXPECT_EQ(st.candidates[1].score, 800);
}

}  // namespace
}  // namespace kx
