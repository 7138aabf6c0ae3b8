#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Words under zhongguo: 中国话 has a large prior, 中国队 is of the excluded
// layer kind, 种果园 outweighs 中国人 but its head 种果 is no exact word.
std::vector<TkxFixtureWord> zhongguo_words() {
  return {{u"zhong", u"中", 990},           {u"zhongguo", u"中国", 900},
          {u"zhongguodui", u"中国队", 950}, {u"zhongguoyuan", u"种果园", 560},
          {u"zhongguohua", u"中国话", 520}, {u"zhongguoren", u"中国人", 500},
          {u"xi'an", u"西安", 700},         {u"xi'anshi", u"西安市", 600},
          {u"xianzai", u"现在", 900}};
}

TkxFixtureTable prior_table() {
  return {u"dict_base_completion_prior",
          {u"pinyin", u"text", u"popularity_prior", u"layer_kind"},
          {{u"zhongguodui", u"中国队", 10, 4}, {u"zhongguohua", u"中国话", 3000, 0}}};
}

TkxFixtureTable lookup_table(std::vector<TkxFixtureRow> rows) {
  return {u"dict_base_completion_lookup",
          {u"typed_prefix", u"full_pinyin", u"text", u"weight", u"popularity_prior", u"corpus_score", u"document_score",
           u"source_count", u"path_score", u"vertical_penalty", u"layer_kind", u"prefix_anchored", u"rank_order"},
          std::move(rows)};
}

TkxFixtureTable transition_table(std::vector<TkxFixtureRow> rows) {
  return {u"dict_base_transition_completion",
          {u"typed_prefix", u"full_pinyin", u"text", u"path_text", u"evidence"},
          std::move(rows)};
}

using testing::find_text;
using testing::literal_words;
using testing::texts_of;
using testing::user_words;

// n words zhongguo + ba, 中国 + a distinct character; weight 1000 - i.
std::vector<TkxFixtureWord> many_words(int n) {
  std::vector<TkxFixtureWord> words;
  for (int i = 0; i < n; ++i) {
    std::u16string text = u"中国";
    text += char16_t(0x5000 + i);
    words.push_back({u"zhongguoba", text, 1000 - i});
  }
  return words;
}

class StoreOneKey : public testing::TkxStoreTest {
 protected:
  TkxOneKeyCompletionList complete(const std::u16string& prefix) {
    TkxOneKeyCompletionList results;
    const bool found = dict.lookup_one_key_completions(prefix, results);
    EXPECT_EQ(found, !results.empty()) << u8(prefix);
    return results;
  }

  TkxOneKeyCompletionList extras(const std::u16string& prefix) {
    TkxOneKeyCompletionList results;
    const bool found = dict.lookup_one_key_completion_extras(prefix, results);
    EXPECT_EQ(found, !results.empty()) << u8(prefix);
    return results;
  }
};

