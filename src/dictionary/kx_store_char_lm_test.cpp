#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_char_lm.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using testing::base_query_paths;

using Texts = std::vector<std::u16string>;
using Scores = std::vector<std::int32_t>;

// Start and end tokens inside n-gram keys.
const std::u16string S = u"\u0002";
const std::u16string E = u"\u0003";

TkxFixtureTable lm_table(const char16_t* name, const std::vector<TkxFixtureRow>& rows) {
  return {name, {u"ngram", u"score", u"backoff"}, rows};
}

// A small forward model; scores and back-offs chosen so that every branch
// of the back-off recursion gives a different sum.
std::vector<TkxFixtureRow> forward_rows() {
  return {
      {u"中", -1000, -100},
      {u"国", -1200, -50},
      {u"人", -1500, -30},
      {E, -800, 0},
      {S, -99, -10},
      {S + S, -10, -2},
      {S + S + S, -5, -1},
      {u"中国", -300, -20},
      {u"国人", -400, -15},
      {S + u"中", -500, -5},
      {u"人" + E, -200, 0},
      {u"中国人", -100, -7},
      {S + S + u"中", -450, -3},
      {u"中国人" + E, -50, 0},
      {S + S + S + u"中", -420, 0},
      {u"甲", -3, 0},
      {u"甲乙", -4, 0},
  };
}

class CharLm : public testing::TkxStoreTest {
 protected:
  void open_with(std::vector<TkxFixtureTable> tables = {}, std::vector<TkxFixtureWord> words = {}) {
    tables.push_back(lm_table(u"dict_base_char_lm", forward_rows()));
    tables.push_back(lm_table(u"dict_base_char_reverse_lm", {{u"国", -700, -9}, {u"国中", -60, 0}}));
    fx.write_base(TkxFixtureBase{words, tables});
    ASSERT_TRUE(dict.open());
  }
};

TEST_F(CharLm, BackOffScoresPerMode) {
  open_with();
  struct Case {
    const char* mode;
    std::u16string text;
    std::int32_t score;
  };
  const Case cases[] = {
      // 中 -1000; 中国 -300; E backs off to its unigram: -800 - 50 (国) - 20 (中国); -2170 / 3 floors to -724
      {"suffix", u"中国", -724},
      // -1000, -300, trigram 中国人 -100, 4-gram 中国人E -50: -1450 / 4
      {"suffix", u"中国人", -363},
      // -1200, -400, bigram 人E -200 with the back-off of 国人 -15
      {"suffix", u"国人", -605},
      // three start tokens: 4-gram SSS中 -420; E: -800 - 100 (中) - 5 (S中) - 3 (SS中)
      {"sentence", u"中", -664},
      // no context, no end token: -7 over 2 positions is -4, not -3
      {"span", u"甲乙", -4},
      // nothing known: -30000 per position
      {"span", u"天地", -30000},
      {"suffix", u"  ", -30000},
      {"sentence", u"", -30000},
  };
  for (const Case& c : cases) {
    Scores scores{1, 2, 3};
    const std::string mode = c.mode;
    bool ok = false;
    if (mode == "suffix") ok = dict.get_char_lm_suffix_scores({c.text}, scores);
    if (mode == "sentence") ok = dict.get_char_lm_text_scores({c.text}, scores);
    if (mode == "span") ok = dict.get_char_lm_continuation_scores(u"", {c.text}, scores);
    ASSERT_TRUE(ok) << mode << " " << u8(c.text);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0], c.score) << mode << " " << u8(c.text);
  }
}

TEST_F(CharLm, ScoresComeInInputOrderAndAreCachedPerMode) {
  open_with();
  Scores scores;
  ASSERT_TRUE(dict.get_char_lm_suffix_scores({u"国人", u" 中国 ", u"中国人"}, scores));
  EXPECT_EQ(scores, (Scores{-605, -724, -363}));
  TkxSqliteStore& s = dict.store();
  EXPECT_EQ(s.m_char_lm.m_char_lm_text_score_cache.count(u"S\u0001中国"), 1u);
  // Served from the score cache once the rows are gone.
  ASSERT_TRUE(fx.exec_under(dict, u"DELETE FROM dict_base_char_lm;"));
  ASSERT_TRUE(dict.get_char_lm_suffix_scores({u"中国"}, scores));
  EXPECT_EQ(scores, Scores{-724});
  // The same text in another mode is scored anew: its rows were cached
  // (中, 国, 中国), so it needs no read either.
  ASSERT_TRUE(dict.get_char_lm_continuation_scores(u"", {u"中国"}, scores));
  EXPECT_EQ(scores, Scores{(-1000 - 300) / 2});
  dict.close();
  EXPECT_FALSE(dict.get_char_lm_suffix_scores({u"中国"}, scores));
  EXPECT_EQ(scores, Scores{0});
}

