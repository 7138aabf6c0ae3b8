/*
 * Pins the prior's two halves with table rows: how a path is cut before a trailing particle, and
 * how learned bonus and penalty combine into one bounded number. Rows build their own fixture, so
 * answers planted for one cannot leak into the next. Planted answers are filed under the lookup
 * key, a bar and the path.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_path_prior.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::TkxChainFixture;

const std::u16string kPriorKey = u"womenchuquba";  // wo men chu qu ba

TEST(ChainPathPrior, SplitsTrailingParticles) {
  struct Row {
    bool traditional;
    std::u16string path, split;
  };
  // U+20000 takes two UTF-16 units but counts as one character, so it stays joined to 的 at length
  // 2, while U+20000好的 is cut at length 3.
  const std::vector<Row> rows = {
      {false, u"我们\u0003出去吧", u"我们\u0003出去\u0003吧"},
      {false, u"去了", u"去了"},
      {false, u"的", u"的"},
      {false, u"了了", u"了了"},
      {false, u"好的了", u"好的\u0003了"},
      {false, u" 我们 \u0003\u0003出去 ", u"我们\u0003出去"},
      {false, u"你好吗", u"你好\u0003吗"},
      {true, u"你好吗", u"你好吗"},
      {true, u"你好嗎", u"你好\u0003嗎"},
      {false, u"你好嗎", u"你好嗎"},
      {false, u"  ", u""},
      {false, u"\U00020000的", u"\U00020000的"},
      {false, u"\U00020000好的\u0003", u"\U00020000好\u0003的"},
      {false, u"\u0003我们去\u0003 \u0003吧", u"我们\u0003去\u0003吧"},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(kPriorKey);
    EXPECT_EQ(split_tail_particles_in_path(sc, row.path), row.split) << u8(row.path) << row.traditional;
  }
}

TEST(ChainPathPrior, BoundedBonusAndPenalty) {
  struct Row {
    const char* note;
    std::int32_t bonus, split_bonus, penalty, split_penalty;
    std::int32_t prior;
  };
  // The bonus is doubled before the cap and the penalty is subtracted at face value: bonus 300
  // with penalty 100 gives 2 * 300 - 100 = 500.
  const std::vector<Row> rows = {
      {"nothing learned", 0, 0, 0, 0, 0},
      {"a bonus of 700 doubles", 700, 0, 0, 0, 1400},
      {"a bonus of 800 reaches the cap", 800, 0, 0, 0, 1600},
      {"a penalty of 100", 0, 0, 100, 0, -100},
      {"a penalty of 500 is capped", 0, 0, 500, 0, -240},
      {"only the split form has a bonus", 0, 300, 0, 0, 600},
      {"the better of the two bonuses", 400, 300, 0, 0, 800},
      {"the split form's penalty never counts", 0, 0, 0, 200, 0},
      {"negative answers count as 0", -500, 0, -50, 0, 0},
      {"bonus and penalty together", 300, 0, 100, 0, 500},
  };
  const std::u16string path = u"我们\u0003出去吧";
  const std::u16string split = u"我们\u0003出去\u0003吧";
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_path_bonus[kPriorKey + u"|" + path] = row.bonus;
    f.provider().m_path_bonus[kPriorKey + u"|" + split] = row.split_bonus;
    f.provider().m_path_penalty[kPriorKey + u"|" + path] = row.penalty;
    f.provider().m_path_penalty[kPriorKey + u"|" + split] = row.split_penalty;
    TkxChunkChainSearchContext& sc = f.set_up(kPriorKey);
    EXPECT_EQ(complete_chain_path_prior(sc, path), row.prior) << row.note;
  }
  TkxChainFixture f;
  f.provider().m_path_bonus[kPriorKey + u"|" + path] = 700;
  TkxChunkChainSearchContext& sc = f.set_up(kPriorKey);
  EXPECT_EQ(complete_chain_path_prior(sc, u""), 0);
  // Only the key is cleared here; the planted bonus of 700 stays, so the 0 below comes from the
  // missing key alone.
  sc.build_context->lookup_key.clear();
  EXPECT_EQ(complete_chain_path_prior(sc, path), 0) << "no query key";
}

}  // namespace
}  // namespace kx
