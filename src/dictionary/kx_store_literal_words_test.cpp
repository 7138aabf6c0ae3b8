/*
 * Checks how literal user words are recorded, looked up, tested as entries and resolved to a full
 * pinyin. The fixture opens a store over a small base dictionary before each test. Words then
 * enter through record_literal_user_word or by plain SQL on the user database, and the tests ask
 * for them through the dictionary. Several tests also read or preset the store's own state, namely
 * the presence flag and the two literal caches, because a return value alone does not tell whether
 * an answer was probed, cached or remembered.
 */
#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_literal_words.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

// Base rows the tests lean on. 小明 is no row itself, only its characters are, while 西安 is a whole
// word whose reading keeps its separator. 老王 is absent, so a reading for it has to come from
// dict_user.
TkxFixtureBase literal_base() {
  return {{{u"xiao", u"小", 700},
           {u"ming", u"明", 600},
           {u"mei", u"美", 500},
           {u"hong", u"红", 500},
           {u"huo", u"火", 500},
           {u"guo", u"锅", 300},
           {u"guo", u"国", 800},
           {u"zhong", u"中", 900},
           {u"shan", u"山", 400},
           {u"xi'an", u"西安", 700},
           {u"shi", u"是", 900},
           {u"zhongguo", u"中国", 1000}}};
}

using testing::texts_of;

class StoreLiteralWords : public testing::TkxStoreTest {
 protected:
  void SetUp() override { open_store(literal_base()); }

  // Every lookup made through this helper also checks that the returned flag agrees with the list:
  // true exactly when something was found.
  Strings lookup(const std::u16string& query) {
    TkxCandidateList results;
    const bool found = dict.lookup_literal_user_words(query, results);
    EXPECT_EQ(found, !results.empty()) << u8(query);
    return texts_of(results);
  }

  // Counts in the user database file itself, so the store's caches and presence flag have no part
  // in the number.
  std::int64_t literal_rows() { return fx.query_int(fx.user_path(), u"SELECT COUNT(1) FROM dict_user_literal"); }
};

TEST_F(StoreLiteralWords, FoundByFullPinyinMixedFormAndAbbreviation) {
  // The stored abbreviation is xm. A syllable may be typed whole or as its initial, in either
  // place, so xiaom and xming both match. A partly typed syllable does not count: xiaomi and
  // xiaomin miss although they are prefixes of xiaoming. The order of syllables matters too, so mx
  // misses.
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  struct Case {
    std::u16string query;
    Strings expected;
  } cases[] = {
      {u"xiaoming", {u"小明"}},                                                    // full pinyin
      {u"xiao'ming", {u"小明"}}, {u"XiaoMing", {u"小明"}}, {u"xiaom", {u"小明"}},  // mixed: jianpin xm
      {u"xm", {u"小明"}},                                                          // abbreviation
      {u"xming", {u"小明"}},     {u"xiaomi", {}},          {u"xiaomin", {}},      {u"mx", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(c.query), c.expected) << u8(c.query);

  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_literal_user_words(u"xm", results));
  ASSERT_EQ(results.size(), 1u);
  // The score is spelled out instead of using k_literal_user_word_score, so a changed constant
  // fails here.
  EXPECT_EQ(results[0].score, 500000000);
  EXPECT_EQ(results[0].source, cs_user);
  EXPECT_TRUE(results[0].comment.empty());
  EXPECT_FALSE(results[0].has_dict_weight);
  EXPECT_EQ(results[0].display_kind, cdk_default);
}

// An initial zh or sh may be typed with or without its h, separately for each syllable: zs, zhs
// and zsh all reach zhong'shan. The cs query shows that the first letter still has to agree.
TEST_F(StoreLiteralWords, RetroflexAbbreviationsFindBothSpellings) {
  ASSERT_TRUE(dict.record_literal_user_word(u"zhong'shan", u"中山"));
  EXPECT_EQ(lookup(u"zs"), Strings{u"中山"});
  EXPECT_EQ(lookup(u"zhs"), Strings{u"中山"});
  EXPECT_EQ(lookup(u"zsh"), Strings{u"中山"});
  EXPECT_EQ(lookup(u"zhongs"), Strings{u"中山"});
  EXPECT_EQ(lookup(u"cs"), Strings{});
}

