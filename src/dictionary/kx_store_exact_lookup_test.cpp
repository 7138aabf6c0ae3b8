#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_exact_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

using testing::find_text;
using testing::texts_of;
using testing::user_words;

// --- Through the provider ----------------------------------------------------

// The store prunes nothing: user rows that the base also holds stay in
// dict_user.
class ExactLookupTest : public testing::TkxStoreTest {
 protected:
  void open_with(const TkxFixtureBase& base, std::vector<TkxFixtureRow> user_rows = {}) {
    open_store(base, {user_words(std::move(user_rows))});
  }

  // The exact lookup and the component lookup of key both list expected.
  void expect_both_lookups_list(const std::u16string& key, const Strings& expected) {
    SCOPED_TRACE(u8(key));
    TkxCandidateList results;
    ASSERT_TRUE(dict.lookup_exact_full_pinyin(key, results));
    EXPECT_EQ(texts_of(results), expected);
    ASSERT_TRUE(dict.lookup_isolated_exact_component(key, results));
    EXPECT_EQ(texts_of(results), expected);
  }
};

TEST_F(ExactLookupTest, MergesUserAndBaseRowsOneCandidatePerText) {
  // Four syllables: no near-tie lift of base words gets in the way.
  open_with({{{u"zhongguorenmin", u"中国人民", 900}, {u"zhongguorenmin", u"种果人民", 300}, {u"zhong", u"中", 800}}},
            {{u"zhongguorenmin", u"忠国人民", 2000, 0},
             {u"zhongguorenmin", u"钟国人民", 300, 0},  // ties the base word 种果人民: the user word goes first
             {u"zhongguorenmin", u"中锅人民", 5, 0},
             {u"zhongguorenmin", u"中国人民", 50, 0}});  // the base holds the pair: listed from its base row

  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u" ZhongGuoRenMin ", results));
  EXPECT_EQ(texts_of(results), (Strings{u"忠国人民", u"中国人民", u"钟国人民", u"种果人民", u"中锅人民"}));

  const struct {
    std::u16string text;
    std::int32_t score;
    TkxCandidateSource source;
  } expected[] = {
      {u"忠国人民", 2000, cs_user}, {u"中国人民", 900, cs_rule}, {u"钟国人民", 300, cs_user},
      {u"种果人民", 300, cs_rule},  {u"中锅人民", 5, cs_user},
  };
  for (const auto& e : expected) {
    const TkxCandidate* c = find_text(results, e.text);
    ASSERT_NE(c, nullptr) << u8(e.text);
    EXPECT_EQ(c->score, e.score) << u8(e.text);
    EXPECT_EQ(c->source, e.source) << u8(e.text);
    EXPECT_TRUE(c->has_dict_weight) << u8(e.text);
    EXPECT_EQ(c->dict_weight, e.score) << u8(e.text);
    EXPECT_EQ(c->fuzzy_cost, 0);
    EXPECT_EQ(c->display_kind, cdk_default);
  }
}

TEST_F(ExactLookupTest, ComponentMergesAUserAndABaseRowOfOneText) {
  open_with({{{u"zhongguo", u"中国", 400}}}, {{u"zhongguo", u"中国", 50, 0}, {u"zhongguo", u"中锅", 60, 0}});

  TkxCandidateList component;
  ASSERT_TRUE(dict.lookup_isolated_exact_component(u"zhongguo", component));
  ASSERT_EQ(texts_of(component), (Strings{u"中国", u"中锅"}));
  EXPECT_EQ(component[0].source, cs_user);
  EXPECT_EQ(component[0].score, 400);
  EXPECT_EQ(component[0].dict_weight, 400);
  EXPECT_EQ(component[1].source, cs_user);

  // The full-pinyin slot lists the pair from its base row alone.
  TkxCandidateList exact;
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"zhongguo", exact));
  const TkxCandidate* c = find_text(exact, u"中国");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->source, cs_rule);
  EXPECT_EQ(c->score, 400);
}

