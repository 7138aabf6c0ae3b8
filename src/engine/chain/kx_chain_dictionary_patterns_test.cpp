/*
 * Checks the pattern functions against small dictionaries set up by hand in a fixture. Expected
 * scores are written as sums, so each weight and fixed bonus can be seen separately. Rows build a
 * new fixture and run, which keeps entries of one case out of the next.
 */
#include "engine/chain/kx_chain_dictionary_patterns.h"

#include <gtest/gtest.h>

#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/testing/kx_path_texts.h"

namespace kx::dictionary_chain {
namespace {

using testing::entry;
using testing::TkxChainFixture;

using testing::S;

// The two positive rows differ in the syllable before the place noun: the leading qu in the second
// turns the final one into 取. The last row shows that chi after li blocks the whole pattern and
// leaves the outputs empty.
TEST(DictionaryChainPatterns, PlaceLiMotionPairs) {
  const struct {
    const char* note;
    std::u16string key;
    std::int32_t index;
    bool found;
    std::u16string text;
    std::u16string path;
    std::int32_t score;
  } rows[] = {
      {"home, li, go", u"jialiqu", 0, true, u"家里去", u"家里" + S + u"去", 500 + 3600 + 300 + 480},
      {"go to the shop to fetch", u"qudianliqu", 1, true, u"店里取", u"店里" + S + u"取", 400 + 3600 + 200 + 480},
      {"li before a syllable that is no motion", u"jialichi", 0, false, u"", u"", 0},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    // 加 outweighs 家 by far, so the expected 家里 proves that the place test filters before weights
    // are compared. 点 and 店 do the same for dian.
    f.provider().m_exact[u"jia"] = {entry(u"加", 9000), entry(u"家", 500), entry(u"价", 100)};
    f.provider().m_exact[u"dian"] = {entry(u"点", 9000), entry(u"店", 400)};
    // 取 is lighter than 去, so the second row can pass only through the preferred character, not
    // through the best weight.
    f.provider().m_exact[u"qu"] = {entry(u"取", 200), entry(u"去", 300)};
    f.provider().m_exact[u"chi"] = {entry(u"吃", 300)};
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, row.key);
    std::u16string text;
    std::u16string path;
    std::int32_t score = 0;
    EXPECT_EQ(place_li_motion_pair(run, row.index, text, path, score), row.found) << row.note;
    EXPECT_EQ(text, row.text) << row.note;
    EXPECT_EQ(path, row.path) << row.note;
    EXPECT_EQ(score, row.score) << row.note;
  }
}

TEST(DictionaryChainPatterns, CharWanPairAndSingleChoice) {
  TkxChainFixture f;
  // Two heavier entries must lose: the 吃 at 800 with the extra argument, and 吃喝, which has two
  // characters. That leaves 吃 at 600 ahead of 池 at 300.
  f.provider().m_exact[u"chi"] = {entry(u"吃", 800, u"x"), entry(u"吃喝", 5000), entry(u"池", 300), entry(u"吃", 600)};
  TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"chiwanle");
  std::u16string text;
  std::int32_t score = 0;
  ASSERT_TRUE(best_single_char_for_syllable(run, u"chi", text, score));
  EXPECT_EQ(text, u"吃");
  EXPECT_EQ(score, 600);
  std::u16string path;
  ASSERT_TRUE(char_wan_pair(run, 0, text, path, score));
  EXPECT_EQ(text, u"吃完");
  EXPECT_EQ(path, u"吃" + S + u"完");
  EXPECT_EQ(score, 600 + 3600);
  // The syllable after index 1 is le, not wan.
  EXPECT_FALSE(char_wan_pair(run, 1, text, path, score));
  EXPECT_FALSE(best_single_char_for_syllable(run, u"", text, score));
}

TEST(DictionaryChainPatterns, FinalWordCharPairByKeyLength) {
  const struct {
    std::u16string key;
    bool ambiguous_word;
    bool found;
  } rows[] = {
      {u"woxihuanni", false, true},               // 4 syllables
      {u"woxihuanni", true, false},               // ambiguous at 6 or fewer
      {u"womenyiqixihuanni", true, true},         // 7: ambiguity accepted
      {u"womenyiqidoutaxihuanni", false, false},  // 9: never
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900)};
    // 880 lies within 320 of 900, which makes the word ambiguous.
    if (row.ambiguous_word) f.provider().m_lookup[u"xihuan"].push_back(entry(u"西环", 880));
    f.provider().m_exact[u"ni"] = {entry(u"你", 700)};
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, row.key);
    std::u16string text;
    std::u16string path;
    std::int32_t score = 0;
    EXPECT_EQ(final_word_char_pair(run, run.count - 3, text, path, score), row.found) << u8(row.key);
    EXPECT_EQ(key_ends_with_word_char_pair(run), row.found) << u8(row.key);
    if (row.found) {
      EXPECT_EQ(text, u"喜欢你");
      EXPECT_EQ(score, 900 + 700);
    }
    // One syllable earlier the pair would stop short of the key's end, so it must fail for each
    // row, whatever the key length.
    EXPECT_FALSE(final_word_char_pair(run, run.count - 4, text, path, score));
  }
}

}  // namespace
}  // namespace kx::dictionary_chain
