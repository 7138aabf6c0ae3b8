/*
 * Checks the single-character lookups against a small base whose rows sit on the edges of the
 * rules: repeated rows, equal weights, a surrogate-pair character and weights just past a
 * threshold. The tests call the dictionary's methods and the free weight functions on the same
 * store. To tell a cached answer from a fresh one, several change dict_base underneath the open
 * store and ask again, with the same key, with another key or after closing. The last test runs
 * without a base.
 */
#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_single_chars.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;
using ::testing::UnorderedElementsAre;

// Tells the two ways of counting apart: it is one character to SQL length() and to
// count_han_characters, but fails a size() == 1 test.
const std::u16string k_ext_b = u"\U00020001";  // one character, two UTF-16 units

// The weights matter to several tests at once: the zh rows fix the prefix order, and the de, le
// and ta rows fix the rare-reading cases, so changing one can break expectations far from it.
TkxFixtureBase single_char_base() {
  TkxFixtureBase base{{{u"zhong", u"中", 900},
                       {u"zhong", u"中", 300},  // a second tone of the same letters
                       {u"zhong", u"种", 700},
                       {u"zhong", k_ext_b, 2000},
                       {u"zhongguo", u"中国", 1000},
                       {u"zhe", u"这", 950},
                       {u"zhe", u"着", 800},
                       {u"zhao", u"着", 800},
                       {u"zhang", u"张", 600},
                       {u"zhu", u"主", 750},
                       {u"xing", u"行", 800},
                       {u"hang", u"行", 600},
                       {u"lve", u"略", 300},
                       {u"de", u"的", 400},
                       {u"de", u"地", 100},
                       {u"le", u"了", 330},
                       {u"le", u"乐", 100},
                       {u"ta", u"他", 600},
                       {u"ta", u"塔", 181},
                       {u"a", u"a", 50},
                       {u"lian", u"连", 0, {}, u"partial"}}};
  // Seventeen characters under yi, weights 100..116.
  const std::u16string yi_chars = u"一以已亿衣医依移遗疑仪宜姨夷益易意";
  // One character more than lookup_key_single_chars returns, so the lightest, of weight 100, has
  // to fall out.
  for (std::size_t i = 0; i < yi_chars.size(); ++i)
    base.words.push_back({u"yi", yi_chars.substr(i, 1), std::int32_t(100 + i)});
  return base;
}

class StoreSingleChars : public testing::TkxStoreTest {
 protected:
  void SetUp() override { open_store(single_char_base()); }
};

// Each rejected case fails another check: 中 has no row under guo, 中国 is two characters, xq is not
// full pinyin, and the row a/a exists but is not Han.
TEST_F(StoreSingleChars, SingleCharMatchesPinyin) {
  struct Case {
    std::u16string pinyin;
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"zhong", u"中", true},   {u" ZHONG ", u" 中 ", true}, {u"lue", u"略", true},  // stored as lve
      {u"zhong", k_ext_b, true}, {u"guo", u"中", false},      {u"zhong", u"中国", false}, {u"xq", u"中", false},
      {u"", u"中", false},       {u"zhong", u"", false},      {u"a", u"a", false},  // not a Han character
  };
  for (const Case& c : cases)
    EXPECT_EQ(dict.single_char_matches_pinyin(c.pinyin, c.text), c.expected) << u8(c.pinyin) << " " << u8(c.text);
}

TEST_F(StoreSingleChars, ReadingsListEachFullPinyinOnce) {
  // The query has no ORDER BY, so the order of the readings is not part of the contract.
  EXPECT_THAT(dict.get_single_char_readings(u"行"), UnorderedElementsAre(u"xing", u"hang"));
  EXPECT_EQ(dict.get_single_char_readings(u" 中 "), Strings{u"zhong"});  // two rows, one reading
  EXPECT_EQ(dict.get_single_char_readings(u"略"), Strings{u"lve"});
  EXPECT_TRUE(dict.get_single_char_readings(u"a").empty());
  EXPECT_TRUE(dict.get_single_char_readings(u"中国").empty());
  // A Han character without rows gives an empty list, as the rejected inputs above do.
  EXPECT_TRUE(dict.get_single_char_readings(u"龘").empty());
}

TEST_F(StoreSingleChars, ReadingsAreCachedUntilTheStoreCloses) {
  ASSERT_EQ(dict.get_single_char_readings(u"略"), Strings{u"lve"});
  // A fresh read would now add luo, so the unchanged list below can only come from the cache.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES('lue', '略', 1);"
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES('luo', '略', 1);"));
  EXPECT_EQ(dict.get_single_char_readings(u"略"), Strings{u"lve"});
  // They read the base alone: a write to user data leaves them.
  note_user_data_written(s());
  EXPECT_EQ(dict.get_single_char_readings(u"略"), Strings{u"lve"});
  // Closing is the event that empties this cache; the reopened store then sees both inserted rows.
  dict.close();
  ASSERT_TRUE(dict.open());
  // lue has the letters of lve and is listed once.
  EXPECT_THAT(dict.get_single_char_readings(u"略"), UnorderedElementsAre(u"lve", u"luo"));
}

