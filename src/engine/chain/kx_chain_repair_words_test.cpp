/*
 * Checks the character helpers and word pickers of the chain repairs against small hand-made
 * dictionaries. Where a test needs exact words, it puts entry lists under syllable keys in the
 * fixture provider's m_exact, then calls set_up with the query and hands the returned context to
 * the helper under test. The table tests build a new fixture inside the loop, so neither entries
 * nor the chosen variant carry over from one row to the next. Besides the return value they check
 * out parameters, which have to come back empty or zero when nothing is found.
 */
#include "engine/chain/kx_chain_repair_words.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::scored;
using testing::TkxChainFixture;

// The two lookups are independent: bei has a function character but no particle, while le and de
// give the same character from both. A change that made one imply the other would break the bei or
// dui rows.
TEST(ChainRepairWords, CharactersOfSyllables) {
  struct Row {
    const char* note;
    bool traditional;
    std::u16string syllable, function_char, particle_char;
  };
  const std::vector<Row> rows = {
      {"bei comes from the repairs' own table", false, u"bei", u"被", u""},
      {"qing has no character", false, u"qing", u"", u""},
      {"le is a particle with a function character", false, u"le", u"了", u"了"},
      {"de", false, u"de", u"的", u"的"},
      {"the chunk table goes first", false, u"dui", u"对", u""},
      {"traditional form", true, u"dui", u"對", u""},
      {"li simplified", false, u"li", u"里", u""},
      {"li traditional", true, u"li", u"裡", u""},
      {"hou traditional", true, u"hou", u"後", u""},
      {"case is ignored", false, u"BEI", u"被", u""},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    // The query plays no part here, because both helpers take the syllable as an argument; women
    // only provides a valid context.
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(repair_function_char(sc, row.syllable), row.function_char) << row.note;
    EXPECT_EQ(particle_char_for_syllable(sc, row.syllable), row.particle_char) << row.note;
  }
}

// The key beidele has syllables bei, de and le at positions 0, 1 and 2, so 3 is the first position
// past the end.
TEST(ChainRepairWords, CharactersAtQueryPositions) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"beidele");
  std::u16string ch;
  EXPECT_TRUE(function_char_at(sc, 0, ch));
  EXPECT_EQ(ch, u"被");
  EXPECT_FALSE(particle_char_at(sc, 0, ch));
  EXPECT_TRUE(particle_char_at(sc, 1, ch));
  EXPECT_EQ(ch, u"的");
  EXPECT_TRUE(particle_char_at(sc, 2, ch));
  EXPECT_EQ(ch, u"了");
  EXPECT_FALSE(function_char_at(sc, 3, ch)) << "outside the key";
  EXPECT_FALSE(function_char_at(sc, -1, ch));
  // ch still held 了 from position 2, so this shows that a failed lookup clears the out parameter
  // and leaves no older character behind.
  EXPECT_TRUE(ch.empty());
}

