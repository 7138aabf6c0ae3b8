/*
 * Runs the chain repairs end to end on readings given as lists of segments and checks text, path,
 * score and segment count. A test loads exact words into the fixture provider, sets up the query,
 * builds an input state and calls either the particle tail repair alone or the full entry point.
 * The dictionaries are kept so small that only the intended road can succeed or be refused. Debug
 * notes are read where the result alone would not tell which road was taken.
 */
#include "engine/chain/kx_chain_repairs.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

using TkxExact = std::map<std::u16string, TkxCandidateList>;

// Text and path come from the same segments and therefore agree, while the segment count is free,
// so a test can tell a recounted value from a derived one. The text "kept" marks a field that the
// repairs have to carry over untouched.
TExactChunkChainState segment_reading(const std::vector<std::u16string>& segments, std::int32_t score,
                                      std::int32_t segment_count) {
  TExactChunkChainState s;
  for (const std::u16string& part : segments) s.text += part;
  s.path = seg_path(segments);
  s.score = score;
  s.segments = segment_count;
  s.first_chunk_text = u"kept";
  return s;
}

TEST(ChainRepairs, ParticleTails) {
  struct Row {
    const char* note;
    std::u16string key;
    TkxExact exact;
    std::vector<std::u16string> segments;
    std::vector<std::u16string> repaired;  // empty for no repair
  };
  const TkxExact haoma = {{u"haoma", {entry(u"好吗", 900)}}};
  // In the first row the last three syllables are de, hao, ma: 得 turns into 的, 号码 into 好吗, and 我们
  // keeps its segment. The refused rows each break one condition, such as a weight of 499 against
  // the floor of 500, or zai, which is no particle syllable.
  const std::vector<Row> rows = {
      {"a de tail", u"womendehaoma", haoma, {u"我们", u"得", u"号码"}, {u"我们", u"的", u"好吗"}},
      {"a le tail", u"womenlehaoma", haoma, {u"我们", u"乐", u"号码"}, {u"我们", u"了", u"好吗"}},
      {"three syllables only", u"dehaoma", haoma, {u"得", u"号码"}, {u"的", u"好吗"}},
      {"the tail as one segment", u"dehaoma", haoma, {u"得号码"}, {}},
      {"a segment across the head and the tail", u"womendehaoma", haoma, {u"我", u"们得", u"号码"}, {}},
      {"the tail already reads so", u"womendehaoma", haoma, {u"我们", u"的", u"好吗"}, {}},
      {"no word of 500", u"womendehaoma", {{u"haoma", {entry(u"好吗", 499)}}}, {u"我们", u"得", u"号码"}, {}},
      {"no particle syllable", u"womenzaihaoma", haoma, {u"我们", u"在", u"号码"}, {}},
      {"segments short of the text", u"womendehaoma", haoma, {u"我们", u"得"}, {}},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TExactChunkChainState input = segment_reading(row.segments, 0, 0);
    // Adding 号码 to the text alone gives five text units for five syllables, so the unit count
    // passes and the path check, which reaches only 3, has to refuse. The note doubles as the
    // switch for this input, so both have to be renamed together. The std::string makes the
    // comparison one of characters, not of pointers.
    if (row.note == std::string("segments short of the text")) input.text += u"号码";
    TkxReadingPiece out;
    const bool repaired = repair_particle_tail(sc, input, out);
    EXPECT_EQ(repaired, !row.repaired.empty()) << row.note;
    if (repaired) {
      EXPECT_EQ(out.path, seg_path(row.repaired)) << row.note;
    }
  }
}

TEST(ChainRepairs, TailOnlyForm) {
  // The first fixture argument is true in the tests that read debug_info.
  TkxChainFixture f(true);
  f.provider().m_exact = {{u"haoma", {entry(u"好吗", 900)}}};
  TkxChunkChainSearchContext& sc = f.set_up(u"womendehaoma");
  TExactChunkChainState repaired;
  const TExactChunkChainState input = segment_reading({u"我们", u"得", u"号码"}, 1000, 7);
  ASSERT_TRUE(repair_fast_chunk_chain_result(sc, input, repaired, true));
  EXPECT_EQ(repaired.text, u"我们的好吗");
  EXPECT_EQ(repaired.path, seg_path({u"我们", u"的", u"好吗"}));
  EXPECT_EQ(repaired.score, 10000);
  // The input claims 7 segments. Subtracting one step would give 6, so 3 proves that the tail form
  // counts the path.
  EXPECT_EQ(repaired.segments, 3) << "the segments of the new path";
  EXPECT_EQ(repaired.first_chunk_text, u"kept");
  EXPECT_NE(f.debug_info().find(u" xfasttailrepair=[我们得号码>我们的好吗]"), std::u16string::npos);
}

// The same input goes through both forms. The tail form finds no particle at the third syllable
// from the end and stops, although the dictionary holds 喜欢; the full form then merges 西 and 环 into
// it. One step gives 9000 and takes the segments from 3 to 2.
TEST(ChainRepairs, TailOnlyFormRunsNoOtherRepair) {
  TkxChainFixture f;
  f.provider().m_exact = {{u"xihuan", {entry(u"喜欢", 900)}}};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
  const TExactChunkChainState input = segment_reading({u"我们", u"西", u"环"}, 0, 3);
  TExactChunkChainState repaired;
  EXPECT_FALSE(repair_fast_chunk_chain_result(sc, input, repaired, true));
  EXPECT_EQ(repaired.text, input.text) << "a failed repair leaves a copy of the input";
  ASSERT_TRUE(repair_fast_chunk_chain_result(sc, input, repaired, false)) << "the fragment merge";
  EXPECT_EQ(repaired.path, seg_path({u"我们", u"喜欢"}));
  EXPECT_EQ(repaired.score, 9000);
  EXPECT_EQ(repaired.segments, 2);
}