TEST_F(StoreOneKey, CompletesOnlyWordsThatContinueTheTypedSyllables) {
  open_store({zhongguo_words(), {prior_table()}});
  const struct {
    std::u16string prefix;
    Strings expected;
  } cases[] = {
      // 中国 itself is not longer than what was typed; 中国队 is of layer kind 4.
      {u"zhongguo", {u"中国话", u"中国人", u"种果园"}},
      {u"ZhongGuo", {u"中国话", u"中国人", u"种果园"}},
      // Completes from zhongguo, but only words whose letters begin with zhongguor.
      {u"zhongguor", {u"中国人"}},
      // re is a short prefix of ren.
      {u"zhongguore", {u"中国人"}},
      // The apostrophe form finds the base spelling xi'an; 现在 reads xian, not xi + an.
      {u"xi'an", {u"西安市"}},
      // A single syllable, or no complete syllable, gets no completion.
      {u"zhong", {}},
      {u"zh", {}},
      {u"xian", {}},
      {u"'", {}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts_of(complete(c.prefix)), c.expected) << u8(c.prefix);
}

TEST_F(StoreOneKey, BaseRowsCarryPriorsAndTheExactHeadBonus) {
  open_store({zhongguo_words(), {prior_table()}});
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  ASSERT_EQ(results.size(), 3u);

  // 中国话 and 中国人 begin with the exact word 中国: +80 and anchored, which
  // puts 中国人 (500) above 种果园 (560).
  const TkxOneKeyCompletion& hua = results[0];
  EXPECT_EQ(hua.text, u"中国话");
  EXPECT_EQ(hua.full_pinyin, u"zhongguohua");
  EXPECT_EQ(hua.weight, 520);
  EXPECT_EQ(hua.popularity_prior, 3000);
  EXPECT_TRUE(hua.has_popularity_prior);
  EXPECT_TRUE(hua.prefix_anchored);
  EXPECT_EQ(hua.source, okcs_base_exact);

  EXPECT_EQ(results[1].text, u"中国人");
  EXPECT_TRUE(results[1].prefix_anchored);
  EXPECT_FALSE(results[1].has_popularity_prior);
  EXPECT_EQ(results[1].popularity_prior, -1);

  EXPECT_EQ(results[2].text, u"种果园");
  EXPECT_FALSE(results[2].prefix_anchored);

  // The apostrophe spelling of the base row comes back as letters only.
  const TkxOneKeyCompletionList xian = complete(u"xi'an");
  ASSERT_EQ(xian.size(), 1u);
  EXPECT_EQ(xian[0].full_pinyin, u"xianshi");
  EXPECT_TRUE(xian[0].prefix_anchored);  // 西安 is the exact word of xi'an
}

TEST_F(StoreOneKey, ATypedTailOfFourLettersMustBeAWholeSyllable) {
  open_store({{{u"zhongguozhuang", u"中国庄", 100}, {u"zhongguozhuangyuan", u"中国庄园", 100}}});
  EXPECT_EQ(texts_of(complete(u"zhongguozhu")), (Strings{u"中国庄", u"中国庄园"}));
  EXPECT_EQ(texts_of(complete(u"zhongguozhua")), Strings{});
  EXPECT_EQ(texts_of(complete(u"zhongguozhuang")), Strings{u"中国庄园"});
}

TEST_F(StoreOneKey, EqualScoresPutShorterWordsFirstThenTextOrder) {
  open_store({{{u"zhongguo", u"中国", 900},
               {u"zhongguorenmin", u"中国人民", 500},
               {u"zhongguohua", u"中国话", 500},
               {u"zhongguoren", u"中国仁", 500},
               {u"zhongguoren", u"中国人", 500}}});
  EXPECT_EQ(texts_of(complete(u"zhongguo")), (Strings{u"中国人", u"中国仁", u"中国话", u"中国人民"}));
}

TEST_F(StoreOneKey, UserWordsLeadWithLiteralWordsNewestFirst) {
  open_store({zhongguo_words(), {prior_table()}},
             {user_words({{u"zhongguoren", u"中国人", 50, 100}, {u"zhongguoshi", u"中国式", 90, 100}}),
              literal_words({{u"zhongguoxing", u"zgx", u"中国行", 10}, {u"zhongguomeng", u"zgm", u"中国梦", 20}})});
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  // 中国人 is listed once, as the user's word.
  EXPECT_EQ(texts_of(results), (Strings{u"中国梦", u"中国行", u"中国式", u"中国人", u"中国话", u"种果园"}));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i].source, okcs_user_exact) << i;
    EXPECT_TRUE(results[i].prefix_anchored) << i;
    EXPECT_EQ(results[i].popularity_prior, 0) << i;
  }
  EXPECT_EQ(results[0].weight, 0);  // a literal word has no weight
  EXPECT_EQ(results[2].weight, 90);
  EXPECT_EQ(results[4].source, okcs_base_exact);
}

