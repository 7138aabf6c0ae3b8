/*
 * Checks the gates and option weights, then the short-span readings built on them. Most tests run
 * a table of rows, or a few direct calls, against a fixture whose exact entries and provider
 * readings are chosen so that one rule decides each result. The entry order in those maps matters,
 * because the ranked test works by position. The last test compares answers kept within one run
 * with answers from separate runs.
 */
#include "engine/solvers/kx_solvers_lattice_gates.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/solvers/kx_solvers_lattice_readings.h"
#include "engine/solvers/testing/kx_lattice_fixture.h"

namespace kx {
namespace {

using testing::TkxLatticeFixture;
using testing::weighted;

TEST(LatticeGates, CharacterListsHoldTheirDeclaredCounts) {
  // Changing a character list changes these numbers, so an accidental loss or doubling of a
  // character is noticed.
  EXPECT_EQ(common_single_char_count(), 67);
  EXPECT_EQ(prefix_single_char_count(), 42);
  EXPECT_EQ(light_single_char_count(), 38);
}

TEST(LatticeGates, OptionWeightTakesHalfTheDictionaryWeightAndDampsShortTexts) {
  struct Row {
    const char* note;
    TkxCandidate item;
    bool fuzzy_on;
    std::int32_t weight;
  };
  // Used twice: with fuzzy matching on it counts 0, and with it off the dictionary weight of 900
  // applies, damped to 66 + 240 = 306.
  TkxCandidate fuzzy_zero = weighted(u"词语", 900);
  fuzzy_zero.score = 0;
  fuzzy_zero.fuzzy_cost = 1;
  // Its own 500 is damped to 26 + 240 = 266. Had half the dictionary weight been used, the result
  // would be 316.
  TkxCandidate fuzzy_scored = weighted(u"词语", 2000);
  fuzzy_scored.score = 500;
  fuzzy_scored.fuzzy_cost = 1;
  // Three characters keep the text clear of damping, so the expected 1000 shows the lift to half
  // the dictionary weight alone.
  TkxCandidate half = weighted(u"三个字", 2000);
  half.score = 300;
  TkxCandidate unweighted_zero = rule_candidate(u"三个字", 0);
  const std::vector<Row> rows = {
      {"one character of 780 counts 230", weighted(u"字", 780), false, 230},
      {"one character of 1380 counts 280", weighted(u"字", 1380), false, 280},
      {"two characters of 1240 count 340", weighted(u"词语", 1240), false, 340},
      {"three characters keep their weight", weighted(u"三个字", 1240), false, 1240},
      {"a low score is raised to half the dictionary weight", half, false, 1000},
      {"no score and no dictionary weight count 0", unweighted_zero, false, 0},
      {"a fuzzy item without score counts 0", fuzzy_zero, true, 0},
      {"a fuzzy item keeps its own score, damped", fuzzy_scored, true, 266},
      {"with fuzzy matching off the cost does not matter", fuzzy_zero, false, 306},
  };
  TkxLatticeFixture f;
  for (const Row& row : rows) {
    // The settings are shared by all rows, so both the switch and the rules are set anew each
    // time; the last row relies on fuzzy matching being off again.
    TkxEngineConfig& config = f.e().settings.m_config;
    config.fuzzy_pinyin_enabled = row.fuzzy_on;
    config.fuzzy_pinyin_rules = {};
    if (row.fuzzy_on) config.fuzzy_pinyin_rules.include(static_cast<TkxFuzzyPinyinRule>(0));
    TkxSegmentPathLatticeContext& lc = f.run_state(u"womende", {});
    EXPECT_EQ(lattice_option_weight(lc, row.item), row.weight) << row.note;
  }
}

TEST(LatticeGates, SingleCharacterReadingsPassTheFixedCharacterTheListsOrTheRankedTest) {
  struct Row {
    const char* note;
    std::u16string key;  // sets the build's syllable count
    bool traditional;
    std::u16string syllable;
    std::u16string character;
    std::int32_t weight;
    bool accepted;
  };
  // The rows follow the order of the gate: fixed character, common list, then the ranked test with
  // its syllable count, its minimum weight of 560 and its 85% rule.
  const std::vector<Row> rows = {
      {"hui has a fixed character and is no function syllable: 會 under traditional", u"womende", true, u"hui", u"會",
       0, true},
      {"... and 会 is then rejected", u"womende", true, u"hui", u"会", 0, false},
      {"zai takes its fixed 在", u"womende", false, u"zai", u"在", 0, true},
      {"zai is a function syllable: 再 goes on to the common list", u"womende", false, u"zai", u"再", 0, true},
      {"a rare character with fewer than five syllables is never taken", u"womende", false, u"ren", u"仁", 900, false},
      {"with five syllables a strong ranked reading is taken", u"womendepengyou", false, u"ren", u"仁", 900, true},
      {"... but not below 560", u"womendepengyou", false, u"ren", u"仁", 500, false},
      {"a character ranked fifth needs 85% of the top weight", u"womendepengyou", false, u"ren", u"忍", 700, false},
      {"... and passes at 85%", u"womendepengyou", false, u"ren", u"忍", 850, true},
  };
  TkxLatticeFixture f;
  // The ranked test asks the provider before it looks at ranks, so both rare characters must be
  // registered as readings of ren.
  f.fixture.provider->m_char_readings = {u"ren|仁", u"ren|忍"};
  // The order puts 仁 fourth, where rank alone is enough, and 忍 fifth, where the weight is compared
  // with the 1000 of 人.
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"ren",
       {weighted(u"人", 1000), weighted(u"任", 900), weighted(u"认", 800), weighted(u"仁", 700),
        weighted(u"忍", 600)}}};
  for (const Row& row : rows) {
    f.e().settings.m_config.dictionary_variant = row.traditional ? dv_traditional : dv_simplified;
    TkxSegmentPathLatticeContext& lc = f.run_state(row.key, exact);
    // The weight comes from the row, not from the entries: 忍 is stored with 600 but passes with
    // 850, since 850 * 100 equals 1000 * 85.
    EXPECT_EQ(accept_single_char_option(lc, row.syllable, row.character, row.weight), row.accepted) << row.note;
  }
}

