#include "dictionary/kx_store_abbreviation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

TEST(AbbreviationKeysTest, ScanLimitGrowsForShortPlainQueries) {
  const struct {
    std::u16string query;
    bool query_is_full;
    std::int32_t row_limit;
    std::u16string key;
    std::int32_t limit;
  } cases[] = {
      {u"zg", false, 256, u"zg", 1536},
      {u"zg", false, 100, u"zg", 1024},  // at least 1024 for two letters
      {u"zgr", false, 256, u"zgr", 1024},
      {u"zgrm", false, 256, u"zgrm", 768},
      {u"zgrmy", false, 256, u"zgrmy", 512},
      {u"zgrmyh", false, 100, u"zgrmyh", 384},
      {u"zgrmyhg", false, 256, u"zgrmyhg", 256},
      // A short key with a digraph is capped: 96 up to three letters, 128 at four.
      {u"zh", false, 256, u"zh", 96},
      {u"zhg", false, 256, u"zhg", 96},
      {u"zhgr", false, 256, u"zhgr", 128},
      {u"zhgrm", false, 256, u"zhgrm", 512},
      // Full pinyin and queries that are not plain letters keep the row limit.
      {u"zhongguo", true, 256, u"zg", 256},
      {u"zh", true, 256, u"zh", 256},
      {u"z'g", false, 256, u"zg", 256},
      {u"Zg", false, 256, u"zg", 256},
  };
  for (const auto& c : cases)
    EXPECT_EQ(jianpin_scan_limit(c.query, c.query_is_full, c.row_limit, c.key), c.limit) << u8(c.query);
}

TEST(AbbreviationKeysTest, BuildJianpinKeys) {
  const struct {
    std::u16string key;
    Strings plain, with_short_forms;
  } cases[] = {
      {u"zg", {u"zg"}, {u"zg"}},
      {u"zhg", {u"zhg"}, {u"zhg", u"zg"}},
      {u"zh", {u"zh"}, {u"zh", u"z"}},
      {u"zhgrm", {u"zhgrm", u"zgrm"}, {u"zhgrm", u"zgrm"}},
      {u"zhangs", {u"zhangs", u"zangs"}, {u"zhangs", u"zangs"}},
      {u"zhsh", {u"zhsh"}, {u"zhsh"}},  // two digraphs
      {u"zhshg", {u"zhshg", u"zsg"}, {u"zhshg", u"zsg"}},
      {u"", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_jianpin_keys(c.key, false), c.plain) << u8(c.key);
    EXPECT_EQ(build_jianpin_keys(c.key, true), c.with_short_forms) << u8(c.key);
  }
}

TEST(AbbreviationKeysTest, ScanLimitsOfKeyVariants) {
  const struct {
    std::u16string key, k;
    std::int32_t limit;
    std::int32_t outer, inner_plain, inner_like;
  } cases[] = {
      // The retroflex initial itself, and its one-letter form.
      {u"zh", u"zh", 96, 96, 160, 192},
      {u"zh", u"z", 96, 64, 96, 96},
      {u"zh", u"zh", 512, 128, 160, 192},
      // Short digraph keys.
      {u"zhg", u"zhg", 512, 96, 160, 192},
      {u"zhg", u"zg", 512, 32, 64, 64},
      {u"zhgr", u"zhgr", 512, 128, 160, 192},
      {u"zhgr", u"zgr", 512, 48, 96, 96},
      // Longer keys: the collapsed form reads at most 128 rows.
      {u"zhgrm", u"zgrm", 512, 128, 384, 512},
      {u"zhgrm", u"zhgrm", 512, 512, 1536, 2048},
      // Keys without digraphs and variants that are no collapse keep the limit.
      {u"zg", u"zg", 40, 40, 192, 256},
      {u"zhgrm", u"zhgm", 300, 300, 900, 1200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jianpin_outer_limit(c.key, c.k, c.limit), c.outer) << u8(c.key) << " " << u8(c.k);
    EXPECT_EQ(jianpin_inner_limit(c.key, c.k, false, c.limit), c.inner_plain) << u8(c.key) << " " << u8(c.k);
    EXPECT_EQ(jianpin_inner_limit(c.key, c.k, true, c.limit), c.inner_like) << u8(c.key) << " " << u8(c.k);
  }
}

TEST(AbbreviationKeysTest, CollapsedKeyIsSkippedOnceEnoughCandidatesExist) {
  const struct {
    std::u16string key, k;
    std::int32_t last_kept, first_skipped;
  } cases[] = {
      {u"zh", u"z", 7, 8},
      {u"zhg", u"zg", 5, 6},
      {u"zhgr", u"zgr", 5, 6},
      {u"zhgrm", u"zgrm", 11, 12},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(skip_collapsed_jianpin_key(c.key, c.k, c.last_kept)) << u8(c.key);
    EXPECT_TRUE(skip_collapsed_jianpin_key(c.key, c.k, c.first_skipped)) << u8(c.key);
  }
  // Only the collapsed form of a digraph key is ever skipped.
  EXPECT_FALSE(skip_collapsed_jianpin_key(u"zh", u"zh", 100));
  EXPECT_FALSE(skip_collapsed_jianpin_key(u"zg", u"zg", 100));
  EXPECT_FALSE(skip_collapsed_jianpin_key(u"zhgrm", u"zhgm", 100));
}

TEST(AbbreviationKeysTest, RepairAdjacentTransposition) {
  const struct {
    std::u16string text, repaired;
  } cases[] = {
      {u"zhognguo", u"zhongguo"},
      {u"beijnig", u"beijing"},
      {u"nhiaoma", u"nihaoma"},
      // Swaps at 2 (niohama) and 3 (nihaoma) both read as full pinyin: the
      // one further right wins.
      {u"nihoama", u"nihaoma"},
      // A pair of equal letters is never swapped, although the text as it
      // stands is full pinyin.
      {u"nanning", u""},
      {u"nihoa", u""},     // five letters or fewer
      {u"Zhognguo", u""},  // lower-case letters only
      {u"zhogn'guo", u""},
      {u"aabbcc", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_adjacent_transposition(c.text), c.repaired) << u8(c.text);
}

}  // namespace
}  // namespace kx
