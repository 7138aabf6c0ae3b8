/*
 * Builds head-tail chains for a four-syllable key over a tiny fixture dictionary and compares
 * text, score and path with values worked out by hand. Two tests go through the entry point, which
 * picks among candidates already in a list; the last one calls the greedy tail reader and the
 * two-segment split directly. In each test the exact entries are filled in before set_up hands out
 * the context.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_head_tail_builder.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

const std::u16string kBuilderKey = u"nihaoshijie";

TEST(ChainHeadTail, FullLengthEntriesAndCompletedHeads) {
  const TkxCandidate light = rule_candidate(u"你好事界", 80000);
  const TkxCandidate full = rule_candidate(u"你号视界", 600);
  const TkxCandidate head = rule_candidate(u"你好", 800, u"shijie");
  // full: 420 * 4 + 80000 + 4000 / 4 + 8200 + 1800 at position 0;
  // head: 420 * 2 + 80000 - 120 * pos + 8200 + (6 * 800 - 1200) + 5000 + 240 * 2.
  const std::int32_t full_score = 1680 + 80000 + 1000 + 8200 + 1800;
  // The - 120 is for position 1, since the first row lists the head second. The totals are 98000
  // for the head and 92680 for the full entry, so the later candidate has to win.
  const std::int32_t head_score = 840 + 80000 - 120 + 8200 + 3600 + 5000 + 480;
  struct Row {
    const char* note;
    TkxCandidateList list;
    bool spell_full;
    std::u16string text;  // empty: nothing
    std::int32_t score;
    std::u16string path;
  };
  const std::vector<Row> rows = {
      {"a completed head beats a full-length entry here",
       {full, head},
       true,
       u"你好世界",
       head_score,
       seg_path({u"你好", u"世界"})},
      {"a full-length entry spelled as a path", {full}, true, u"你号视界", full_score, seg_path({u"你号", u"视界"})},
      {"a full-length entry that cannot be spelled gives nothing", {full}, false, u"", 0, u""},
      {"the light chain's own text gives nothing", {light}, true, u"", 0, u""},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = {{u"nihao", {entry(u"你好", 1200)}}, {u"shijie", {entry(u"世界", 1300)}}};
    TkxCandidateBuildContext& ctx = f.lookup.set_up(kBuilderKey);
    // When this path is not registered, nothing can split 你号视界, because the exact entries hold 你好
    // and 世界; the third row relies on that. The 4000 is the figure divided by 4 in full_score.
    if (row.spell_full) f.infer_path(kBuilderKey, u"你号视界", seg_path({u"你号", u"视界"}), 4000);
    f.infer_path(kBuilderKey, u"你好世界", seg_path({u"你好", u"世界"}), 5000);
    TkxCandidate out;
    std::u16string path;
    const bool found = build_head_tail_chain_candidate(ctx, row.list, light, out, path);
    EXPECT_EQ(found, !row.text.empty()) << row.note;
    if (!found) continue;
    EXPECT_EQ(out.text, row.text) << row.note;
    EXPECT_EQ(out.score, row.score) << row.note;
    EXPECT_EQ(out.dict_weight, out.score) << row.note;
    EXPECT_TRUE(out.comment.empty()) << row.note;
    EXPECT_EQ(path, row.path) << row.note;
  }
}

TEST(ChainHeadTail, WeakLongHeadsAreSkippedUnlessTheKeyListsThem) {
  // 你好世 leaves "jie"; weight 300 is below 512 unless "nihaoshi" lists it.
  for (const std::int32_t listed : {0, 300, 900}) {
    TkxChainFixture f;
    f.provider().m_exact = {{u"jie", {entry(u"界", 900)}}};
    // The candidate itself stays at weight 300 in all rounds. 0 leaves its key without an entry,
    // 300 lists it but still below 512, and 900 lifts it over the limit.
    if (listed > 0) f.provider().m_exact[u"nihaoshi"] = {entry(u"你好世", listed)};
    TkxCandidateBuildContext& ctx = f.lookup.set_up(kBuilderKey);
    TkxCandidate out;
    std::u16string path;
    // The light text differs from 你好世界 on purpose: with equal texts the result would be rejected
    // for that reason and the weight rule would go untested.
    const bool found = build_head_tail_chain_candidate(ctx, {rule_candidate(u"你好世", 300, u"jie")},
                                                       rule_candidate(u"拟好事界", 80000), out, path);
    EXPECT_EQ(found, listed == 900) << listed;
    if (found) {
      EXPECT_EQ(out.text, u"你好世界");
    }
  }
}

TEST(ChainHeadTail, GreedyTailAndSplitPath) {
  TkxChainFixture f;
  f.provider().m_exact = {
      {u"nihao", {entry(u"你好", 1200)}}, {u"shijie", {entry(u"世界", 1300)}}, {u"jie", {entry(u"界", 900)}}};
  TkxCandidateBuildContext& ctx = f.lookup.set_up(kBuilderKey);
  std::u16string text;
  std::int32_t syllables = 0;
  EXPECT_TRUE(solve_tail_greedily(ctx, u"shijie", text, syllables));
  EXPECT_EQ(text, u"世界");
  EXPECT_TRUE(solve_tail_greedily(ctx, u"shishijie", text, syllables)) << "a head character, then a word";
  EXPECT_EQ(text, u"是世界");
  // "hao" has neither a word nor a character here, so reading stops at the first syllable and the
  // count stays 0, although "jie" alone could be read.
  EXPECT_FALSE(solve_tail_greedily(ctx, u"haojie", text, syllables));
  EXPECT_EQ(syllables, 0);
  std::u16string path;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  ASSERT_TRUE(infer_head_tail_path(ctx, u"你好世界", path, score, segments));
  EXPECT_EQ(path, seg_path({u"你好", u"世界"}));
  EXPECT_EQ(score, 1200 + 2400 + 1800);
  EXPECT_EQ(segments, 2);
  // 你好 is found as a head, but the tail read from "shijie" is 世界, which does not match the 视界
  // asked for.
  EXPECT_FALSE(infer_head_tail_path(ctx, u"你好视界", path, score, segments));
}

}  // namespace
}  // namespace kx
