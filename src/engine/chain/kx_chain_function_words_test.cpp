/*
 * Checks the function-word tables and the scores built on them, row by row, in both scripts. Where
 * rows differ in script a fresh fixture is built for each, because the script is fixed when the
 * fixture is constructed. The key given to set_up matters only to the de edge test, which reads
 * the search's syllables; elsewhere it just provides a context.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::TkxChainFixture;

TEST(ChainFunctionWords, SyllableCharactersOfBothTablesAndVariants) {
  struct Row {
    bool traditional;
    std::u16string syllable;
    std::u16string chunk_char;
    bool has_head;
    std::u16string head_char;
  };
  // The ba and you rows show the two tables giving different characters for one syllable. The bei,
  // mei and xiang rows have only a head character, while wei, le, liao and Zhe have only a chunk
  // character.
  const std::vector<Row> rows = {
      {false, u"ba", u"吧", true, u"把"},  {false, u"you", u"由", true, u"有"}, {false, u"bei", u"", true, u"被"},
      {false, u"wei", u"为", false, u""},  {true, u"wei", u"為", false, u""},   {false, u"qing", u"", false, u""},
      {false, u"le", u"了", false, u""},   {false, u"liao", u"了", false, u""}, {true, u"hui", u"會", true, u"會"},
      {false, u"hui", u"会", true, u"会"}, {true, u"mei", u"", true, u"沒"},    {false, u"Zhe", u"这", false, u""},
      {true, u"yu", u"於", true, u"於"},   {false, u"xiang", u"", true, u"像"},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(function_char_of_syllable(sc, row.syllable), row.chunk_char) << u8(row.syllable);
    // Filled with a marker so that a failed lookup which left the string untouched would show up
    // as # instead of empty.
    std::u16string ch = u"#";
    EXPECT_EQ(head_function_char_of_syllable(sc, row.syllable, ch), row.has_head) << u8(row.syllable);
    EXPECT_EQ(ch, row.head_char) << u8(row.syllable);
  }
}

TEST(ChainFunctionWords, CharacterSetsFollowTheVariant) {
  struct Row {
    bool traditional;
    std::u16string text;
    bool standalone, detachable;
  };
  // In traditional the simplified 没 must be refused, not converted. 到, 为 and 先 separate the two
  // sets, and 我 is in neither although it is the chunk character of wo.
  const std::vector<Row> rows = {
      {false, u"没", true, true},  {true, u"没", false, false},  {true, u"沒", true, true},
      {false, u"到", true, false}, {false, u"为", true, false},  {true, u"為", true, false},
      {false, u"先", true, false}, {false, u"的", true, true},   {false, u"不不", false, false},
      {false, u"", false, false},  {false, u"我", false, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(is_standalone_function_char(sc, row.text), row.standalone) << u8(row.text) << row.traditional;
    EXPECT_EQ(is_detachable_function_char(sc, row.text), row.detachable) << u8(row.text) << row.traditional;
  }
}

TEST(ChainFunctionWords, WeakParticleTails) {
  struct Row {
    bool traditional;
    std::u16string key, text;
    std::int32_t weight;
    bool weak;
  };
  // The pair at 899 and 900 fixes the weight limit as exclusive. The last two rows have no de or
  // le tail, one because of its syllables and one because its key is empty, so even a weight of 1
  // is not weak.
  const std::vector<Row> rows = {
      {false, u"haode", u"好的", 10, false},  {false, u"haode", u"好地", 10, false},
      {false, u"haode", u"好得", 10, false},  {false, u"haode", u"号德", 899, true},
      {false, u"haode", u"号德", 900, false}, {false, u"kuaile", u"快乐", 100, false},
      {true, u"kuaile", u"快乐", 100, true},  {true, u"kuaile", u"快樂", 100, false},
      {false, u"haole", u"好了", 100, false}, {false, u"haole", u"豪勒", 100, true},
      {false, u"nihao", u"你号", 1, false},   {false, u"", u"的", 1, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(is_weak_particle_tail_word(sc, row.key, row.text, row.weight), row.weak)
        << u8(row.key) << " " << u8(row.text) << " " << row.weight;
  }
  // One search asked about the same keys again, with other texts between,
  // answers as a fresh one does.
  TkxChainFixture shared;
  TkxChunkChainSearchContext& sc = shared.set_up(u"women");
  // In the second round the simplified rows are answered from the remembered key classes. A memo
  // that also kept the verdict would fail already in the first round, where haode comes with
  // several texts.
  for (int round = 0; round < 2; ++round)
    for (const Row& row : rows) {
      // The shared fixture is simplified, so rows that expect traditional spellings do not apply
      // to it.
      if (row.traditional) continue;
      EXPECT_EQ(is_weak_particle_tail_word(sc, row.key, row.text, row.weight), row.weak)
          << round << " " << u8(row.key) << " " << u8(row.text) << " " << row.weight;
    }
}

TEST(ChainFunctionWords, SingleCharPenaltyAndTripleBonus) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  const std::vector<std::tuple<std::u16string, std::u16string, std::int32_t>> penalties = {
      {u"le", u"了", 0}, {u"liao", u"了", 4096}, {u"ba", u"把", 0}, {u"ba", u"吧", 4096}, {u"de", u"的", 4096},
      {u"wo", u"我", 0}, {u"de", u"的的", 0},    {u"", u"的", 0},   {u"de", u"地", 0},
  };
  for (const auto& [key, ch, value] : penalties)
    EXPECT_EQ(single_function_char_penalty(sc, key, ch), value) << u8(key) << " " << u8(ch);

  // 先生们 earns nothing because 先 is not a triple head, although it is in the standalone set. The
  // rows with 一下子了 and 一下 break the length rule on the text and on n.
  const std::vector<std::tuple<std::int32_t, std::u16string, std::int32_t>> triples = {
      {3, u"一下子", 7200}, {3, u"先生们", 0}, {3, u"不好意", 7200}, {3, u"一下子了", 0}, {2, u"一下", 0}, {3, u"", 0},
  };
  for (const auto& [n, text, value] : triples)
    EXPECT_EQ(function_head_triple_bonus(sc, n, text), value) << n << " " << u8(text);
}

TEST(ChainFunctionWords, DeEdgesWrittenAsDi) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"dekuaide");  // de kuai de
  // An assertion that stops the test, since the starts and lengths below mean nothing under
  // another split.
  ASSERT_EQ(sc.syllable_count, 3);
  // 快地了 has three characters for two syllables and is not judged at all. A lone 地 at start 1
  // stands over kuai, not de, so it costs nothing.
  const std::vector<std::tuple<std::int32_t, std::int32_t, std::u16string, std::int32_t>> rows = {
      {0, 1, u"地", -16000},   {0, 1, u"的", 0},     {0, 3, u"地快地", -32000}, {0, 3, u"的快地", -16000},
      {1, 2, u"快地", -16000}, {1, 2, u"快地了", 0}, {1, 1, u"地", 0},          {0, 0, u"地", 0},
  };
  for (const auto& [start, n, text, value] : rows)
    EXPECT_EQ(de_di_edge_penalty(sc, start, n, text), value) << start << "+" << n << " " << u8(text);
}

TEST(ChainFunctionWords, LocalityWords) {
  struct Row {
    bool traditional;
    std::u16string left, text;
    bool locality;
    std::int32_t pair_bonus;
  };
  // Each way of failing has a row: wrong script, wrong order, one character, three characters, and
  // a surrogate pair in either place. The rows with 我 and with a single surrogate pair on the left
  // are still locality words and lose only the pair bonus.
  const std::vector<Row> rows = {
      {false, u"学校", u"附近", true, 7200},       {false, u"我", u"附近", true, 0},
      {false, u"学校", u"东面", true, 7200},       {true, u"學校", u"东面", false, 0},
      {true, u"學校", u"東面", true, 7200},        {false, u"学校", u"周围", false, 0},
      {false, u"学校", u"东部门", false, 0},       {false, u"学校", u"里头", true, 7200},
      {true, u"學校", u"對面", true, 7200},        {false, u"学校", u"面东", false, 0},
      {false, u" 学校 ", u" 附近\t", true, 7200},  {false, u"\U00020000", u"附近", true, 0},
      {false, u"学校", u"东\U00020000", false, 0}, {false, u"学校", u"\U00020000面", false, 0},
      {false, u"学校", u"东", false, 0},           {false, u"学校", u"  ", false, 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    EXPECT_EQ(is_locality_word(sc, row.text), row.locality) << u8(row.text);
    EXPECT_EQ(locality_word_bonus(sc, row.text), row.locality ? 3600 : 0) << u8(row.text);
    EXPECT_EQ(locality_word_pair_bonus(sc, row.left, row.text), row.pair_bonus) << u8(row.left) << u8(row.text);
  }
}

}  // namespace
}  // namespace kx
