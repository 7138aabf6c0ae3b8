/*
 * Checks which pinyin and text pairs a store accepts, how it cuts pinyin into shapes, and when it
 * forgets an answer, against a small base and a few user rows. Tests with databases ask through
 * both the free functions on s() and the calls of dict, which work on the same open store. The
 * cache tests ask a question, change the rows or fill the cache underneath, then ask again, so
 * that a stale or a fresh answer shows what empties the cache. Order matters there: rows changed
 * by plain SQL count only after note_user_data_written or a close and open.
 */
#include "dictionary/kx_store_entry_kinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_caches.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

// The rows are picked for what they lack as much as for what they hold: 西安 is stored only with an
// apostrophe, 略 only as lve, 种 has the single reading zhong, and neither 俺 nor 龘 has a row. Adding
// one of these can turn an expected answer below around.
TkxFixtureBase entry_base() {
  return {{{u"zhongguo", u"中国", 1000},
           {u"zhong", u"中", 900},
           {u"zhong", u"种", 700},
           {u"guo", u"国", 850},
           {u"xi'an", u"西安", 700},
           {u"xi", u"西", 500},
           {u"an", u"安", 480},
           {u"xian", u"先", 600},
           {u"lve", u"略", 300},
           {u"hua", u"花", 500},
           {u"er", u"儿", 400},
           {u"xiao", u"小", 700},
           {u"ming", u"明", 600}}};
}

// Opens the store on the shared base rows plus three user rows before each test, so a test may
// delete or update rows without disturbing the next. One user pinyin carries an apostrophe
// (fang'an) and one that could carry it does not (tianan); the user entry test needs both
// spellings.
class StoreEntryTests : public testing::TkxStoreTest {
 protected:
  void SetUp() override {
    open_store(entry_base(), {{u"dict_user",
                               {u"pinyin", u"text", u"weight"},
                               {{u"tianan", u"天安", 5}, {u"fang'an", u"方案", 5}, {u"laowang", u"老王", 3}}}});
  }
};

