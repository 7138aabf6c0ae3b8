/*
 * Checks the particle tail tables, the span solver, the pronoun and connector sentence, and the
 * two path checks. Tests that need a dictionary fill the recording provider of a lookup fixture
 * first, then set up the key and construct the solver on the resulting context, since the solver
 * splits the key at construction. Expected scores are written as sums of entry weight, rank bonus
 * and length bonus, so each part of the formula can be told apart.
 */
#include "engine/sources/kx_sources_particle_tail.h"

#include <gtest/gtest.h>

#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;

TEST(ParticleTailTables, CharactersBySyllable) {
  TkxLookupFixture f(false);
  EXPECT_EQ(particle_tail_char(f.e().settings.m_config, u"ma"), u"吗");
  EXPECT_EQ(particle_tail_char(f.e().settings.m_config, u"le"), u"了");
  EXPECT_EQ(particle_tail_char(f.e().settings.m_config, u"liao"), u"了");
  EXPECT_EQ(particle_tail_char(f.e().settings.m_config, u"wa"), u"哇");
  EXPECT_EQ(particle_tail_char(f.e().settings.m_config, u"zhe"), u"");
  // The same configuration object is switched to the other variant, and ma must follow it on the
  // next call.
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_EQ(particle_tail_char(f.e().settings.m_config, u"ma"), u"嗎");
  EXPECT_TRUE(is_sentence_particle_tail_syllable(u"liao"));
  // de has the character 的 in the table but is not a sentence particle.
  EXPECT_FALSE(is_sentence_particle_tail_syllable(u"de"));
  EXPECT_TRUE(is_tail_function_char(TkxKeyReading(f.e()), u"第"));
  // The text begins with a member of the set but has two characters, so the first unit alone must
  // not decide.
  EXPECT_FALSE(is_tail_function_char(TkxKeyReading(f.e()), u"第一"));
  EXPECT_TRUE(is_pronoun_char(TkxKeyReading(f.e()), u"咱"));
  EXPECT_TRUE(is_connector_char(TkxKeyReading(f.e()), u"跟"));
  EXPECT_FALSE(is_connector_char(TkxKeyReading(f.e()), u"他"));
}

TEST(ParticleTailTables, MeasureWordTestTakesOneCodePoint) {
  EXPECT_TRUE(is_measure_word_char(u"爿"));
  EXPECT_TRUE(is_measure_word_char(u"个"));
  // Two measure words in a row are two units that form no surrogate pair, so the text is rejected
  // before the table is read.
  EXPECT_FALSE(is_measure_word_char(u"个个"));
  EXPECT_FALSE(is_measure_word_char(u"\U00020000"));  // a surrogate pair: one code point, not a measure word
  EXPECT_FALSE(is_measure_word_char(std::u16string(1, char16_t(0xD840))));  // a lone surrogate
  EXPECT_FALSE(is_measure_word_char(u""));
}

TEST(ParticleTailTables, CredibleDictionaryWeight) {
  // 400 is exactly four times the score and still passes; 401 in the next line is the first value
  // that fails.
  EXPECT_TRUE(has_credible_dict_weight(word(u"甲", 100, u"", 400)));
  EXPECT_FALSE(has_credible_dict_weight(word(u"甲", 100, u"", 401)));
  // With a score of 0 there is no ratio to test, so even 9000 is accepted.
  EXPECT_TRUE(has_credible_dict_weight(word(u"甲", 0, u"", 9000)));
  EXPECT_FALSE(has_credible_dict_weight(word(u"甲", 100, u"", 0)));
  EXPECT_FALSE(has_credible_dict_weight(word(u"甲", 100)));
}

// One row of the span test. Start and count index the syllables zhong, guo and ren, so start 1
// with count 2 means guoren.
struct TkxSpanCase {
  const char* note;
  // Exact lists by joined syllable key; a key left out has no exact entry.
  std::map<std::u16string, TkxCandidateList> exact;
  // The provider's compound support by text, which may exceed the 1800 the solver will add.
  std::map<std::u16string, std::int32_t> tail_support;
  std::int32_t start;
  std::int32_t count;
  // Passed as the tail support flag; when false, the support table above must have no effect.
  bool tail;
  std::u16string text;  // empty: no answer
  std::int32_t score;
};

