/*
 * Checks the exact-tail completion on the four-syllable key nihaoshijie, with the dictionary
 * reduced to the tail words that a row supplies. The table covers insertion, moving up and the
 * refusals, and compares the order of texts, the top score and the recorded segment path. A
 * separate test checks that a moved entry keeps its source.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_exact_tail.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_segment_paths.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

TEST(ChainExactTail, CompletesAPartialWithAnExactTailWord) {
  // No path can be inferred for 你好世界 here: the completion loses 2400 and
  // is scored 800 * 2 + 3000 * 2 + 4 * 1300 + 1000 / 4 - 2400 = 10650.
  const TkxCandidate partial = rule_candidate(u"你好", 1000, u"shijie");
  struct Row {
    const char* note;
    TkxCandidateList tail_entries;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t top_score;
  };
  const std::vector<Row> rows = {
      {"an absent completion is inserted on top",
       {entry(u"世界", 1300)},
       {rule_candidate(u"你", 20000, u"x"), partial},
       {u"你好世界", u"你", u"你好"},
       20000 + 2048},
      {"scored by its own terms when they beat the top by more",
       {entry(u"世界", 1300)},
       {partial},
       {u"你好世界", u"你好"},
       10650},
      {"a present completion moves up and keeps its other fields",
       {entry(u"世界", 1300)},
       {partial, rule_candidate(u"甲", 500), user_candidate(u"你好世界", 10)},
       {u"你好世界", u"你好", u"甲"},
       10650},
      {"a tail word below 260 is ignored", {entry(u"世界", 259)}, {partial}, {u"你好"}, 1000},
      {"the complete first entry is not completed again",
       {entry(u"世界", 1300)},
       {rule_candidate(u"你好世界", 50), partial},
       {u"你好世界", u"你好"},
       50},
      {"a one-character head is never completed",
       {entry(u"好世界", 1300)},
       {rule_candidate(u"你", 1000, u"haoshijie")},
       {u"你"},
       1000},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // Both tail keys serve the row's entries, so the one-character head does find a three-syllable
    // word that fits the key (1 + 3 = 4) and is refused for its own length alone.
    f.provider().m_exact = {{u"shijie", row.tail_entries}, {u"haoshijie", row.tail_entries}};
    TkxCandidateBuildContext& ctx = f.lookup.set_up(u"nihaoshijie");
    TkxCandidateList list = row.incoming;
    complete_chain_with_exact_tail(ctx, list);
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note;
    EXPECT_EQ(list.front().score, row.top_score) << row.note;
    // Same size and same front text mean that nothing was completed, so there is no new weight or
    // path to check. The moved completion also keeps the size, but its front text changes, so it
    // is still checked.
    if (row.expected.size() == row.incoming.size() && row.expected.front() == row.incoming.front().text) continue;
    EXPECT_TRUE(list.front().has_dict_weight) << row.note;
    EXPECT_EQ(list.front().dict_weight, list.front().score) << row.note;
    EXPECT_EQ(get_candidate_segment_path(f.e(), list.front(), -1), seg_path({u"你好", u"世界"})) << row.note;
  }
}

TEST(ChainExactTail, KeepsTheSourceOfAMovedEntry) {
  TkxChainFixture f;
  f.provider().m_exact = {{u"shijie", {entry(u"世界", 1300)}}};
  TkxCandidateBuildContext& ctx = f.lookup.set_up(u"nihaoshijie");
  TkxCandidateList list = {rule_candidate(u"你好", 1000, u"shijie"), user_candidate(u"你好世界", 10)};
  complete_chain_with_exact_tail(ctx, list);
  ASSERT_EQ(list.size(), 2u);
  // A newly built completion would carry cs_rule, so cs_user shows that the existing entry was
  // moved.
  EXPECT_EQ(list.front().source, cs_user);
}

}  // namespace
}  // namespace kx
