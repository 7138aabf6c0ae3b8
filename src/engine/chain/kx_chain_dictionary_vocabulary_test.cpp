/*
 * Checks the shared vocabulary and run helpers on small keys whose syllables are easy to count by
 * hand. The table tests cover sizes and script forms, the path and weight tests need no run or
 * lookup at all, and the remaining ones build a run and probe its limits or word starts. Positions
 * in the expectations are zero-based syllable indexes, not character offsets in the key.
 */
#include "engine/chain/kx_chain_dictionary_vocabulary.h"

#include <gtest/gtest.h>

#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx::dictionary_chain {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// Any change to a table's declared size has to be repeated here. The 26 comes from
// kx_place_noun_chars, which is not defined beside the other tables, so a change there fails this
// test too.
TEST(DictionaryChainVocabulary, SetSizes) {
  EXPECT_EQ(chain_function_char_count(), 33u);
  EXPECT_EQ(chunk_function_char_count(), 14u);
  EXPECT_EQ(place_suffix_char_count(), 26u);
  EXPECT_EQ(yi_measure_char_count(), 29u);
  EXPECT_EQ(time_word_count(), 14u);
}

TEST(DictionaryChainVocabulary, VariantFormsMatchOnlyUnderTheirVariant) {
  struct Row {
    bool traditional;
    std::u16string hui;
    bool simplified_hui_is_function;
    bool traditional_hui_is_function;
    bool simplified_time_word;
    bool traditional_time_word;
  };
  // The two rows mirror each other: a form that matches in one script must fail in the other.
  const Row rows[] = {{false, u"会", true, false, true, false}, {true, u"會", false, true, false, true}};
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"woxihuanni");
    EXPECT_EQ(function_word_char_for_syllable(run, u"hui"), row.hui);
    EXPECT_EQ(is_chain_function_char(run, u"会"), row.simplified_hui_is_function);
    EXPECT_EQ(is_chain_function_char(run, u"會"), row.traditional_hui_is_function);
    EXPECT_EQ(is_time_word(run, u"时候"), row.simplified_time_word);
    EXPECT_EQ(is_time_word(run, u"時候"), row.traditional_time_word);
    // Characters without a second form match under both.
    EXPECT_TRUE(is_chain_function_char(run, u"了"));
    EXPECT_TRUE(is_time_word(run, u"上午"));
    // A syllable without a row in the table yields an empty string, not a fallback character.
    EXPECT_EQ(function_word_char_for_syllable(run, u"qing"), u"");
  }
}

TEST(DictionaryChainVocabulary, YiMeasureCharacters) {
  // A valid pair encoding U+20000, which takes the decoding branch and is then not found. The lone
  // half in the last row takes the one-unit branch instead.
  const std::u16string surrogate = {char16_t(0xD840), char16_t(0xDC00)};
  const struct {
    std::u16string text;
    bool expected;
  } rows[] = {{u"个", true},  {u"部", true}, {u"个个", false},   {u"個", false},
              {u"條", false}, {u"", false},  {surrogate, false}, {std::u16string(1, char16_t(0xD840)), false}};
  for (const auto& row : rows) EXPECT_EQ(is_yi_measure_char(row.text), row.expected) << u8(row.text);
}

TEST(DictionaryChainVocabulary, PathHelpers) {
  // The separator is spelled out here and not taken from the shared constant, so changing that
  // constant breaks the test.
  const std::u16string sep(1, u'\u0003');
  EXPECT_EQ(append_path_segment(u"", u"我"), u"我");
  EXPECT_EQ(append_path_segment(u"我", u""), u"我");
  EXPECT_EQ(append_path_segment(u"我们", u"去"), u"我们" + sep + u"去");
  EXPECT_EQ(dictionary_chain_first_segment(u" 我们 "), u"我们");
  EXPECT_EQ(dictionary_chain_first_segment(u"我们" + sep + u"去"), u"我们");
  EXPECT_EQ(last_path_segment(u"我们" + sep + u"去" + sep + u"吧"), u"吧");
  EXPECT_EQ(last_path_segment(u"我们"), u"我们");
  EXPECT_EQ(first_text_char(u"  是的"), u"是");
  EXPECT_EQ(first_text_char(u""), u"");
}