// In the tie row 过人 has 1000 + 768 and 国人 has 1096 + 672, both 1768, and 国人 sorts first. In the
// row with 过人 in front, 国人 wins by 1672 to 1668, which any support for 过人 would overturn. The
// split rows come to 1768 + 1268 + 2304 + 4096 = 9436, well above the 200 + 768 of the weak word.
TEST(ParticleTailSpan, SolvesASpanFromExactEntriesOrTwoSpans) {
  // Key zhongguoren: zhong guo ren.
  const std::vector<TkxSpanCase> cases = {
      {"an entry just below the strongest gets its compound tail support, at most 1800",
       {{u"guoren", {fake_candidate(u"国人", 1000), fake_candidate(u"过人", 900)}}},
       {{u"过人", 2500}},
       1,
       2,
       true,
       u"过人",
       900 + 7 * 96 + 1800},
      {"more than 1400 below the strongest gets nothing",
       {{u"guoren", {fake_candidate(u"国人", 3000), fake_candidate(u"过人", 1500)}}},
       {{u"过人", 2500}},
       1,
       2,
       true,
       u"国人",
       3000 + 8 * 96},
      {"the first eligible entry never gets the bonus",
       {{u"guoren", {fake_candidate(u"过人", 900), fake_candidate(u"国人", 1000)}}},
       {{u"过人", 2500}},
       1,
       2,
       true,
       u"国人",
       1000 + 7 * 96},
      {"without tail support nothing is added",
       {{u"guoren", {fake_candidate(u"国人", 1000), fake_candidate(u"过人", 900)}}},
       {{u"过人", 2500}},
       1,
       2,
       false,
       u"国人",
       1000 + 8 * 96},
      {"equal scores go to the text that sorts first",
       {{u"guoren", {fake_candidate(u"过人", 1000), fake_candidate(u"国人", 1096)}}},
       {},
       1,
       2,
       false,
       u"国人",
       1096 + 7 * 96},
      {"two-syllable entries need a user source or a credible weight",
       {{u"guoren", {word(u"国人", 100, u"", 401)}}},
       {},
       1,
       2,
       false,
       u"",
       0},
      {"three syllables without a word are solved as two spans",
       {{u"zhongguo", {fake_candidate(u"中国", 1000)}},
        {u"ren", {fake_candidate(u"人", 500)}},
        {u"zhong", {fake_candidate(u"中", 500)}},
        {u"guoren", {fake_candidate(u"国人", 1000)}}},
       {},
       0,
       3,
       false,
       u"中国人",
       (1000 + 768) + (500 + 768) + 9 * 256 + 4096},
      {"a weak three-syllable word still tries the splits",
       {{u"zhongguoren", {fake_candidate(u"钟国仁", 200)}},
        {u"zhongguo", {fake_candidate(u"中国", 1000)}},
        {u"ren", {fake_candidate(u"人", 500)}}},
       {},
       0,
       3,
       false,
       u"中国人",
       (1000 + 768) + (500 + 768) + 9 * 256 + 4096},
  };
  for (const TkxSpanCase& row : cases) {
    // Each row gets a new fixture, so lists cached for one row cannot answer the next.
    TkxLookupFixture f(false);
    f.provider->m_exact = row.exact;
    f.provider->m_compound_tail_support = row.tail_support;
    TkxCandidateBuildContext& ctx = f.set_up(u"zhongguoren");
    TkxParticleTailSolver solver(ctx);
    // The rows' start and count make sense only for a split into three syllables, so anything else
    // stops the test.
    ASSERT_EQ(solver.syllable_total(), 3) << row.note;
    TkxParticleSpanAnswer answer;
    const bool found = solver.solve_particle_tail_span(row.start, row.count, false, row.tail, answer);
    EXPECT_EQ(found, !row.text.empty()) << row.note;
    if (!found) continue;
    EXPECT_EQ(answer.text, row.text) << row.note;
    EXPECT_EQ(answer.score, row.score) << row.note;
  }
}