TEST_F(ExactLookupTest, LettersOnlySpellingFindsApostropheRowsThroughTheAlias) {
  open_with({{{u"xi'an", u"西安", 700}, {u"fang'an", u"方案", 600}, {u"fangan", u"反感", 300}}});

  TkxCandidateList results;
  expect_both_lookups_list(u"xian", {u"西安"});
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"xi'an", results));
  EXPECT_EQ(texts_of(results), (Strings{u"西安"}));

  // fangan reads fang'an as well as fan'gan: the words of both splits are
  // listed, by weight, even though the letters alone found 反感.
  expect_both_lookups_list(u"fangan", {u"方案", u"反感"});
}

// A single syllable does not take the two-syllable words its letters also
// spell once it has words of its own (xian lists 先, not 西安), and a word of
// the other split is taken only when each character reads its syllable.
TEST_F(ExactLookupTest, OtherSplitWordsNeedAsManyCharactersAsSyllables) {
  open_with({{{u"xian", u"先", 800},
              {u"xi'an", u"西安", 700},
              {u"fang'an", u"方案", 600},
              {u"fang'an", u"方按钮", 650},
              {u"fangan", u"反感", 300},
              {u"fang", u"方", 500},
              {u"an", u"案", 400},
              {u"an", u"按", 300}}});

  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"xian", results));
  EXPECT_EQ(find_text(results, u"西安"), nullptr);
  EXPECT_NE(find_text(results, u"先"), nullptr);
  ASSERT_TRUE(dict.lookup_isolated_exact_component(u"xian", results));
  EXPECT_EQ(texts_of(results), (Strings{u"先"}));

  expect_both_lookups_list(u"fangan", {u"方案", u"反感"});
}

// A row stored with spaces around its text does not hold the trimmed pair
// it is listed by: 中花 must still pass the alignment test, which 花 (hua)
// fails for guo.
TEST_F(ExactLookupTest, RowStoredWithSpacesIsTestedByItsTrimmedPair) {
  open_with({{{u"zhongguo", u"中国", 900},
              {u"zhongguo", u" 中花 ", 800},
              {u"zhongguo", u"种国", 700},
              {u"zhong", u"中", 800},
              {u"zhong", u"种", 600},
              {u"guo", u"国", 700},
              {u"hua", u"花", 500}}});

  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"zhongguo", results));
  EXPECT_EQ(texts_of(results), (Strings{u"中国", u"种国"}));
}

TEST_F(ExactLookupTest, KeptSeparatorsQueryTheSpellingAsTyped) {
  open_with({{{u"fang'an", u"方案", 600}, {u"fangan", u"反感", 300}}});
  TkxSqliteStore& s = dict.store();

  TkxCandidateList results;
  ASSERT_TRUE(lookup_exact_full_pinyin_internal(s, u"'fang''an", results, true));
  EXPECT_EQ(texts_of(results), (Strings{u"方案"}));
  ASSERT_TRUE(lookup_exact_full_pinyin_internal(s, u"fangan", results, false));
  EXPECT_EQ(texts_of(results), (Strings{u"方案", u"反感"}));

  // The two forms are cached apart.
  EXPECT_TRUE(s.m_exact_lookup.m_exact_lookup_result_cache.contains(std::u16string(1, kx_key_sep) + u"fang'an"));
  EXPECT_TRUE(s.m_exact_lookup.m_exact_lookup_result_cache.contains(u"fangan"));
}

TEST_F(ExactLookupTest, BloomFilterSparesBaseQueriesForAbsentSpellings) {
  open_with({{{u"zhongguo", u"中国", 900}}});
  // Rows the filter did not see when the store opened.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"INSERT INTO dict_base(pinyin, text, weight) "
                            u"VALUES ('nuan', '暖', 500), ('nuo', '诺', 400)"));

  TkxCandidateList results;
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"nuan", results));
  EXPECT_TRUE(results.empty());
  // The component slot asks the base without the filter ...
  ASSERT_TRUE(dict.lookup_isolated_exact_component(u"nuan", results));
  EXPECT_EQ(texts_of(results), (Strings{u"暖"}));
  // ... unless asked to require it.
  EXPECT_FALSE(lookup_isolated_exact_component_internal(dict.store(), u"nuo", results, true));

  // After a deferred open there is no filter, and the row is found.
  TkxSqliteDictionary deferred(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(deferred.open_deferred());
  ASSERT_TRUE(deferred.lookup_exact_full_pinyin(u"nuan", results));
  EXPECT_EQ(texts_of(results), (Strings{u"暖"}));
}