// Texts scored together share their positions' work; each must still get
// the score it gets alone, in every mode, repeated characters and texts
// shorter than the n-gram order included.
TEST_F(CharLm, TextsScoredTogetherScoreAsAlone) {
  open_with();
  const Texts texts = {u"中国人",     u"国人", u"人中国人", u"中国人中国人", u"中",
                       u"中中中中中", u"国",   u"  ",       u"甲乙中国人"};
  using Ask = bool (*)(TkxSqliteDictionary&, const Texts&, Scores&);
  const std::pair<const char*, Ask> modes[] = {
      {"suffix",
       [](TkxSqliteDictionary& d, const Texts& t, Scores& out) { return d.get_char_lm_suffix_scores(t, out); }},
      {"sentence",
       [](TkxSqliteDictionary& d, const Texts& t, Scores& out) { return d.get_char_lm_text_scores(t, out); }},
      {"span", [](TkxSqliteDictionary& d, const Texts& t,
                  Scores& out) { return d.get_char_lm_continuation_scores(u"", t, out); }},
      {"context", [](TkxSqliteDictionary& d, const Texts& t,
                     Scores& out) { return d.get_char_lm_continuation_scores(u"中国", t, out); }},
  };
  for (const auto& [mode, ask] : modes) {
    Scores together;
    ASSERT_TRUE(ask(dict, texts, together)) << mode;
    ASSERT_EQ(together.size(), texts.size()) << mode;
    // One text a call, in a store of its own, so no score is served from a cache the batch filled.
    TkxFixtureDictionary other_fx;
    other_fx.write_base(TkxFixtureBase{
        {},
        {lm_table(u"dict_base_char_lm", forward_rows()), lm_table(u"dict_base_char_reverse_lm", {{u"国", -700, -9}})}});
    TkxSqliteDictionary other{other_fx.base_path(), other_fx.user_path(), false};
    ASSERT_TRUE(other.open());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      Scores alone;
      ASSERT_TRUE(ask(other, {texts[i]}, alone)) << mode;
      EXPECT_EQ(together[i], alone.at(0)) << mode << " " << u8(texts[i]);
    }
  }
}

TEST_F(CharLm, AWindowWhoseRowsLeftTheEntryCacheIsScoredFromItsRowsAgain) {
  open_with();
  TkxCharLmState& m = dict.store().m_char_lm;
  Scores first, again;
  ASSERT_TRUE(dict.get_char_lm_suffix_scores({u"中国人"}, first));
  EXPECT_EQ(m.m_char_lm_window_scores.size(), 4u);  // 中, 中国, 中国人, 中国人 and the end
  // A text sharing three of those windows adds the rows of its own two.
  const std::size_t rows = m.m_char_lm_entry_cache.size();
  ASSERT_TRUE(dict.get_char_lm_suffix_scores({u"中国人中"}, again));
  EXPECT_GT(m.m_char_lm_entry_cache.size(), rows);
  // Rows pushed out of the entry cache: the windows they scored no longer
  // count, so scoring fetches their rows again (the cached-rows scoring
  // reads them) and answers what a fresh store does.
  for (std::size_t i = 0; i < k_char_lm_entry_cache_limit; ++i)
    cache_char_lm_entry(dict.store(), u"x" + int_to_text(static_cast<std::int64_t>(i)), {}, false);
  ASSERT_EQ(m.m_char_lm_entry_cache.count(u"中国"), 0u);
  m.m_char_lm_text_score_cache.clear();
  ASSERT_TRUE(dict.get_char_lm_suffix_scores({u"中国人"}, again));
  EXPECT_EQ(again, first);
  for (const std::u16string& row : {std::u16string(u"中"), std::u16string(u"中国"), u"中国人" + E})
    EXPECT_EQ(m.m_char_lm_entry_cache.count(row), 1u) << u8(row);
  ASSERT_TRUE(dict.get_char_lm_cached_span_scores({u"中国"}, again));
  EXPECT_EQ(again, Scores{-650});
  // Closing empties the windows with the rows.
  dict.close();
  EXPECT_EQ(m.m_char_lm_window_scores.size(), 0u);
}