TEST_F(StoreLiteralWords, QueriesOutsideTheLengthBoundsNeverTouchTheDatabase) {
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  // Sets the flag back to unknown. A probe of the table would leave 0 or 1 behind, so a flag still
  // at -1 after the lookup proves that no probe ran. The three queries are a single letter, 25
  // letters, and a string without any letter.
  s().m_literal_user_words_available = -1;
  for (const std::u16string& query : {std::u16string(u"x"), std::u16string(25, u'x'), std::u16string(u"1'2")}) {
    EXPECT_TRUE(lookup(query).empty());
    EXPECT_EQ(s().m_literal_user_words_available, -1) << "presence probe ran for " << u8(query);
  }
  // The counterpart: from the same unknown state an eligible query does run the probe, and the
  // flag turns to 1.
  EXPECT_EQ(lookup(u"xm"), Strings{u"小明"});
  EXPECT_EQ(s().m_literal_user_words_available, 1);
}

TEST_F(StoreLiteralWords, IneligibleQueriesAnswerFalseAndAreNotCached) {
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  // Five syllables; u and i are no lead letters, so no abbreviation either.
  for (const std::u16string& query : {std::u16string(u"womenxihuanni"), std::u16string(u"xmxmx")}) {
    // A word is on record, so the empty answer comes from the query's form and not from an empty
    // table. Leaving such queries out of the cache keeps them from using up its bounded space.
    EXPECT_TRUE(lookup(query).empty());
    EXPECT_EQ(s().m_literal_words.m_literal_lookup_result_cache.count(query), 0u) << u8(query);
  }
  // An eligible query is cached even when it finds nothing.
  EXPECT_TRUE(lookup(u"hh").empty());
  // Remembering the miss spares a repeated query another read of the table.
  EXPECT_EQ(s().m_literal_words.m_literal_lookup_result_cache.count(u"hh"), 1u);
}

// The first lookup sets the flag to 0, which lets later lookups skip the table. Recording has to
// raise it to 1 again, or the new word would stay hidden behind the remembered empty table.
TEST_F(StoreLiteralWords, EmptyTableIsRememberedUntilAWrite) {
  EXPECT_TRUE(lookup(u"xm").empty());
  EXPECT_EQ(s().m_literal_user_words_available, 0);
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  EXPECT_EQ(s().m_literal_user_words_available, 1);
  EXPECT_EQ(lookup(u"xm"), Strings{u"小明"});
}

TEST_F(StoreLiteralWords, RecordingClearsTheCachedResult) {
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  // Leaves a one-word list cached under xm. The next word, xiao'mei, has the same abbreviation, so
  // without emptying the cache the second lookup would miss 小美.
  ASSERT_EQ(lookup(u"xm"), Strings{u"小明"});
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'mei", u"小美"));
  const Strings both = lookup(u"xm");
  // Both words carry the same score, and the test leaves their order open.
  EXPECT_EQ(both.size(), 2u);
  EXPECT_NE(std::find(both.begin(), both.end(), u"小美"), both.end());
}

TEST_F(StoreLiteralWords, RecordingTheSameWordTwiceKeepsOneRow) {
  EXPECT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  // Case, leading, doubled and trailing separators and the blanks around the text are normalised
  // before storing, so this is the same word again. A repeat counts as success although no row is
  // added.
  EXPECT_TRUE(dict.record_literal_user_word(u"'Xiao''Ming'", u" 小明 "));
  EXPECT_EQ(literal_rows(), 1);
  EXPECT_EQ(fx.query_text(fx.user_path(), u"SELECT pinyin || '/' || jianpin || '/' || text FROM dict_user_literal"),
            u"xiao'ming/xm/小明");
}