TEST_F(ExactLookupTest, ErhuaQueryReadsTheErForm) {
  open_with({{{u"hua'er", u"花儿", 600}, {u"hua", u"花", 500}}});
  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"huar", results));
  EXPECT_EQ(texts_of(results), (Strings{u"花儿"}));
}

TEST_F(ExactLookupTest, PlaceNameWithoutItsSuffix) {
  open_with({{{u"beijingshi", u"北京市", 1000},
              {u"beijing", u"背景", 500},
              {u"beijingren", u"北京人", 900},  // 人 is no administrative suffix
              {u"haidianqu", u"海淀区", 800},
              {u"taibeixian", u"臺北縣", 600},
              {u"wulumuqishi", u"乌鲁木齐市", 300},             // four syllables: no clamp
              {u"changanqu", u"长安区", 900, {}, u"chang'an"},  // rows with a comment are not used
              {u"zhongguo", u"中国", 900}}});

  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"beijing", results));
  const TkxCandidate* head = find_text(results, u"北京");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->dict_weight, 180);  // min(1000 x 45 div 100, 320), clamped to 160..180 for two syllables
  EXPECT_EQ(head->source, cs_rule);
  EXPECT_NE(find_text(results, u"背景"), nullptr);
  EXPECT_EQ(find_text(results, u"北京人"), nullptr);

  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"wulumuqi", results));
  ASSERT_EQ(texts_of(results), (Strings{u"乌鲁木齐"}));
  EXPECT_EQ(results[0].score, 135);

  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"haidian", results));
  EXPECT_EQ(texts_of(results), (Strings{u"海淀"}));
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"taibei", results));
  EXPECT_EQ(texts_of(results), (Strings{u"臺北"}));
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"changan", results));
  // A single syllable never proposes a place name.
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"zhong", results));

  // With the traditional user script the simplified suffix 区 is not taken,
  // the traditional 縣 still is.
  dict.set_user_dictionary_variant(dv_traditional);
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"haidian", results));
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"taibei", results));
  EXPECT_EQ(texts_of(results), (Strings{u"臺北"}));
}

TEST_F(ExactLookupTest, CachedResultsAreServedAndNamedInDebugMode) {
  open_with({{{u"zhongguo", u"中国", 900}}});
  dict.set_debug_mode(true);

  TkxCandidateList results;
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"nihao", results));
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"nihao", results));
  EXPECT_EQ(dict.get_last_lookup_debug_hint(), u"dict=[exact_cache=1 n=0]");
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"zhongguo", results));
  ASSERT_TRUE(dict.lookup_exact_full_pinyin(u"zhongguo", results));
  EXPECT_EQ(dict.get_last_lookup_debug_hint(), u"dict=[exact_cache=1 n=1]");
}

TEST_F(ExactLookupTest, ComponentKeyThatIsNotFullPinyinIsNotCached) {
  open_with({{{u"zhongguo", u"中国", 900}}});
  TkxCandidateList results = {TkxCandidate{}};
  EXPECT_FALSE(dict.lookup_isolated_exact_component(u"zg", results));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(dict.store().m_exact_lookup.m_exact_component_lookup_cache.contains(u"zg"));

  EXPECT_FALSE(dict.lookup_isolated_exact_component(u"nihao", results));
  EXPECT_TRUE(dict.store().m_exact_lookup.m_exact_component_lookup_cache.contains(u"nihao"));
}