// Row numbers are kept in two halves: past 32 bits a row keeps its number
// when stored again, and a window scored with it holds while the rows
// before it leave.
TEST_F(CharLm, RowNumbersPast32BitsAreKeptWhole) {
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFFFFFFu},
                                std::uint64_t{0x100000000u}, std::uint64_t{0x1234567890ABCDEFu}, ~std::uint64_t{0}}) {
    TkxCharLmCacheEntry entry;
    entry.added = n;
    EXPECT_EQ(static_cast<std::uint64_t>(entry.added), n);
    const TkxCharLmCacheEntry copy = entry;
    EXPECT_EQ(static_cast<std::uint64_t>(copy.added), n);
  }
  open_with();
  TkxCharLmState& m = dict.store().m_char_lm;
  const std::uint64_t start = (std::uint64_t{1} << 32) - 1;
  m.m_char_lm_window_scores.m_rows_added = start;
  m.m_char_lm_window_scores.m_rows_dropped = start;
  EXPECT_EQ(cache_char_lm_entry(dict.store(), u"甲", TkxCharLmCacheEntry{true, -100, 0}, false), start);
  EXPECT_EQ(cache_char_lm_entry(dict.store(), u"乙", TkxCharLmCacheEntry{true, -200, 0}, false), start + 1);
  EXPECT_EQ(cache_char_lm_entry(dict.store(), u"甲", TkxCharLmCacheEntry{true, -150, 0}, false), start);
  const TkxCharLmCacheEntry* held = m.m_char_lm_entry_cache.find(u"乙");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(static_cast<std::uint64_t>(held->added), start + 1);
  EXPECT_EQ(held->score, -200);
  const TkxCharLmWindowScores::TkxKey key{{1, 2}, 2};
  m.m_char_lm_window_scores.put(key, -77, held->added);
  m.m_char_lm_window_scores.m_rows_dropped = start + 1;
  ASSERT_NE(m.m_char_lm_window_scores.find(key), nullptr);
  EXPECT_EQ(*m.m_char_lm_window_scores.find(key), -77);
  m.m_char_lm_window_scores.m_rows_dropped = start + 2;
  EXPECT_EQ(m.m_char_lm_window_scores.find(key), nullptr);
}

TEST_F(CharLm, OnlyTheLastThreeContextCharactersCount) {
  open_with();
  Scores a, b, c;
  // 中 before 国人: 中国 -300, 中国人 -100.
  ASSERT_TRUE(dict.get_char_lm_continuation_scores(u"中", {u"国人"}, a));
  EXPECT_EQ(a, Scores{-200});
  ASSERT_TRUE(dict.get_char_lm_continuation_scores(u"甲他们中", {u"国人"}, b));
  const std::size_t cached = dict.store().m_char_lm.m_char_lm_text_score_cache.size();
  ASSERT_TRUE(dict.get_char_lm_continuation_scores(u" 乙他们中 ", {u"国人"}, c));
  EXPECT_EQ(b, c);
  EXPECT_EQ(b, Scores{-200});
  EXPECT_EQ(dict.store().m_char_lm.m_char_lm_text_score_cache.size(), cached);
  EXPECT_EQ(dict.store().m_char_lm.m_char_lm_text_score_cache.count(u"C\u0001他们中\u0001国人"), 1u);
}