TEST(DictionaryChainVocabulary, LimitsFollowTheSyllableCount) {
  // The pairs 9 and 10, then 13 and 14, straddle the steps in word length. For the scan limit, 8
  // is the first length that drops from 12 to 10, and 10 the first that drops to 8.
  const struct {
    std::u16string key;
    std::int32_t n;
    std::int32_t max_word;
    std::int32_t scan;
  } rows[] = {
      {u"woxihuanni", 4, 5, 12},
      {u"womenyiqixihuanchifan", 8, 5, 10},
      {u"womenyiqixihuanchifanhe", 9, 5, 10},
      {u"womenyiqixihuanchifanhedian", 10, 4, 8},
      {u"womenyiqixihuanchifanhedianyingyeshi", 13, 4, 8},
      {u"womenyiqixihuanchifanhedianyingyeshiba", 14, 3, 8},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, row.key);
    // The limits depend on n alone, so a key that splits differently from what the row assumes
    // must stop the test before they are compared.
    ASSERT_EQ(run.n, row.n) << u8(row.key);
    EXPECT_EQ(chain_max_word_syllables(run), row.max_word) << row.n;
    EXPECT_EQ(chain_item_scan_limit(run), row.scan) << row.n;
  }
}

TEST(DictionaryChainVocabulary, FunctionSinglesAreSuppressedBeforeAWord) {
  TkxChainFixture f;
  f.provider().m_exact[u"shijian"] = {entry(u"时间", 900)};
  f.provider().m_exact[u"dexi"] = {entry(u"得失", 900, u"x")};  // a partial item is no word
  // The syllables are de, shi, jian, de, xi, hao. So 时间 starts at 1, right after de, and the
  // partial dexi entry would start at 3.
  TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"deshijiandexihao");
  EXPECT_FALSE(follows_de_or_zhi(run, 0));
  EXPECT_TRUE(follows_de_or_zhi(run, 1));
  EXPECT_EQ(time_word_after_de_bonus(run, u"时间", 1), 4200);
  // At position 2 the syllable before is shi, so a time word earns nothing there.
  EXPECT_EQ(time_word_after_de_bonus(run, u"时间", 2), 0);
  EXPECT_TRUE(multi_syllable_word_starts_at(run, 1));
  EXPECT_FALSE(multi_syllable_word_starts_at(run, 3));
  EXPECT_FALSE(multi_syllable_word_starts_at(run, 99));
  EXPECT_TRUE(suppresses_function_single(run, 1, u"是"));
  // The same position suppresses 是 but keeps 我, because pronouns are exempt.
  EXPECT_FALSE(suppresses_function_single(run, 1, u"我"));
  EXPECT_FALSE(suppresses_function_single(run, 1, u" "));
  EXPECT_FALSE(suppresses_function_single(run, 3, u"的"));

  TkxChainFixture short_key;
  short_key.provider().m_exact[u"shijian"] = {entry(u"时间", 900)};
  TkxDictionaryChainRun three = testing::dictionary_chain_run(short_key, u"shijiande");
  // 时间 does start at 0 here, but three syllables are below the minimum of 4, so the single
  // character stays.
  EXPECT_FALSE(suppresses_function_single(three, 0, u"是"));
}

TEST(DictionaryChainVocabulary, ItemWeights) {
  // A negative weight is still reported by weight(); only chain_item_weight lifts it to 0, so such
  // an item cannot lower a chain's sum through that helper.
  TkxCandidate scored_only = testing::scored(u"我", -40);
  EXPECT_EQ(scored_only.weight(), -40);
  EXPECT_EQ(chain_item_weight(scored_only), 0);
  TkxCandidate weighted = entry(u"我们", 300);
  // The reported weight rises with each larger figure: 900 from the score replaces 300, then 1200
  // from the dictionary weight replaces 900.
  weighted.score = 900;
  EXPECT_EQ(weighted.weight(), 900);
  weighted.dict_weight = 1200;
  EXPECT_EQ(weighted.weight(), 1200);
}

}  // namespace
}  // namespace kx::dictionary_chain