TEST_F(StoreLiteralWords, RecordRefusesWhatIsNoLiteralWord) {
  struct Case {
    std::u16string pinyin;
    std::u16string text;
  } cases[] = {
      {u"xiao", u"小"},                              // one character
      {u"xiao'ming'xiao'ming'xiao", u"小明小明小"},  // five characters
      {u"xiao'ming", u"小m"},                        // a Latin letter
      {u"xm", u"小明"},                              // not full pinyin
      {u"zhong'guo", u"小明"},                       // not a reading of the text
      {u"", u"小明"},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(dict.record_literal_user_word(c.pinyin, c.text)) << u8(c.pinyin) << " " << u8(c.text);
  // Refusal has to leave the table untouched as well as return false.
  EXPECT_EQ(literal_rows(), 0);
}

TEST_F(StoreLiteralWords, RecordWithoutUserDatabaseFails) {
  // Opened on the base file with an empty user path. Opening still succeeds; recording and lookup
  // both answer false because there is no user database behind them.
  TkxSqliteDictionary base_only(fx.base_path(), u"", false);
  ASSERT_TRUE(base_only.open());
  EXPECT_FALSE(base_only.record_literal_user_word(u"xiao'ming", u"小明"));
  TkxCandidateList results;
  EXPECT_FALSE(base_only.lookup_literal_user_words(u"xm", results));
}

TEST_F(StoreLiteralWords, TraditionalVariantShowsStoredSimplifiedWords) {
  ASSERT_TRUE(dict.record_literal_user_word(u"huo'guo", u"火锅"));
  // The row stays 火锅 in the database; conversion applies to what is shown. The entry test
  // therefore has to be asked with the shown form 火鍋.
  dict.set_user_dictionary_variant(dv_traditional);
  EXPECT_EQ(lookup(u"huoguo"), Strings{u"火鍋"});
  EXPECT_TRUE(dict.is_literal_user_entry(u"hg", u"火鍋"));
}

TEST_F(StoreLiteralWords, TextsEqualAfterScriptConversionGiveOneCandidate) {
  // Written by SQL so that both spellings surely stand as two rows under the same pinyin.
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user_literal(pinyin, jianpin, text) VALUES('huo''guo', 'hg', '火锅');"
                      u"INSERT INTO dict_user_literal(pinyin, jianpin, text) VALUES('huo''guo', 'hg', '火鍋');"));
  EXPECT_EQ(lookup(u"hg").size(), 2u) << "without script handling both spellings show";
  dict.set_user_dictionary_variant(dv_traditional);
  // Both rows now convert to 火鍋 and have to merge into one candidate. The same query was answered
  // with two texts just before, so the variant change must also keep that earlier list from being
  // served.
  EXPECT_EQ(lookup(u"hg"), Strings{u"火鍋"});
}

