/*
 * Checks the scoring rules for fast words one by one, on a context that the fixture builds from an
 * unsegmented pinyin key. A span is given by its first syllable and its syllable count, so (4, 2)
 * in womenxihuanchifan covers chi fan. Dictionary words go into the provider's m_exact map under
 * the joined syllables, and the tables place weights on both sides of a threshold. Each table row
 * builds its own fixture, so nothing that a span or context remembers can reach the next row.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_fast_word_rules.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

TEST(ChainFastWordRules, FunctionCharactersOfSyllables) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  std::u16string c;
  ASSERT_TRUE(syllable_function_char(sc, u"wei", c));
  EXPECT_EQ(c, u"为");
  EXPECT_FALSE(is_chunk_head_function_char(c)) << "为 heads no composition";
  ASSERT_TRUE(syllable_function_char(sc, u"le", c));
  EXPECT_TRUE(is_chunk_head_function_char(c));
  EXPECT_FALSE(syllable_function_char(sc, u"ge", c));
  // c still held the character of le from the call before, so this proves that a failed lookup
  // clears the output.
  EXPECT_EQ(c, u"");
  EXPECT_TRUE(is_numeral_char(u"两"));
  EXPECT_FALSE(is_numeral_char(u"两个"));
  EXPECT_TRUE(is_measure_char(u"页"));
  EXPECT_FALSE(is_measure_char(u"頁")) << "the sets hold simplified characters only";
}

TEST(ChainFastWordRules, FunctionPairMismatch) {
  struct Row {
    const char* note;
    std::u16string key;
    std::int32_t start;
    std::int32_t length;
    std::u16string text;
    std::int32_t penalty;
  };
  // The first two syllables, yi ci, are expected as 一次, so the same sounds written 依次 cost 42000.
  // The last row begins with 依次 as well but costs nothing, because its span has three syllables.
  const std::vector<Row> rows = {
      {"numeral and measure written so", u"yiciwomenxihuan", 0, 2, u"一次", 0},
      {"numeral and measure written otherwise", u"yiciwomenxihuan", 0, 2, u"依次", 42000},
      {"ge has no function character", u"yigewomenxihuan", 0, 2, u"以个", 0},
      {"only two-syllable spans", u"yiciwomenxihuan", 0, 3, u"依次我", 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TkxFastChunkSpan span(sc, row.start, row.length);
    EXPECT_EQ(function_pair_mismatch_penalty(span, row.text), row.penalty) << row.note;
  }
}

TEST(ChainFastWordRules, MainLookupRankBonusWithinTheProbeLimit) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  TkxFastChunkSpan span(sc, 0, 2);
  // The list below is sized for this limit, so the test stops here if the limit differs.
  ASSERT_EQ(span.probe_limit, 16);
  EXPECT_EQ(fast_main_lookup_rank_bonus(span, u"我们"), kx_chain_missing_score) << "no main list";
  span.main_list = {entry(u"我们", 300)};
  // The fillers take indexes 1 to 16, which puts 握们 at index 17.
  for (int i = 0; i < 16; ++i) span.main_list.push_back(entry(u"窝门", 300));
  span.main_list.push_back(entry(u"握们", 300));
  EXPECT_EQ(fast_main_lookup_rank_bonus(span, u"我们"), damped_candidate_weight(entry(u"我们", 300)) + 6144);
  EXPECT_EQ(fast_main_lookup_rank_bonus(span, u"握们"), kx_chain_missing_score) << "position 17 is out of reach";
  // A candidate with a comment is passed over, so the word now counts as missing although it still
  // stands first.
  span.main_list[0].comment = u"wo";
  EXPECT_EQ(fast_main_lookup_rank_bonus(span, u"我们"), kx_chain_missing_score);
}

TEST(ChainFastWordRules, CompoundTailBonus) {
  struct Row {
    const char* note;
    std::int32_t top;
    std::int32_t w;
    std::int32_t support;
    std::int32_t bonus;
  };
  // The first two rows straddle the distance limit: 2000 - 599 = 1401 is too far, 2000 - 600 =
  // 1400 is not. Rows three and four both have support 1500, which is enough only under the weak
  // top of 899.
  const std::vector<Row> rows = {
      {"more than 1400 below the top", 2000, 599, 2500, 0},
      {"1400 below a strong top, strong support", 2000, 600, 2500, 1800},
      {"a top of 900 or more needs support 2000", 950, 900, 1500, 0},
      {"a weak top takes any support", 899, 800, 1500, 1500},
      {"the top word itself", 2000, 2000, 2500, 0},
      {"no support", 899, 800, 0, 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // Both words share one key: the rule has to find the top weight by lookup, while the word's
    // own weight is passed in.
    f.provider().m_exact[u"chifan"] = {entry(u"迟饭", row.top), entry(u"吃饭", row.w)};
    f.provider().m_compound_tail_support[u"吃饭"] = row.support;
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    TkxFastChunkSpan span(sc, 4, 2);
    EXPECT_EQ(compound_tail_bonus(span, u"吃饭", row.w), row.bonus) << row.note;
    TkxFastChunkSpan inner(sc, 2, 2);
    EXPECT_EQ(compound_tail_bonus(inner, u"吃饭", row.w), 0) << "the span must end the key";
  }
}

TEST(ChainFastWordRules, WordAbsorbingATailParticle) {
  // wo men zou le: 我门走了 against the strong head 我们走 (a word that
  // begins with the strong head itself is never dropped).
  struct Row {
    const char* note;
    std::int32_t head;
    std::int32_t w;
    bool absorbs;
  };
  // 1000 - 819 = 181 lets the word stand, 1000 - 820 = 180 does not. In the last row the head of
  // 699 is too weak to matter, even against a word of weight 100.
  const std::vector<Row> rows = {
      {"outweighs the head by more than 180", 819, 1000, false},
      {"within 180 of the head", 820, 1000, true},
      {"no strong head word", 699, 100, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // The head is stored for the first three syllables, one fewer than the span under test, which
    // also takes in le.
    f.provider().m_exact[u"womenzou"] = {entry(u"我们走", row.head)};
    TkxChunkChainSearchContext& sc = f.set_up(u"womenzoulexihuan");
    TkxFastChunkSpan span(sc, 0, 4);
    EXPECT_EQ(fast_absorbs_tail_particle(span, u"我门走了", row.w), row.absorbs) << row.note;
    EXPECT_FALSE(fast_absorbs_tail_particle(span, u"我门走过", row.w)) << row.note << ": another last character";
    EXPECT_FALSE(fast_absorbs_tail_particle(span, u"我们走了", row.w)) << row.note << ": begins with the head";
  }
}

TEST(ChainFastWordRules, WordHidingTheNextStrongPair) {
  // bu xi huan: 不 heads the key and 喜欢 is strong over the next two.
  struct Row {
    const char* note;
    std::u16string text;
    std::int32_t w;
    bool hides;
  };
  // Weight does not help 不洗, even at 2000, because 洗 takes the place of the 喜 that 喜欢 needs. 不喜 is
  // kept at weight 100 because 欢 can still follow.
  const std::vector<Row> rows = {
      {"a word not starting with the head, weight 899", u"部西", 899, true},
      {"the same at weight 900", u"部西", 900, false},
      {"starting with the head but breaking the strong word", u"不洗", 2000, true},
      {"starting with the head and continuing it", u"不喜", 100, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
    TkxChunkChainSearchContext& sc = f.set_up(u"buxihuanchifan");
    // The span covers bu xi and so takes the first syllable of the strong pair xi huan.
    TkxFastChunkSpan span(sc, 0, 2);
    EXPECT_EQ(fast_hides_next_strong_pair(span, row.text, row.w), row.hides) << row.note;
  }
}

TEST(ChainFastWordRules, SpanTopWeightIsKeptForTheCall) {
  TkxChainFixture f;
  // Only 喜欢 counts: 喜 has one character for two syllables and 西环 carries a comment, so their
  // higher weights are ignored.
  f.provider().m_exact[u"xihuan"] = {entry(u"喜", 9000), entry(u"喜欢", 900), entry(u"西环", 1200, u"x")};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  TkxFastChunkSpan span(sc, 2, 2);
  EXPECT_EQ(span_top_exact_weight(span), 900);
  // A fresh lookup would now find 5000; getting 900 again shows that the span remembers its first
  // answer.
  f.provider().m_exact[u"xihuan"] = {entry(u"西环", 5000)};
  EXPECT_EQ(span_top_exact_weight(span), 900);
}

}  // namespace
}  // namespace kx