TEST_F(CharLm, ShortContextScoresUseTheirOwnCache) {
  open_with();
  TkxSqliteStore& s = dict.store();
  Scores scores;
  ASSERT_TRUE(dict.get_char_lm_short_context_scores(u"中", {u"国人", u"国"}, scores));
  EXPECT_EQ(scores, (Scores{-200, -300}));
  EXPECT_EQ(s.m_char_lm.m_char_lm_short_context_text_score_cache.size(), 2u);
  EXPECT_TRUE(s.m_char_lm.m_char_lm_text_score_cache.empty());
  // A text longer than four characters, or no context, goes to the main cache.
  ASSERT_TRUE(dict.get_char_lm_short_context_scores(u"中", {u"国人", u"国人国人国"}, scores));
  ASSERT_TRUE(dict.get_char_lm_short_context_scores(u"", {u"国"}, scores));
  EXPECT_EQ(s.m_char_lm.m_char_lm_short_context_text_score_cache.size(), 2u);
  EXPECT_EQ(s.m_char_lm.m_char_lm_text_score_cache.size(), 3u);
}

TEST_F(CharLm, CachedSpanScoresUseCachedRowsOnly) {
  open_with();
  Scores scores{7};
  EXPECT_FALSE(dict.get_char_lm_cached_span_scores({u"中国"}, scores));
  EXPECT_EQ(scores, Scores{0});
  // Suffix scoring fetched 中, 国 and 中国 among others.
  ASSERT_TRUE(dict.get_char_lm_suffix_scores({u"中国"}, scores));
  ASSERT_TRUE(dict.get_char_lm_cached_span_scores({u"中国", u"  "}, scores));
  EXPECT_EQ(scores, (Scores{-650, -30000}));
  // 国人 was never fetched: the scoring stops there, later scores stay 0.
  EXPECT_FALSE(dict.get_char_lm_cached_span_scores({u"中国", u"国人", u"中国"}, scores));
  EXPECT_EQ(scores, (Scores{-650, 0, 0}));
  EXPECT_FALSE(dict.get_char_lm_cached_span_scores({}, scores));
}

TEST_F(CharLm, SpanScoresFallBackToContinuationScores) {
  open_with();
  Scores scores;
  ASSERT_TRUE(char_lm_span_scores_with_fallback(&dict, {u"甲乙", u"中国"}, scores));
  EXPECT_EQ(scores, (Scores{-4, -650}));
  // Once scored they come from the caches.
  ASSERT_TRUE(dict.get_char_lm_cached_span_scores({u"甲乙", u"中国"}, scores));
  EXPECT_EQ(scores, (Scores{-4, -650}));
}

TEST_F(CharLm, RowsAreFetchedInBatchesOfAtMost400) {
  open_with();
  TkxSqliteStore& s = dict.store();
  Texts ngrams;
  for (int i = 0; i < 401; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    ngrams.push_back(u"x" + int_to_text(i));
    KX_GCC12_BOGUS_RESTRICT_END
  }
  Scores scores, backoffs;
  ASSERT_TRUE(dict.get_char_lm_parameters(ngrams, scores, backoffs, false));
  EXPECT_EQ(scores, Scores(401, k_char_lm_no_score));
  EXPECT_EQ(backoffs, Scores(401, 0));
  // The entry rows are read one n-gram a step, by the statement of one.
  TkxKeptStatementsBySize& batches = s.m_char_lm.m_stmt_char_lm_entries;
  EXPECT_EQ(batches.sizes(), (std::vector<std::size_t>{1, 8, 16, 32, 64, 128, 256, 400}));
  EXPECT_TRUE(batches.find(1)->held());
  for (std::size_t unused : {8, 16, 32, 64, 128, 256, 400}) EXPECT_FALSE(batches.find(unused)->held()) << unused;
  EXPECT_EQ(batches.find(2), nullptr);
  // Missing n-grams are remembered and never asked again.
  EXPECT_EQ(s.m_char_lm.m_char_lm_entry_cache.size(), 401u);
  ASSERT_NE(s.m_char_lm.m_char_lm_entry_cache.find(u"x400"), nullptr);
  EXPECT_FALSE(s.m_char_lm.m_char_lm_entry_cache.find(u"x400")->found);

  const std::pair<std::size_t, std::size_t> sizes[] = {{0, 1},   {1, 1},     {2, 8},     {8, 8},    {9, 16},
                                                       {33, 64}, {200, 256}, {257, 400}, {400, 400}};
  for (auto [n, size] : sizes) EXPECT_EQ(char_lm_batch_size(n), size) << n;
}

