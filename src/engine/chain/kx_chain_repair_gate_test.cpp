/*
 * Checks the repair gate and the measures behind it with small word lists whose totals can be
 * worked out by hand. Readings are built from a path, a score and a segment count, and the
 * measures run on a context set up after the exact entries are in place. Most table rows sit
 * directly on a limit or one step beside it, so changing a threshold or a factor shows up as a
 * failing row. Where the gate is expected to refuse, the debug note tells which reason it found.
 */
#include "engine/chain/kx_chain_repair_gate.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

TExactChunkChainState reading(const std::u16string& path, std::int32_t score, std::int32_t segments) {
  // The text of the state follows from the path, which lets two paths with different cuts stand
  // for the same text.
  return testing::path_state(path, score, segments);
}

TEST(ChainRepairGate, ScoreCoverageAndQuality) {
  struct Row {
    const char* note;
    std::map<std::u16string, TkxCandidateList> exact;
    TExactChunkChainState base, repaired;
    bool accepted;
    // Null means that no skip note may appear. That holds for accepted repairs and also for those
    // stopped by the text or score test.
    const char16_t* skip_note;
  };
  // Quality gain of the 喜欢 reading over 西|环: 5240 + 6 x (喜欢 - 西 - 环).
  auto quality_words = [](std::int32_t xihuan) {
    // The result type is spelled out because a braced list alone would give the lambda no type to
    // deduce.
    return std::map<std::u16string, TkxCandidateList>{{u"women", {entry(u"我们", 900)}},
                                                      {u"xihuan", {entry(u"喜欢", xihuan)}},
                                                      {u"xi", {entry(u"西", 500)}},
                                                      {u"huan", {entry(u"环", 500)}}};
  };
  // The base 我们|西环 has no part of three units, so its coverage is 0, while 我们喜 at 260 brings the
  // repair to the needed 3.
  const std::map<std::u16string, TkxCandidateList> coverage_words = {
      {u"women", {entry(u"我们", 900)}}, {u"xihuan", {entry(u"西环", 900)}}, {u"womenxi", {entry(u"我们喜", 260)}}};
  // With 喜欢 at 260 the gain is 5240 + 6 x (260 - 500 - 500) = 800, which is just enough; at 259 it
  // is 794. A repaired score of 6001 against 0 clears the score limit by one, while 6100 against
  // 100 meets it exactly and is refused.
  const std::vector<Row> rows = {
      {"a quality gain of exactly 800", quality_words(260), reading(seg_path({u"我们", u"西", u"环"}), 0, 3),
       reading(seg_path({u"我们", u"喜欢"}), 6001, 2), true, nullptr},
      {"a quality gain of 794", quality_words(259), reading(seg_path({u"我们", u"西", u"环"}), 0, 3),
       reading(seg_path({u"我们", u"喜欢"}), 6001, 2), false, u" xfastrepair_skip=[quality "},
      {"a score gain of exactly 6000", quality_words(5000), reading(seg_path({u"我们", u"西", u"环"}), 100, 3),
       reading(seg_path({u"我们", u"喜欢"}), 6100, 2), false, nullptr},
      {"the same text", quality_words(5000), reading(seg_path({u"我们", u"喜欢"}), 0, 3),
       reading(seg_path({u"我们喜", u"欢"}), 60000, 2), false, nullptr},
      {"three more syllables of long words without more segments", coverage_words,
       reading(seg_path({u"我们", u"西环"}), 0, 2), reading(seg_path({u"我们喜", u"欢"}), 6001, 2), true, nullptr},
      // Its quality is lower and it replaces the strong pair 西环 by an unlisted one.
      {"one segment more is judged by quality", coverage_words, reading(seg_path({u"我们", u"西环"}), 0, 2),
       reading(seg_path({u"我们喜", u"欢"}), 6001, 3), false, u" xfastrepair_skip=[strong-exact-chain]"},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(true);
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
    EXPECT_EQ(accept_fast_chain_repair(sc, row.base, row.repaired), row.accepted) << row.note;
    if (row.skip_note) {
      EXPECT_NE(f.debug_info().find(row.skip_note), std::u16string::npos) << row.note;
    } else {
      // The prefix shared by both notes is searched for, so neither kind may have been written.
      EXPECT_EQ(f.debug_info().find(u"xfastrepair_skip"), std::u16string::npos) << row.note;
    }
  }
}

