/*
 * Runs the greedy probe against a fixture provider whose exact lists and tail supports each table
 * row supplies. run_rows builds a new fixture per row and compares the resulting path, text and
 * first chunk, while the last test calls the particle lookup directly. Many rows come in pairs
 * that differ in one weight, syllable or support value, so that each pair pins down one threshold
 * or rule.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_greedy_probe.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// The keys of exact are joined syllables without separators, matching what the probe looks up for
// a span. A span with no row entry has no exact words.
struct ProbeRow {
  const char* note;
  bool traditional;
  std::u16string key;
  std::map<std::u16string, TkxCandidateList> exact;
  std::map<std::u16string, std::int32_t> tail_support;
  std::u16string path;  // empty: the probe fails
};

void run_rows(const std::vector<ProbeRow>& rows) {
  for (const ProbeRow& row : rows) {
    TkxChainFixture f(false, row.traditional);
    // The provider is filled before set_up receives the key, so the data is in place whatever the
    // set-up reads.
    for (const auto& [key, list] : row.exact) f.provider().m_exact[key] = list;
    f.provider().m_compound_tail_support = row.tail_support;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TExactChunkChainState state;
    // The leftover character proves that the probe clears the state: if it stayed, the text would
    // be one unit too long.
    state.text = u"#";
    const bool found = build_greedy_exact_probe_chain(sc, state);
    EXPECT_EQ(found, !row.path.empty()) << row.note;
    // After a failure only the return value is checked, because the state may hold the chunks
    // gathered before the probe gave up.
    if (!found) continue;
    EXPECT_EQ(state.path, row.path) << row.note;
    std::u16string text;
    // The text must be the path with its separators removed, so the expected value is derived from
    // the path and not listed in the row.
    for (const std::u16string& part : split_text(row.path, u'\u0003')) text += part;
    EXPECT_EQ(state.text, text) << row.note;
    EXPECT_EQ(state.first_chunk_text, split_text(row.path, u'\u0003').front()) << row.note;
    EXPECT_TRUE(state.has_anchor) << row.note;
  }
}

// The weights sit close to the limits. 750 over 660 is only 90 apart, short of the 96 margin, and
// 75000 is below 99000 in the ratio test. 690 over 510 keeps both words above the 500 floor of a
// seven-syllable key, where the ratio test no longer applies and the gap of 180 is far from 700.
TEST(ChainGreedyProbe, MarginRulesOfAWordChunk) {
  // As lone entries these two have no rival and pass without a margin, so the outcome of most rows
  // rests on the word between them.
  const TkxCandidateList women = {entry(u"我们", 900)};
  const TkxCandidateList chifan = {entry(u"吃饭", 900)};
  run_rows({
      {"five syllables are not probed",
       false,
       u"womenxihuanchi",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 900)}}},
       {},
       u""},
      {"750 over 650 with scores 106 apart",
       false,
       u"womenxihuanchifan",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 750), entry(u"西环", 650)}}, {u"chifan", chifan}},
       {},
       u"我们\u0003喜欢\u0003吃饭"},
      {"750 over 660 meets no margin, and xi has no character",
       false,
       u"womenxihuanchifan",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 750), entry(u"西环", 660)}}, {u"chifan", chifan}},
       {},
       u""},
      {"six syllables: the 150 % rule",
       false,
       u"womenxihuanchifan",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 690), entry(u"西环", 460)}}, {u"chifan", chifan}},
       {},
       u"我们\u0003喜欢\u0003吃饭"},
      {"seven syllables: no 150 % rule",
       false,
       u"womenxihuanchifanle",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 690), entry(u"西环", 510)}}, {u"chifan", chifan}},
       {},
       u""},
      {"a lone weak word passes the floor only as the single entry",
       false,
       u"womenxihuanchifanle",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 400)}}, {u"chifan", chifan}},
       {},
       u"我们\u0003喜欢\u0003吃饭\u0003了"},
      {"two weak words are both below the floor",
       false,
       u"womenxihuanchifanle",
       {{u"women", women}, {u"xihuan", {entry(u"喜欢", 400), entry(u"西环", 300)}}, {u"chifan", chifan}},
       {},
       u""},
      {"a four-syllable word needs only 220",
       false,
       u"womenxihuanchifanle",
       {{u"women", women}, {u"xihuanchifan", {entry(u"喜欢吃饭", 230), entry(u"西环吃饭", 100)}}},
       {},
       u"我们\u0003喜欢吃饭\u0003了"},
  });
}

// In the last row the second zai stands at position 8 of 13 with two single characters already
// used. It can no longer bridge, and with five syllables left it is not near the end either, so
// the probe fails although an exact word follows.
TEST(ChainGreedyProbe, SingleCharactersBridgeAndEnd) {
  const TkxCandidateList women = {entry(u"我们", 900)};
  run_rows({
      {"a function character bridges two words",
       false,
       u"womenzaixuexiaoxuexi",
       {{u"women", women}, {u"xuexiao", {entry(u"学校", 900)}}, {u"xuexi", {entry(u"学习", 900)}}},
       {},
       u"我们\u0003在\u0003学校\u0003学习"},
      {"yi never bridges",
       false,
       u"womenyixuexiaoxuexi",
       {{u"women", women}, {u"xuexiao", {entry(u"学校", 900)}}, {u"xuexi", {entry(u"学习", 900)}}},
       {},
       u""},
      {"the last syllable reads as a particle",
       false,
       u"womenxuexiaoxuexine",
       {{u"women", women}, {u"xuexiao", {entry(u"学校", 900)}}, {u"xuexi", {entry(u"学习", 900)}}},
       {},
       u"我们\u0003学校\u0003学习\u0003呢"},
      {"ma under the traditional variant",
       true,
       u"womenxuexiaoxuexima",
       {{u"women", {entry(u"我們", 900)}}, {u"xuexiao", {entry(u"學校", 900)}}, {u"xuexi", {entry(u"學習", 900)}}},
       {},
       u"我們\u0003學校\u0003學習\u0003嗎"},
      {"two single characters bridge",
       false,
       u"womenzaixuexiaohetongxuejialichifan",
       {{u"women", women},
        {u"xuexiao", {entry(u"学校", 900)}},
        {u"tongxue", {entry(u"同学", 900)}},
        {u"jiali", {entry(u"家里", 900)}},
        {u"chifan", {entry(u"吃饭", 900)}}},
       {},
       u"我们\u0003在\u0003学校\u0003和\u0003同学\u0003家里\u0003吃饭"},
      {"a third single character is refused before a word",
       false,
       u"womenzaixuexiaohetongxuezaijialichifan",
       {{u"women", women},
        {u"xuexiao", {entry(u"学校", 900)}},
        {u"tongxue", {entry(u"同学", 900)}},
        {u"jiali", {entry(u"家里", 900)}},
        {u"chifan", {entry(u"吃饭", 900)}}},
       {},
       u""},
  });
}

// The two rows lie on either side of the 2000 support needed under a peer of 900 or more. The
// rival qualifies for support at all because 950 + 1400 reaches the peer's 1700.
TEST(ChainGreedyProbe, FinalPairTailSupport) {
  // wo men xue xiao hao hao: the last pair's rival of the best peer gets the
  // provider's compound-tail support only when it is strong enough.
  const TkxCandidateList women = {entry(u"我们", 900)};
  // This word ends at the fourth of six syllables, which makes haohao the final pair; tail support
  // is not looked up anywhere else.
  const TkxCandidateList xuexiao = {entry(u"学校", 900)};
  run_rows({
      {"support of 2000 lifts the rival",
       false,
       u"womenxuexiaohaohao",
       {{u"women", women}, {u"xuexiao", xuexiao}, {u"haohao", {entry(u"好好", 1700), entry(u"号号", 950)}}},
       {{u"号号", 2000}},
       u"我们\u0003学校\u0003号号"},
      {"support below 2000 under a strong peer counts nothing",
       false,
       u"womenxuexiaohaohao",
       {{u"women", women}, {u"xuexiao", xuexiao}, {u"haohao", {entry(u"好好", 1700), entry(u"号号", 950)}}},
       {{u"号号", 1999}},
       u"我们\u0003学校\u0003好好"},
  });
}

TEST(ChainGreedyProbe, SentenceFinalParticles) {
  TkxChainFixture f;
  // The key only completes the context here, as the syllable is passed as an argument.
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  std::u16string ch = u"#";
  // The capital letter checks that the syllable is normalised before the table lookup.
  EXPECT_TRUE(sentence_final_particle_char(sc, u"Ma", ch));
  EXPECT_EQ(ch, u"吗");
  EXPECT_FALSE(sentence_final_particle_char(sc, u"men", ch));
  // A miss must empty the output and not leave the character of the previous call.
  EXPECT_EQ(ch, u"");
  TkxChainFixture t(false, true);
  TkxChunkChainSearchContext& st = t.set_up(u"women");
  EXPECT_TRUE(sentence_final_particle_char(st, u"ma", ch));
  EXPECT_EQ(ch, u"嗎");
  // Unlike ma, this particle is written the same in both variants.
  EXPECT_TRUE(sentence_final_particle_char(st, u"wa", ch));
  EXPECT_EQ(ch, u"哇");
}

}  // namespace
}  // namespace kx
