/*
 * Tests the three promotions on small candidate lists, looking only at which text ends up first.
 * Each case sets a query with its rows, calls one promotion and reads the front row.
 */
#include "engine/ranking/kx_ranking_extensions.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayExtensions, APartialTopYieldsToItselfClosedWithTheTailCharacter) {
  // The value is the row where the closed text sits: row 3 is within reach, row 9 is one past the
  // last row searched.
  for (std::size_t at : {3u, 9u}) {
    TkxDisplayFixture f(false);
    TkxCandidateList rows = {rule_candidate(u"你好", 900, u"ma")};
    while (rows.size() < at) rows.push_back(rule_candidate(u"泥", 1, u"haoma"));
    rows.push_back(rule_candidate(u"你好吗", 1));
    f.query(u"nihaoma", rows);
    promote_partial_top_plus_tail_char(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), at == 3u ? u"你好吗" : u"你好") << at;
  }
}

TEST(DisplayExtensions, LongerExtensionsOfACompleteTopGoFirst) {
  TkxDisplayFixture f(false);
  f.query(u"nihaoma",
          {rule_candidate(u"你好", 900), rule_candidate(u"你好吗朋友们啊", 9000), rule_candidate(u"你好吗", 100),
           rule_candidate(u"你好吗朋", 100), rule_candidate(u"你好呀朋", 100)},
          {u"", u"", u"", u"", seg_path({u"你好", u"呀", u"朋"})});
  // With three syllables the limit is six characters. 你好吗朋 rates 100 + 4 × 4096 = 16484, and 你好呀朋
  // gets 6000 more.
  promote_longer_extension_of_top(TkxPassReach(f.e()).ranking_services(), f.frame);
  // Seven characters is past the query by four; equal lengths: the stored
  // multi-segment path counts 6000.
  EXPECT_EQ(f.texts().front(), u"你好呀朋");
  // Prefixes compare case-sensitively.
  f.query(u"nihaoma", {rule_candidate(u"Ni", 900), rule_candidate(u"niha", 9000)});
  promote_longer_extension_of_top(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"Ni");
}

TEST(DisplayExtensions, APartialThatCoversMoreOfTheQueryLeads) {
  TkxDisplayFixture f(false);
  // 我喜欢 rates 1 + 3 × 4096 = 12289 against 8193 for 我西. The complete 我喜欢你 has no open comment, so
  // its 9000 never enters the contest.
  f.query(u"woxihuanni", {rule_candidate(u"我", 900, u"xihuanni"), rule_candidate(u"我喜欢你", 9000),
                          rule_candidate(u"我西", 1, u"huanni"), rule_candidate(u"我喜欢", 1, u"ni")});
  promote_longer_partial_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"我喜欢");
}

}  // namespace
}  // namespace kx
