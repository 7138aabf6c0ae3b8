/*
 * Checks the character rules on plain text pairs first, then the promotion on a real candidate
 * list. The pair test needs only the fixture's engine to split texts; the promotion tests run a
 * query first, because the function reads the frame's syllable count and the list that the query
 * leaves behind. Limits are tested on both sides: three and four differences, rows 11 and 12, and
 * a five-syllable query below the minimum of six.
 */
#include "engine/ranking/kx_ranking_confusable_chars.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayConfusableChars, EachDifferenceMustSitWhereItsNeighboursCallForIt) {
  struct Case {
    const char* note;
    std::u16string top, candidate;
    bool fix;
  };
  // In the two long 在 cases each changed character stands before 家 and passes by itself, so only
  // the number of differences separates the results: positions 1, 3, 6 and 8 fail, while 1, 6 and
  // 8 pass.
  const Case cases[] = {
      {"地 before the verb 跑", u"他慢慢的跑回家", u"他慢慢地跑回家", true},
      {"地 as the first character", u"的跑回家了吧", u"地跑回家了吧", false},
      {"的 before a noun within four", u"我地新房子呢", u"我的新房子呢", true},
      {"的 right before 点, a noun too", u"你地点子多啊", u"你的点子多啊", false},
      {"的 as the last character", u"这是我们大家地", u"这是我们大家的", false},
      {"得 between a verb and a complement", u"他跑的很快啊", u"他跑得很快啊", true},
      {"在 before a place", u"我再家里吃饭", u"我在家里吃饭", true},
      {"在 with a locative within eight", u"他再一个小房间里", u"他在一个小房间里", true},
      {"在 with neither", u"他再一次看书了", u"他在一次看书了", false},
      {"是 before 为", u"这视为大家好", u"这是为大家好", true},
      {"a difference no rule knows", u"他慢慢的跑回家", u"她慢慢地跑回家", false},
      {"equal texts", u"他慢慢地跑回家", u"他慢慢地跑回家", false},
      {"four passing differences", u"我再家再家里再家再家", u"我在家在家里在家在家", false},
      {"three passing differences", u"我再家在家里再家再家", u"我在家在家里在家在家", true},
  };
  TkxDisplayFixture f(false);
  for (const Case& c : cases)
    EXPECT_EQ(is_confusable_char_fix(split_text_units(f.e(), c.top), split_text_units(f.e(), c.candidate)), c.fix)
        << c.note;
}

// Puts the fix exactly at index: the top is row 0 and one-character fillers take the rows between.
// The fillers cannot win, as one character does not cover eight syllables.
TkxCandidateList list_with_fix_at(std::int32_t index) {
  TkxCandidateList list = {rule_candidate(u"他慢慢的跑回家了", 900)};
  while (static_cast<std::int32_t>(list.size()) < index) list.push_back(rule_candidate(u"他", 1, u"manmande"));
  list.push_back(rule_candidate(u"他慢慢地跑回家了", 100));
  return list;
}

TEST(DisplayConfusableChars, TheFirstFixAmongTheNextElevenRowsTakesTheTop) {
  // Row 11 is the last one scanned, and row 12 is just past it.
  for (std::int32_t index : {1, 11, 12}) {
    TkxDisplayFixture f(false);
    f.query(u"tamanmandepaohuijiale", list_with_fix_at(index));
    ASSERT_EQ(f.frame.syllable_count, 8);
    promote_confusable_char_fix_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), index <= 11 ? u"他慢慢地跑回家了" : u"他慢慢的跑回家了") << index;
  }
  // Once the short-query ranking took the list nothing moves.
  TkxDisplayFixture f(false);
  // The same list gives up its top in the loop above, so here the flag alone keeps it in place.
  f.query(u"tamanmandepaohuijiale", list_with_fix_at(1));
  f.frame.short_exact = true;
  promote_confusable_char_fix_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"他慢慢的跑回家了");
}

TEST(DisplayConfusableChars, FiveSyllablesAndPartialTopsAreLeftAlone) {
  TkxDisplayFixture f(false);
  f.query(u"manmandepaole", {rule_candidate(u"慢慢的跑了", 900), rule_candidate(u"慢慢地跑了", 100)});
  ASSERT_EQ(f.frame.syllable_count, 5);
  promote_confusable_char_fix_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"慢慢的跑了");
  // The top has seven characters for eight syllables, so the promotion stops at the top's own
  // length check although row 1 is a full sentence.
  f.query(u"tamanmandepaohuijiale",
          {rule_candidate(u"他慢慢的跑回家", 900, u"le"), rule_candidate(u"他慢慢地跑回家了", 100)});
  promote_confusable_char_fix_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"他慢慢的跑回家");
}

}  // namespace
}  // namespace kx