TEST(ChainRepairGate, LexicalQualityOfAPath) {
  TkxChainFixture f;
  // The expected totals contain the extra 180 for 我们 and for 西, so both entries have to pass the
  // acceptable-word test as well as match.
  f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
  f.provider().m_exact[u"xi"] = {entry(u"西", 500)};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
  // 我们: 2200 x 4 + 6 x (900 + 180) + 900 x 2; 西: 2200 + 6 x (500 + 180);
  // 环 has no entry: -(2600 + 280); three segments: -360.
  EXPECT_EQ(chain_path_lexical_quality(sc, reading(seg_path({u"我们", u"西", u"环"}), 0, 3)),
            8800 + 6480 + 1800 + 2200 + 4080 - 2880 - 360);
  // 喜欢 has no entry: -(2600 x 4 + 3600).
  EXPECT_EQ(chain_path_lexical_quality(sc, reading(seg_path({u"我们", u"喜欢"}), 0, 2)),
            8800 + 6480 + 1800 - 14000 - 240);
  // The path fills three of the four syllables. The good marks of its two listed words are thrown
  // away, not returned as a partial total.
  EXPECT_EQ(chain_path_lexical_quality(sc, reading(seg_path({u"我们", u"西"}), 0, 2)), -536870912)
      << "fewer syllables than the key";
  EXPECT_EQ(chain_path_lexical_quality(sc, reading(u"", 0, 0)), -536870912);
  EXPECT_EQ(long_exact_chunk_coverage(sc, reading(seg_path({u"我们", u"西"}), 0, 2)), 0);
}

TEST(ChainRepairGate, BrokenStrongChunks) {
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::u16string base_path, repaired_text;
    bool broken;
  };
  // The two words are listed only as three-syllable entries. No pair of units has a weight, so the
  // pair rule stays silent and the rows with this key test the chunk rule alone.
  const std::map<std::u16string, TkxCandidateList> three = {{u"xihuanni", {entry(u"喜欢你", 900)}},
                                                            {u"chifanle", {entry(u"吃饭了", 900)}}};
  std::map<std::u16string, TkxCandidateList> three_alt = three;
  // An alternative of 740 keeps the first chunk whole, as 740 + 160 = 900 is not below 900. Only
  // the second chunk is then broken, and one is not enough.
  three_alt[u"xihuanni"].push_back(entry(u"西欢你", 740));
  std::map<std::u16string, TkxCandidateList> three_weak = three;
  // At 739 the sum is 899, so the first chunk breaks too and the second follows it directly.
  three_weak[u"xihuanni"].push_back(entry(u"西欢你", 739));
  // In the womenxihuan rows 喜欢 has no entry, so at most one chunk can break and the pair rule
  // decides. It protects 我们 from 700 up and lets 我门 replace it at 620, where 620 + 80 reaches the
  // old weight.
  const std::vector<Row> rows = {
      {"one broken chunk at the start is not enough", u"xihuannichifanle", three, seg_path({u"喜欢你", u"吃饭了"}),
       u"西欢你吃饭了", false},
      {"two adjacent broken chunks", u"xihuannichifanle", three, seg_path({u"喜欢你", u"吃饭了"}), u"西欢你吃反了",
       true},
      {"a strong enough alternative does not break", u"xihuannichifanle", three_alt, seg_path({u"喜欢你", u"吃饭了"}),
       u"西欢你吃反了", false},
      {"one short of strong enough", u"xihuannichifanle", three_weak, seg_path({u"喜欢你", u"吃饭了"}), u"西欢你吃反了",
       true},
      {"a heavy pair replaced by a light one",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 700)}}},
       seg_path({u"我们", u"喜欢"}),
       u"我门喜欢",
       true},
      {"a pair below 700",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 699)}}},
       seg_path({u"我们", u"喜欢"}),
       u"我门喜欢",
       false},
      {"the new pair is within 80",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 700), entry(u"我门", 620)}}},
       seg_path({u"我们", u"喜欢"}),
       u"我门喜欢",
       false},
      {"another number of characters",
       u"womenxihuan",
       {{u"women", {entry(u"我们", 900)}}},
       seg_path({u"我们", u"喜欢"}),
       u"我门喜",
       false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TExactChunkChainState base = reading(row.base_path, 0, 2);
    TExactChunkChainState repaired = base;
    // Only the text is exchanged and the copied path stays that of the base, which does no harm
    // because the check reads the path of the base and just the text of the repair.
    repaired.text = row.repaired_text;
    EXPECT_EQ(breaks_strong_exact_chunks(sc, base, repaired), row.broken) << row.note;
  }
}

}  // namespace
}  // namespace kx