// The four-syllable span may be cut as 3 + 1 or 2 + 2. The planted 我 and 们走吧 would fit together
// only as 1 + 3, so the solver has to report no answer.
TEST(ParticleTailSpan, FourSyllablesAreNeverSplitAsOnePlusTheRest) {
  TkxLookupFixture f(false);
  // Only 1 + 3 could spell the span; 3 + 1 and 2 + 2 have no parts.
  f.provider->m_exact = {{u"wo", {fake_candidate(u"我", 900)}}, {u"menzouba", {fake_candidate(u"们走吧", 900)}}};
  TkxParticleTailSolver solver(f.set_up(u"womenzouba"));
  TkxParticleSpanAnswer answer;
  EXPECT_FALSE(solver.solve_particle_tail_span(0, 4, false, false, answer));
}

TEST(ParticleTailCompositions, PronounAndConnectorOnlyForFourToSixSyllables) {
  const std::map<std::u16string, TkxCandidateList> exact = {{u"wo", {fake_candidate(u"我", 500)}},
                                                            {u"he", {fake_candidate(u"和", 400)}},
                                                            {u"ni", {fake_candidate(u"你", 500)}},
                                                            {u"pengyou", {fake_candidate(u"朋友", 800)}},
                                                            {u"pengyoumen", {fake_candidate(u"朋友们", 800)}}};
  struct Row {
    std::u16string key;
    std::u16string text;
  };
  // The last key has three syllables, one too few, and must fail although all of its characters
  // are listed. The other two have four and five and expect 26276 and 42660 points.
  for (const Row& row :
       std::vector<Row>{{u"wohepengyou", u"我和朋友"}, {u"wohepengyoumen", u"我和朋友们"}, {u"woheni", u""}}) {
    TkxLookupFixture f(false);
    f.provider->m_exact = exact;
    TkxParticleTailSolver solver(f.set_up(row.key));
    TkxComposedSentence out;
    EXPECT_EQ(solver.compose_pronoun_connector_sentence(out), !row.text.empty()) << u8(row.key);
    if (row.text.empty()) continue;
    EXPECT_EQ(out.text, row.text);
    const std::int32_t n = solver.syllable_total();
    // 我 500 + 32 x 48, 和 400 + 32 x 48, the word 800 + 32 x 32, (n - 3) x 16384 + 4096.
    EXPECT_EQ(out.score, 2036 + 1936 + 1824 + (n - 3) * 16384 + 4096);
    // 我 and 和 are one UTF-16 unit each, so dropping two units leaves the word as the third
    // segment.
    EXPECT_EQ(out.path, seg_path({u"我", u"和", row.text.substr(2)}));
  }
}

TEST(ParticleTailPaths, OrphanCharactersAndComposedThreeCharacterSegments) {
  TkxLookupFixture f(false);
  // 我们奏 is planted as a word for the first three syllables, while 我们走 is not, though its parts 我们
  // and 走 are. That difference decides the three-character checks below.
  f.provider->m_exact = {{u"women", {fake_candidate(u"我们", 900)}},
                         {u"zou", {fake_candidate(u"走", 500)}},
                         {u"womenzou", {fake_candidate(u"我们奏", 900)}}};
  TkxParticleTailSolver solver(f.set_up(u"womenzouba"));
  // 罢 is neither in the function set nor among the measure words, so as a segment of its own it
  // counts as an orphan.
  EXPECT_TRUE(solver.path_has_orphan_single_char(seg_path({u"我们走", u"罢"})));
  EXPECT_FALSE(solver.path_has_orphan_single_char(seg_path({u"我们走", u"个"})));  // a measure word
  EXPECT_FALSE(solver.path_has_orphan_single_char(seg_path({u"我们走", u"就"})));  // a function character
  EXPECT_FALSE(solver.path_has_orphan_single_char(u"罢"));                         // one segment
  // 我们走 covers wo men zou, has no entry of its own and splits into the listed 我们 and 走.
  EXPECT_TRUE(solver.path_has_composed_three_char_segment(seg_path({u"我们走", u"吧"})));
  EXPECT_FALSE(solver.path_has_composed_three_char_segment(seg_path({u"我们奏", u"吧"})));  // a word of its span
  EXPECT_FALSE(solver.path_has_composed_three_char_segment(seg_path({u"我们就", u"吧"})));  // ends in 就
}

}  // namespace
}  // namespace kx