TEST_F(StoreOneKey, LookupTableReplacesTheBaseRangesButNotTheExtras) {
  open_store(
      {zhongguo_words(),
       {prior_table(), lookup_table({{u"zhongguo", u"zhongguo", u"中国", 900, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                                     {u"zhongguo", u"zhongguoren", u"中国人", 500, 40, 7, 6, 5, 4, 3, 0, 1, 2},
                                     {u"zhongguo", u"zhongguohua", u"中国话", 520, 30, 0, 0, 0, 0, 0, 0, 0, 1},
                                     {u"zhongguo", u"zhongguodui", u"中国队", 950, 0, 0, 0, 0, 0, 0, 4, 0, 3}})}});
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  // Table order; the exact word and layer kind 4 are left out; 种果园 is
  // not ranked in although it would be from the base range.
  ASSERT_EQ(texts_of(results), (Strings{u"中国话", u"中国人"}));
  const TkxOneKeyCompletion& ren = results[1];
  EXPECT_EQ(ren.full_pinyin, u"zhongguoren");
  EXPECT_EQ(ren.weight, 500);
  EXPECT_EQ(ren.popularity_prior, 40);
  EXPECT_EQ(ren.corpus_score, 7);
  EXPECT_EQ(ren.document_score, 6);
  EXPECT_EQ(ren.source_count, 5);
  EXPECT_EQ(ren.path_score, 4);
  EXPECT_EQ(ren.vertical_penalty, 3);
  EXPECT_TRUE(ren.has_popularity_prior);
  EXPECT_TRUE(ren.prefix_anchored);
  EXPECT_FALSE(results[0].prefix_anchored);

  EXPECT_EQ(texts_of(extras(u"zhongguo")), Strings{u"种果园"});

  // The table is asked under the complete prefix zhongguo and filtered by
  // what was typed.
  EXPECT_EQ(texts_of(complete(u"zhongguor")), Strings{u"中国人"});
}

TEST_F(StoreOneKey, TransitionsFollowWithTheirPathAndFallBackToShorterKeys) {
  open_store(
      {zhongguo_words(),
       {prior_table(), transition_table({{u"zhongguo", u"zhong'guo'ren'min", u"中国人民", u"中国\u0003人民", 400},
                                         {u"zhongguo", u"zhong'guo'hua'ti", u"中国话题", u"中国话\u0003题", 300},
                                         {u"zhongguo", u"zhong'guo'de'ren", u"中国的人", u"中国\u0003的\u0003人", 0},
                                         {u"xianshi", u"xi'an'shi'zheng", u"西安市政", u"西安市\u0003政", 50}})}});
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  EXPECT_EQ(texts_of(results), (Strings{u"中国话", u"中国人", u"种果园", u"中国人民", u"中国话题"}));
  const TkxOneKeyCompletion* renmin = find_text(results, u"中国人民");
  ASSERT_NE(renmin, nullptr);
  EXPECT_EQ(renmin->source, okcs_transition);
  EXPECT_EQ(renmin->full_pinyin, u"zhongguorenmin");
  EXPECT_EQ(renmin->path_text, u"中国\u0003人民");
  EXPECT_EQ(renmin->weight, 400);
  EXPECT_TRUE(renmin->prefix_anchored);  // its first segment has one character per typed syllable
  EXPECT_FALSE(find_text(results, u"中国话题")->prefix_anchored);

  // Nothing is stored under zhongguoren: the rows of zhongguo that continue it serve.
  EXPECT_THAT(texts_of(complete(u"zhongguoren")), Contains(u"中国人民"));
  EXPECT_THAT(texts_of(complete(u"zhongguoren")), Not(Contains(u"中国话题")));
  // Nothing under xi'an either: the range of typed prefixes beginning with xian serves.
  EXPECT_THAT(texts_of(complete(u"xi'an")), Contains(u"西安市政"));
}

TEST_F(StoreOneKey, EachSourceIsBoundedAndNothingRepeats) {
  std::vector<TkxFixtureRow> users, table, transitions;
  for (int i = 0; i < 10; ++i) {
    std::u16string text = u"中国";
    text += char16_t(0x6000 + i);
    users.push_back({u"zhongguobo", text, 100 + i, 0});
  }
  for (int i = 0; i < 20; ++i) {
    std::u16string text = u"中国";
    text += char16_t(0x7000 + i);
    table.push_back({u"zhongguo", u"zhongguopi", text, 10, 0, 0, 0, 0, 0, 0, 0, 0, i});
  }
  for (int i = 0; i < 10; ++i) {
    std::u16string text = u"中国";
    text += char16_t(0x8000 + i);
    transitions.push_back({u"zhongguo", u"zhong'guo'mo", text, text, 100 + i});
  }
  // Priors run against the weights, so the weight and popularity orders differ.
  std::vector<TkxFixtureRow> priors;
  std::vector<TkxFixtureWord> words = many_words(100);
  for (int i = 0; i < 100; ++i) priors.push_back({words[std::size_t(i)].pinyin, words[std::size_t(i)].text, i});
  open_store({words,
              {lookup_table(table),
               transition_table(transitions),
               {u"dict_base_completion_prior", {u"pinyin", u"text", u"popularity_prior"}, priors}}},
             {user_words(users)});

  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  // 8 user words, the first 16 table rows, 8 transitions.
  ASSERT_EQ(results.size(), 32u);
  EXPECT_EQ(results[0].text, u"中国\u6009");  // the heaviest user word
  EXPECT_EQ(results[7].text, u"中国\u6002");
  EXPECT_EQ(results[8].text, u"中国\u7000");
  EXPECT_EQ(results[23].text, u"中国\u700f");
  EXPECT_EQ(results[24].text, u"中国\u8009");

  // Extras: 40 by weight and 40 by popularity, cut at 64.
  const TkxOneKeyCompletionList more = extras(u"zhongguo");
  ASSERT_EQ(more.size(), 64u);
  EXPECT_EQ(more[0].text, u"中国\u5000");
  EXPECT_EQ(more[40].text, u"中国\u5063");  // prior 99
  std::set<std::pair<std::u16string, std::u16string>> seen;
  for (const TkxOneKeyCompletionList* list : {&results, &more})
    for (const TkxOneKeyCompletion& c : *list) EXPECT_TRUE(seen.insert({c.full_pinyin, c.text}).second) << u8(c.text);
}

TEST_F(StoreOneKey, ExtrasHoldTheBaseWordsNotRankedIntoTheAnswer) {
  std::vector<TkxFixtureRow> priors;
  std::vector<TkxFixtureWord> words = many_words(100);
  for (int i = 0; i < 100; ++i) priors.push_back({words[std::size_t(i)].pinyin, words[std::size_t(i)].text, i});
  open_store({words, {{u"dict_base_completion_prior", {u"pinyin", u"text", u"popularity_prior"}, priors}}});
  // Slot 10 first: it runs the lookup itself.
  const TkxOneKeyCompletionList more = extras(u"zhongguo");
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  // Answer: 8 heaviest (0..7), then 8 most popular (99..92).
  ASSERT_EQ(results.size(), 16u);
  EXPECT_EQ(results[0].text, u"中国\u5000");
  EXPECT_EQ(results[8].text, u"中国\u5063");
  // Extras: weight ranks 8..39, then popularity ranks 91..60.
  ASSERT_EQ(more.size(), 64u);
  EXPECT_EQ(more[0].text, u"中国\u5008");
  EXPECT_EQ(more[31].text, u"中国\u5027");
  EXPECT_EQ(more[32].text, u"中国\u505b");
  EXPECT_EQ(more[63].text, u"中国\u503c");

  TkxOneKeyCompletionList none{{}};
  EXPECT_FALSE(dict.lookup_one_key_completion_extras(u"zhong", none));
  EXPECT_TRUE(none.empty());
}

TEST_F(StoreOneKey, PopularWordsBeyondACutWeightReadAreStillFound) {
  // 300 words: the weight read stops at 256, the least heavy word is the most popular.
  std::vector<TkxFixtureWord> words = many_words(300);
  open_store({words,
              {{u"dict_base_completion_prior",
                {u"pinyin", u"text", u"popularity_prior"},
                {{words[299].pinyin, words[299].text, 5000}}}}});
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  const TkxOneKeyCompletion* popular = find_text(results, words[299].text);
  ASSERT_NE(popular, nullptr);
  EXPECT_EQ(popular->popularity_prior, 5000);
  EXPECT_EQ(results[8].text, words[299].text);  // first of the popularity list
}

TEST_F(StoreOneKey, FeedbackIsReadBackAtOnce) {
  open_store({zhongguo_words(), {prior_table()}});
  ASSERT_EQ(find_text(complete(u"zhongguo"), u"中国人")->feedback_count, 0);

  dict.record_one_key_completion_accept(u"zhongguo", u"zhongguoren", u"中国人");
  dict.record_one_key_completion_reject(u"zhongguo", u"zhongguohua", u"中国话");
  dict.record_one_key_completion_reject(u"zhongguo", u"zhongguohua", u"中国话");
  const TkxOneKeyCompletionList results = complete(u"zhongguo");
  EXPECT_EQ(find_text(results, u"中国人")->feedback_count, 1);
  EXPECT_EQ(find_text(results, u"中国话")->feedback_reject_count, 2);
  EXPECT_EQ(find_text(results, u"种果园")->feedback_count, 0);

  // The counts belong to the typed prefix.
  dict.record_one_key_completion_accept(u"zhongguor", u"zhongguoren", u"中国人");
  EXPECT_EQ(find_text(complete(u"zhongguor"), u"中国人")->feedback_count, 1);
}

TEST_F(StoreOneKey, FeedbackReachesTheExtras) {
  std::vector<TkxFixtureWord> words = many_words(30);
  open_store({words});
  const TkxOneKeyCompletionList before = extras(u"zhongguo");
  ASSERT_FALSE(before.empty());
  const TkxOneKeyCompletion target = before.back();
  dict.record_one_key_completion_accept(u"zhongguo", target.full_pinyin, target.text);
  EXPECT_EQ(find_text(extras(u"zhongguo"), target.text)->feedback_count, 1);
}

TEST_F(StoreOneKey, AnswersAreCachedUntilUserDataChange) {
  open_store({zhongguo_words(), {prior_table()}});
  ASSERT_EQ(complete(u"zhongguor").size(), 1u);
  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base(pinyin, text, weight) VALUES('zhongguoren', '中国仁', 1);"));
  EXPECT_EQ(complete(u"zhongguor").size(), 1u);
  note_user_data_written(s());
  EXPECT_EQ(texts_of(complete(u"zhongguor")), (Strings{u"中国人", u"中国仁"}));
}

TEST_F(StoreOneKey, NoBaseDatabaseAnswersNothing) {
  TkxSqliteDictionary user_only(u"", fx.user_path(), false);
  ASSERT_TRUE(user_only.open());
  TkxOneKeyCompletionList results{{}};
  EXPECT_FALSE(user_only.lookup_one_key_completions(u"zhongguo", results));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(user_only.lookup_one_key_completion_extras(u"zhongguo", results));
}

}  // namespace
}  // namespace kx
