/*
 * Pins down the strength thresholds and the evidence arithmetic of the lattice windows. The second
 * test feeds a small fixed dictionary through the fixture, scores four segments against one shared
 * context, then reads the window cache those calls filled.
 */
#include <gtest/gtest.h>

#include "engine/solvers/kx_solvers_lattice_windows.h"
#include "engine/solvers/testing/kx_lattice_fixture.h"

namespace kx {
namespace {

using testing::TkxLatticeFixture;
using testing::weighted;

TEST(LatticeWindows, StrongWindowNeedsRankAndWeightByLength) {
  struct Row {
    std::int32_t len, weight, rank;
    bool strong;
  };
  // The rows sit on both sides of each threshold. Length 5, rank 2 at two syllables and rank 3
  // stay weak whatever their weight.
  const std::vector<Row> rows = {{2, 650, 1, true}, {2, 649, 1, false}, {3, 420, 1, true},   {3, 419, 1, false},
                                 {4, 360, 1, true}, {4, 359, 1, false}, {5, 9999, 1, false}, {2, 5000, 2, false},
                                 {3, 900, 2, true}, {3, 899, 2, false}, {4, 900, 2, true},   {3, 5000, 3, false}};
  for (const Row& row : rows)
    EXPECT_EQ(is_strong_window(row.len, row.weight, row.rank), row.strong)
        << row.len << " " << row.weight << " " << row.rank;
}

TEST(LatticeWindows, EvidenceRewardsTheOwnWordAndChargesCrossingWords) {
  struct Row {
    const char* note;
    std::int32_t pos, len;
    std::u16string text;
    std::int32_t evidence;
  };
  // Syllables: da jia hao peng you
  TkxLatticeFixture f;
  // The comment makes the lookup skip this item, yet it still takes up rank 1, which pushes 大家 to
  // rank 2.
  TkxCandidate partial = weighted(u"大家好啊", 5000);
  partial.comment = u"a";
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"dajia", {partial, weighted(u"大家", 1000)}},  // rank 2 after a skipped partial: not strong
      {u"jiahao", {weighted(u"加好", 800)}},           // crossing window, top, 800
      {u"haopeng", {weighted(u"好朋", 200)}},          // below 260: no window
      {u"pengyou", {weighted(u"朋友", 1000)}},
      {u"haopengyou", {weighted(u"好朋友", 2000)}},  // agrees with 朋友 on the shared syllables
  };
  TkxSegmentPathLatticeContext& lc = f.run_state(u"dajiahaopengyou", exact);
  // For 号 the two charges are 1460 for 加好 and 1970 for 好朋友, whose weight of 2000 counts as 1200,
  // giving -3430 in all.
  const std::vector<Row> rows = {
      {"own word of weight 1000, nothing crossing it disagrees", 3, 2, u"朋友", 860},
      {"a one-syllable segment has no own window but pays for the crossing one", 2, 1, u"号",
       -(2 * 110 + 180 + 800 + 260) - (3 * 110 + 180 + 1200 + 260)},
      {"the own word at rank 2 of two syllables earns nothing; 加好 crosses", 0, 2, u"大家",
       -(2 * 110 + 180 + 800 + 260)},
      {"the own word of 800; 好朋友 agrees on the shared 好 and costs nothing", 1, 2, u"加好", 400 + 180 + 180},
  };
  for (const Row& row : rows)
    EXPECT_EQ(exact_window_evidence(lc, row.pos, row.len, row.text), row.evidence) << row.note;
  // Windows are remembered for the run, those without a strong-enough word
  // with weight -1.
  EXPECT_EQ(lc.window_weight[u"2:2"], -1);
  // The key is start and length, so this is jiahao; the rows above must run first to fill it.
  EXPECT_EQ(lc.window_weight[u"1:2"], 800);
}

}  // namespace
}  // namespace kx
