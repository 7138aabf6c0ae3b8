/*
 * Runs the candidate-row filler over hand-made rows and compares the fields it sets with expected
 * values. The rows cover complete and partial matches, a length mismatch, an empty text, a blank
 * comment and a user word. Some fields the filler must not touch are checked as well.
 */
#include "engine/models/kx_long_ranker_features.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testing/kx_candidate_rows.h"

namespace kx {
namespace {

// A row whose dictionary weight is kept even where has_weight is false, so a
// case shows that the flag alone decides.
TkxCandidate row(std::u16string text, std::u16string comment, std::int32_t score, bool has_weight, std::int32_t weight,
                 TkxCandidateSource source = cs_rule) {
  TkxCandidate c =
      testing::with_dict_weight(testing::rule_candidate(std::move(text), score, std::move(comment)), weight);
  // Set after the weight, so the flag ends as the case asks, whatever the helper did with it.
  c.has_dict_weight = has_weight;
  return testing::with_source(c, source);
}

TEST(LongRankerFeatures, TheCandidatesOwnFields) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    std::int32_t legacy_rank;
    std::int32_t syllables;
    std::int32_t text_units, comment_length, unit_delta, score_per_unit, dict_weight_per_unit;
    bool complete, partial, complete_user, complete_dictionary;
  };
  // In the first row 800/4 is 200 and 90/4 is cut to 22. The partial row's comment trims to "tian
  // qi", length 7, and two characters for four syllables give -2. The user word holds a surrogate
  // pair that counts as one character, so three UTF-16 units make two text units and 10/2 is 5;
  // with no dictionary weight it is complete_user but not complete_dictionary.
  const Case cases[] = {
      {"a whole-query dictionary row", row(u"今天天气", u"", 800, true, 90), 1, 4, 4, 0, 0, 200, 22, true, false, false,
       true},
      {"-7 over two characters truncates toward zero", row(u"你好", u"", -7, true, -7), 2, 2, 2, 0, 0, -3, -3, true,
       false, false, true},
      {"an empty text", row(u"", u"", 50, false, 9), 3, 2, 0, 0, -2, 0, 0, false, false, false, false},
      {"a partial row: its comment is the uncovered pinyin", row(u"今天", u" tian qi ", 300, true, 40), 1, 4, 2, 7, -2,
       150, 20, false, true, false, false},
      {"a comment of blanks only is no comment", row(u"今天", u" \t", 300, false, 0), 1, 2, 2, 0, 0, 150, 0, true,
       false, false, false},
      {"one character more than the query has syllables", row(u"今天好", u"", 90, true, 30), 4, 2, 3, 0, 1, 30, 10,
       false, false, false, false},
      {"a user word", row(u"\U00020000好", u"", 10, false, 0, cs_user), 1, 2, 2, 0, 0, 5, 0, true, false, true, false},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so no value carries over from the row before.
    TkxLongFinalRankerFeatures f;
    f.chain_rank = 7;  // fields of other sources are left alone
    fill_long_final_ranker_candidate_fields(c.candidate, c.legacy_rank, c.syllables, f);
    EXPECT_EQ(f.candidate_score, c.candidate.score) << c.note;
    EXPECT_EQ(f.dict_weight, c.candidate.dict_weight) << c.note;
    EXPECT_EQ(f.has_dict_weight, c.candidate.has_dict_weight) << c.note;
    EXPECT_EQ(f.source_user, c.candidate.source == cs_user) << c.note;
    EXPECT_EQ(f.legacy_rank, c.legacy_rank) << c.note;
    EXPECT_EQ(f.legacy_top, c.legacy_rank == 1) << c.note;
    EXPECT_EQ(f.input_syllable_count, c.syllables) << c.note;
    EXPECT_EQ(f.text_units, c.text_units) << c.note;
    EXPECT_EQ(f.comment_length, c.comment_length) << c.note;
    EXPECT_EQ(f.unit_delta, c.unit_delta) << c.note;
    EXPECT_EQ(f.score_per_unit, c.score_per_unit) << c.note;
    EXPECT_EQ(f.dict_weight_per_unit, c.dict_weight_per_unit) << c.note;
    EXPECT_EQ(f.complete_match, c.complete) << c.note;
    EXPECT_EQ(f.partial_match, c.partial) << c.note;
    EXPECT_EQ(f.complete_user, c.complete_user) << c.note;
    EXPECT_EQ(f.complete_dictionary, c.complete_dictionary) << c.note;
    EXPECT_EQ(f.chain_rank, 7) << c.note;
    // These two start false and must stay so, even for the rows whose source is cs_rule.
    EXPECT_FALSE(f.source_rule_fallback) << c.note;
    EXPECT_FALSE(f.complete_chain) << c.note;
  }
}

}  // namespace
}  // namespace kx
