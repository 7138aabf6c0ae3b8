/*
 * Drives the span evidence with hand-set weights: each test fills a fixture's provider, builds a
 * run from a whole pinyin key and asks about one span of its syllables. Entries in m_exact feed
 * the penalties and the place test, while m_lookup feeds the word choice and the composed-item
 * test. Many rows sit just on either side of a threshold, so a changed scoring constant shows up
 * as a failed row.
 */
#include "engine/chain/kx_chain_dictionary_span_words.h"

#include <gtest/gtest.h>

#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx::dictionary_chain {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// What choose_span_word answers for the span of len syllables at the start.
struct TSpanWord {
  bool found = false;
  std::u16string text;
  std::int32_t score = 0;
  bool ambiguous = false;
};

// The start is fixed at syllable 0, so key must spell the first len syllables of the run's own
// key.
TSpanWord span_word(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                    const std::u16string& required_last_char = u"") {
  TSpanWord w;
  w.found = choose_span_word(run, key, len, required_last_char, 0, w.text, w.score, w.ambiguous);
  return w;
}

// The span begins at syllable 1, where 喜欢 (syllables 0 and 1) ends, so the two share huan. Below
// 420 the word is too weak to count; at 420 the cost is 420 + 440 + 4200 = 5060. A weight of 5000
// enters as 1600, giving 6240, so very common words cannot raise the cost without limit.
TEST(DictionaryChainSpanWords, PrecedingWordOverlapPenalty) {
  const struct {
    std::int32_t overlapping_weight;
    std::int32_t start;
    std::int32_t expected;
  } rows[] = {
      {419, 1, 0},
      {420, 1, 420 + 220 * 2 + 4200},
      {5000, 1, 1600 + 220 * 2 + 4200},
      {5000, 0, 0},  // nothing ends before the first syllable
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", row.overlapping_weight)};
    f.provider().m_exact[u"xihuanchi"] = {entry(u"喜欢吃", 9000)};  // three syllables do not end at 1
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xihuanchifan");
    EXPECT_EQ(preceding_word_overlap_penalty(run, row.start, 2), row.expected) << row.overlapping_weight;
  }
}

// Splitting needs a weak whole and a strong half. In the first row the halves hold 760 and 100
// against a word of 600, while 700 and 700 hold more in total yet cost nothing.
TEST(DictionaryChainSpanWords, SplitWordPenalty) {
  const struct {
    std::int32_t weight;
    std::int32_t head;
    std::int32_t tail;
    std::int32_t expected;
  } rows[] = {
      {600, 760, 100, 4800},
      {600, 700, 700, 0},    // neither half reaches 760
      {700, 2000, 2000, 0},  // a word of 700 or more is never split
      {900 - 1, 760, 0, 0},  // the halves must beat the word by 220
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_exact[u"xi"] = {entry(u"喜", row.head)};
    f.provider().m_exact[u"huan"] = {entry(u"欢", row.tail)};
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xihuanchifan");
    EXPECT_EQ(split_word_penalty(run, 0, 2, row.weight), row.expected) << row.weight << " " << row.head;
  }
}

TEST(DictionaryChainSpanWords, ChosenWordAndItsAmbiguity) {
  const struct {
    std::int32_t second_weight;
    bool ambiguous;
  } rows[] = {{580, true}, {579, false}, {250, false}};
  // The winner weighs 900, so a second word at 580 is 320 behind and still close, while 579 is 321
  // behind and is not. Both entries of 5000 must drop out first: 喜 has one character for two
  // syllables, and 希焕 carries a comment, which marks it as partial. 西环 is listed first to show
  // that weight decides, not list order.
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_lookup[u"xihuan"] = {entry(u"西环", row.second_weight), entry(u"喜欢", 900), entry(u"喜", 5000),
                                        entry(u"希焕", 5000, u"x")};
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xihuanchifan");
    const TSpanWord w = span_word(run, u"xihuan", 2);
    ASSERT_TRUE(w.found);
    EXPECT_EQ(w.text, u"喜欢");
    EXPECT_EQ(w.score, 900);
    EXPECT_EQ(w.ambiguous, row.ambiguous) << row.second_weight;
  }
}

TEST(DictionaryChainSpanWords, SpanWithOnlyPartialItemsHasNoWord) {
  TkxChainFixture f;
  f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900, u"x")};
  TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xihuanchifan");
  EXPECT_FALSE(span_word(run, u"xihuan", 2).found);
  // No entry is set up for xi, so this covers an empty lookup, whereas the line above covers a
  // lookup whose one item is rejected.
  EXPECT_FALSE(span_word(run, u"xi", 1).found);
}

TEST(DictionaryChainSpanWords, ComposedThreeCharacterItems) {
  const struct {
    const char* note;
    std::u16string key;
    std::u16string text;
    bool base_entry;
    bool composed;
  } rows[] = {
      {"exact word plus a reading of the third syllable", u"xihuanchi", u"喜欢吃", false, true},
      {"a base entry is a word", u"xihuanchi", u"喜欢吃", true, false},
      {"a particle third syllable", u"xihuande", u"喜欢的", false, false},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900)};
    f.provider().m_char_readings.insert(u"chi|吃");
    // The reading of 的 is registered so that the particle row fails because of its third syllable
    // and not for want of a reading.
    f.provider().m_char_readings.insert(u"de|的");
    if (row.base_entry) f.provider().m_base_entries.insert(row.key + u"|" + row.text);
    TkxDictionaryChainRun run = testing::dictionary_chain_run(f, row.key + u"fan");
    EXPECT_EQ(is_composed_three_syllable_item(run, row.key, 3, row.text), row.composed) << row.note;
    // The same text is refused when the length given is 2, whatever the row expects for 3.
    EXPECT_FALSE(is_composed_three_syllable_item(run, row.key, 2, row.text)) << row.note;
  }
}

TEST(DictionaryChainSpanWords, RequiredLastCharacter) {
  TkxChainFixture f;
  // 喜欢得 is far heavier, so 喜欢的 can win only if the required last character filters the items
  // before their weights are compared.
  f.provider().m_lookup[u"xihuande"] = {entry(u"喜欢得", 5000), entry(u"喜欢的", 400)};
  TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xihuandechifan");
  const TSpanWord with_last = span_word(run, u"xihuande", 3, u"的");
  ASSERT_TRUE(with_last.found);
  EXPECT_EQ(with_last.text, u"喜欢的");
  const TSpanWord any_last = span_word(run, u"xihuande", 3);
  ASSERT_TRUE(any_last.found);
  EXPECT_EQ(any_last.text, u"喜欢得");
}

TEST(DictionaryChainSpanWords, DirectionWordAfterAPlace) {
  TkxChainFixture f;
  f.provider().m_exact[u"xuexiao"] = {entry(u"学校", 900)};
  TkxDictionaryChainRun run = testing::dictionary_chain_run(f, u"xuexiaolimiande");
  // The end is exclusive: 学校 covers syllables 0 and 1, so it ends at 2, which is also where 里面
  // starts. Starting at 1 would leave only xue in front, which is no place word here, and the
  // bonus is 0.
  EXPECT_TRUE(place_word_ends_at(run, 2));
  EXPECT_FALSE(place_word_ends_at(run, 0));
  EXPECT_TRUE(is_direction_after_place_span(run, 2, 2));
  EXPECT_EQ(direction_after_place_bonus(run, u"里面", 2, 2), 12000);
  EXPECT_EQ(direction_after_place_bonus(run, u"里面", 1, 2), 0);
}

}  // namespace
}  // namespace kx::dictionary_chain