TEST_F(ExactLookupTest, EmptyAndUnreadyInputsAnswerFalse) {
  open_with({{{u"zhongguo", u"中国", 900}}});
  TkxCandidateList results = {TkxCandidate{}};
  EXPECT_FALSE(dict.lookup_exact_full_pinyin(u"  ", results));
  EXPECT_TRUE(results.empty());
  results = {TkxCandidate{}};
  EXPECT_FALSE(dict.lookup_isolated_exact_component(u"'1", results));
  EXPECT_TRUE(results.empty());

  TkxSqliteDictionary nothing(fx.path(u"missing_base.db"), u"", false);
  nothing.set_create_missing_base(false);
  EXPECT_FALSE(nothing.lookup_exact_full_pinyin(u"zhongguo", results));
  EXPECT_FALSE(nothing.lookup_isolated_exact_component(u"zhongguo", results));
}

// --- With scripted provider slots ----------------------------------------------
//
// A store whose provider answers the learned-choice, prefix-bonus, place-alias
// and main-lookup slots from tables, and the entry-test slots from a real
// store on the same files.

class TkxScriptedProvider final : public TkxDictionaryProvider {
 public:
  explicit TkxScriptedProvider(TkxDictionaryProvider& inner) : m_inner(inner) {}

  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    lookup_calls.push_back(pinyin);
    results = main_lookup_results;
    return !results.empty();
  }
  std::int32_t get_query_choice_bonus(const std::u16string& query_key, const std::u16string& text) override {
    auto it = choice_bonus.find(query_key + kx_key_sep + text);
    return it == choice_bonus.end() ? 0 : it->second;
  }
  std::u16string get_query_latest_choice_text(const std::u16string& query_key) override {
    auto it = latest_choice.find(query_key);
    return it == latest_choice.end() ? std::u16string() : it->second;
  }
  std::int32_t get_base_text_prefix_bonus(const std::u16string& text) override {
    auto it = prefix_bonus.find(text);
    return it == prefix_bonus.end() ? 0 : it->second;
  }
  bool is_low_evidence_admin_place_alias_user_entry(const std::u16string&, const std::u16string& text,
                                                    const std::u16string&, std::int32_t, std::int32_t) override {
    return weak_place_aliases.count(text) > 0;
  }
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& unit) override {
    return m_inner.single_char_matches_pinyin(pinyin, unit);
  }
  bool is_literal_user_entry(const std::u16string& query, const std::u16string& text) override {
    return m_inner.is_literal_user_entry(query, text);
  }

  std::map<std::u16string, std::int32_t> choice_bonus;  // query U+0001 text
  std::map<std::u16string, std::u16string> latest_choice;
  std::map<std::u16string, std::int32_t> prefix_bonus;
  std::set<std::u16string> weak_place_aliases;
  TkxCandidateList main_lookup_results;
  Strings lookup_calls;

 private:
  TkxDictionaryProvider& m_inner;
};

// Finalises a hand-made store's kept statements before its connections close.
struct TkxStatementGuard {
  TkxSqliteStore& s;
  ~TkxStatementGuard() {
    finalize_user_statements(s);
    finalize_base_statements(s);
  }
};

class ScriptedExactLookupTest : public ::testing::Test {
 protected:
  void open_with(const TkxFixtureBase& base, std::vector<TkxFixtureRow> user_rows = {}) {
    fx.write_base(base);
    fx.write_user({user_words(std::move(user_rows))});
    ASSERT_TRUE(inner.open());
    ASSERT_TRUE(open_dictionaries(s, false));
  }
  TkxCandidateList exact(const std::u16string& pinyin) {
    TkxCandidateList results;
    lookup_exact_full_pinyin_internal(s, pinyin, results, false);
    return results;
  }

  TkxFixtureDictionary fx;
  TkxSqliteDictionary inner{fx.base_path(), fx.user_path(), false};
  TkxScriptedProvider provider{inner};
  TkxSqliteStore s{provider, fx.base_path(), fx.user_path(), false};
  TkxStatementGuard guard{s};
};