// Also pins down that the two 中 rows stay separate candidates, with 种 at 700 sorted between their
// 900 and 300.
TEST_F(StoreSingleChars, KeySingleCharsAreExactPinyinHeaviestFirst) {
  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_key_single_chars(u" zhong ", results));
  ASSERT_EQ(results.size(), 4u);  // 𠀁, 中 twice, 种; never the two-character word
  EXPECT_EQ(results[0].text, k_ext_b);
  EXPECT_EQ(results[1].text, u"中");
  EXPECT_EQ(results[1].score, 900);
  EXPECT_EQ(results[1].dict_weight, 900);
  EXPECT_TRUE(results[1].has_dict_weight);
  EXPECT_EQ(results[1].source, cs_rule);
  EXPECT_EQ(results[2].text, u"种");
  EXPECT_EQ(results[3].text, u"中");
  EXPECT_EQ(results[3].score, 300);

  ASSERT_TRUE(dict.lookup_key_single_chars(u"lian", results));
  // The row's comment is carried over, and a weight of 0 does not keep the row out.
  EXPECT_EQ(results[0].comment, u"partial");

  ASSERT_TRUE(dict.lookup_key_single_chars(u"yi", results));
  ASSERT_EQ(results.size(), 16u);
  EXPECT_EQ(results.front().score, 116);
  // Weights 116 down to 101 are sixteen rows; 100 is cut by the limit.
  EXPECT_EQ(results.back().score, 101);

  // results still holds the yi rows at this point, so the empty list proves that a failed lookup
  // clears it.
  EXPECT_FALSE(dict.lookup_key_single_chars(u"ZHONG", results));  // not lower-cased
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(dict.lookup_key_single_chars(u"  ", results));
}

TEST_F(StoreSingleChars, SyllablePrefixCharsHeaviestFirstAcrossSyllables) {
  Strings chars;
  Strings syllables;
  ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"ZH", 5, chars, syllables));
  // 𠀁 is two UTF-16 units and never offered here.
  EXPECT_EQ(chars, (Strings{u"这", u"中", u"着", u"主", u"种"}));
  ASSERT_EQ(syllables.size(), chars.size());
  EXPECT_EQ(syllables[0], u"zhe");
  EXPECT_EQ(syllables[1], u"zhong");
  EXPECT_EQ(syllables[3], u"zhu");
  // 着 weighs 800 under zhe and zhao: the syllable first in the inventory stays.
  const Strings order = syllables_with_prefix(u"zh");
  // The expected syllable is worked out from the inventory's own order, so the test holds
  // whichever of the two comes first.
  const auto pos = [&](const std::u16string& syl) {
    return std::find(order.begin(), order.end(), syl) - order.begin();
  };
  EXPECT_EQ(syllables[2], pos(u"zhao") < pos(u"zhe") ? u"zhao" : u"zhe");

  ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"zh", 100, chars, syllables));
  // 中 has two rows and 着 has two syllables, yet each is counted once.
  EXPECT_EQ(chars.size(), 6u);  // every zh character, 张 last
  EXPECT_EQ(chars.back(), u"张");
}

TEST_F(StoreSingleChars, SyllablePrefixLimitIsPartOfTheCacheKey) {
  Strings chars;
  Strings syllables;
  ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"zh", 5, chars, syllables));
  // 5000 outweighs every other zh row, so 之 must lead any answer that is read afresh.
  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base(pinyin, text, weight) VALUES('zhi', '之', 5000);"));
  ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"zh", 5, chars, syllables));
  EXPECT_EQ(chars.front(), u"这") << "answered from the cache";
  ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"zh", 6, chars, syllables));
  EXPECT_EQ(chars.front(), u"之") << "another limit asks the base again";
  EXPECT_EQ(syllables.front(), u"zhi");
}

TEST_F(StoreSingleChars, SyllablePrefixRejectsEmptyLettersAndNonPositiveLimits) {
  // Filled beforehand so that the checks below show the lists being cleared even when the
  // arguments are refused.
  Strings chars{u"x"};
  Strings syllables{u"y"};
  for (std::int32_t limit : {0, -3}) {
    EXPECT_FALSE(dict.lookup_syllable_prefix_chars(u"zh", limit, chars, syllables));
    EXPECT_TRUE(chars.empty());
    EXPECT_TRUE(syllables.empty());
  }
  // Blank letters are trimmed to nothing and refused before the base is asked.
  EXPECT_FALSE(dict.lookup_syllable_prefix_chars(u" ", 5, chars, syllables));
  EXPECT_FALSE(dict.lookup_syllable_prefix_chars(u"vv", 5, chars, syllables));  // no syllable starts so
}