TEST(LatticeGates, ASyllablesSingleCharactersAreItsLeadingOneCharacterEntries) {
  // The comment marks the entry as partial, so it must be skipped although its text is a single
  // character.
  TkxCandidate partial = weighted(u"事", 900);
  partial.comment = u"qing";
  // Nine entries, one more than is read. The blanks around 十 also check that the trimmed text is
  // what gets stored.
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"shi",
       {weighted(u"是", 1000), weighted(u"时间", 950), partial, weighted(u" 十 ", 800), weighted(u" ", 700),
        weighted(u"市", 600), weighted(u"式", 500), weighted(u"世", 400), weighted(u"视", 300)}}};
  TkxLatticeFixture f;
  TkxSegmentPathLatticeContext& lc = f.run_state(u"shishi", exact);
  TkxSyllableSingleChars chars;
  ASSERT_TRUE(syllable_single_chars(lc, u"shi", chars));
  // Two characters, a partial and a blank text are none; the ninth entry lies past the eight read.
  const std::vector<std::u16string> texts(chars.texts.begin(), chars.texts.begin() + chars.count);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"是", u"十", u"市", u"式", u"世"}));
  // The weights must stay in step with the texts after skipped entries, so 800 belongs to 十 and
  // not to 时间.
  const std::vector<std::int32_t> weights(chars.weights.begin(), chars.weights.begin() + chars.count);
  EXPECT_EQ(weights, (std::vector<std::int32_t>{1000, 800, 600, 500, 400}));
}