TEST_F(ScriptedExactLookupTest, LearnedChoicesLiftTheirTexts) {
  open_with({{{u"zhongguo", u"中国", 900}, {u"zhongguo", u"种果", 200}, {u"zhongguo", u"重果", 500}}},
            {{u"zhongguo", u"中锅", 5, 0}});
  provider.choice_bonus[u"zhongguo\u0001中锅"] = 250;  // chosen before: +1200
  provider.choice_bonus[u"zhongguo\u0001种果"] = 250;  // a base word of weight 220 or less gets no lift
  provider.latest_choice[u"zhongguo"] = u"重果";       // chosen last: +1800
  provider.choice_bonus[u"zhongguo\u0001重果"] = 200;  // and before: +1200

  const TkxCandidateList results = exact(u"zhongguo");
  EXPECT_EQ(texts_of(results), (Strings{u"重果", u"中锅", u"中国", u"种果"}));
  const struct {
    std::u16string text;
    std::int32_t score, dict_weight;
  } expected[] = {{u"重果", 3500, 500}, {u"中锅", 1205, 5}, {u"中国", 900, 900}, {u"种果", 200, 200}};
  for (const auto& e : expected) {
    const TkxCandidate* c = find_text(results, e.text);
    ASSERT_NE(c, nullptr) << u8(e.text);
    EXPECT_EQ(c->score, e.score) << u8(e.text);
    EXPECT_EQ(c->dict_weight, e.dict_weight) << u8(e.text);
  }
}

TEST_F(ScriptedExactLookupTest, WeakPlaceAliasesAreNeitherListedNorLifted) {
  open_with({{{u"zhongguo", u"中国", 900}, {u"zhongguo", u"种果", 500}}}, {{u"zhongguo", u"忠国", 700, 0}});
  provider.latest_choice[u"zhongguo"] = u"种果";
  provider.weak_place_aliases = {u"种果", u"忠国"};

  const TkxCandidateList results = exact(u"zhongguo");
  EXPECT_EQ(texts_of(results), (Strings{u"中国", u"种果"}));
  EXPECT_EQ(find_text(results, u"种果")->score, 500);
}

TEST_F(ScriptedExactLookupTest, EqualScoresFallBackToStoredWeightThenText) {
  open_with({{{u"zhongguo", u"中国", 1700}, {u"zhongguo", u"种果", 500}, {u"zhongguo", u"肿果", 1700}}});
  provider.choice_bonus[u"zhongguo\u0001种果"] = 300;  // 500 + 1200 ties the two 1700s
  EXPECT_EQ(texts_of(exact(u"zhongguo")), (Strings{u"中国", u"肿果", u"种果"}));
}

TEST_F(ScriptedExactLookupTest, NearTiedPrefixPopularWordsAreLifted) {
  const struct {
    std::int32_t top, second;
    std::int32_t prefix_bonus;
    std::int32_t second_score;
  } cases[] = {
      {1000, 930, 10, 1010},   // 70 below the top: lifted by 8 x 10
      {1000, 880, 10, 880},    // 120 below and 88 %: not lifted
      {2000, 1820, 10, 1900},  // 180 below, but 91 %: lifted
      {1000, 950, 500, 1910},  // the lift is at most 960
  };
  for (const auto& c : cases) {
    TkxFixtureDictionary fixture;
    fixture.write_base({{{u"zhongguo", u"中国", c.top}, {u"zhongguo", u"种果", c.second}}});
    TkxSqliteDictionary real(fixture.base_path(), u"", false);
    ASSERT_TRUE(real.open());
    TkxScriptedProvider scripted(real);
    scripted.prefix_bonus = {{u"中国", 1}, {u"种果", c.prefix_bonus}};
    TkxSqliteStore store(scripted, fixture.base_path(), u"", false);
    TkxStatementGuard store_guard{store};
    ASSERT_TRUE(open_dictionaries(store, false));

    TkxCandidateList results;
    ASSERT_TRUE(lookup_exact_full_pinyin_internal(store, u"zhongguo", results, false));
    const TkxCandidate* second = find_text(results, u"种果");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->score, c.second_score) << c.top << " / " << c.second;
    EXPECT_EQ(find_text(results, u"中国")->score, c.top + 8);
  }
}