TEST_F(StoreSingleChars, SyllablePrefixCacheIsEmptiedWholeAtItsBound) {
  // Stores 2047 filler entries, with a bound of 4096 so that none of them empties the cache; the
  // lookup below adds number 2048.
  for (std::size_t i = 0; i + 1 < 2048; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    s().m_single_chars.m_syllable_prefix_cache.store(u"f" + int_to_text(std::int64_t(i)), Strings{}, 4096);
    KX_GCC12_BOGUS_RESTRICT_END
  }
  Strings chars;
  Strings syllables;
  ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"zh", 3, chars, syllables));
  const Strings first_chars = chars;
  const Strings first_syllables = syllables;
  EXPECT_EQ(s().m_single_chars.m_syllable_prefix_cache.size(), 2048u);
  // Served from the cache, then read again once the cache was emptied.
  for (std::int32_t limit : {3, 2, 3}) {
    ASSERT_TRUE(dict.lookup_syllable_prefix_chars(u"zh", limit, chars, syllables));
    const std::size_t n = static_cast<std::size_t>(limit);
    // A smaller limit cuts the same order shorter, so each answer must be a prefix of the first
    // one.
    EXPECT_EQ(chars, Strings(first_chars.begin(), first_chars.begin() + n)) << limit;
    EXPECT_EQ(syllables, Strings(first_syllables.begin(), first_syllables.begin() + n)) << limit;
    if (limit == 2) {
      EXPECT_EQ(s().m_single_chars.m_syllable_prefix_cache.size(), 1u);
    }
  }
  EXPECT_EQ(s().m_single_chars.m_syllable_prefix_cache.size(), 2u);
}

TEST_F(StoreSingleChars, ExactAndTopSingleCharWeights) {
  // The pinyin is reduced to its letter key, so Zhong matches; of the rows at 900 and 300 the
  // greater counts.
  EXPECT_EQ(get_single_char_exact_weight(s(), u"Zhong", u"中"), 900);
  EXPECT_EQ(get_single_char_exact_weight(s(), u"zhong", u"国"), 0);
  EXPECT_EQ(get_single_char_exact_weight(s(), u"zhong", u" 中"), 0);  // not one unit, not trimmed
  EXPECT_EQ(get_single_char_exact_weight(s(), u"", u"中"), 0);
  // The top is the surrogate-pair character, whose own exact weight would be answered as 0.
  EXPECT_EQ(get_top_single_char_weight(s(), u"zhong"), 2000);
  // The only row under zhongguo is a two-character word, which the length filter leaves out.
  EXPECT_EQ(get_top_single_char_weight(s(), u"zhongguo"), 0);
  // Both are kept for the life of the open store.
  ASSERT_TRUE(fx.exec_under(dict, u"UPDATE dict_base SET weight = 5 WHERE text = '中';"));
  EXPECT_EQ(get_single_char_exact_weight(s(), u"zhong", u"中"), 900);
  dict.close();
  // The weight function readies the closed store again by itself, and with the cache emptied it
  // reads the updated 5.
  EXPECT_EQ(get_single_char_exact_weight(s(), u"zhong", u"中"), 5);
}

// 乐 passes the ratio (330 against 300) and fails only on the gap; 塔 passes both (gap 419, 600
// against 543) and fails only on the cap of 180. So each threshold is tested alone.
TEST_F(StoreSingleChars, RareSingleCharReading) {
  struct Case {
    std::u16string pinyin;
    std::u16string character;
    std::int32_t commit_count;
    bool expected;
  } cases[] = {
      {u"de", u"地", 0, true},                             // 100 against 400
      {u"de", u"地", 1, true},  {u"de", u"地", 2, false},  // confirmed by the user
      {u"le", u"乐", 0, false},                            // 100 against 330: gap 230
      {u"ta", u"塔", 0, false},                            // 181 is too heavy to be rare
      {u"de", u"的", 0, false},                            // the top character itself
      {u"de", u"国", 0, false},                            // no such reading
      {u"d", u"地", 0, false},  {u"de", u"地地", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_rare_single_char_reading(s(), c.pinyin, c.character, c.commit_count), c.expected)
        << u8(c.pinyin) << " " << u8(c.character) << " " << c.commit_count;
}

TEST(StoreSingleCharsClosed, NoBaseAnswersNothing) {
  TkxFixtureDictionary fx;
  TkxSqliteDictionary dict(fx.path(u"missing.db"), u"", false);
  // Has to come before the weight calls below, since those try to ready the store themselves.
  dict.set_create_missing_base(false);
  TkxCandidateList results;
  Strings chars;
  Strings syllables;
  EXPECT_FALSE(dict.single_char_matches_pinyin(u"zhong", u"中"));
  EXPECT_TRUE(dict.get_single_char_readings(u"中").empty());
  EXPECT_FALSE(dict.lookup_key_single_chars(u"zhong", results));
  EXPECT_FALSE(dict.lookup_syllable_prefix_chars(u"zh", 5, chars, syllables));
  EXPECT_EQ(get_single_char_exact_weight(dict.store(), u"zhong", u"中"), 0);
  // Both weights come back as 0 here, and the rule needs each to be above 0.
  EXPECT_FALSE(is_rare_single_char_reading(dict.store(), u"de", u"地", 0));
}

}  // namespace
}  // namespace kx