TEST_F(CharLm, RowsAreNumberedInCodePointOrderThenTheMissingOnes) {
  // Rows are numbered as they are cached, and the numbers tell the window
  // scores which rows left the cache: found rows take them in the order of
  // their n-grams' code points (that of a statement over the whole list),
  // a unit above U+E000 before a surrogate pair; the missing ones follow.
  const std::u16string supplementary = u"\U00020000";
  const std::u16string high_bmp = u"\uFF01";
  fx.write_base(
      TkxFixtureBase{{},
                     {lm_table(u"dict_base_char_lm", {{supplementary, -1, 0}, {high_bmp, -2, 0}, {u"中", -3, 0}}),
                      lm_table(u"dict_base_char_reverse_lm", {})}});
  ASSERT_TRUE(dict.open());
  TkxSqliteStore& s = dict.store();
  Scores scores, backoffs;
  ASSERT_TRUE(
      dict.get_char_lm_parameters({u"缺", supplementary, high_bmp, u"中", supplementary}, scores, backoffs, false));
  EXPECT_EQ(scores, (Scores{k_char_lm_no_score, -1, -2, -3, -1}));
  const auto number = [&s](const std::u16string& ngram) {
    const TkxCharLmCacheEntry* entry = s.m_char_lm.m_char_lm_entry_cache.find(ngram);
    return entry == nullptr ? ~std::uint64_t{0} : static_cast<std::uint64_t>(entry->added);
  };
  EXPECT_LT(number(u"中"), number(high_bmp));
  EXPECT_LT(number(high_bmp), number(supplementary));
  EXPECT_LT(number(supplementary), number(u"缺"));
  EXPECT_NE(number(u"缺"), ~std::uint64_t{0});
}

TEST_F(CharLm, Parameters) {
  open_with();
  Scores scores, backoffs;
  ASSERT_TRUE(dict.get_char_lm_parameters({u"中国", u"x", u"", u"中国", u" 中国"}, scores, backoffs, false));
  EXPECT_EQ(scores, (Scores{-300, k_char_lm_no_score, k_char_lm_no_score, -300, k_char_lm_no_score}));
  EXPECT_EQ(backoffs, (Scores{-20, 0, 0, -20, 0}));
  // The reverse model is a table of its own.
  ASSERT_TRUE(dict.get_char_lm_parameters({u"国中", u"中国"}, scores, backoffs, true));
  EXPECT_EQ(scores, (Scores{-60, k_char_lm_no_score}));

  Texts too_many(4097, u"中");
  EXPECT_FALSE(dict.get_char_lm_parameters(too_many, scores, backoffs, false));
  EXPECT_EQ(scores, Scores(4097, k_char_lm_no_score));
  EXPECT_EQ(backoffs, Scores(4097, 0));
  Texts most(4096, u"中");
  EXPECT_TRUE(dict.get_char_lm_parameters(most, scores, backoffs, false));
  EXPECT_FALSE(dict.get_char_lm_parameters({}, scores, backoffs, false));
  EXPECT_TRUE(scores.empty());
}

TEST_F(CharLm, AttestedScores) {
  open_with();
  Scores scores;
  ASSERT_TRUE(dict.get_char_lm_attested_scores({u" 中国 ", u"国中", u"人"}, scores));
  EXPECT_EQ(scores, (Scores{-300, k_char_lm_no_score, -1500}));
  EXPECT_FALSE(dict.get_char_lm_attested_scores({u"国中", u"  "}, scores));
  EXPECT_EQ(scores, (Scores{k_char_lm_no_score, k_char_lm_no_score}));
}

TEST_F(CharLm, ReverseSuffixScores) {
  open_with();
  Scores scores;
  // 国 -700, then E unknown: -30000 with the back-off of 国 -9.
  ASSERT_TRUE(dict.get_char_reverse_lm_suffix_scores({u"国"}, scores));
  EXPECT_EQ(scores, Scores{(-700 - 30009) / 2 - 1});
  EXPECT_EQ(dict.store().m_char_lm.m_char_reverse_lm_text_score_cache.size(), 1u);
  EXPECT_TRUE(dict.store().m_char_lm.m_char_lm_text_score_cache.empty());
}

