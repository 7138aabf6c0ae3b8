/*
 * Checks that kx_sort_exact_components reorders a candidate list in place by score, then source,
 * then text. Each test builds a list through make, sorts it and compares the texts alone, so
 * scores and sources show only through position.
 */
#include "dictionary/kx_exact_component_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/testing/kx_candidate_rows.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

TkxCandidate make(std::u16string text, std::int32_t score, TkxCandidateSource source, std::int32_t dict_weight = 0) {
  return testing::with_source(testing::with_dict_weight(testing::rule_candidate(std::move(text), score), dict_weight),
                              source);
}

using testing::texts_of;

TEST(ExactComponentSortTest, OrdersByScoreThenUserThenText) {
  // Score 300 puts c first. Among the rest at 100, z leads by its source, and a, b and B2 follow
  // by text; compared by code unit, B2 (0x42) would come before a (0x61).
  TkxCandidateList list = {
      make(u"b", 100, cs_rule, 900),  // the stored weight plays no part
      make(u"c", 300, cs_rule),      make(u"B2", 100, cs_rule),
      make(u"a", 100, cs_rule, 1),   make(u"z", 100, cs_user),  // a user word before base words of its score
  };
  kx_sort_exact_components(list);
  EXPECT_EQ(texts_of(list), (std::vector<std::u16string>{u"c", u"z", u"a", u"b", u"B2"}));
}

TEST(ExactComponentSortTest, TextsCompareWithoutAsciiCase) {
  TkxCandidateList list = {make(u"b", 1, cs_rule), make(u"A", 1, cs_rule), make(u"a1", 1, cs_rule)};
  // Without case, A is a prefix of a1 and so comes before it.
  kx_sort_exact_components(list);
  EXPECT_EQ(texts_of(list), (std::vector<std::u16string>{u"A", u"a1", u"b"}));
}

TEST(ExactComponentSortTest, SmallAndOrderedListsStayAsTheyAre) {
  TkxCandidateList empty;
  kx_sort_exact_components(empty);
  EXPECT_TRUE(empty.empty());

  TkxCandidateList one = {make(u"x", 5, cs_rule)};
  kx_sort_exact_components(one);
  EXPECT_EQ(texts_of(one), (std::vector<std::u16string>{u"x"}));

  // x and y tie at 5 and the user source keeps x ahead; w has the smallest text but the lowest
  // score, so it stays last.
  TkxCandidateList ordered = {make(u"x", 5, cs_user), make(u"y", 5, cs_rule), make(u"w", 1, cs_rule)};
  kx_sort_exact_components(ordered);
  EXPECT_EQ(texts_of(ordered), (std::vector<std::u16string>{u"x", u"y", u"w"}));
}

}  // namespace
}  // namespace kx