TEST(ChainRepairWords, ConnectorsAndFunctionCharactersOfASyllable) {
  struct Row {
    bool traditional;
    std::u16string text;
    bool connector;
  };
  // Each variant accepts only its own written form: 对 is a connector in simplified and 對 in
  // traditional, never the other way round. 像 has one form, and 在 is a function word that is not
  // in the connector set.
  const std::vector<Row> rows = {
      {false, u"对", true}, {false, u"對", false}, {true, u"對", true}, {true, u"对", false},
      {false, u"像", true}, {false, u"与", true},  {true, u"與", true}, {false, u"在", false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(is_structural_connector_char(sc, row.text), row.connector) << u8(row.text);
  }
  // One syllable can own two characters: ba accepts both 把 and 吧, because the head function
  // character counts beside the repair function character.
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  EXPECT_TRUE(is_function_char_of_syllable(sc, u"bei", u"被"));
  EXPECT_TRUE(is_function_char_of_syllable(sc, u"bu", u"不")) << "a head character counts";
  EXPECT_TRUE(is_function_char_of_syllable(sc, u"ba", u"把")) << "the head form of ba";
  EXPECT_TRUE(is_function_char_of_syllable(sc, u"ba", u"吧"));
  EXPECT_FALSE(is_function_char_of_syllable(sc, u"bei", u"被子")) << "two characters never";
  EXPECT_FALSE(is_function_char_of_syllable(sc, u"qing", u"请"));
}

TEST(ChainRepairWords, ReplacementWordPicker) {
  struct Row {
    const char* note;
    TkxCandidateList exact;
    std::u16string current;
    std::int32_t floor;
    std::u16string word;
  };
  // In the first row the three leading entries fail by length or by weight 0 under a floor of 240.
  // The 你好 behind them would pass, so only the limit of three entries explains the empty result.
  // In the tie rows, weights 1000 and 1005 damp to the same selection score, and the raw weight
  // then decides; with equal weights list order does.
  const std::vector<Row> rows = {
      {"a fourth entry is never looked at",
       {entry(u"A", 900), entry(u"你", 900), entry(u"泥豪", 0), entry(u"你好", 900)},
       u"尼好",
       240,
       u""},
      {"the current text is not a replacement", {entry(u"你好", 5000), entry(u"拟好", 300)}, u"你好", 240, u"拟好"},
      {"equal selection scores: the heavier wins", {entry(u"拟好", 1000), entry(u"你好", 1005)}, u"尼好", 240, u"你好"},
      {"equal weights: the earlier wins", {entry(u"拟好", 1000), entry(u"你好", 1000)}, u"尼好", 240, u"拟好"},
      {"an incomplete entry never qualifies", {entry(u"你好", 900, u"ma")}, u"尼好", 240, u""},
      {"below the floor", {entry(u"你好", 239)}, u"尼好", 240, u""},
      {"a floor of 0 admits weight 0", {entry(u"你好", 0)}, u"尼好", 0, u"你好"},
      {"wrong length", {entry(u"你好吗", 900)}, u"尼好", 240, u""},
      {"not ideographs", {entry(u"ni好", 900)}, u"尼好", 240, u""},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"nihao"] = row.exact;
    TkxChunkChainSearchContext& sc = f.set_up(u"nihao");
    std::u16string word;
    // Starting at -1 makes the reset visible: a failed pick has to write 0, not just leave the
    // score alone.
    std::int32_t score = -1;
    const bool found = best_exact_replacement_word(sc, u"nihao", 2, row.current, row.floor, word, score);
    EXPECT_EQ(found, !row.word.empty()) << row.note;
    EXPECT_EQ(word, row.word) << row.note;
    if (!found) {
      EXPECT_EQ(score, 0) << row.note;
    }
  }
}

TEST(ChainRepairWords, AcceptableChunkTestStartsAtFloor260) {
  // 喜欢你 is a composition of the exact word 喜欢 and the character 你, so it
  // is not an acceptable chunk; from 50000 up the picker no longer asks.
  struct Row {
    std::int32_t floor;
    bool found;
  };
  // The floors sit on both sides of each limit: 240 is below the range where the chunk test
  // applies, 260 and 49999 are its ends, and 50000 is the first value above it.
  for (const Row& row : std::vector<Row>{{240, true}, {260, false}, {700, false}, {49999, false}, {50000, true}}) {
    TkxChainFixture f;
    // The weight of 60000 is higher than every floor in the rows, so a refusal can come only from
    // the acceptable chunk test. The entries for xihuan and ni are what make the phrase count as a
    // composition.
    f.provider().m_exact[u"xihuanni"] = {entry(u"喜欢你", 60000)};
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
    f.provider().m_exact[u"ni"] = {entry(u"你", 900)};
    TkxChunkChainSearchContext& sc = f.set_up(u"xihuanni");
    std::u16string word;
    std::int32_t score = 0;
    EXPECT_EQ(best_exact_replacement_word(sc, u"xihuanni", 3, u"西环你", row.floor, word, score), row.found)
        << row.floor;
    EXPECT_EQ(best_exact_span_word(sc, u"xihuanni", 3, row.floor, word, score), row.floor <= 60000)
        << "the span word never applies the test";
  }
}