TEST_F(ScriptedExactLookupTest, TieLiftSkipsUserWordsOtherLengthsAndSingleSyllables) {
  open_with({{{u"zhongguo", u"中国", 1000},
              {u"zhongguo", u"中国人", 990},  // three characters for two syllables
              {u"zhong", u"中", 800},
              {u"zhong", u"种", 790}}},
            {{u"zhongguo", u"钟国", 995, 0}});
  provider.prefix_bonus = {{u"中国", 10}, {u"中国人", 10}, {u"钟国", 10}, {u"中", 10}, {u"种", 10}};

  // 中国 alone is eligible among the two-character base words: nothing moves.
  TkxCandidateList results = exact(u"zhongguo");
  EXPECT_EQ(find_text(results, u"中国")->score, 1000);
  EXPECT_EQ(find_text(results, u"钟国")->score, 995);

  results = exact(u"zhong");
  EXPECT_EQ(find_text(results, u"中")->score, 800);
  EXPECT_EQ(find_text(results, u"种")->score, 790);
}

TEST_F(ScriptedExactLookupTest, QueriesThatAreNotFullPinyinFallBackToTheMainLookup) {
  open_with({{{u"zhongguo", u"中国", 900}}});
  TkxCandidate fallback;
  fallback.text = u"中国";
  fallback.score = 77;
  provider.main_lookup_results = {fallback};

  TkxCandidateList results = exact(u"Z'G ");
  EXPECT_EQ(texts_of(results), (Strings{u"中国"}));
  EXPECT_EQ(results[0].score, 77);
  EXPECT_EQ(provider.lookup_calls, (Strings{u"zg"}));
  // The main lookup's answer is cached under the exact key.
  TkxCandidateList cached;
  ASSERT_TRUE(s.m_exact_lookup.m_exact_lookup_result_cache.get(u"zg", cached));
  EXPECT_EQ(texts_of(cached), (Strings{u"中国"}));
  results = exact(u"zg");
  EXPECT_EQ(provider.lookup_calls.size(), 1u);

  // huar reads as hua'er but is no full pinyin itself: with nothing under
  // hua'er it falls back too.
  exact(u"huar");
  EXPECT_EQ(provider.lookup_calls, (Strings{u"zg", u"huar"}));
  // A full pinyin query that finds nothing does not.
  EXPECT_TRUE(exact(u"nihao").empty());
  EXPECT_EQ(provider.lookup_calls.size(), 2u);
}

TEST_F(ScriptedExactLookupTest, ResultCachesDropTheLeastRecentlyUsedKeyAtTheirBound) {
  open_with({{{u"zhongguo", u"中国", 900}}});
  const struct {
    TkxLruCache<TkxCandidateList>* cache;
    std::size_t limit;
    bool component;
  } caches[] = {
      {&s.m_exact_lookup.m_exact_lookup_result_cache, k_exact_lookup_cache_limit, false},
      {&s.m_exact_lookup.m_exact_component_lookup_cache, k_exact_component_cache_limit, true},
  };
  for (const auto& c : caches) {
    EXPECT_EQ(c.cache->entry_limit(), c.limit);
    for (std::size_t i = 0; i < c.limit; ++i) {
      KX_GCC12_BOGUS_RESTRICT_BEGIN
      const std::u16string key = u"k" + int_to_text(static_cast<std::int64_t>(i));
      KX_GCC12_BOGUS_RESTRICT_END
      c.cache->put(key, {});
    }
    TkxCandidateList ignored;
    ASSERT_TRUE(c.cache->get(u"k0", ignored));  // k0 is used again: k1 is now the oldest
    TkxCandidateList results;
    if (c.component)
      lookup_isolated_exact_component_internal(s, u"zhongguo", results, false);
    else
      lookup_exact_full_pinyin_internal(s, u"zhongguo", results, false);
    EXPECT_EQ(c.cache->size(), c.limit);
    EXPECT_TRUE(c.cache->contains(u"k0"));
    EXPECT_FALSE(c.cache->contains(u"k1"));
    EXPECT_TRUE(c.cache->contains(u"k2"));
    EXPECT_TRUE(c.cache->contains(u"zhongguo"));
    EXPECT_LE(c.cache->bytes(), c.cache->byte_limit());
  }
}

}  // namespace
}  // namespace kx