TEST(LatticeReadings, BestReadingsOfShortSpans) {
  TkxLatticeFixture f;
  // Heavier than both other words for women, so only its user source can keep it from winning.
  TkxCandidate user_word = weighted(u"沃门", 5000);
  user_word.source = cs_user;
  // The heaviest entry for de and for shi is one the gate refuses, so picking by weight alone
  // would give 嘚 and 十.
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"de", {weighted(u"的", 800), weighted(u"得", 900), weighted(u"嘚", 2000)}},
      {u"women", {user_word, weighted(u"我们", 1000), weighted(u"窝们", 1000)}},
      {u"shi", {weighted(u"十", 2000), weighted(u"是", 1000)}},
  };
  // Four syllables, one short of the five at which ranked readings are allowed.
  TkxSegmentPathLatticeContext& lc = f.run_state(u"womendeshi", exact);
  // wo has a fixed character and is no function syllable: no lookup needed.
  TkxLatticeReading r = lattice_best_single_char(lc, u"wo");
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.text, u"我");
  EXPECT_EQ(r.weight, 960);
  // de is a function syllable: the heaviest accepted character wins (嘚 is on
  // no list and the build has fewer than five syllables).
  r = lattice_best_single_char(lc, u"de");
  EXPECT_EQ(r.text, u"得");
  EXPECT_EQ(r.weight, 900);
  // shi: 十 is neither the fixed character nor common.
  r = lattice_best_single_char(lc, u"shi");
  EXPECT_EQ(r.text, u"是");
  // The user word is not eligible; the first of two equal weights stays.
  r = lattice_best_two_char_word(lc, 0);
  EXPECT_EQ(r.text, u"我们");
  EXPECT_EQ(r.weight, 1000);
  // A particle split of three syllables: word + particle character.
  r = particle_split_option(lc, 0, 3);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.text, u"我们得");
  // Equals the 1000 of 我们 plus the 900 of 得.
  EXPECT_EQ(r.weight, 1900);
  EXPECT_EQ(r.bonus, 2400);
}

TEST(LatticeReadings, ASyllablesSingleCharacterAskedAgainIsWhatAFreshRunReads) {
  // The run keeps each syllable's answer: asked in any order and again, every
  // syllable must get the answer a fresh run gives it, and one syllable's
  // answer never stands for another's.
  TkxLatticeFixture f;
  // 仁 is not on the common list, so it needs this reading to pass the ranked test and beat 人 with
  // 900 against 800.
  f.fixture.provider->m_char_readings = {u"ren|仁"};
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"de", {weighted(u"的", 800), weighted(u"得", 900), weighted(u"嘚", 2000)}},
      {u"shi", {weighted(u"十", 2000), weighted(u"是", 1000)}},
      {u"ren", {weighted(u"仁", 900), weighted(u"人", 800)}},
      {u"xian", {weighted(u"先", 700)}},
  };
  const std::u16string key = u"womendepengyou";  // five syllables: ranked readings count
  // Known syllables, an unknown one and the empty one are mixed, and several come back later, so a
  // kept miss is tested as well as a kept hit.
  const std::vector<std::u16string> asked = {u"de", u"wo",  u"shi", u"de",  u"ren", u"xian", u"zzz",
                                             u"",   u"ren", u"wo",  u"shi", u"zzz", u"de"};
  // Holds copies of the readings, each from its own run_state call, so they stay valid when the
  // next run is set up.
  std::map<std::u16string, TkxLatticeReading> fresh;
  for (const std::u16string& syllable : asked)
    fresh[syllable] = lattice_best_single_char(f.run_state(key, exact), syllable);
  // These fixed expectations keep the comparison below from passing merely because both sides are
  // equally empty.
  EXPECT_EQ(fresh[u"de"].text, u"得");
  EXPECT_EQ(fresh[u"ren"].text, u"仁");
  EXPECT_FALSE(fresh[u"zzz"].found);
  // All the questions below go to this one run, so a repeated syllable can be answered from what
  // the run has kept.
  TkxSegmentPathLatticeContext& lc = f.run_state(key, exact);
  for (const std::u16string& syllable : asked) {
    const TkxLatticeReading r = lattice_best_single_char(lc, syllable);
    const TkxLatticeReading& want = fresh[syllable];
    EXPECT_EQ(r.found, want.found) << u8(syllable);
    EXPECT_EQ(r.text, want.text) << u8(syllable);
    EXPECT_EQ(r.weight, want.weight) << u8(syllable);
  }
}

}  // namespace
}  // namespace kx