TEST(ChainRepairs, EmptyInput) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuan");
  TExactChunkChainState input;
  input.score = 5;
  TExactChunkChainState repaired;
  // The 77 is there to be overwritten: the input is copied before the empty text is refused, so
  // the score has to become 5.
  repaired.score = 77;
  EXPECT_FALSE(repair_fast_chunk_chain_result(sc, input, repaired, false));
  EXPECT_EQ(repaired.score, 5);
}

// With no path the fragment merge is skipped and the prefix shift runs first, reading 喝 as 和 and 得
// as 的 from their syllables.
TEST(ChainRepairs, PrefixShiftWithoutAPath) {
  struct Row {
    const char* note;
    TkxExact exact;
    bool repaired;
  };
  const std::vector<Row> rows = {
      {"the shift is taken", {{u"pengyou", {entry(u"朋友", 900)}}}, true},
      // 书喝朋友 is an acceptable word that the shift overwrites without
      // support, and too light for the fragment merge to restore.
      {"the shift is rejected",
       {{u"pengyou", {entry(u"朋友", 900)}}, {u"shuhepengyou", {entry(u"书喝朋友", 500)}}},
       false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(true);
    f.provider().m_exact = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(u"shuhepengyoude");
    TExactChunkChainState input;
    input.text = u"书喝朋友得";
    input.score = 100;
    input.segments = 4;
    TExactChunkChainState repaired;
    EXPECT_EQ(repair_fast_chunk_chain_result(sc, input, repaired, false), row.repaired) << row.note;
    // Both rows expect the note, since it is written before the shift is accepted or refused.
    EXPECT_NE(f.debug_info().find(u" xprefshift=[书喝朋友得>书和朋友的]"), std::u16string::npos) << row.note;
    if (row.repaired) {
      EXPECT_EQ(repaired.path, seg_path({u"书", u"和", u"朋友", u"的"})) << row.note;
      EXPECT_EQ(repaired.score, 9100) << row.note;
      // Two characters changed, but the road counts as one step: 100 becomes 9100 and 4 segments
      // become 3, although the new path has four.
      EXPECT_EQ(repaired.segments, 3) << row.note;
    }
  }
}

// Each 一各 that becomes 一个 is one rewrite. Three of them give 3 * 9000 = 27000 and leave 6 - 3 = 3
// segments. In the second row 2 - 2 would be 0, and the lower limit holds it at 1.
TEST(ChainRepairs, SpanSplitCountsItsRewrites) {
  struct Row {
    const char* note;
    std::u16string key;
    std::vector<std::u16string> segments;
    std::int32_t segment_count;
    std::u16string text;
    std::int32_t score, segments_left;
  };
  const std::vector<Row> rows = {
      {"three measure phrases",
       u"yigerenyigerenyigeren",
       {u"一各", u"人", u"一各", u"人", u"一各", u"人"},
       6,
       u"一个人一个人一个人",
       27000,
       3},
      {"never below one segment", u"yigeyige", {u"一各", u"一各"}, 2, u"一个一个", 18000, 1},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    TExactChunkChainState repaired;
    ASSERT_TRUE(
        repair_fast_chunk_chain_result(sc, segment_reading(row.segments, 0, row.segment_count), repaired, false))
        << row.note;
    EXPECT_EQ(repaired.text, row.text) << row.note;
    EXPECT_EQ(repaired.score, row.score) << row.note;
    EXPECT_EQ(repaired.segments, row.segments_left) << row.note;
  }
}

TEST(ChainRepairs, SpanSplitFallsBackToTheFragmentMerge) {
  // The prefix shift rewrites the acceptable word 喝朋友得 without support, so
  // the first two roads are rejected (the word is too light for the fragment
  // merge to restore it); the span split changes nothing, and the fragment
  // merge of the input alone is taken.
  TkxChainFixture f(true);
  // The weights steer the roads: 500 makes 喝朋友得 a word worth protecting but too light to be merged
  // back, 朋友 lets the shift go ahead, and 我们喜欢 with 900 is what the last merge finds.
  f.provider().m_exact = {{u"hepengyoude", {entry(u"喝朋友得", 500)}},
                          {u"pengyou", {entry(u"朋友", 900)}},
                          {u"womenxihuan", {entry(u"我们喜欢", 900)}}};
  TkxChunkChainSearchContext& sc = f.set_up(u"hepengyoudewomenxihuan");
  TExactChunkChainState repaired;
  ASSERT_TRUE(repair_fast_chunk_chain_result(sc, segment_reading({u"喝朋友得", u"我", u"门", u"西", u"环"}, 0, 5),
                                             repaired, false));
  EXPECT_EQ(repaired.path, seg_path({u"喝朋友得", u"我们喜欢"}));
  EXPECT_EQ(repaired.score, 9000);
  // One step takes 5 to 4, while the new path has only two segments, because this road subtracts
  // steps and does not recount.
  EXPECT_EQ(repaired.segments, 4);
  // Only the fallback branch of the span split writes this note, so it shows that the first two
  // roads were passed over.
  EXPECT_NE(f.debug_info().find(u" xspansplit=[喝朋友得我门西环>喝朋友得我们喜欢]"), std::u16string::npos);
}

}  // namespace
}  // namespace kx