// A single character outside the Han blocks turns the whole answer into -1 instead of being
// skipped, so 中a gives -1 and not 1. Extension characters take two UTF-16 units but count once: 中
// followed by U+30000 is three units and gives 2.
TEST(CountHanCharacters, CountsCodePointsOnlyForAllHanText) {
  const std::u16string ext_b = u"\U00020000";   // CJK extension B, a surrogate pair
  const std::u16string ext_g = u"\U00030000";   // extension G
  const std::u16string beyond = u"\U00031350";  // just past extension G
  // 0xD840 is the high half of U+20000, so it is a valid start of a pair. Followed by 中, which is
  // no low surrogate, it must still give -1 and not swallow 中 as its second half.
  const std::u16string lone_high = std::u16string(1, char16_t(0xD840));
  struct Case {
    std::u16string text;
    int expected;
  } cases[] = {
      {u"", -1},
      {u"中国", 2},
      {u"\u3400\u9FFF\uF900\uFAFF", 4},
      {ext_b, 1},
      {u"中" + ext_g, 2},
      {beyond, -1},
      {u"中a", -1},
      {u"中`", -1},
      {u"中 ", -1},
      {u"\u3007", -1},  // ideographic zero is not in the blocks
      {lone_high, -1},
      {lone_high + u"中", -1},
      {std::u16string(1, char16_t(0xDC00)), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(count_han_characters(c.text), c.expected) << u8(c.text);
}

// One piece that is not a full syllable empties the whole result: zhongg does not give zhong with
// the g left over, and zhong1 fails on a digit that no syllable covers. Callers can therefore take
// an empty list as "not full pinyin".
TEST(SplitFullPinyinSyllables, GivesFullSyllablesCoveringAllLetters) {
  struct Case {
    std::u16string pinyin;
    Strings expected;
  } cases[] = {
      {u"zhongguo", {u"zhong", u"guo"}},
      {u" ZhongGuo ", {u"zhong", u"guo"}},
      {u"xi'an", {u"xi", u"an"}},
      {u"e", {u"e"}},
      {u"xq", {}},
      {u"zhong1", {}},
      {u"zhongg", {}},
      {u"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_full_pinyin_syllables(c.pinyin), c.expected) << u8(c.pinyin);
  // xian is cut the way the parser cuts it.
  const TkxPinyinParseResult parse = TkxPinyinParser().parse(u"xian");
  // The expected cut is taken from the parser itself, so this check holds whether the parser reads
  // xian as one syllable or two; it ties the two together without fixing the choice.
  Strings parser_cut;
  for (const TkxPinyinSyllable& piece : parse) parser_cut.push_back(piece.text);
  EXPECT_EQ(split_full_pinyin_syllables(u"xian"), parser_cut);
}

// The pairs that differ between the two columns are the point: xian against the stored xi'an, and
// lue against the stored lve, fail the exact test and pass the normalized one. Case and outer
// spaces matter to neither, and an empty pinyin or text is no entry.
TEST_F(StoreEntryTests, BaseEntryMatchesByPinyinLetters) {
  struct Case {
    std::u16string pinyin;
    std::u16string text;
    bool exact;
    bool normalized;
  } cases[] = {
      {u"xi'an", u"西安", true, true}, {u"xian", u"西安", false, true},    {u" XI'AN ", u" 西安 ", true, true},
      {u"lue", u"略", false, true},    {u"zhongguo", u"中国", true, true}, {u"zhongguo", u"中", false, false},
      {u"guo", u"中", false, false},   {u"", u"中国", false, false},       {u"zhongguo", u"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_exact_base_entry(s(), c.pinyin, c.text), c.exact) << u8(c.pinyin) << " " << u8(c.text);
    EXPECT_EQ(is_normalized_base_entry(s(), c.pinyin, c.text), c.normalized) << u8(c.pinyin);
    // The dictionary call follows the normalized answer, not the exact one, so it accepts xian for
    // 西安.
    EXPECT_EQ(dict.is_base_entry(c.pinyin, c.text), c.normalized) << u8(c.pinyin);
  }
}

TEST_F(StoreEntryTests, BaseEntryAnswersStayCachedUntilTheStoreCloses) {
  ASSERT_TRUE(dict.is_base_entry(u"xian", u"西安"));
  ASSERT_TRUE(is_exact_base_entry(s(), u"xi'an", u"西安"));
  // Both answers were asked while the row existed. With the row gone, a true answer can come only
  // from the cache, which is what the next checks rely on.
  ASSERT_TRUE(fx.exec_under(dict, u"DELETE FROM dict_base WHERE text = '西安';"));
  EXPECT_TRUE(dict.is_base_entry(u"xian", u"西安"));
  // They read the base alone: a write to user data leaves them.
  note_user_data_written(s());
  EXPECT_TRUE(dict.is_base_entry(u"xian", u"西安"));
  EXPECT_TRUE(is_exact_base_entry(s(), u"xi'an", u"西安"));
  // A close empties them; the store opened again reads the base anew.
  dict.close();
  ASSERT_TRUE(dict.open());
  EXPECT_FALSE(dict.is_base_entry(u"xian", u"西安"));
  EXPECT_FALSE(is_exact_base_entry(s(), u"xi'an", u"西安"));
}

TEST_F(StoreEntryTests, EntryCachesAreEmptiedWholeAtTheirBound) {
  struct Bound {
    const char* name;
    TkxStringTable<std::uint8_t>& cache;
    std::size_t limit;
    std::function<void(const std::u16string&)> ask;
  } bounds[] = {
      {"exact", s().m_entry_tests.m_exact_base_entry_cache, k_base_entry_cache_limit,
       [this](const std::u16string& p) { is_exact_base_entry(s(), p, u"中"); }},
      {"normalized", s().m_entry_tests.m_normalized_base_entry_cache, k_base_entry_cache_limit,
       [this](const std::u16string& p) { is_normalized_base_entry(s(), p, u"中"); }},
      {"explicit user", s().m_entry_tests.m_explicit_user_entry_cache, k_explicit_user_entry_cache_limit,
       [this](const std::u16string& p) { is_explicit_user_entry(s(), p, u"天安"); }},
  };
  // Worked for the exact cache: fillers 0 to 16382 make 16383 entries, asking zhong adds the
  // 16384th, and asking guo finds the cache full, empties it and leaves its own answer as the
  // single entry. The user cache does the same at 8192.
  for (Bound& b : bounds) {
    // Starts from zero so that the fillers alone set the size; answers left by an earlier case
    // would shift the count.
    b.cache.clear();
    for (std::size_t i = 0; i + 1 < b.limit; ++i) b.cache.add(u"filler" + int_to_text(std::int64_t(i)), 0);
    b.ask(u"zhong");
    EXPECT_EQ(b.cache.size(), b.limit) << b.name << ": one below the bound keeps every entry";
    b.ask(u"guo");
    EXPECT_EQ(b.cache.size(), 1u) << b.name << ": at the bound the cache starts over";
  }
}

// The question may lose its apostrophes, the stored row does not: tian'an is reduced to tianan and
// meets the stored tianan, while fangan cannot meet the stored fang'an. A lone apostrophe has no
// letters left and matches nothing.
TEST_F(StoreEntryTests, UserEntryByStoredPinyinOrItsLetterKey) {
  struct Case {
    std::u16string pinyin;
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"tianan", u"天安", true},   {u"tian'an", u"天安", true},  // letter key equals the stored pinyin
      {u" TianAn ", u"天安", true}, {u"fang'an", u"方案", true},
      {u"fangan", u"方案", false},  // a row stored with an apostrophe needs it
      {u"laowang", u"老", false},   {u"laowang", u"", false},
      {u"'", u"老王", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dict.is_user_entry(c.pinyin, c.text), c.expected) << u8(c.pinyin) << " " << u8(c.text);
  EXPECT_TRUE(is_explicit_user_entry(s(), u"laowang", u"老王"));
  EXPECT_FALSE(is_explicit_user_entry(s(), u"lw", u"老王"));
}

// A recorded literal word answers to its full letters and to its initials xm, but not to the
// cut-off xiaomi. The explicit test stays false because it asks for a dict_user row under exactly
// this pinyin.
TEST_F(StoreEntryTests, UserEntryIncludesLiteralWords) {
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  EXPECT_TRUE(dict.is_user_entry(u"xiaoming", u"小明"));
  EXPECT_TRUE(dict.is_user_entry(u"xm", u"小明"));
  EXPECT_FALSE(dict.is_user_entry(u"xiaomi", u"小明"));
  EXPECT_FALSE(is_explicit_user_entry(s(), u"xiaoming", u"小明"));
}

TEST_F(StoreEntryTests, UserEntrySeesRowsWrittenByAnotherStore) {
  // Asked before the row exists, so that a "no" kept from this call would show up as a failure at
  // the end.
  ASSERT_FALSE(dict.is_user_entry(u"lisi", u"李四"));
  TkxSqliteDictionary other(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(other.open());
  ASSERT_TRUE(fx.exec(fx.user_path(), u"INSERT INTO dict_user(pinyin, text, weight) VALUES('lisi', '李四', 1);"));
  // The other store's write advances the process-wide generation.
  note_user_data_written(other.store());
  EXPECT_TRUE(dict.is_user_entry(u"lisi", u"李四"));
}

// zhong has two base rows, but both texts are single characters, so it does not count. The pinyin
// must match as stored, unlike in the normalized entry test.
TEST_F(StoreEntryTests, HasBaseMultiCharWordUnderExactPinyin) {
  EXPECT_TRUE(has_base_multi_char_word(s(), u"zhongguo"));
  EXPECT_TRUE(has_base_multi_char_word(s(), u" ZhongGuo"));
  EXPECT_FALSE(has_base_multi_char_word(s(), u"zhong"));
  EXPECT_FALSE(has_base_multi_char_word(s(), u"xian"));  // stored as xi'an
}

// The compact letters lose case and apostrophe, and exist even when the pinyin is not full: xq
// keeps its letters and has no syllables. The cache key is the pinyin as asked, capitals and
// apostrophe included.
TEST_F(StoreEntryTests, PinyinShapeHoldsCompactLettersAndSyllables) {
  const TkxPinyinShape shape = get_pinyin_shape(s(), u"Xi'An");
  EXPECT_EQ(shape.compact, u"xian");
  EXPECT_EQ(shape.syllables, (Strings{u"xi", u"an"}));
  const TkxPinyinShape loose = get_pinyin_shape(s(), u"xq");
  EXPECT_EQ(loose.compact, u"xq");
  EXPECT_TRUE(loose.syllables.empty());
  // It lives as long as the store: user-data changes keep it.
  note_user_data_written(s());
  EXPECT_EQ(s().m_entry_tests.m_pinyin_shape_cache.count(u"Xi'An"), 1u);
}

TEST(PinyinShapeTable, GivesBackEachShapeAsAddedUntilEmptied) {
  struct Case {
    std::u16string key;
    TkxPinyinShape shape;
  } cases[] = {
      {u"Xi'An", {u"xian", {u"xi", u"an"}}},
      {u"xq", {u"xq", {}}},
      {u"", {u"", {}}},
      {u"zhongguoren", {u"zhongguoren", {u"zhong", u"guo", u"ren"}}},
      {u"a", {u"a", {u"a"}}},
  };
  TkxPinyinShapeTable table;
  for (const Case& c : cases) table.add(c.key, c.shape);
  // A key added again takes its new shape; the others keep theirs.
  table.add(u"xq", {u"xiq", {u"xi"}});
  // Adding xq again replaced its shape, so the size still equals the number of distinct keys. Its
  // new shape has more letters and one more part than the old one, and must not run into the
  // neighbouring shapes in the shared buffer.
  ASSERT_EQ(table.size(), std::size(cases));
  for (const Case& c : cases) {
    // Filled beforehand to show that find replaces both members; appending to them, or leaving the
    // syllables alone for a shape that has none, would fail here.
    TkxPinyinShape out{u"stale", {u"stale"}};
    ASSERT_TRUE(table.find(c.key, out)) << u8(c.key);
    const TkxPinyinShape& expected = c.key == u"xq" ? TkxPinyinShape{u"xiq", {u"xi"}} : c.shape;
    EXPECT_EQ(out.compact, expected.compact) << u8(c.key);
    EXPECT_EQ(out.syllables, expected.syllables) << u8(c.key);
  }
  TkxPinyinShape out;
  EXPECT_FALSE(table.find(u"xian", out));  // keys are the pinyin as asked
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.find(u"Xi'An", out));
  // An add after clear must start with fresh offsets, or this shape would be read from the wrong
  // place.
  table.add(u"a", {u"a", {u"a"}});
  ASSERT_TRUE(table.find(u"a", out));
  EXPECT_EQ(out.syllables, (Strings{u"a"}));
}

TEST_F(StoreEntryTests, PinyinShapesAreEmptiedWholeAtTheirBoundAndMadeAgainAlike) {
  const TkxPinyinShape first = get_pinyin_shape(s(), u"ZhongGuo");
  // Starts at 1 because ZhongGuo already takes one place: with xi1 to xi16383 that makes 16384,
  // the bound. The next new key, nihao, empties the table, so ZhongGuo has to be built anew
  // afterwards.
  for (std::size_t i = 1; i < k_pinyin_shape_cache_limit; ++i) {
    std::u16string key = u"xi";
    key += int_to_text(static_cast<std::int64_t>(i));
    get_pinyin_shape(s(), key);
  }
  EXPECT_EQ(s().m_entry_tests.m_pinyin_shape_cache.size(), k_pinyin_shape_cache_limit);
  get_pinyin_shape(s(), u"nihao");
  EXPECT_EQ(s().m_entry_tests.m_pinyin_shape_cache.size(), 1u);
  const TkxPinyinShape again = get_pinyin_shape(s(), u"ZhongGuo");
  EXPECT_EQ(again.compact, u"zhongguo");
  EXPECT_EQ(again.compact, first.compact);
  EXPECT_EQ(again.syllables, first.syllables);
  EXPECT_EQ(again.syllables, (Strings{u"zhong", u"guo"}));
}

// No row holds 种国, yet zhongguo is cut into zhong and guo, and 种 and 国 have rows under these, so
// it aligns. 中花 fails because 花 has a row under hua alone. A character without rows cannot
// contradict a syllable, which is why 中龘 passes.
TEST_F(StoreEntryTests, AlignsPinyinWithTextCharacterByCharacter) {
  struct Case {
    std::u16string pinyin;
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"zhongguo", u"中国", true},   // a base word
      {u"zhongguo", u"种国", true},   // each character reads its syllable
      {u"zhongguo", u"中花", false},  // 花 does not read guo
      {u"zhongguo", u"中龘", true},   // an unknown character admits any syllable
      {u"zhongguo", u"中", false},    // too many letters for one character
      {u"huar", u"花儿", true},       // erhua, read as hua'er
      {u"huar", u"花国", false},      // tested as typed: huar is not full pinyin
      {u"xian", u"西俺", true},       // cut xi|an since xian is one syllable
      {u"xi'an", u"西俺", true},     {u"xian", u"先", true},
      {u"xi'an", u"先", false},  // a typed apostrophe forbids the cut
      {u"xq", u"小", false},         {u"", u"小", false},
      {u"xiao", u"", false},
  };
  // The second pass answers from the kept answers.
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases)
      EXPECT_EQ(aligns_pinyin_with_text(s(), c.pinyin, c.text), c.expected)
          << u8(c.pinyin) << " " << u8(c.text) << " pass " << pass;
}

TEST_F(StoreEntryTests, AlignmentAnswersOutliveUserWritesUntilTheStoreCloses) {
  ASSERT_TRUE(aligns_pinyin_with_text(s(), u"zhongguo", u"种国"));
  // The row is given another reading instead of being deleted. Without a row 种 would be an unknown
  // character that admits any syllable, and the answer after reopening would still be true.
  ASSERT_TRUE(fx.exec_under(dict, u"UPDATE dict_base SET pinyin = 'zhang' WHERE text = '种';"));
  // The answers read the base alone: a user write keeps them.
  note_user_data_written(s());
  EXPECT_TRUE(aligns_pinyin_with_text(s(), u"zhongguo", u"种国"));
  dict.close();
  // Checked before the store is opened again, so it is the close that empties the answers and not
  // the open.
  EXPECT_TRUE(s().m_entry_tests.m_alignment_cache.empty());
  ASSERT_TRUE(dict.open());
  EXPECT_FALSE(aligns_pinyin_with_text(s(), u"zhongguo", u"种国"));
}

// A base row's own pair aligns as the full test answers, and leaves the same
// answers in the entry caches, though no exact-entry probe runs for it. An
// erhua row (huar for 中儿) is read as hua'er, a pinyin no row holds: the row
// cannot vouch for that pair.
TEST_F(StoreEntryTests, BaseRowAlignsAsTheFullTestAndKeepsTheSameAnswers) {
  // This pair is in the base and still expected not to align: read as hua'er, it gives hua to 中,
  // whose one reading here is zhong.
  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('huar', '中儿', 10);"));
  struct Case {
    std::u16string pinyin;
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"zhongguo", u"中国", true},
      {u"xi'an", u"西安", true},
      {u"zhong", u"种", true},
      {u"huar", u"中儿", false},
  };
  for (const Case& c : cases) {
    const std::string note = u8(c.pinyin) + " " + u8(c.text);
    // Closing empties the entry caches, so each of the two functions starts cold and the tables
    // compared below hold the answers of that one call.
    dict.close();
    ASSERT_TRUE(dict.open());
    EXPECT_EQ(aligns_pinyin_with_text(s(), c.pinyin, c.text), c.expected) << note;
    // Copies, not references: the close that follows empties the store's own tables.
    const TkxStringTable<std::uint8_t> exact = s().m_entry_tests.m_exact_base_entry_cache;
    const TkxStringTable<std::uint8_t> normalized = s().m_entry_tests.m_normalized_base_entry_cache;
    dict.close();
    ASSERT_TRUE(dict.open());
    EXPECT_EQ(aligns_base_row_with_text(s(), c.pinyin, c.text), c.expected) << note;
    EXPECT_EQ(s().m_entry_tests.m_exact_base_entry_cache, exact) << note;
    EXPECT_EQ(s().m_entry_tests.m_normalized_base_entry_cache, normalized) << note;
  }
}

// Either way in is enough once the pinyin is full: 小明 has no base row but aligns as xiao and ming,
// and 西安 is a base reading of xian by its letters. Initials such as xm are refused even though
// they would suit the text.
TEST_F(StoreEntryTests, ValidTextReadingNeedsFullPinyin) {
  EXPECT_TRUE(is_valid_text_reading(s(), u"xiao'ming", u"小明"));
  EXPECT_TRUE(is_valid_text_reading(s(), u"xian", u"西安"));
  EXPECT_FALSE(is_valid_text_reading(s(), u"xm", u"小明"));
  EXPECT_FALSE(is_valid_text_reading(s(), u"zhongguo", u"小明"));
}

TEST(StoreEntryTestsClosed, NothingHoldsWithoutDatabases) {
  TkxFixtureDictionary fx;
  TkxSqliteDictionary dict(fx.path(u"missing_base.db"), u"", false);
  dict.set_create_missing_base(false);
  EXPECT_FALSE(dict.is_base_entry(u"zhong", u"中"));
  EXPECT_FALSE(dict.is_user_entry(u"zhong", u"中"));
  // With no base to ask, every character admits its syllable.
  EXPECT_TRUE(aligns_pinyin_with_text(dict.store(), u"zhongguo", u"中国"));
  // One syllable for one character passes with no base to object. The next pair still fails, since
  // two syllables cannot fit one character, and that needs no base to decide.
  EXPECT_TRUE(is_valid_text_reading(dict.store(), u"zhong", u"中"));
  EXPECT_FALSE(is_valid_text_reading(dict.store(), u"zhongguo", u"中"));
}

}  // namespace
}  // namespace kx