// A surrogate pair is one token, a lone surrogate one of its own; an n-gram
// is found by its text, so a context's lone high surrogate and a text's
// lone low one spell the pair's row between them.
TEST(CharLmSurrogates, APairIsOneTokenAndAnNgramIsItsText) {
  const std::u16string pair = u"\U00020000";
  const std::u16string high(1, char16_t(0xD840));
  const std::u16string low(1, char16_t(0xDC00));
  TkxFixtureDictionary fx;
  fx.write_base(TkxFixtureBase{{},
                               {lm_table(u"dict_base_char_lm", {{pair, -600, -40}, {u"中", -1000, -100}, {E, -800, 0}}),
                                lm_table(u"dict_base_char_reverse_lm", {{u"国", -700, -9}})}});
  struct Case {
    const char* note;
    std::u16string context;  // a continuation's left context; none: suffix scores
    std::u16string text;
    std::int32_t score;
  };
  const Case cases[] = {
      // the pair -600; E -800 with the pair's back-off -40
      {"pair", u"", pair, -720},
      // the lone surrogate unknown (-30000); 中 -1000; E -800 with 中's back-off -100: -31900 / 3 floors
      {"lone high", u"", high + u"中", -10634},
      // the bigram of the context's token and the text's is the pair's row
      {"split pair", high, low, -600},
  };
  for (const Case& c : cases) {
    // A store of its own for each case, so that no score comes from another's cache.
    TkxSqliteDictionary dict{fx.base_path(), fx.user_path(), false};
    ASSERT_TRUE(dict.open()) << c.note;
    Scores scores;
    const bool ok = c.context.empty() ? dict.get_char_lm_suffix_scores({c.text}, scores)
                                      : dict.get_char_lm_continuation_scores(c.context, {c.text}, scores);
    ASSERT_TRUE(ok) << c.note;
    EXPECT_EQ(scores, Scores{c.score}) << c.note;
  }
}

TEST(CharLmMissing, AbsentOrDeferredModelsAnswerNothing) {
  TkxFixtureDictionary fx;
  fx.write_base(TkxFixtureBase{{{u"zhongguo", u"中国", 900}}, {lm_table(u"dict_base_char_lm", forward_rows())}});
  fx.write_user({});
  {
    TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
    ASSERT_TRUE(dict.open());
    Scores scores, backoffs;
    EXPECT_TRUE(dict.get_char_lm_suffix_scores({u"中国"}, scores));
    // The reverse table is empty.
    EXPECT_FALSE(dict.get_char_reverse_lm_suffix_scores({u"中国", u"国"}, scores));
    EXPECT_EQ(scores, (Scores{0, 0}));
    EXPECT_FALSE(dict.get_char_lm_parameters({u"国中"}, scores, backoffs, true));
    EXPECT_EQ(scores, Scores{k_char_lm_no_score});
    EXPECT_EQ(dict.store().m_char_lm.m_char_reverse_lm_available, 0);
  }
  {
    TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
    ASSERT_TRUE(dict.open_deferred());
    Scores scores, backoffs;
    EXPECT_FALSE(dict.get_char_lm_text_scores({u"中国"}, scores));
    EXPECT_FALSE(dict.get_char_lm_attested_scores({u"中国"}, scores));
    EXPECT_FALSE(dict.get_char_lm_parameters({u"中国"}, scores, backoffs, false));
    EXPECT_EQ(dict.store().m_char_lm.m_char_lm_available, -1);
  }
  {
    TkxSqliteDictionary dict(fx.path(u"missing.db"), u"", false);
    dict.set_create_missing_base(false);
    Scores scores;
    EXPECT_FALSE(dict.get_char_lm_suffix_scores({u"中国"}, scores));
    EXPECT_EQ(dict.get_compound_tail_support(u"中国"), 0);
  }
}

