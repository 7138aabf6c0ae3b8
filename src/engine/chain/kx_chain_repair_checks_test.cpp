/*
 * Pins the limits of the repair checks from both sides, mostly with tables whose neighbouring rows
 * differ by one weight or one character. Each row gets a fresh fixture: the exact entries, where a
 * test needs them, are put into the provider before set_up builds the search context for the key,
 * and the check then runs on that context. Since a key without entries gives no support, a row can
 * isolate a single rule by listing only the words that rule looks up.
 */
#include "engine/chain/kx_chain_repair_checks.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

TEST(ChainRepairChecks, OverwrittenAcceptableWords) {
  struct Row {
    const char* note;
    std::int32_t word_weight;
    std::int32_t covering_weight;  // 我门喜 over womenxi, 0 for none
    std::u16string repaired;
    bool rejected;
  };
  // Replacing 我们 by 我门 changes the first window, whose old word is the one listed under women.
  // With a covering word of 100 the limit is 100 + 360 = 460, hence the rows at 460 and 461. In
  // the last row only windows without a listed old word change, so nothing is protected there.
  const std::vector<Row> rows = {
      {"a word of 239 is not protected", 239, 0, u"我门喜欢", false},
      {"a word of 240 is", 240, 0, u"我门喜欢", true},
      {"a covering word of 260 justifies any repair", 50000, 260, u"我门喜欢", false},
      {"a light covering word close to the old weight", 460, 100, u"我门喜欢", false},
      {"a light covering word too far below it", 461, 100, u"我门喜欢", true},
      {"another number of characters is never rejected", 5000, 0, u"我门喜", false},
      {"an unchanged word is not overwritten", 5000, 0, u"我们喜汉", false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"women"] = {entry(u"我们", row.word_weight)};
    // The covering entry spells the repaired text, not the old one. It can therefore justify the
    // repair but never counts as a word that the repair overwrote.
    if (row.covering_weight > 0) f.provider().m_exact[u"womenxi"] = {entry(u"我门喜", row.covering_weight)};
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
    EXPECT_EQ(breaks_acceptable_exact_word(sc, u"我们喜欢", row.repaired), row.rejected) << row.note;
  }
}

