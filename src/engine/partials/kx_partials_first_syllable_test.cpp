/*
 * Checks which character becomes the first-syllable partial, what score it gets and on which row
 * it lands. The tests give a syllable its entries with fx.lookup, set the composition with fx.key
 * and run the builders or the placing step on a hand-made list. Left context comes from confirm or
 * from the confirmed fields directly. Expected scores follow the formulas of the partial code, so
 * a changed constant there has to be carried over here.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/partials/kx_partials_first_syllable.h"

#include <gtest/gtest.h>

#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_short_query_fixture.h"

namespace kx {
namespace {

using testing::texts;
using testing::TkxShortQueryFixture;

using testing::filler_rows;

// Extends both the segment list and the running text, because get_left_context_char reads the
// segment before the text and the pair lookup needs the segment's pinyin.
void confirm(TkxShortQueryFixture& fx, const std::u16string& text, const std::u16string& pinyin) {
  TkxConfirmedSegment s;
  s.text = text;
  s.pinyin = pinyin;
  fx.e().confirmed.m_confirmed_segments.push_back(s);
  fx.e().confirmed.m_confirmed_text += text;
}

TEST(LookupFirstSyllable, MeasureCharacterAfterAConfirmedNumeralGoesOnTop) {
  TkxShortQueryFixture fx;
  confirm(fx, u"三", u"san");
  // 各 scores higher but belongs to the numeral set, not the measure set, so 个 wins with 600 + 280
  // = 880. Two syllables and a used measure rule give slot 0.
  fx.lookup(u"ge", {fake_candidate(u"各", 900), fake_candidate(u"个", 600), fake_candidate(u"歌", 500)});
  auto& ctx = fx.key(u"gehao");
  TkxCandidateList list = filler_rows(6);
  place_first_syllable_char_partial(ctx, list);
  EXPECT_TRUE(ctx.numeral_measure_used);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].text, u"个");
  EXPECT_EQ(list[0].comment, u"hao");
  EXPECT_EQ(list[0].score, 880);

  // Three syllables: the same partial, but at the ordinary slot.
  auto& three = fx.key(u"gehaoma");
  // Single characters leave the list without a longer complete word, so three syllables still give
  // slot 2.
  list = {rule_candidate(u"呢", 10), rule_candidate(u"吗", 9), rule_candidate(u"啊", 8), rule_candidate(u"哦", 7)};
  place_first_syllable_char_partial(three, list);
  EXPECT_EQ(texts(list), "呢|吗|个/haoma|啊|哦");
}

TEST(LookupFirstSyllable, WithoutANumeralTheFallbackCharacterIsPlaced) {
  TkxShortQueryFixture fx;
  // 好 is no numeral and has no pair under haoge, so no bonus arises and the fallback takes 各 by
  // score.
  confirm(fx, u"好", u"hao");
  fx.lookup(u"ge", {fake_candidate(u"各", 900), fake_candidate(u"个", 600)});
  auto& ctx = fx.key(u"gehao");
  TkxCandidateList list = filler_rows(6);
  place_first_syllable_char_partial(ctx, list);
  EXPECT_FALSE(ctx.numeral_measure_used);
  EXPECT_EQ(list[2].text, u"各");
  EXPECT_EQ(list[2].comment, u"hao");
  EXPECT_EQ(list[2].score, 900 - 240 + 200);
}

// The weights 800, 600, 450 and 100 fall into the four bands of map_pair_value in turn. A bare
// numeral gets 260, more than the lightest pair.
TEST(LookupFirstSyllable, NumeralMeasureContextBonus) {
  struct Case {
    std::u16string left;
    std::u16string pinyin;
    std::int32_t pair_weight;  // of left + 个 under pinyin + "ge"; 0: no entry
    std::u16string head;
    std::int32_t bonus;
  } cases[] = {
      {u"一", u"yi", 800, u"个", 520}, {u"一", u"yi", 600, u"个", 420},  {u"一", u"yi", 450, u"个", 320},
      {u"一", u"yi", 100, u"个", 220}, {u"一", u"yi", 0, u"个", 260},     // a numeral without the pair
      {u"好", u"hao", 0, u"个", 0},    {u"好", u"hao", 600, u"个", 420},  // the pair alone decides
      {u"一", u"yi", 800, u"各", 0},                                      // not a measure character
      {u"三", u"", 0, u"个", 260},                                        // no pinyin: no pair lookup
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    confirm(fx, c.left, c.pinyin);
    if (c.pair_weight > 0) fx.lookup(c.pinyin + u"ge", {fake_candidate(c.left + u"个", c.pair_weight)});
    auto& ctx = fx.key(u"gehao");
    EXPECT_EQ(numeral_measure_context_bonus(ctx, c.head), c.bonus) << u8(c.left) << " " << c.pair_weight;
  }
}

// Each step adds a source that takes precedence over the earlier ones: text, then segment, then
// recent prefix. The blanks around text and prefix must not count as characters.
TEST(LookupFirstSyllable, LeftContextCharacter) {
  TkxShortQueryFixture fx;
  std::u16string c;
  EXPECT_FALSE(get_left_context_char(fx.ctx, c));
  fx.e().confirmed.m_confirmed_text = u" 我们 ";
  ASSERT_TRUE(get_left_context_char(fx.ctx, c));
  EXPECT_EQ(c, u"们");
  confirm(fx, u"三", u"san");
  ASSERT_TRUE(get_left_context_char(fx.ctx, c));
  EXPECT_EQ(c, u"三");
  fx.e().confirmed.m_recent_partial_prefix_text = u" 五 ";
  ASSERT_TRUE(get_left_context_char(fx.ctx, c));
  EXPECT_EQ(c, u"五");
}

TEST(LookupFirstSyllable, MeasureAndNumeralSetsFollowTheScript) {
  TkxShortQueryFixture simplified;
  TkxShortQueryFixture traditional(false, true);
  // 个 and 個 swap places between the scripts, 位 counts in both, and 个个 fails because exactly one
  // character is required.
  struct Case {
    std::u16string text;
    bool measure_s, measure_t, numeral_s, numeral_t;
  } cases[] = {
      {u"个", true, false, false, false},    {u"個", false, true, false, false}, {u"位", true, true, false, false},
      {u"这", false, false, true, false},    {u"這", false, false, false, true}, {u"三", false, false, true, true},
      {u"个个", false, false, false, false}, {u"", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_measure_char(simplified.e().settings.m_config, c.text), c.measure_s) << u8(c.text);
    EXPECT_EQ(is_measure_char(traditional.e().settings.m_config, c.text), c.measure_t) << u8(c.text);
    EXPECT_EQ(is_numeral_char(simplified.e().settings.m_config, c.text), c.numeral_s) << u8(c.text);
    EXPECT_EQ(is_numeral_char(traditional.e().settings.m_config, c.text), c.numeral_t) << u8(c.text);
  }
}

// One syllable follows the head, so r is 1. The user word decides its own score, 1832 against 760
// from the head. A word of 300 would give 132, so there the head's 760 stands. The plain word
// shows that 3000 is not enough without a reason to prefer it.
TEST(LookupFirstSyllable, HeadOfAPreferredWordBecomesThePartial) {
  struct Case {
    const char* name;
    TkxCandidate word;
    bool reduplicated;
    bool runtime_pattern;
    bool built;
    std::int32_t score;
  } cases[] = {
      {"user word", user_candidate(u"看见", 2000), false, false, true, 2000 - 120 - 48},
      {"reduplication", rule_candidate(u"看看", 300), true, false, true, 800 - 120 + 80},
      {"runtime pattern", rule_candidate(u"看见", 300), false, true, true, 800 - 120 + 80},
      {"plain word", rule_candidate(u"看见", 3000), false, false, false, 0},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    // 砍 outscores 看 but does not begin the word, so it must not be chosen.
    fx.lookup(u"kan", {fake_candidate(u"砍", 900), fake_candidate(u"看", 800)});
    auto& ctx = fx.key(u"kanjian");
    ctx.reduplicated_key = c.reduplicated;
    if (c.runtime_pattern) fx.e().long_search.m_runtime_common_pattern_text = c.word.text;
    TkxCandidateList list = filler_rows(4);
    list.push_back(c.word);
    TkxCandidate out;
    EXPECT_EQ(build_measure_aware_head_partial(ctx, list, out), c.built) << c.name;
    if (!c.built) continue;
    EXPECT_EQ(out.text, u"看") << c.name;
    EXPECT_EQ(out.comment, u"jian") << c.name;
    EXPECT_EQ(out.score, c.score) << c.name;
    EXPECT_FALSE(ctx.numeral_measure_used);
  }
}

// The partial 你 at index 3 lies within the first nine rows, which rules out the user word 你好 as a
// reason to build.
TEST(LookupFirstSyllable, VisibleHeadOfAUserWordIsNotBuiltAgain) {
  TkxShortQueryFixture fx;
  fx.lookup(u"ni", {fake_candidate(u"你", 800), fake_candidate(u"尼", 300)});
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = filler_rows(8);
  list[1] = user_candidate(u"你好", 2000);
  list[3] = rule_candidate(u"你", 100, u"hao");
  list[7] = rule_candidate(u"尼", 200, u"hao");
  TkxCandidate out;
  EXPECT_FALSE(build_measure_aware_head_partial(ctx, list, out));
  // The best existing partial character is placed instead.
  place_first_syllable_char_partial(ctx, list);
  // 尼 has 200 against 100, so it moves from index 7 to 2, 你 slides from 3 to 4 and no row is
  // added.
  EXPECT_EQ(list.size(), 8u);
  EXPECT_EQ(list[2].text, u"尼");
  EXPECT_EQ(list[4].text, u"你");
}

TEST(LookupFirstSyllable, SlotDependsOnKeyLengthAndWords) {
  // Three syllables take slot 4 with words and 2 without, six take slot 5, and two take slot 2
  // even with words. In the last case two rows plus the appended one leave 2 as the last index.
  struct Case {
    std::u16string composition;
    bool words;  // the list holds complete multi-character candidates
    std::size_t size;
    std::size_t slot;
  } cases[] = {
      {u"nihaoma", true, 8, 4}, {u"nihaoma", false, 8, 2}, {u"nihaomamamama", true, 8, 5},
      {u"nihao", true, 8, 2},   {u"nihaoma", true, 2, 2},  // shorter than the slot: the last index
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.lookup(u"ni", {fake_candidate(u"你", 800)});
    auto& ctx = fx.key(c.composition);
    TkxCandidateList list;
    for (std::size_t i = 0; i < c.size; ++i)
      list.push_back(c.words ? filler_rows(8)[i] : rule_candidate(std::u16string(1, char16_t(0x6000 + i)), 10));
    place_first_syllable_char_partial(ctx, list);
    ASSERT_EQ(list.size(), c.size + 1) << u8(c.composition);
    EXPECT_EQ(list[c.slot].text, u"你") << u8(c.composition) << " " << texts(list);
    // The compositions all begin with ni, so the text after two letters is the expected comment.
    EXPECT_EQ(list[c.slot].comment, c.composition.substr(2));
  }
}

TEST(LookupFirstSyllable, NothingForOneSyllableOrWithoutProvider) {
  TkxShortQueryFixture fx;
  fx.lookup(u"ni", {fake_candidate(u"你", 800)});
  TkxCandidateList list = filler_rows(3);
  place_first_syllable_char_partial(fx.key(u"ni"), list);
  EXPECT_EQ(list.size(), 3u);
  auto& ctx = fx.key(u"nihao");
  // The key is set before the provider goes, so the two syllables stand and the absent provider is
  // what stops both builders.
  detach_dictionary_provider(fx.e());
  place_first_syllable_char_partial(ctx, list);
  EXPECT_EQ(list.size(), 3u);
  TkxCandidate out;
  EXPECT_FALSE(build_first_syllable_char_partial(ctx, out));
}

TEST(LookupFirstSyllable, FallbackPrefersStrongCharactersAndUserEntries) {
  TkxShortQueryFixture fx;
  fx.lookup(u"ni", {rule_candidate(u"泥", 110), fake_candidate(u"尼", 300), user_candidate(u"妮", 200)});
  auto& ctx = fx.key(u"nihao");
  TkxCandidate out;
  ASSERT_TRUE(build_first_syllable_char_partial(ctx, out));
  EXPECT_EQ(out.text, u"妮");  // 200 + 1000 for a user entry
  // The 1000 serves the comparison alone; the score starts from the bare 200 and ends at 160.
  EXPECT_EQ(out.score, 200 - 240 + 200);

  fx.lookup(u"ni", {rule_candidate(u"泥", 110), rule_candidate(u"尼", 50)});
  auto& weak = fx.key(u"nihao");
  ASSERT_TRUE(build_first_syllable_char_partial(weak, out));
  EXPECT_EQ(out.text, u"泥");  // no strong character: the best of all
}

}  // namespace
}  // namespace kx
