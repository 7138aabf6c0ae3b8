/*
 * Pins the class sizes, the junction bonuses and the tail bonuses to exact numbers. The junction
 * rows need only two strings, while the tail rows run against a fixture lattice whose small
 * dictionary decides which word follows each position.
 */
#include <gtest/gtest.h>

#include "engine/solvers/kx_solvers_lattice_junction.h"
#include "engine/solvers/testing/kx_lattice_fixture.h"

namespace kx {
namespace {

using testing::TkxLatticeFixture;
using testing::weighted;

// Adding or removing a character in a table has to be matched by a new count here.
TEST(LatticeJunction, CharacterClassesHoldTheirDeclaredCounts) {
  EXPECT_EQ(verb_start_char_count(), 73);
  EXPECT_EQ(place_unit_char_count(), 44);
  EXPECT_EQ(noun_start_char_count(), 51);
}

TEST(LatticeJunction, JunctionRuleByTheLastCharacterBeforeAndTheFirstAfter) {
  struct Row {
    std::u16string prev, text;
    std::int32_t bonus;
  };
  // 属于 and 我的 show that only the last character before the junction counts. 事 starts a noun but is
  // no place character, so 与 before 事情 stays at 0.
  const std::vector<Row> rows = {
      {u"属于", u"人民", 5200}, {u"与", u"上面", -2600}, {u"与", u"事情", 0},   {u"在", u"地方", 2800},
      {u"再", u"上", -2400},    {u"地", u"做", 4200},    {u"地", u"人", -3600}, {u"的", u"做", -1800},
      {u"我的", u"人", 2600},   {u"的", u"好", 0},       {u"到", u"上", 2400},  {u"道", u"东", -1800},
      {u"我", u"人", 0},        {u"", u"人", 0},         {u"的", u"", 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(junction_char_rule_bonus(row.prev, row.text), row.bonus) << u8(row.prev + u"|" + row.text);
}

TEST(LatticeJunction, TailRuleLooksAtTheNextWordOfTheKey) {
  struct Row {
    const char* note;
    std::u16string syllable, text;
    std::int32_t end;
    std::int32_t bonus;
  };
  // Syllables: hao de ren zuo shi de; 人 follows at 2, 做事 at 3, nothing after 6.
  TkxLatticeFixture f;
  // From position 3 the three-syllable span has no entry, so the search falls back to zuoshi and
  // yields 做, a verb start.
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"renzuo", {weighted(u"人做", 300)}},
      {u"zuoshi", {weighted(u"做事", 900)}},
  };
  TkxSegmentPathLatticeContext& lc = f.run_state(u"haoderenzuoshide", exact);
  const std::vector<Row> rows = {
      {"的 before a noun-start character", u"de", u"好的", 2, 2600},
      {"的 before a verb-start character", u"de", u"好的", 3, -2200},
      {"地 before a verb-start character", u"de", u"好地", 3, 3200},
      {"得 before a verb-start character", u"de", u"得", 3, 2200},
      {"的 at the end of the key", u"de", u"的", 6, 1400},
      {"地 at the end of the key", u"de", u"地", 6, -1600},
      {"another syllable has no rule", u"hao", u"好的", 2, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(particle_tail_rule_bonus(lc, row.syllable, row.text, row.end), row.bonus) << row.note;
  // The rows with end 2 have already asked for this position, so this reads the cached answer.
  EXPECT_EQ(first_char_of_next_word(lc, 2), u"人");
}

}  // namespace
}  // namespace kx
