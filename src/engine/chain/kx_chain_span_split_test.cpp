/*
 * Runs the segment walk on hand-written segment lists and compares the rebuilt path, the counters
 * and the two rule flags. The first test has one row per kind of rewrite or failure; the other two
 * pin down how the budget of eight attempts is spent. The dictionary holds just the entries a test
 * lists, so each merge can be traced to one of them.
 */
#include "engine/chain/kx_chain_span_split.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// Ten syllables that have no function, particle or measure character.
const std::u16string kx_ten_plain_syllables = u"kapalamasafahachazaka";
// One character for each syllable above, in order, so the walk starts with nothing but 1+1 pairs.
const std::vector<std::u16string> kx_ten_singles = {u"卡", u"怕", u"拉", u"马", u"洒",
                                                    u"发", u"哈", u"茶", u"杂", u"咖"};

// A path and counters are expected for each completed walk. The flags tell similar rewrites apart:
// 想朋 + 友 is taken by the function-character span rule and sets one, while 喝朋 + 友 is taken earlier
// by the pair re-split and sets none.
TEST(ChainSpanSplit, Walks) {
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::vector<std::u16string> segments;
    // The return value; the fields after it are compared just for rows where this is true.
    bool completed;
    std::u16string path;
    std::int32_t rewrites, position;
    bool span_rule, regroup;
  };
  // The two kapala rows sit on the score limits. With 咖帕拉 at 180 the three-character merge
  // succeeds and the 900 entry for the first two syllables is not reached; at 179 it fails, and 咖帕
  // at exactly 240 is merged, leaving 拉 to be kept.
  const std::vector<Row> rows = {
      {"a 1+2+1 regrouping",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"喜欢", 900)}}},
       {u"我", u"门西", u"环"},
       true,
       seg_path({u"我们", u"喜欢"}),
       1,
       4,
       false,
       true},
      {"a connector span",
       u"xiangpengyou",
       {{u"pengyou", {entry(u"朋友", 900)}}},
       {u"想朋", u"友"},
       true,
       seg_path({u"像", u"朋友"}),
       1,
       3,
       true,
       false},
      {"a pair re-split around a function character",
       u"hepengyou",
       {{u"pengyou", {entry(u"朋友", 900)}}},
       {u"喝朋", u"友"},
       true,
       seg_path({u"和", u"朋友"}),
       1,
       3,
       false,
       false},
      {"a measure phrase and kept segments",
       u"yigeren",
       {},
       {u"一各", u"人"},
       true,
       seg_path({u"一", u"个", u"人"}),
       1,
       3,
       false,
       false},
      {"three single characters merge first",
       u"kapala",
       {{u"kapala", {entry(u"咖帕拉", 180)}}, {u"kapa", {entry(u"咖啡", 900)}}},
       {u"卡", u"怕", u"拉"},
       true,
       seg_path({u"咖帕拉"}),
       1,
       3,
       false,
       false},
      {"then the first two",
       u"kapala",
       {{u"kapala", {entry(u"咖帕拉", 179)}}, {u"kapa", {entry(u"咖帕", 240)}}},
       {u"卡", u"怕", u"拉"},
       true,
       seg_path({u"咖帕", u"拉"}),
       1,
       3,
       false,
       false},
      {"segments short of the key",
       u"womenxihuanchifan",
       {},
       {u"我们", u"喜欢"},
       true,
       seg_path({u"我们", u"喜欢"}),
       0,
       4,
       false,
       false},
      {"a blank segment fails the walk", u"womenxihuan", {}, {u"我们", u" ", u"喜欢"}, false, u"", 0, 2, false, false},
      {"a segment past the key fails the walk", u"women", {}, {u"我们", u"喜欢"}, false, u"", 0, 2, false, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // The entries are in place before the key is set up and the walk looks them up.
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TkxSpanSplitResult result;
    EXPECT_EQ(rewrite_chain_segments(sc, seg_path(row.segments), result), row.completed) << row.note;
    if (!row.completed) continue;
    EXPECT_EQ(result.reading.path, row.path) << row.note;
    EXPECT_EQ(result.rewrites, row.rewrites) << row.note;
    EXPECT_EQ(result.position, row.position) << row.note;
    EXPECT_EQ(result.span_rule_fired, row.span_rule) << row.note;
    EXPECT_EQ(result.regroup_fired, row.regroup) << row.note;
  }
}

// Each unmerged single costs one attempt, and the budget belongs to one call, so every row starts
// again with eight.
TEST(ChainSpanSplit, EightMergesPerWalk) {
  struct Row {
    const char* note;
    std::map<std::u16string, TkxCandidateList> exact;
    std::int32_t rewrites;
  };
  // In the second row the singles at 0 to 5 take six attempts, 哈叉 at 6 takes the seventh and 杂卡 at
  // 8 the eighth, which gives two rewrites.
  const std::vector<Row> rows = {
      // Positions 0 to 7 use up the budget before the word at 8..9 is probed.
      {"a word after eight attempts stays unmerged", {{u"zaka", {entry(u"杂卡", 900)}}}, 0},
      // A merge takes two segments for one attempt, which leaves one for 8..9.
      {"an earlier merge saves an attempt", {{u"hacha", {entry(u"哈叉", 900)}}, {u"zaka", {entry(u"杂卡", 900)}}}, 2},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(kx_ten_plain_syllables);
    // The positions in the comments above hold only if the key splits into exactly ten syllables.
    ASSERT_EQ(sc.syllable_count, 10);
    TkxSpanSplitResult result;
    ASSERT_TRUE(rewrite_chain_segments(sc, seg_path(kx_ten_singles), result)) << row.note;
    EXPECT_EQ(result.rewrites, row.rewrites) << row.note;
    // The walk reaches the end in both rows, because segments met after the budget is spent are
    // still copied.
    EXPECT_EQ(result.position, 10) << row.note;
  }
}

TEST(ChainSpanSplit, PairsOfTwoCharacterSegmentsUseTheBudget) {
  // Seven pairs of two-character segments each take an attempt; the eighth
  // goes to the 2+1 at syllables 14..16, so 16..17 is never probed.
  TkxChainFixture f;
  // A score of 900 is well over the pair limit of 240, so when this word stays unmerged the budget
  // is the reason.
  f.provider().m_exact[u"zaka"] = {entry(u"杂卡", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"kapalamasafahachakapalamasafahachazaka");
  ASSERT_EQ(sc.syllable_count, 18);
  std::vector<std::u16string> segments = {u"卡怕", u"拉马", u"洒发", u"哈茶", u"卡怕",
                                          u"拉马", u"洒发", u"哈茶", u"杂",   u"咖"};
  TkxSpanSplitResult result;
  ASSERT_TRUE(rewrite_chain_segments(sc, seg_path(segments), result));
  EXPECT_EQ(result.rewrites, 0);
  // Four pairs fill syllables 0 to 7 and ten singles the rest. The attempts at 0, 2, 4 and 6 and
  // at the singles 8 to 11 make eight, so nothing from syllable 12 on is probed, 杂 and 咖 included.
  segments = {u"卡怕", u"拉马", u"洒发", u"哈茶", u"卡", u"怕", u"拉", u"马", u"洒", u"发", u"哈", u"茶", u"杂", u"咖"};
  ASSERT_TRUE(rewrite_chain_segments(sc, seg_path(segments), result));
  EXPECT_EQ(result.rewrites, 0) << "three pairs, a pair followed by a single and four singles use it up";
}

}  // namespace
}  // namespace kx
