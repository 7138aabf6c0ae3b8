/*
 * Checks the dictionary's completion lookups against small base and user databases written for
 * each test. A test fills the databases through open(), asks through fixture helpers that also
 * compare the returned bool with the list, then looks at order, limits and fields. Several tests
 * reach into the store's completion state to see which answers were cached, when a cache is
 * emptied, and which queries are turned away before it. The data must be written before the
 * dictionary opens, and a change made behind an open dictionary shows up once the cached answer is
 * gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"
#include "dictionary/testing/kx_same_completions.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

using testing::base_char_ngrams;
using testing::texts_of;
using testing::user_words;

// A row gives pinyin and text, then the seven scores in the order of the column list. A test row
// such as 100, 0, 7, 3, 20, 2, 1 therefore means popularity 100, corpus 0, document 7, source
// count 3, path 20, penalty 2 and layer 1.
TkxFixtureTable completion_priors(std::vector<TkxFixtureRow> rows) {
  return {u"dict_base_completion_prior",
          {u"pinyin", u"text", u"popularity_prior", u"corpus_score", u"document_score", u"source_count", u"path_score",
           u"vertical_penalty", u"layer_kind"},
          std::move(rows)};
}

// Distinct two-character texts: one of a run of Han characters, then 词.
std::u16string nth_text(int i) { return std::u16string(1, char16_t(0x4E00 + i)) + u"词"; }

// These words are in every base that open() writes, so a test's expected list has to allow for
// them: 中 is the exact spelling of zhong. They also supply the one-character readings that word
// completions are checked against; a character missing here, such as 钟, has no reading unless a
// test adds one.
std::vector<TkxFixtureWord> singles() {
  return {{u"zhong", u"中", 800}, {u"guo", u"国", 800},  {u"ren", u"人", 700},
          {u"min", u"民", 600},   {u"guan", u"关", 500}, {u"ai", u"爱", 500}};
}

class StoreCompletions : public ::testing::Test {
 protected:
  // The base is the singles followed by the test's own words. Without user tables no user data is
  // written beforehand, and the dictionary opens last so that it sees the finished files.
  void open(std::vector<TkxFixtureWord> words, std::vector<TkxFixtureTable> base_tables = {},
            const std::vector<TkxFixtureTable>& user = {}) {
    std::vector<TkxFixtureWord> all = singles();
    all.insert(all.end(), words.begin(), words.end());
    fx.write_base(TkxFixtureBase{std::move(all), std::move(base_tables)});
    if (!user.empty()) fx.write_user(user);
    reopen();
  }

  // Also used by a test that alters the base file between two openings. The new dictionary is
  // built before the old one is released by the assignment, so a test that needs the old one
  // closed first resets dict itself.
  void reopen() {
    dict = std::make_unique<TkxSqliteDictionary>(fx.base_path(), fx.user_path(), false);
    dict->set_create_missing_base(false);
    ASSERT_TRUE(dict->open());
  }

  TkxSqliteStore& s() { return dict->store(); }

  // The bool must say exactly whether the list has entries; the other lookup helpers hold their
  // calls to the same rule.
  TkxCandidateList prefix(const std::u16string& query) {
    TkxCandidateList results;
    const bool found = dict->lookup_full_pinyin_prefix(query, results);
    EXPECT_EQ(found, !results.empty()) << u8(query);
    return results;
  }

  TkxCandidateList mixed(const std::u16string& query) {
    TkxCandidateList results;
    const bool found = dict->lookup_mixed_abbreviation_words(query, results);
    EXPECT_EQ(found, !results.empty()) << u8(query);
    return results;
  }

  TkxOneKeyCompletionList candidate_prefix(const std::u16string& query) {
    TkxOneKeyCompletionList results;
    const bool found = dict->lookup_candidate_prefix_completions(query, results);
    EXPECT_EQ(found, !results.empty()) << u8(query);
    return results;
  }

  TkxOneKeyCompletionList word_completions(const Strings& syllables, int max_syllables, int limit) {
    TkxOneKeyCompletionList results;
    const bool found = dict->lookup_word_completions(syllables, max_syllables, limit, results);
    EXPECT_EQ(found, !results.empty());
    return results;
  }

  // The limit counts rows read as well as characters returned, so a short list here does not mean
  // that the table has no further continuations.
  Strings next_chars(const std::u16string& tail, int limit) {
    Strings chars;
    const bool found = dict->lookup_next_characters(tail, limit, chars);
    EXPECT_EQ(found, !chars.empty()) << u8(tail);
    return chars;
  }

  TkxOneKeyCompletionList starting_with(const std::u16string& text, int min_length, int max_length, int limit) {
    TkxOneKeyCompletionList results;
    const bool found = dict->lookup_words_starting_with(text, min_length, max_length, limit, results);
    EXPECT_EQ(found, !results.empty());
    return results;
  }

  // Declared before dict, hence destroyed after it: the dictionary lets go of its files while the
  // fixture still exists.
  TkxFixtureDictionary fx;
  std::unique_ptr<TkxSqliteDictionary> dict;
};

// --- Full pinyin prefix ----------------------------------------------------

TEST_F(StoreCompletions, PrefixRowLimitShrinksAsThePrefixGrows) {
  // Sixty rows in either database exceed the largest limit, 48, so the limit decides the counts.
  // The user texts start at 100 to stay distinct from the base texts 0 to 59, otherwise equal
  // pairs would be merged and the user count would fall short.
  std::vector<TkxFixtureWord> words;
  std::vector<TkxFixtureRow> users;
  for (int i = 0; i < 60; ++i) {
    words.push_back({u"zhongguorenmin", nth_text(i), 100 + i});
    users.push_back({u"zhongguorenmin", nth_text(100 + i), 5, 1});
  }
  open(words, {}, {user_words(users)});
  // The steps lie at 8 and 12 letters: zhonggu has 7 and gets 48 rows, zhongguo has 8 and gets 24,
  // zhongguoren has 11 and still gets 24, zhongguorenm has 12 and gets 16. The limit applies to
  // the base and the user rows separately.
  const struct {
    const char16_t* prefix;
    std::size_t rows_per_database;
  } cases[] = {{u"zh", 48},          {u"zhonggu", 48},      {u"zhongguo", 24},
               {u"zhongguoren", 24}, {u"zhongguorenm", 16}, {u"zhongguorenmin", 16}};
  for (const auto& c : cases) {
    const TkxCandidateList results = prefix(c.prefix);
    std::size_t base = 0, user = 0;
    for (const TkxCandidate& r : results) (r.source == cs_user ? user : base) += 1;
    EXPECT_EQ(base, c.rows_per_database) << u8(c.prefix);
    EXPECT_EQ(user, c.rows_per_database) << u8(c.prefix);
  }
  // Rows of one pinyin come heaviest first.
  EXPECT_EQ(prefix(u"zhongguorenm").front().text, nth_text(59));
}

TEST_F(StoreCompletions, PrefixListsBaseRowsThenUserRowsEachPairOnce) {
  open({{u"zhongguo", u"中国", 900},
        {u"zhongguo", u"中國", 600, {}, u"trad"},
        {u"zhongjian", u"中间", 300},
        {u"zhongyu", u"终于", 0}},  // weightless base rows are no completions
       {},
       {user_words({{u"zhongguo", u"中国", 40, 1}, {u"zhongguo", u"中國", 30, 1}, {u"zhongguan", u"中关", 20, 1}})});
  // Spaces and capitals are removed first, so this asks for zhongg, which leaves out 中间
  // (zhongjian).
  const TkxCandidateList results = prefix(u" ZhongG ");
  // The user's 中国 repeats a base row and is left out. The user's 中國 stays, because the base row of
  // that text carries the comment trad and the user row carries none. User rows follow the base
  // rows even where a weight would place them elsewhere.
  EXPECT_EQ(texts_of(results), (Strings{u"中国", u"中國", u"中國", u"中关"}));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].source, cs_rule);
  EXPECT_TRUE(results[0].has_dict_weight);
  EXPECT_EQ(results[0].score, 900);
  EXPECT_EQ(results[1].comment, u"trad");
  EXPECT_EQ(results[2].source, cs_user);
  EXPECT_TRUE(results[2].comment.empty());
  // A user row's weight is filled in as score and dict_weight alike, yet it is not flagged as a
  // dictionary weight; code that needs to tell the two apart must look at the flag, not at the
  // number.
  EXPECT_FALSE(results[3].has_dict_weight);
  EXPECT_EQ(results[3].score, 20);
  EXPECT_EQ(results[3].dict_weight, 20);
  EXPECT_EQ(prefix(u"zhongy").size(), 0u);
}

TEST_F(StoreCompletions, PrefixCacheHitLeavesADebugHintAndAUserWriteEmptiesIt) {
  open({{u"zhongguo", u"中国", 900}});
  // The hint is the outside sign of a cache hit: it is empty after the first lookup, which reads
  // the databases, and names the cache and the row count after the second.
  dict->set_debug_mode(true);
  EXPECT_EQ(prefix(u"zhongg").size(), 1u);
  EXPECT_TRUE(dict->get_last_lookup_debug_hint().empty());
  EXPECT_EQ(prefix(u"zhongg").size(), 1u);
  EXPECT_EQ(dict->get_last_lookup_debug_hint(), u"dict=[prefix_cache=1 n=1]");

  // The commit changes user data, which empties the prefix cache. Were the old answer kept, the
  // next lookup would still return 中国 alone.
  dict->record_commit(u"zhongguan", u"中关", true);
  EXPECT_EQ(texts_of(prefix(u"zhongg")), (Strings{u"中国", u"中关"}));
}

TEST_F(StoreCompletions, PrefixNeedsAPrefixAndTheBase) {
  open({{u"zhongguo", u"中国", 900}});
  EXPECT_TRUE(prefix(u"").empty());
  EXPECT_TRUE(prefix(u"   ").empty());
  // An empty base path opens a dictionary with user data alone. The prefix lookup then reports
  // failure and caches nothing, so no empty answer is left behind for that query.
  TkxSqliteDictionary user_only(u"", fx.user_path(), false);
  ASSERT_TRUE(user_only.open());
  TkxCandidateList results;
  EXPECT_FALSE(user_only.lookup_full_pinyin_prefix(u"zhong", results));
  EXPECT_TRUE(user_only.store().m_completions.m_prefix_lookup_result_cache.empty());
}

// --- Mixed full syllables and initials --------------------------------------

TEST_F(StoreCompletions, MixedQueryFindsUserThenBaseWordsOfOneCharacterPerToken) {
  open({{u"zhongguo", u"中国", 900, {u"zg"}},
        {u"zhonggua", u"种瓜", 500, {u"zg"}},
        {u"ziguang", u"紫光", 800, {u"zg"}},         // z, g, but not zhong
        {u"zhongguoren", u"中国人", 700, {u"zg"}}},  // three characters
       {}, {user_words({{u"zhongguan", u"中关", 5, 1}, {u"zhongguoren", u"中国人", 9, 1}})});
  // The query cuts into zhong and g, two tokens, so two characters are required and both entries
  // of 中国人 drop out. 紫光 shares the initials zg but fails on the full syllable zhong. The user's
  // word leads with weight 5 against 900, since user rows come before base rows.
  const TkxCandidateList results = mixed(u"zhongg");
  EXPECT_EQ(texts_of(results), (Strings{u"中关", u"中国", u"种瓜"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].source, cs_user);
  EXPECT_EQ(results[0].score, 5);
  EXPECT_EQ(results[1].source, cs_rule);
  EXPECT_TRUE(results[1].has_dict_weight);
  EXPECT_EQ(results[1].dict_weight, 900);
  // A typed retroflex initial stands for its whole syllable.
  EXPECT_EQ(texts_of(mixed(u"zhguo")), (Strings{u"中国"}));
}

TEST_F(StoreCompletions, MixedQueryTriesTheUnmergedCutWhenTheMergedOneFindsNothing) {
  // The merged cut, zh and guo, asks for two characters and finds none here. Cut as z, h and guo
  // the query has three tokens, which fit zhang, hong and guo.
  open({{u"zhanghongguo", u"张红国", 600, {u"zhg"}}});
  EXPECT_EQ(texts_of(mixed(u"zhguo")), (Strings{u"张红国"}));
}

TEST_F(StoreCompletions, MixedQueryKeepsAtMostEight) {
  std::vector<TkxFixtureWord> words;
  // Twelve words match the same query, four more than the eight an answer may hold.
  for (int i = 0; i < 12; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    words.push_back({u"zhongguo", u"中" + std::u16string(1, char16_t(0x4E00 + i)), 100 + i, {u"zg"}});
    KX_GCC12_BOGUS_RESTRICT_END
  }
  open(words);
  EXPECT_EQ(mixed(u"zhongg").size(), 8u);
}

TEST_F(StoreCompletions, MixedQueryShapes) {
  open({{u"zhongguo", u"中国", 900, {u"zg"}}, {u"beijing", u"北京", 900, {u"bj"}}});
  // No initial, or no full syllable: answered and cached empty.
  for (const char16_t* query : {u"zhongguo", u"bj"}) {
    // Both queries are made of letters, so they pass the first check, but one has no initial and
    // the other no full syllable. Their empty answers are kept, which spares a second look at the
    // same query.
    EXPECT_TRUE(mixed(query).empty()) << u8(query);
    ASSERT_EQ(s().m_completions.m_mixed_abbreviation_cache.count(query), 1u) << u8(query);
    EXPECT_TRUE(s().m_completions.m_mixed_abbreviation_cache.at(query).empty());
  }
  // Not letters only, or too long: refused before the cache.
  const std::u16string too_long(49, u'a');
  for (const std::u16string& query : {std::u16string(u"zhong'g"), std::u16string(u"zhong1"), too_long}) {
    EXPECT_TRUE(mixed(query).empty()) << u8(query);
    // The cache is keyed by the trimmed, lower-case query, so its absence has to be checked under
    // that form and not under the raw text.
    EXPECT_EQ(s().m_completions.m_mixed_abbreviation_cache.count(ascii_lower(trim(query))), 0u) << u8(query);
  }
}

// --- Candidate prefix completions ------------------------------------------

TEST_F(StoreCompletions, CandidatePrefixPutsTheExactSpellingFirstThenEvidenceThenPopularity) {
  // Three rows are there to be left out: 中國 has a comment, 众人 has weight 0, and 种子 has layer kind
  // 4. By its weight and scores 种子 would rank high, so its absence shows that the layer decides. 中
  // also has layer 4 but is the exact spelling, where that layer does not exclude it.
  open({{u"zhongguo", u"中国", 900},
        {u"zhongguo", u"中國", 900, {}, u"trad"},
        {u"zhongjian", u"中间", 300},
        {u"zhongbiao", u"钟表", 10},
        {u"zhongyao", u"重要", 100},
        {u"zhongyu", u"终于", 800},
        {u"zhongzi", u"种子", 950},
        {u"zhongren", u"众人", 0}},
       {completion_priors({{u"zhong", u"中", 0, 0, 0, 0, 0, 0, 4},
                           {u"zhongguo", u"中国", 100, 0, 7, 3, 20, 2, 1},
                           {u"zhongjian", u"中间", 50, 5, 0, 0, 0, 0, 0},
                           {u"zhongbiao", u"钟表", 0, 0, 0, 0, 120, 0, 0},
                           {u"zhongyao", u"重要", 0, 0, 0, 0, 119, 0, 0},
                           {u"zhongzi", u"种子", 900, 9, 0, 0, 0, 0, 4}})});
  const TkxOneKeyCompletionList results = candidate_prefix(u"Zhong");
  // 中间 has a corpus score and 钟表 a path score of 120, which puts both ahead of 中国 despite its
  // weight of 900. A path score of 119 is not enough for 重要, and neither is the document score of
  // 7 for 中国. 终于 has no prior row but weight 800, and still precedes 重要 with prior 0 and weight
  // 100.
  EXPECT_EQ(texts_of(results), (Strings{u"中", u"中间", u"钟表", u"中国", u"终于", u"重要"}));
  ASSERT_EQ(results.size(), 6u);
  const TkxOneKeyCompletion& guo = results[3];
  EXPECT_EQ(guo.full_pinyin, u"zhongguo");
  EXPECT_EQ(guo.weight, 900);
  EXPECT_EQ(guo.popularity_prior, 100);
  EXPECT_TRUE(guo.has_popularity_prior);
  EXPECT_EQ(guo.document_score, 7);
  EXPECT_EQ(guo.source_count, 3);
  EXPECT_EQ(guo.path_score, 20);
  EXPECT_EQ(guo.vertical_penalty, 2);
  EXPECT_EQ(guo.vertical_layer_kind, 1);
  EXPECT_EQ(guo.source, okcs_base_exact);
  EXPECT_EQ(results[0].vertical_layer_kind, 4);
  EXPECT_EQ(results[4].popularity_prior, -1);  // no prior row
  EXPECT_FALSE(results[4].has_popularity_prior);
  EXPECT_EQ(results[1].corpus_score, 5);

  // One letter is too short a prefix to be answered, although many of the words above start with
  // it.
  EXPECT_TRUE(candidate_prefix(u"z").empty());
}

TEST_F(StoreCompletions, CandidatePrefixTakesAtMost96Extensions) {
  std::vector<TkxFixtureWord> words;
  // The weights run from 100 to 199, so the heaviest text is number 99. With 96 extensions kept,
  // the last is number 4, and numbers 0 to 3 are cut off.
  for (int i = 0; i < 100; ++i) words.push_back({u"zhonga", nth_text(i), 100 + i});
  open(words);
  const TkxOneKeyCompletionList results = candidate_prefix(u"zhong");
  ASSERT_EQ(results.size(), 1u + 96u);  // the exact spelling 中, then the extensions
  EXPECT_EQ(results[0].text, u"中");
  EXPECT_EQ(results[1].text, nth_text(99));
  EXPECT_EQ(results[96].text, nth_text(4));
}

TEST_F(StoreCompletions, CandidatePrefixCacheIsEmptiedAt128Keys) {
  open({{u"zhongguo", u"中国", 900}});
  std::u16string key = u"aa";
  for (int i = 0; i < 128; ++i) {
    // Counts through two-letter keys from aa to ex, 128 different ones. Keys that match no word
    // take a place too, since empty answers are cached.
    key = std::u16string{char16_t(u'a' + i / 26), char16_t(u'a' + i % 26)};
    candidate_prefix(key);
  }
  EXPECT_EQ(s().m_completions.m_candidate_prefix_completion_cache.size(), 128u);
  candidate_prefix(u"zhong");
  // The 129th key finds the cache at its bound, which empties it whole before the new answer is
  // stored, hence one entry and not 128.
  EXPECT_EQ(s().m_completions.m_candidate_prefix_completion_cache.size(), 1u);
}

TEST_F(StoreCompletions, CandidatePrefixWithoutPriorTableFallsBackToPrefixWords) {
  open({{u"zhongguo", u"中国", 900}, {u"zhongguo", u"中國", 600, {}, u"trad"}}, {},
       {user_words({{u"zhongguan", u"中关", 5, 1}})});
  // The dictionary is closed before the table is dropped and opened again afterwards, so that the
  // new store meets a base without prior scores from the start.
  dict.reset();
  ASSERT_TRUE(fx.exec(fx.base_path(), u"DROP TABLE dict_base_completion_prior"));
  reopen();
  const TkxOneKeyCompletionList results = candidate_prefix(u"zhongg");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].text, u"中国");
  EXPECT_EQ(results[0].weight, 900);
  EXPECT_EQ(results[0].source, okcs_base_exact);
  EXPECT_EQ(results[1].source, okcs_none);  // the row with a comment
  EXPECT_TRUE(results[1].text.empty());
  EXPECT_EQ(results[2].text, u"中关");
  // With no prior table to read, the prefix lookup supplies the words, and that lookup includes
  // user rows; the source tells them from base rows.
  EXPECT_EQ(results[2].source, okcs_user_exact);
  // The substitute answer is not stored under the query in this cache.
  EXPECT_TRUE(s().m_completions.m_candidate_prefix_completion_cache.empty());
}

// --- Word completions --------------------------------------------------------

TEST_F(StoreCompletions, WordCompletionsContinueTheTypedSyllables) {
  open({{u"zhongguo", u"中国", 950},
        {u"zhongguoren", u"中国人", 900},
        {u"zhongguorenmin", u"中国人民", 800},
        {u"zhongguorenminyinhang", u"中国人民银行", 990},
        {u"zhongguoren", u"钟国人", 850},  // 钟 does not read zhong here
        {u"zhongguo'ai", u"中国爱", 700},
        {u"zhongguoxq", u"中国行", 650},  // the rest is no syllable
        {u"zhongguoren", u"中国仁", 0}});
  // The second syllable arrives with a space and capitals and is cleaned before use. Of the other
  // rows, 中国 adds nothing to the two typed syllables, 中国人民银行 has six where four are allowed, and
  // 中国仁 has weight 0.
  const TkxOneKeyCompletionList results = word_completions({u"zhong", u" GUO"}, 4, 8);
  EXPECT_EQ(texts_of(results), (Strings{u"中国人", u"中国人民", u"中国爱"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].full_pinyin, u"zhongguoren");
  EXPECT_EQ(results[0].weight, 900);
  EXPECT_EQ(results[0].source, okcs_base_exact);
  // The prior table plays no part here, so the field stays 0. A candidate prefix completion
  // without a prior row has -1 instead.
  EXPECT_EQ(results[0].popularity_prior, 0);
  // The apostrophe between syllables in the stored pinyin is taken out of the reported one.
  EXPECT_EQ(results[2].full_pinyin, u"zhongguoai");
  EXPECT_EQ(texts_of(word_completions({u"zhong", u"guo"}, 4, 1)), (Strings{u"中国人"}));
  // The maximum counts the typed syllables as well: with 3 there is room for one more, so 中国人民
  // goes.
  EXPECT_EQ(texts_of(word_completions({u"zhong", u"guo"}, 3, 8)), (Strings{u"中国人", u"中国爱"}));
}

TEST_F(StoreCompletions, WordCompletionsRefuseBadSyllablesAndBounds) {
  open({{u"zhongguoren", u"中国人", 900}});
  // zhongg is not a whole syllable. The calls after it fail on an empty list, on a maximum equal
  // to the two typed syllables, which leaves nothing to add, and on a limit of 0.
  EXPECT_TRUE(word_completions({u"zhongg"}, 4, 8).empty());
  EXPECT_TRUE(word_completions({}, 4, 8).empty());
  EXPECT_TRUE(word_completions({u"zhong", u"guo"}, 2, 8).empty());
  EXPECT_TRUE(word_completions({u"zhong", u"guo"}, 4, 0).empty());
  // Bad arguments are refused before the cache, so they cannot fill it up.
  EXPECT_TRUE(s().m_completions.m_word_completion_cache.empty());
}

using testing::expect_same_completions;

TEST_F(StoreCompletions, WordCompletionsEmptiedAtTheirBoundAreReadAgainTheSame) {
  open({{u"zhongguoren", u"中国人", 900}, {u"zhongguorenmin", u"中国人民", 800}, {u"zhongguo'ai", u"中国爱", 700}});
  const Strings typed = {u"zhong", u"guo"};
  const TkxOneKeyCompletionList read = word_completions(typed, 4, 8);
  ASSERT_EQ(read.size(), 3u);
  // The second answer is unpacked from the cache and must equal the first in its fields, not just
  // in its texts.
  expect_same_completions(word_completions(typed, 4, 8), read);
  // The limit is part of the key: 4,095 more answers fill the cache to its
  // bound, and the next one empties it before it is kept.
  for (int limit = 9; limit < 9 + 4095; ++limit) word_completions(typed, 4, limit);
  EXPECT_EQ(s().m_completions.m_word_completion_cache.size(), 4096u);
  // The loop ended at limit 4103, so 9000 is a key not yet present and triggers the emptying.
  word_completions(typed, 4, 9000);
  EXPECT_EQ(s().m_completions.m_word_completion_cache.size(), 1u);
  expect_same_completions(word_completions(typed, 4, 8), read);
  // The two entries are the answer for limit 9000 and the one just read again.
  EXPECT_EQ(s().m_completions.m_word_completion_cache.size(), 2u);
}

// --- Next characters ---------------------------------------------------------

TEST_F(StoreCompletions, NextCharactersAreHanContinuationsByScore) {
  // The three highest two-character rows starting with 中 end in a letter or digit and are there to
  // use up the read limit. 中国人 continues 中 by two characters, so it must not count among the rows
  // read.
  open({}, {base_char_ngrams({{u"中a", 950, 0},
                              {u"中1", 940, 0},
                              {u"中b", 930, 0},
                              {u"中国", 900, 0},
                              {u"中间", 800, 0},
                              {u"中，", 500, 0},
                              {u"中国人", 990, 0},
                              {u"国家", 999, 0},
                              {u"\U00020000国", 100, 0}})});
  // A limit of 5 reads up to seven rows, enough for all six candidates. The full-width comma
  // passes as a continuation, while a, 1 and b are skipped.
  EXPECT_EQ(next_chars(u"中", 5), (Strings{u"国", u"间", u"，"}));
  // Two rows beyond the limit are read; skipped rows are not replaced.
  EXPECT_TRUE(next_chars(u"中", 1).empty());
  // Four rows are read, a, 1, b and 国, of which one survives. With limit 1 the three rows read are
  // all skipped ones.
  EXPECT_EQ(next_chars(u"中", 2), (Strings{u"国"}));
  // The tail is one character held in two UTF-16 units; cutting by units instead of characters
  // would miss its row.
  EXPECT_EQ(next_chars(u"\U00020000", 3), (Strings{u"国"}));
  EXPECT_TRUE(next_chars(u"", 3).empty());
  EXPECT_TRUE(next_chars(u"中", 0).empty());
}

// --- Words starting with a text ----------------------------------------------

TEST_F(StoreCompletions, WordsStartingWithATextWithinALengthRange) {
  open({{u"zhongguo", u"中国", 900},
        {u"zhong'guo", u"中国", 100},
        {u"zhongguoren", u"中国人", 800},
        {u"zhongguorenmin", u"中国人民", 700},
        {u"zhongguohua", u"中国话", 750, {}, u"x"},
        {u"zhongguodui", u"中国队", 0},
        {u"xi'anren", u"西安人", 600}});
  // The two rows of 中国 give one entry, with the pinyin and weight of the heavier. 中国话 is passed
  // over for its comment, 中国队 for its weight of 0, and 中国人民 for its four characters.
  const TkxOneKeyCompletionList results = starting_with(u"中国", 2, 3, 8);
  EXPECT_EQ(texts_of(results), (Strings{u"中国", u"中国人"}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].full_pinyin, u"zhongguo");
  EXPECT_EQ(results[0].weight, 900);
  EXPECT_EQ(results[0].source, okcs_base_exact);
  EXPECT_EQ(texts_of(starting_with(u"中国", 2, 4, 8)), (Strings{u"中国", u"中国人", u"中国人民"}));
  EXPECT_EQ(texts_of(starting_with(u"中国", 1, 4, 1)), (Strings{u"中国"}));
  EXPECT_EQ(starting_with(u"西安", 3, 3, 8).front().full_pinyin, u"xianren");
  // A range that ends before it starts, a minimum of 0 and an empty text are all refused.
  EXPECT_TRUE(starting_with(u"中国", 2, 1, 8).empty());
  EXPECT_TRUE(starting_with(u"中国", 0, 3, 8).empty());
  EXPECT_TRUE(starting_with(u"", 1, 3, 8).empty());
}

TEST_F(StoreCompletions, WordAndTextCompletionsShareOneCacheWithoutMeeting) {
  open({{u"zhongguoren", u"中国人", 900}});
  EXPECT_EQ(word_completions({u"zhong", u"guo"}, 4, 8).size(), 1u);
  EXPECT_EQ(starting_with(u"中国", 2, 4, 8).size(), 1u);
  // Two entries show that the two lookups use different keys for the same cache; with a common key
  // one could be handed the other's list.
  EXPECT_EQ(s().m_completions.m_word_completion_cache.size(), 2u);
  // Answers come from the cache until the store closes: they read the base
  // alone, so a write to user data leaves them.
  ASSERT_TRUE(fx.exec_under(*dict, u"DELETE FROM dict_base WHERE text = '中国人'"));
  // The row is already deleted from the base, so a result here can come from the cache alone.
  EXPECT_EQ(word_completions({u"zhong", u"guo"}, 4, 8).size(), 1u);
  EXPECT_EQ(starting_with(u"中国", 2, 4, 8).size(), 1u);
  // Announces a user data change, the event that empties caches derived from user data; these two
  // answers must outlast it.
  note_user_data_written(s());
  EXPECT_EQ(word_completions({u"zhong", u"guo"}, 4, 8).size(), 1u);
  EXPECT_EQ(starting_with(u"中国", 2, 4, 8).size(), 1u);
  // Closing is the event that empties this cache. After opening again both lookups read the base
  // and find the row gone.
  dict->close();
  ASSERT_TRUE(dict->open());
  EXPECT_TRUE(word_completions({u"zhong", u"guo"}, 4, 8).empty());
  EXPECT_TRUE(starting_with(u"中国", 2, 4, 8).empty());
}

}  // namespace
}  // namespace kx