TEST(CharLmBrokenTable, AFailedBatchKeepsWhatWasAnsweredBeforeIt) {
  // A model table without its back-off column has rows, but no batch of it
  // can be read.
  TkxFixtureDictionary fx;
  fx.write_base(TkxFixtureBase{{{u"zhongguo", u"中国", 900}}, {}});
  fx.write_user({});
  ASSERT_TRUE(fx.exec(fx.base_path(),
                      u"DROP TABLE dict_base_char_lm; CREATE TABLE dict_base_char_lm(ngram TEXT, score INTEGER);"
                      u"INSERT INTO dict_base_char_lm VALUES ('中', -1000), ('国', -1200);"));
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(dict.open());
  TkxSqliteStore& s = dict.store();
  ASSERT_TRUE(char_lm_available(s, false));
  cache_char_lm_entry(s, u"中国", TkxCharLmCacheEntry{true, -300, -20}, false);
  Scores scores, backoffs;
  EXPECT_FALSE(dict.get_char_lm_parameters({u"国", u"中国", u"国"}, scores, backoffs, false));
  EXPECT_EQ(scores, (Scores{k_char_lm_no_score, -300, k_char_lm_no_score}));
  EXPECT_EQ(backoffs, (Scores{0, -20, 0}));
  EXPECT_EQ(s.m_char_lm.m_char_lm_entry_cache.count(u"国"), 0u) << "an n-gram not read is not cached as missing";
  EXPECT_FALSE(dict.get_char_lm_suffix_scores({u"中国"}, scores));
  EXPECT_EQ(scores, Scores{0});
}

// The keys the table holds, oldest first.
std::vector<std::u16string> keys_in(const TkxFifoTextTable<std::int32_t>& cache) {
  std::vector<std::u16string> keys;
  cache.for_each([&](std::u16string_view key, std::int32_t) { keys.emplace_back(key); });
  return keys;
}

TEST(CharLmCache, PresentKeysKeepTheirPlace) {
  TkxFifoTextTable<std::int32_t> cache(3);
  for (const char16_t* key : {u"a", u"b", u"c"}) cache.put(key, 1);
  cache.put(u"a", 2);
  ASSERT_NE(cache.find(u"a"), nullptr);
  EXPECT_EQ(*cache.find(u"a"), 2);
  EXPECT_EQ(cache.size(), 3u);
  // The oldest key goes first, although it was updated since.
  cache.put(u"d", 1);
  EXPECT_EQ(cache.count(u"a"), 0u);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(keys_in(cache), (std::vector<std::u16string>{u"b", u"c", u"d"}));
}

TEST(CharLmCache, TheOrderFollowsItsCacheThroughManyEvictions) {
  // Far more keys than the bound, so the index and the key buffer are
  // rebuilt many times.
  constexpr std::size_t kLimit = 1000;
  TkxFifoTextTable<std::int32_t> cache(kLimit);
  for (int i = 0; i < 20000; ++i) {
    const std::u16string key = u"key" + std::u16string(static_cast<std::size_t>(i % 7), u'x') + int_to_text(i);
    cache.put(key, i);
    if (i % 3 == 0) cache.put(key, -i);  // present: updated in place
  }
  ASSERT_EQ(cache.size(), kLimit);
  // The newest keys stay, the oldest first among them.
  const std::vector<std::u16string> kept = keys_in(cache);
  ASSERT_EQ(kept.size(), kLimit);
  for (std::size_t n = 0; n < kLimit; ++n) {
    const int i = 20000 - static_cast<int>(kLimit) + static_cast<int>(n);
    const std::u16string key = u"key" + std::u16string(static_cast<std::size_t>(i % 7), u'x') + int_to_text(i);
    EXPECT_EQ(kept[n], key);
    ASSERT_EQ(cache.count(key), 1u);
    EXPECT_EQ(*cache.find(key), i % 3 == 0 ? -i : i);
  }
}

// --- Compound-tail support ---

std::u16string tail_path(const std::u16string& head, const std::u16string& tail) {
  return head + kx_segment_path_sep + tail;
}

