/*
 * Runs the duplicate merge on small hand-built lists and checks the count it reports and the rows
 * that remain. One test folds repeats into their first row, the other passes lists that have
 * nothing to fold. The fixture supplies only the build context, which the merge does not read.
 */
#include "engine/passes_i/kx_passes_i_list_utilities.h"

#include <gtest/gtest.h>

#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::TkxLookupFixture;

TkxCandidate row(std::u16string text, std::int32_t score, std::u16string comment = {}) {
  TkxCandidate c;
  c.text = std::move(text);
  c.comment = std::move(comment);
  c.score = score;
  return c;
}

TEST(ListUtilities, DuplicatesFoldIntoTheirFirstRow) {
  TkxLookupFixture f(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxCandidate later = row(u"你好", 300);
  later.has_dict_weight = true;
  later.dict_weight = 900;
  later.source = cs_user;
  // Rows three and four fold into row one, so surrounding spaces do not make a text distinct.
  // Scores 500, 300 and 10 leave 500.
  TkxCandidateList list = {row(u"你好", 500), row(u"拟好", 400), later, row(u" 你好 ", 10), row(u"你好", 1, u"x")};
  // Starting at -1 shows that the merge itself sets the count.
  std::int32_t merged = -1;
  merge_duplicate_candidates(ctx, list, merged);
  EXPECT_EQ(merged, 2);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"你好", u"拟好", u"你好"}));
  EXPECT_EQ(list[0].score, 500) << "the larger score";
  EXPECT_TRUE(list[0].has_dict_weight);
  EXPECT_EQ(list[0].dict_weight, 900) << "the weight of the later row";
  EXPECT_EQ(list[0].source, cs_user) << "a user row ranks first";
  EXPECT_EQ(list[2].comment, u"x") << "another comment is another row";
}

TEST(ListUtilities, ListsWithoutDuplicatesStayAsTheyAre) {
  TkxLookupFixture f(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  // Empty and one-row lists return early; the third runs the whole loop without a match.
  for (TkxCandidateList list : {TkxCandidateList{}, TkxCandidateList{row(u"你", 1)},
                                TkxCandidateList{row(u"你", 1), row(u"你", 2, u"hao"), row(u"尼", 3)}}) {
    const TkxCandidateList before = list;
    std::int32_t merged = -1;
    merge_duplicate_candidates(ctx, list, merged);
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(candidate_texts(list), candidate_texts(before));
  }
}

}  // namespace
}  // namespace kx
