/*
 * Checks which full-length candidate is chosen over a reference chain, at what score, and how the
 * structure of a path is rated. Each table row gets its own fixture with scripted path scores or
 * dictionary entries, sets the key up and calls the function under test on that context. Expected
 * scores are spelled out as arithmetic, so a changed constant shows up in the row it concerns.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_segmented_choice.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// Four syllables, ni hao shi jie, so a full-length reading has four characters.
const std::u16string kChoiceKey = u"nihaoshijie";

TEST(ChainSegmentedChoice, FewerOrBetterSegmentsWin) {
  // Without exact entries the structure term is 0; the reference scores
  // 80000 and its path 3000, so R = 3000 + 80000 / 24 + 500 * (4 - s).
  struct Row {
    const char* note;
    std::u16string ref_path;
    std::u16string alt_path;
    std::int32_t alt_path_score;
    std::int32_t alt_score;
    std::int32_t expected_score;  // 0: nothing chosen
  };
  // First row in numbers: the alternative has 3000 + 70000 / 24 = 5916, plus 1000 for its two
  // segments and 3200 for one segment fewer, 10116 in all. The reference has 6833, so 80000 rises
  // by 3283. In the third row the lead is just 7416 - 6833 = 583, and the minimum raise of 1600
  // applies.
  const std::vector<Row> rows = {
      {"one segment fewer qualifies whatever its quality", seg_path({u"你", u"好", u"世界"}),
       seg_path({u"你号", u"视界"}), 3000, 70000, 80000 + (3000 + 2916 + 1000 + 3200) - (3000 + 3333 + 500)},
      {"the same count needs more than R + 300", seg_path({u"你", u"好", u"世界"}), seg_path({u"你", u"号", u"视界"}),
       3000, 70000, 0},
      {"and is raised by at least 1600", seg_path({u"你", u"好", u"世界"}), seg_path({u"你", u"号", u"视界"}), 4000,
       70000, 80000 + 1600},
      {"an entry above the reference keeps its score", seg_path({u"你", u"好", u"世界"}), seg_path({u"你号", u"视界"}),
       3000, 90000, 90000},
      {"two segments more lose 2800", seg_path({u"你好", u"世界"}), seg_path({u"你", u"号", u"视", u"界"}), 6000, 70000,
       0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    TkxCandidateBuildContext& ctx = f.lookup.set_up(kChoiceKey);
    f.infer_path(kChoiceKey, u"你好世界", row.ref_path, 3000);
    f.infer_path(kChoiceKey, u"你号视界", row.alt_path, row.alt_path_score);
    const TkxCandidate reference = rule_candidate(u"你好世界", 80000);
    // The third candidate has the highest score but covers two characters and carries a comment;
    // the text check below fails if it is picked.
    const TkxCandidateList list = {reference, rule_candidate(u"你号视界", row.alt_score),
                                   rule_candidate(u"你号", 99999, u"shijie")};
    TkxCandidate out;
    std::u16string path;
    const bool chosen = choose_better_segmented_chain_candidate(ctx, list, reference, u"", out, path);
    EXPECT_EQ(chosen, row.expected_score != 0) << row.note;
    if (!chosen) continue;
    EXPECT_EQ(out.text, u"你号视界") << row.note;
    EXPECT_EQ(out.score, row.expected_score) << row.note;
    EXPECT_TRUE(out.has_dict_weight) << row.note;
    // The dictionary weight has to follow the raised score, not the one the candidate had in the
    // list.
    EXPECT_EQ(out.dict_weight, out.score) << row.note;
    EXPECT_EQ(path, row.alt_path) << row.note;
  }
}

TEST(ChainSegmentedChoice, ShortAndLongKeysAndPartialReferencesAreRefused) {
  TkxChainFixture f;
  const TkxCandidateList list = {rule_candidate(u"你好世", 1), rule_candidate(u"拟好世", 2)};
  TkxCandidate out;
  std::u16string path;
  // The reference is full length for this three-syllable key, so the refusal comes from the key;
  // below, the same reference is one character short of a four-syllable key.
  EXPECT_FALSE(choose_better_segmented_chain_candidate(f.lookup.set_up(u"nihaoshi"), list, list[0],
                                                       seg_path({u"你好", u"世"}), out, path));
  TkxCandidateBuildContext& ctx = f.lookup.set_up(kChoiceKey);
  EXPECT_FALSE(choose_better_segmented_chain_candidate(ctx, list, list[0], seg_path({u"你好", u"世"}), out, path));
}

TEST(ChainSegmentedChoice, StructureOfAPath) {
  struct Row {
    const char* note;
    std::u16string path;
    std::int32_t score;
  };
  const std::vector<Row> rows = {
      {"a four-character exact segment", u"你好世界", 20000},
      {"a weak three-character segment a two-character word reads better", seg_path({u"你好世", u"界"}), -20000},
      {"a segment that is not the span's best word", seg_path({u"你好", u"视界"}), -(80 * 800 + 12000)},
      {"a path that runs past the key stops being scored", seg_path({u"你好", u"世界", u"啊"}), 0},
      {"an unknown segment adds nothing", seg_path({u"拟好", u"世界"}), 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // The weights drive the rows: 你好 at 1200 outweighs 你好世 at 500, which makes the longer word
    // weak, and 视界 at 200 trails 世界 at 1000 by 800, the factor in the third row.
    f.provider().m_exact = {{u"nihaoshijie", {entry(u"你好世界", 500)}},
                            {u"nihaoshi", {entry(u"你好世", 500)}},
                            {u"nihao", {entry(u"你好", 1200)}},
                            {u"shijie", {entry(u"世界", 1000), entry(u"视界", 200)}}};
    TkxCandidateBuildContext& ctx = f.lookup.set_up(kChoiceKey);
    EXPECT_EQ(segment_path_structure_score(ctx, row.path), row.score) << row.note;
  }
  EXPECT_TRUE(is_light_lead_char(u"很"));
  // The whole text must be the one character; a word that begins with it does not count.
  EXPECT_FALSE(is_light_lead_char(u"很好"));
}

}  // namespace
}  // namespace kx