TEST_F(CharLm, CompoundTailSupport) {
  std::vector<TkxFixtureRow> paths;
  // 12 paths end in 国人: weights 600 + 10 x 200 + 400 = 3000.
  paths.push_back({u"q0", tail_path(u"中", u"国人"), 600});
  for (int i = 1; i <= 10; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    paths.push_back({u"q" + int_to_text(i), tail_path(u"中", u"国人"), 200});
    KX_GCC12_BOGUS_RESTRICT_END
  }
  paths.push_back({u"q11", tail_path(u"中", u"国人"), 400});
  // Two end in 朋友; one holds it only in the middle.
  paths.push_back({u"a", tail_path(u"好", u"朋友"), 200});
  paths.push_back({u"b", tail_path(u"老", u"朋友"), 100});
  paths.push_back({u"c", tail_path(u"朋友", u"们"), 900});
  std::vector<TkxFixtureWord> words = {
      {u"diannao", u"电脑", 900},
      {u"diannaocheng", u"电脑城", 300},
      {u"diannaocheng", u"电脑城", 100, {}, {}, 0},  // not eligible, and its text has an eligible row
      {u"diannaozhuo", u"电脑桌", 200},
      {u"diannaobao", u"电脑包", 150, {}, {}, 0},  // stands for its text: the heaviest of its rows
      {u"diannaobao", u"电脑包", 120, {}, {}, 0},
      {u"diannaoxing", u"电脑型", 500, {}, u"note"},  // not an ordinary word
      {u"zhongx", u"中\U00020000字", 400},
      {u"zhongx", u"中\U00020000", 300},
  };
  for (int i = 0; i < 8; ++i)
    words.push_back({u"huashang" + int_to_text(i), u"花上" + std::u16string(1, char16_t(0x4E00 + i)), 700});
  open_with({base_query_paths(paths)}, words);

  struct Case {
    std::u16string tail;
    std::int32_t support;
  };
  const Case cases[] = {
      // 1600 + 1200 + 600 + 360 + 220 = 3980, at most 3200
      {u"国人", 3200},
      // 440 + 150 + 200
      {u" 朋友 ", 790},
      // no path: 3 words (300, 200, 150): 660 + 325 + 300
      {u"电脑", 1285},
      // 8 words of 700: capped at 1500
      {u"花上", 1500},
      // the last character lies beyond the BMP: matched with LIKE
      {u"中\U00020000", 220 + 200 + 400},
      {u"国", 0},
      {u"ab", 0},
      {u"没有", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dict.get_compound_tail_support(c.tail), c.support) << u8(c.tail);
  // Answers are kept, 0 included.
  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base_query_path VALUES('z', '有' || char(3) || '没有', 500);"));
  EXPECT_EQ(dict.get_compound_tail_support(u"没有"), 0);
  EXPECT_TRUE(dict.store().m_char_lm.m_compound_tail_support_cache.contains(u"没有"));
  dict.close();
  EXPECT_EQ(dict.get_compound_tail_support(u"没有"), 220 + 250 + 500 + 220);
}

TEST_F(CharLm, CompoundTailSupportReadsTheTailTableWhenPresent) {
  // The table, not the paths, gives the totals: 国人 as if 12 paths ended in
  // it, 朋友 with no row although one path ends in it.
  TkxFixtureTable tails{
      u"dict_base_query_path_tail", {u"tail", u"path_count", u"weight_sum", u"weight_max"}, {{u"国人", 12, 3000, 600}}};
  open_with({base_query_paths({{u"a", tail_path(u"中", u"国人"), 600}, {u"b", tail_path(u"老", u"朋友"), 100}}), tails},
            {{u"diannaocheng", u"电脑城", 300}, {u"diannaozhuo", u"电脑桌", 200}, {u"diannaobao", u"电脑包", 150}});
  EXPECT_EQ(dict.get_compound_tail_support(u"国人"), 3200);
  EXPECT_EQ(dict.get_compound_tail_support(u"朋友"), 0);
  EXPECT_EQ(dict.get_compound_tail_support(u"电脑"), 1285) << "no path row: the words that begin with it still count";
  EXPECT_TRUE(dict.store().m_char_lm.m_query_path_tail_table_ready);
  // Closing forgets the table; a base without it is scanned again.
  dict.close();
  ASSERT_TRUE(fx.exec(fx.base_path(), u"DROP TABLE dict_base_query_path_tail;"));
  EXPECT_EQ(dict.get_compound_tail_support(u"朋友"), 220 + 50 + 100);
  EXPECT_FALSE(dict.store().m_char_lm.m_query_path_tail_table_ready);
}

TEST(CompoundTailDeferred, AnswersNothing) {
  TkxFixtureDictionary fx;
  fx.write_base(
      TkxFixtureBase{{{u"zhongguo", u"中国", 900}}, {base_query_paths({{u"q", tail_path(u"中", u"国人"), 600}})}});
  fx.write_user({});
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(dict.open_deferred());
  EXPECT_EQ(dict.get_compound_tail_support(u"国人"), 0);
  EXPECT_TRUE(dict.store().m_char_lm.m_compound_tail_support_cache.empty());
}

}  // namespace
}  // namespace kx