TEST_F(StoreLiteralWords, AnotherStoreSeesTheRecordedWord) {
  // A second store on the same files, with its own flag and caches. It has to notice a write made
  // through the first store without being told, even after remembering that the table was empty.
  TkxSqliteDictionary other(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(other.open());
  TkxCandidateList results;
  EXPECT_FALSE(other.lookup_literal_user_words(u"xm", results));  // remembers an empty table
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  ASSERT_TRUE(other.lookup_literal_user_words(u"xm", results));
  EXPECT_EQ(texts_of(results), Strings{u"小明"});
}

// The query must match the word by the same forms as in a lookup, so xiaomi fails here too. Blanks
// around the text are ignored, and an empty query or a blank text is never an entry.
TEST_F(StoreLiteralWords, IsLiteralUserEntryComparesTrimmedText) {
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  EXPECT_TRUE(dict.is_literal_user_entry(u"xm", u"小明"));
  EXPECT_TRUE(dict.is_literal_user_entry(u"xiao'ming", u" 小明 "));
  EXPECT_FALSE(dict.is_literal_user_entry(u"xm", u"小美"));
  EXPECT_FALSE(dict.is_literal_user_entry(u"xiaomi", u"小明"));
  EXPECT_FALSE(dict.is_literal_user_entry(u"", u"小明"));
  EXPECT_FALSE(dict.is_literal_user_entry(u"xm", u" "));
}

TEST_F(StoreLiteralWords, LiteralCachesAreEmptiedWholeAtTheirBound) {
  ASSERT_TRUE(dict.record_literal_user_word(u"xiao'ming", u"小明"));
  auto& lookups = s().m_literal_words.m_literal_lookup_result_cache;
  // Fills the cache to one below its bound, 2047 entries. The digit in keys such as f0 keeps them
  // apart from the queries asked below.
  for (std::size_t i = 0; i + 1 < k_literal_lookup_cache_limit; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    lookups.emplace(u"f" + int_to_text(std::int64_t(i)), TkxCandidateList{});
    KX_GCC12_BOGUS_RESTRICT_END
  }
  // Becomes entry 2048 and still fits. The next new query, xiaom, finds the cache full, empties it
  // whole and is left as the single entry.
  lookup(u"xm");
  EXPECT_EQ(lookups.size(), k_literal_lookup_cache_limit);
  lookup(u"xiaom");
  EXPECT_EQ(lookups.size(), 1u);

  auto& entries = s().m_literal_words.m_literal_user_entry_cache;
  for (std::size_t i = 0; i + 1 < k_literal_user_entry_cache_limit; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    entries.emplace(u"f" + int_to_text(std::int64_t(i)), false);
    KX_GCC12_BOGUS_RESTRICT_END
  }
  // The same pattern with 4095 fillers: this call makes 4096. The following one has the same query
  // but another text, which is a separate entry, so it empties the cache and leaves one.
  dict.is_literal_user_entry(u"xm", u"小明");
  EXPECT_EQ(entries.size(), k_literal_user_entry_cache_limit);
  dict.is_literal_user_entry(u"xm", u"小美");
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(StoreLiteralWords, ResolvePrefersBaseReadingsThenUserWords) {
  // These readings are stored without separators and are handed back that way, as laowang, while
  // the base reading comes back as xi'an.
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user(pinyin, text, weight) VALUES('laowang', '老王', 3);"
                      u"INSERT INTO dict_user(pinyin, text, weight) VALUES('huoguo', '火锅', 3);"));
  struct Case {
    std::u16string query;
    std::u16string text;
    bool found;
    std::u16string full_pinyin;
  } cases[] = {
      {u"xian", u"西安", true, u"xi'an"},
      {u"xa", u"西安", true, u"xi'an"},
      {u"zhongguo", u"西安", false, u""},
      {u"lw", u"老王", true, u"laowang"},
      {u"laowang", u" 老王 ", true, u"laowang"},
      {u"hg", u"火鍋", false, u""},  // exact text only without script handling
      {u"xa", u"xian", false, u""},  // not Han text
      {u"", u"西安", false, u""},
  };
  for (const Case& c : cases) {
    // The preset text shows that a failed call clears the output instead of leaving the caller's
    // old value in it.
    std::u16string full_pinyin = u"stale";
    EXPECT_EQ(dict.resolve_literal_user_word_pinyin(c.query, c.text, full_pinyin), c.found) << u8(c.query);
    EXPECT_EQ(full_pinyin, c.full_pinyin) << u8(c.query);
  }
}

TEST_F(StoreLiteralWords, ResolveComparesUserWordsAsShownWithScriptHandling) {
  ASSERT_TRUE(fx.exec(fx.user_path(), u"INSERT INTO dict_user(pinyin, text, weight) VALUES('huoguo', '火锅', 3);"));
  // The comparison is now made with the shown form: the row 火锅 appears as 火鍋, so asking for the
  // stored spelling fails. A matching text is not enough either, since zg does not abbreviate
  // huoguo.
  dict.set_user_dictionary_variant(dv_traditional);
  std::u16string full_pinyin;
  EXPECT_TRUE(dict.resolve_literal_user_word_pinyin(u"hg", u"火鍋", full_pinyin));
  EXPECT_EQ(full_pinyin, u"huoguo");
  EXPECT_FALSE(dict.resolve_literal_user_word_pinyin(u"hg", u"火锅", full_pinyin)) << "shown as 火鍋";
  EXPECT_FALSE(dict.resolve_literal_user_word_pinyin(u"zg", u"火鍋", full_pinyin));
}

}  // namespace
}  // namespace kx