TEST(ChainRepairChecks, JustifiedRepairs) {
  struct Row {
    const char* note;
    std::u16string key, repaired;
    std::int32_t a, b, w;
    std::map<std::u16string, TkxCandidateList> exact;
    bool justified;
  };
  // The old weights are chosen so that the other rules cannot step in. With 450 and 900 around the
  // span, position support reaches only a sum of 1350, short of 2000, so the right pair of 900
  // decides. With 450 and 520 the pairs reach 1330, which fails against 2000 and just passes
  // against 1330. In the head character rows the span 不喜 gives way to 喜欢 one place later, where
  // 300 + 160 = 460 separates the last two.
  const std::vector<Row> rows = {
      {"neighbouring pairs, the right one heavy",
       u"womenxihuan",
       u"我们喜欢",
       1,
       2,
       2000,
       {{u"women", {entry(u"我们", 450)}}, {u"xihuan", {entry(u"喜欢", 900)}}},
       true},
      {"neighbouring pairs, both light",
       u"womenxihuan",
       u"我们喜欢",
       1,
       2,
       2000,
       {{u"women", {entry(u"我们", 450)}}, {u"xihuan", {entry(u"喜欢", 520)}}},
       false},
      {"neighbouring pairs, left below 450",
       u"womenxihuan",
       u"我们喜欢",
       1,
       2,
       2000,
       {{u"women", {entry(u"我们", 449)}}, {u"xihuan", {entry(u"喜欢", 900)}}},
       false},
      {"neighbouring pairs add up to the old weight",
       u"womenxihuan",
       u"我们喜欢",
       1,
       2,
       1330,
       {{u"women", {entry(u"我们", 450)}}, {u"xihuan", {entry(u"喜欢", 520)}}},
       true},
      {"every position supported",
       u"womenxihuan",
       u"我们喜欢",
       1,
       2,
       845,
       {{u"women", {entry(u"我们", 450)}}, {u"xihuan", {entry(u"喜欢", 520)}}},
       true},
      {"word after a head character",
       u"buxihuanni",
       u"不喜欢你",
       0,
       2,
       5000,
       {{u"xihuan", {entry(u"喜欢", 520)}}},
       true},
      {"light word after a head character, close",
       u"buxihuanni",
       u"不喜欢你",
       0,
       2,
       460,
       {{u"xihuan", {entry(u"喜欢", 300)}}},
       true},
      {"light word after a head character, too far",
       u"buxihuanni",
       u"不喜欢你",
       0,
       2,
       461,
       {{u"xihuan", {entry(u"喜欢", 300)}}},
       false},
      {"word before a function character",
       u"woxihuanle",
       u"我喜欢了",
       2,
       2,
       5000,
       {{u"xihuan", {entry(u"喜欢", 520)}}},
       true},
      {"light word before a function character, too far",
       u"woxihuanle",
       u"我喜欢了",
       2,
       2,
       461,
       {{u"xihuan", {entry(u"喜欢", 300)}}},
       false},
      {"the function character must be written",
       u"woxihuanle",
       u"我喜欢乐",
       2,
       2,
       5000,
       {{u"xihuan", {entry(u"喜欢", 520)}}},
       false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    // The units are cut here because the justification test takes them ready made and does not
    // check that their number fits the key.
    const TkxStringArray units = split_text_units(f.e(), row.repaired);
    EXPECT_EQ(is_repair_justified_at(sc, units, row.a, row.b, row.w), row.justified) << row.note;
  }
}

TEST(ChainRepairChecks, SupportAtAPosition) {
  TkxChainFixture f;
  // The second entry is heavier but carries a comment, so a result of 470 would mean that the
  // comment test had been lost.
  f.provider().m_exact[u"women"] = {entry(u"我们", 450), entry(u"我们", 470, u"x")};
  // The match stands behind an entry with another text, so a lookup that stopped at the first
  // entry would return 0 here.
  f.provider().m_exact[u"menxihuan"] = {entry(u"Y", 1), entry(u"们喜欢", 600)};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
  const TkxStringArray units = split_text_units(f.e(), u"我们喜欢");
  EXPECT_EQ(exact_support_at_position(sc, units, 0), 450) << "an incomplete entry does not count";
  // Position 1 lies in both 我们 at 450 and 们喜欢 at 600, and the heavier window wins.
  EXPECT_EQ(exact_support_at_position(sc, units, 1), 600) << "every entry of the list is examined";
  EXPECT_EQ(exact_support_at_position(sc, units, 3), 600);
  // The key has four syllables, so position 4 is already outside it.
  EXPECT_EQ(exact_support_at_position(sc, units, 4), 0);
  EXPECT_EQ(exact_span_weight_any(sc, 0, 2, u""), 0);
  EXPECT_EQ(exact_span_weight_any(sc, 3, 2, u"欢"), 0) << "past the key";
}

TEST(ChainRepairChecks, DirectionCompoundsAfterAPlace) {
  struct Row {
    const char* note;
    std::u16string key, input, repaired;
    bool rejected;
  };
  // In the first row the pair 东边 stands at units 1 and 2, after 市 and before de, and 冬边 has no
  // direction bonus. The other rows each take away one condition: the place suffix, the de, the
  // loss of the bonus, a syllable after the pair, or the equal number of units.
  const std::vector<Row> rows = {
      {"place, direction compound, de", u"shidongbianderen", u"市东边的人", u"市冬边的人", true},
      {"no place suffix before it", u"shidongbianderen", u"是东边的人", u"是冬边的人", false},
      {"no de after it", u"shidongbianleren", u"市东边了人", u"市冬边了人", false},
      {"the new pair is a compound too", u"shidongbianderen", u"市东边的人", u"市东面的人", false},
      {"a pair touching the last syllable is not looked at", u"shidongbian", u"市东边", u"市冬边", false},
      {"another number of characters", u"shidongbianderen", u"市东边的人", u"市冬边的", false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(true);
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    EXPECT_EQ(rejects_direction_context_repair(sc, row.input, row.repaired), row.rejected) << row.note;
    // The note must appear exactly when the repair is rejected. Searching only up to the ">"
    // checks the old pair and leaves the new one open.
    EXPECT_EQ(f.debug_info().find(u" dirctxrepairreject=[东边>") != std::u16string::npos, row.rejected) << row.note;
  }
}

TEST(ChainRepairChecks, PlaceSuffixCharactersFollowTheVariant) {
  TkxChainFixture simplified;
  TkxChunkChainSearchContext& s = simplified.set_up(u"women");
  EXPECT_TRUE(is_repair_place_suffix_char(s, u"楼"));
  EXPECT_FALSE(is_repair_place_suffix_char(s, u"樓"));
  EXPECT_TRUE(is_repair_place_suffix_char(s, u"司"));
  // 市 alone is accepted, but the comparison takes the whole text, so a longer word beginning with
  // it is not.
  EXPECT_FALSE(is_repair_place_suffix_char(s, u"市场"));
  // The second argument selects the traditional forms, which turns the answers for 楼 and 樓 around
  // while 市 is accepted under both variants.
  TkxChainFixture traditional(false, true);
  TkxChunkChainSearchContext& t = traditional.set_up(u"women");
  EXPECT_TRUE(is_repair_place_suffix_char(t, u"樓"));
  EXPECT_FALSE(is_repair_place_suffix_char(t, u"楼"));
  EXPECT_TRUE(is_repair_place_suffix_char(t, u"市"));
}

}  // namespace
}  // namespace kx