// The keys are passed in directly, so a context set up for nihao can still be asked about the four
// syllables of nihaomane. The same entry is refused by best_exact_span_word and accepted by
// first_acceptable_exact_span_word, which shows that the span limit decides and not the entry.
TEST(ChainRepairWords, SpanPickersKeepTheirRanges) {
  TkxChainFixture f;
  f.provider().m_exact[u"nihao"] = {entry(u"你好", 900)};
  f.provider().m_exact[u"nihaoma"] = {entry(u"你好吗", 900)};
  f.provider().m_exact[u"nihaomane"] = {entry(u"你好吗呢", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"nihao");
  std::u16string word;
  std::int32_t value = 0;
  EXPECT_TRUE(best_exact_span_word(sc, u"nihao", 2, 240, word, value));
  EXPECT_FALSE(best_exact_span_word(sc, u"nihaomane", 4, 240, word, value)) << "span word stops at 3";
  EXPECT_TRUE(first_acceptable_exact_span_word(sc, u"nihaomane", 4, 240, word, value));
  EXPECT_EQ(value, 900);
  // An empty key fails before any word can be found, and word, which held 你好吗呢 from the call
  // above, has to be emptied.
  EXPECT_FALSE(first_acceptable_exact_span_word(sc, u"", 2, 240, word, value));
  EXPECT_TRUE(word.empty());
}

TEST(ChainRepairWords, FirstAcceptableWordTakesTheFirstPassingEntry) {
  TkxChainFixture f;
  // The first entry has a remainder x and is incomplete, so its 900 does not count. At floor 240
  // the pick is 拟好 with 300, although 5000 follows, because this picker stops at the first pass
  // and does not compare. At floor 800 the 300 fails and the third entry is reached.
  f.provider().m_exact[u"nihao"] = {entry(u"你好", 900, u"x"), entry(u"拟好", 300), entry(u"你好", 5000)};
  TkxChunkChainSearchContext& sc = f.set_up(u"nihao");
  std::u16string word;
  std::int32_t weight = 0;
  EXPECT_TRUE(first_acceptable_exact_span_word(sc, u"nihao", 2, 240, word, weight));
  EXPECT_EQ(word, u"拟好");
  EXPECT_EQ(weight, 300);
  EXPECT_TRUE(first_acceptable_exact_span_word(sc, u"nihao", 2, 800, word, weight));
  EXPECT_EQ(word, u"你好");
}

TEST(ChainRepairWords, StrongSegments) {
  struct Row {
    const char* note;
    TkxCandidate e;
    bool strong;
  };
  // Weight and score are set apart from each other so that a row can meet one condition and miss
  // the other.
  auto weighted = [](std::int32_t weight, std::int32_t score) {
    TkxCandidate c = entry(u"你好", weight);
    c.score = score;
    return c;
  };
  // With a floor of 500 the score has to reach 1000: weight 300 with score 1000 passes, and weight
  // 300 with score 900 meets neither condition.
  const std::vector<Row> rows = {
      {"weight reaches the floor", weighted(500, 0), true},
      {"score reaches twice the floor", weighted(300, 1000), true},
      {"neither", weighted(300, 900), false},
      {"a score-only entry", scored(u"你好", 500), true},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"nihao"] = {row.e};
    TkxChunkChainSearchContext& sc = f.set_up(u"nihaoma");
    EXPECT_EQ(is_strong_exact_segment(sc, 0, 2, u"你好", 500), row.strong) << row.note;
  }
  TkxChainFixture f;
  f.provider().m_exact[u"haoma"] = {entry(u"你好", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"nihaoma");
  // Position 2 with span 2 ends at 4, but nihaoma has three syllables, so there is no key to look
  // up.
  EXPECT_FALSE(is_strong_exact_segment(sc, 2, 2, u"你好", 500)) << "runs past the key";
  EXPECT_FALSE(is_strong_exact_segment(sc, 0, 1, u"你", 0)) << "one syllable is never a segment word";
}

TEST(ChainRepairWords, ReadingPieces) {
  TkxReadingPiece r;
  append_reading_piece(r, one_segment_piece(u"我们"));
  // The second piece brings two segments, and its inner separator has to survive the append. The
  // first append went to an empty reading and must not put a separator in front, or the path would
  // begin with an empty segment.
  append_reading_piece(r, {u"的书", std::u16string(u"的") + kx_chain_path_separator + u"书"});
  EXPECT_EQ(r.text, u"我们的书");
  EXPECT_EQ(r.path, std::u16string(u"我们") + kx_chain_path_separator + u"的" + kx_chain_path_separator + u"书");
}

}  // namespace
}  // namespace kx
