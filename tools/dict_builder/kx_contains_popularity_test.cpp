/*
 * Checks the popularity sums on small hand-made entry lists: which rows count, that a repeat
 * inside a row adds nothing, that surrogate pairs stay whole and that large sums stop at the
 * 32-bit limit. The results are compared through a map, so the order of the rows is not tested.
 */
#include "kx_contains_popularity.h"

#include <gtest/gtest.h>

#include <map>

namespace kx {
namespace {

std::map<std::u16string, std::int32_t> as_map(const std::vector<TkxTextScore>& rows) {
  std::map<std::u16string, std::int32_t> out;
  for (const TkxTextScore& r : rows) {
    // emplace refuses a text already in the map, so the conversion itself checks that tokens are
    // distinct.
    EXPECT_TRUE(out.emplace(r.text, r.score).second) << "a token appears twice";
  }
  return out;
}

TkxBaseEntry entry(std::u16string text, std::int32_t weight, bool eligible) {
  TkxBaseEntry e;
  e.text = std::move(text);
  e.weight = weight;
  e.eligible = eligible;
  return e;
}

TEST(ContainsPopularity, SumsTheCountedRowsThatContainEachToken) {
  // The second 中国 row would lift 中 to 190 if it counted, and the three 心 rows would give 13
  // instead of 5.
  const auto m = as_map(compute_contains_popularity({
      entry(u"中国", 100, true),
      entry(u"中国", 90, false),  // a second reading of an eligible text: not counted
      entry(u"国家", 20, true),
      entry(u"国国", 7, true),  // the token occurs twice, the row counts once
      entry(u"心", 5, false),   // no eligible row: the heaviest, first among equals, counts
      entry(u"心", 5, false),
      entry(u"心", 3, false),
  }));
  const struct {
    std::u16string token;
    std::int32_t sum;
  } cases[] = {
      {u"中国", 100}, {u"中", 100}, {u"国", 100 + 20 + 7}, {u"国家", 20}, {u"国国", 7}, {u"心", 5}, {u"家", 20},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(m.count(c.token), 1u);
    EXPECT_EQ(m.at(c.token), c.sum);
  }
  EXPECT_EQ(m.size(), 7u) << "only tokens that occur in a counted row";
}

TEST(ContainsPopularity, SurrogatePairsAreNeverSplitAndSumsSaturate) {
  // 好 adds up to 4,000,000,000, above the limit. The three tokens are the pair, 好 and the two
  // together.
  const auto m = as_map(compute_contains_popularity({
      entry(u"\U00020000好", 2'000'000'000, true),
      entry(u"好", 2'000'000'000, true),
  }));
  EXPECT_EQ(m.count(u"\U00020000"), 1u);
  EXPECT_EQ(m.count(std::u16string(1, u"\U00020000"[0])), 0u) << "half of a pair is no token";
  EXPECT_EQ(m.at(u"好"), 2'147'483'647);
  EXPECT_EQ(m.size(), 3u);
}

TEST(ContainsPopularity, EmptyInputGivesNoRows) { EXPECT_TRUE(compute_contains_popularity({}).empty()); }

}  // namespace
}  // namespace kx
