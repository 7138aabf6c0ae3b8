#include "kx_char_lm_corpus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "common/kx_text.h"

namespace kx {
namespace {

std::unordered_map<std::u16string, TkxCharNgramRow> by_ngram(const std::vector<TkxCharNgramRow>& rows) {
  std::unordered_map<std::u16string, TkxCharNgramRow> map;
  for (const auto& r : rows) map[r.ngram] = r;
  return map;
}

// A small running text cut into word pairs the way a corpus's bigram counts
// are: every word occurrence is the second word of one pair.
TkxCharLmCorpus pairs_of(const std::vector<std::vector<std::u16string>>& sentences, double count) {
  TkxCharLmCorpus c;
  std::map<std::pair<std::u16string, std::u16string>, double> counts;
  for (const auto& s : sentences) {
    std::u16string prev(k_sentence_start_word);
    for (const auto& w : s) {
      counts[{prev, w}] += count;
      prev = w;
    }
  }
  for (const auto& [k, n] : counts) c.corpus_pairs.push_back({k.first, k.second, n});
  return c;
}

TEST(CharLmCorpus, PairsGiveNgramsAcrossTheWordBoundaryOncePerOccurrence) {
  TkxCharLmCorpus c = pairs_of({{u"我", u"吃", u"苹果"}, {u"他", u"吃", u"苹果"}, {u"我", u"吃", u"饭"}}, 1);
  const TkxCharNgramModel forward = count_char_lm_corpus(c, false);
  EXPECT_EQ(forward.count(u"吃苹"), 2);
  EXPECT_EQ(forward.count(u"吃苹果"), 2);
  EXPECT_EQ(forward.count(u"苹果"), 2);
  EXPECT_EQ(forward.count(u"吃"), 3);  // each occurrence once, not once per pair it is in
  EXPECT_EQ(forward.count(u"\u0002\u0002\u0002我"), 2);
  EXPECT_EQ(forward.count(u"果\u0003"), 2);  // the implied sentence ends
  EXPECT_EQ(forward.count(u"饭\u0003"), 1);
  // Only two words of context reach a 4-gram across two boundaries: the
  // pairs know nothing of 我 before 吃苹.
  EXPECT_EQ(forward.count(u"我吃苹"), 0);
  EXPECT_EQ(forward.count(u"\u0003"), 3);

  const TkxCharNgramModel reverse = count_char_lm_corpus(c, true);
  EXPECT_EQ(reverse.count(u"苹吃"), 2);
  EXPECT_EQ(reverse.count(u"果苹吃"), 2);
  EXPECT_EQ(reverse.count(u"吃"), 3);
  EXPECT_EQ(reverse.count(u"\u0002\u0002\u0002果"), 2);
  EXPECT_EQ(reverse.count(u"我\u0003"), 2);
}

TEST(CharLmCorpus, TriplesAddOnlyTheNgramsThatReachTheFirstWord) {
  TkxCharLmCorpus c;
  c.model_pairs = {{u"我", u"的", 10}, {u"的", u"书", 10}, {u"<s>", u"我", 10}, {u"书", u"</s>", 10}};
  c.model_triples = {{u"我", u"的", u"书", 4}, {u"<s>", u"我", u"的", 3}};
  const TkxCharNgramModel m = count_char_lm_corpus(c, false);
  EXPECT_EQ(m.count(u"我的书"), 4);
  EXPECT_EQ(m.count(u"的书"), 10);  // the pair's alone
  EXPECT_EQ(m.count(u"\u0002\u0002我的"), 3);
  EXPECT_EQ(m.count(u"\u0002\u0002\u0002我"), 10);
  const TkxCharNgramModel r = count_char_lm_corpus(c, true);
  EXPECT_EQ(r.count(u"书的我"), 4);
  EXPECT_EQ(r.count(u"的我\u0003"), 3);
  EXPECT_EQ(r.count(u"\u0002\u0002\u0002书"), 10);
}

TEST(CharLmCorpus, WordsAddTheirInsideAtTheirShareAndOddWordsAreLeftOut) {
  TkxCharLmCorpus c;
  c.corpus_pairs = {{u"<s>", u"中国", 90}, {u"<s>", u"ab", 50}};
  c.model_pairs = {{u"中国", u"？", 7}};
  c.words = {{u"蝌蚪", 3}, {u"x", 100}};
  c.word_share = 0.5;
  const TkxCharNgramModel m = count_char_lm_corpus(c, false);
  // 270 positions of running text (中国 and its implied end, 90 times):
  // the word's six get 135.
  EXPECT_DOUBLE_EQ(m.count(u"蝌"), 67.5);
  EXPECT_DOUBLE_EQ(m.count(u"蝌蚪"), 67.5);
  EXPECT_EQ(m.count(u"\u0002蝌"), 0);
  EXPECT_EQ(m.count(u"a"), 0);
  EXPECT_EQ(m.count(u"国？"), 0);
  EXPECT_DOUBLE_EQ(m.total_count(), 270 + 135);
}

TEST(CharLmCorpus, ImpliedEndsAreWhatFollowsNothing) {
  auto ends = implied_sentence_ends({{u"<s>", u"甲", 5}, {u"甲", u"乙", 3}, {u"<s>", u"乙", 1}});
  std::map<std::u16string, double> by;
  for (const auto& e : ends) {
    EXPECT_EQ(e.second, k_sentence_end_word);
    by[e.first] = e.count;
  }
  EXPECT_EQ(by, (std::map<std::u16string, double>{{u"甲", 2}, {u"乙", 4}}));
}

TEST(CharLmCorpus, ReadersTakeWellFormedLines) {
  auto t = read_word_triples("我\t的\t书\t2.5\nbad\tline\t3\n我\t的\t书\tx\n<s>\t我\t</s>\t1e-3\n");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].third, u"书");
  EXPECT_DOUBLE_EQ(t[0].count, 2.5);
  EXPECT_EQ(t[1].first, u"<s>");
  auto s = read_held_out_sentences("一个可选的名字\n  文件  \nabc\n\n混合a文字\n");
  EXPECT_EQ(s, (std::vector<std::u16string>{u"一个可选的名字", u"文件"}));
}

TEST(CharLmCorpus, ClausesCountWholeAsSentences) {
  TkxCharLmCorpus c;
  c.clauses = {{u"我吃饭", 2}, {u"饭x", 5}};
  const TkxCharNgramModel forward = count_char_lm_corpus(c, false);
  EXPECT_EQ(forward.count(u"\u0002\u0002\u0002我"), 2);
  EXPECT_EQ(forward.count(u"\u0002\u0002我吃"), 2);
  EXPECT_EQ(forward.count(u"我吃饭\u0003"), 2);
  EXPECT_EQ(forward.count(u"饭"), 2);  // the clause that is not all Han is left out
  const TkxCharNgramModel reverse = count_char_lm_corpus(c, true);
  EXPECT_EQ(reverse.count(u"\u0002\u0002\u0002饭"), 2);
  EXPECT_EQ(reverse.count(u"饭吃我\u0003"), 2);
  EXPECT_EQ(reverse.count(u"我吃"), 0);
}

TEST(CharLmCorpus, TrainingClausesSplitIntoCountedAndHeldOut) {
  auto t = read_training_clauses(
      "train\tmanpages-zh:a.1\t一个文件\n"
      "train\tpseudo-sunpinyin:3\t我们的\n"
      "valid\tkicad-doc-zh:b.html\t原理图\n"
      "train\tmanpages-zh:a.1\t混合a文字\n"
      "train\tmanpages-zh:a.1\n"
      "other\tx:y\t别的\n",
      1.5);
  ASSERT_EQ(t.train.size(), 1u);
  EXPECT_EQ(t.train[0].text, u"一个文件");
  EXPECT_DOUBLE_EQ(t.train[0].count, 1.5);
  EXPECT_EQ(t.pseudo, 1);
  EXPECT_EQ(t.valid, (std::vector<std::u16string>{u"原理图"}));
  EXPECT_TRUE(t.pseudo_spans.empty());
}

// With a count for it, pseudo-text is counted as spans: the n-grams inside
// each piece, none with a sentence mark, in both directions.
TEST(CharLmCorpus, PseudoTextCountsAsSpansWithoutSentenceMarks) {
  auto t = read_training_clauses(
      "train\tmanpages-zh:a.1\t一个文件\n"
      "train\tpseudo-libime:3\t今天天气\n"
      "train\tpseudo-libime\t今天天气\n"
      "valid-general\tpseudo-libime:4\t明天\n",
      4, 0.5);
  ASSERT_EQ(t.pseudo_spans.size(), 2u);
  EXPECT_EQ(t.pseudo_spans[0].text, u"今天天气");
  EXPECT_DOUBLE_EQ(t.pseudo_spans[1].count, 0.5);
  EXPECT_EQ(t.pseudo, 0);
  ASSERT_EQ(t.train.size(), 1u);
  TkxCharLmCorpus c;
  c.clauses = t.train;
  c.spans = t.pseudo_spans;
  const TkxCharNgramModel forward = count_char_lm_corpus(c, false);
  EXPECT_DOUBLE_EQ(forward.count(u"今天天气"), 1.0);
  EXPECT_DOUBLE_EQ(forward.count(u"天"), 2.0);
  EXPECT_DOUBLE_EQ(forward.count(u"\u0002\u0002\u0002今"), 0.0);
  EXPECT_DOUBLE_EQ(forward.count(u"气\u0003"), 0.0);
  EXPECT_DOUBLE_EQ(forward.count(u"\u0002\u0002\u0002一"), 4.0);  // the real clause keeps its marks
  EXPECT_DOUBLE_EQ(forward.count(u"明"), 0.0);                    // held out
  const TkxCharNgramModel reverse = count_char_lm_corpus(c, true);
  EXPECT_DOUBLE_EQ(reverse.count(u"气天天今"), 1.0);
  EXPECT_DOUBLE_EQ(reverse.count(u"\u0002\u0002\u0002气"), 0.0);
}

// The probabilities a history's rows give every character, by the reader's
// back-off recursion, sum to one.
TEST(CharNgramKneserNey, EveryHistoryDistributionSumsToOne) {
  TkxCharLmCorpus c = pairs_of({{u"我", u"吃", u"苹果"},
                                {u"他", u"吃", u"苹果"},
                                {u"我", u"吃", u"饭"},
                                {u"我们", u"吃", u"饭"},
                                {u"他们", u"喝", u"水"},
                                {u"我", u"喝", u"水"}},
                               3);
  TkxCharNgramOptions o;
  o.min_count[2] = o.min_count[3] = o.min_count[4] = 0;
  const auto rows = c.corpus_pairs.empty() ? std::vector<TkxCharNgramRow>() : count_char_lm_corpus(c, false).build(o);
  const auto map = by_ngram(rows);
  std::set<char16_t> vocabulary;
  for (const auto& r : rows)
    if (r.ngram.size() == 1 && r.ngram[0] != k_char_lm_start) vocabulary.insert(r.ngram[0]);
  ASSERT_GT(vocabulary.size(), 8u);
  auto log10p = [&](const std::u16string& history, char16_t w) {
    // The reader's recursion for one position after `history` (3 units).
    std::u16string t = history + w;
    auto find = [&](std::size_t from, std::size_t len) -> const TkxCharNgramRow* {
      auto it = map.find(t.substr(from, len));
      return it == map.end() ? nullptr : &it->second;
    };
    auto bo = [&](std::size_t from, std::size_t len) { return find(from, len) ? find(from, len)->backoff : 0; };
    if (auto g = find(0, 4)) return g->score / 1000.0;
    if (auto g = find(1, 3)) return (g->score + bo(0, 3)) / 1000.0;
    if (auto g = find(2, 2)) return (g->score + bo(1, 2) + bo(0, 3)) / 1000.0;
    return (find(3, 1)->score + bo(2, 1) + bo(1, 2) + bo(0, 3)) / 1000.0;
  };
  for (const std::u16string h : {u"\u0002\u0002\u0002", u"\u0002我吃", u"他吃苹", u"吃苹果", u"我们吃", u"水喝我"}) {
    double sum = 0;
    for (char16_t w : vocabulary) sum += std::pow(10.0, log10p(h, w));
    EXPECT_NEAR(sum, 1.0, 0.01) << u8(h);
  }
}

// A history whose longer continuations come only from a pruned list of
// triples keeps its real count: the listed continuation is not taken as
// nearly certain.
TEST(CharNgramKneserNey, TriplesDoNotMakeTheirContinuationsCertain) {
  TkxCharLmCorpus c;
  c.model_pairs = {{u"<s>", u"中国", 100}, {u"中国", u"的", 100}, {u"的", u"书", 10},
                   {u"的", u"人", 90},     {u"书", u"</s>", 10},  {u"人", u"</s>", 90}};
  c.model_triples = {{u"中国", u"的", u"书", 10}};
  TkxCharNgramOptions o;
  o.min_count[2] = o.min_count[3] = o.min_count[4] = 0;
  const auto map = by_ngram(count_char_lm_corpus(c, false).build(o));
  ASSERT_TRUE(map.count(u"中国的书"));
  // Counted against its ten listed continuations alone it would be near
  // one; against the hundred times 中国的 was seen, well below.
  EXPECT_LT(map.at(u"中国的书").score, -100);
  EXPECT_GT(map.at(u"中国的书").score, -1000);
}

// On text the dictionary alone never shows, the model counted from running
// text wins: words in new combinations, seen pairs across their boundary.
TEST(CharNgramKneserNey, HeldOutPerplexityBeatsTheWordOnlyModel) {
  const std::vector<std::vector<std::u16string>> text = {
      {u"我们", u"今天", u"去", u"学校"}, {u"他们", u"明天", u"去", u"公司"}, {u"我们", u"明天", u"在", u"学校"},
      {u"你", u"今天", u"在", u"公司"},   {u"他们", u"去", u"学校", u"吃饭"}, {u"我", u"在", u"公司", u"吃饭"},
      {u"你们", u"今天", u"去", u"吃饭"}, {u"我们", u"在", u"家", u"吃饭"}};
  TkxCharLmCorpus c = pairs_of(text, 20);
  std::set<std::u16string> words;
  for (const auto& s : text) words.insert(s.begin(), s.end());
  for (const auto& w : words) c.words.push_back({w, 10});
  TkxCharNgramOptions o;
  o.min_count[2] = o.min_count[3] = o.min_count[4] = 1;
  const auto running = count_char_lm_corpus(c, false).build(o);

  TkxCharNgramModel word_only;
  for (const auto& w : c.words) word_only.add_text(w.text, w.count);
  TkxCharNgramOptions old_options = o;
  old_options.estimate = TkxCharLmEstimate::absolute_discount;
  const auto old_rows = word_only.build(old_options);

  const std::vector<std::u16string> held_out = {u"他们今天在学校", u"你们明天去公司", u"我今天在家吃饭", u"他们在公司"};
  const TkxPerplexity before = char_lm_perplexity(old_rows, held_out);
  const TkxPerplexity after = char_lm_perplexity(running, held_out);
  std::printf("held-out perplexity: dictionary words only %.2f, running text %.2f (%lld positions)\n",
              before.perplexity, after.perplexity, static_cast<long long>(after.positions));
  EXPECT_EQ(after.positions, 30);
  EXPECT_EQ(after.unknown_characters, 0);
  EXPECT_LT(after.perplexity, before.perplexity);
  // A cross-word n-gram the dictionary never holds has its own probability.
  const auto map = by_ngram(running);
  ASSERT_TRUE(map.count(u"天去"));
  EXPECT_GT(map.at(u"天去").score, -3000);
  EXPECT_EQ(by_ngram(old_rows).count(u"天去"), 0u);
}

// A word pair weighs the n-grams across its boundary by how often it was
// seen, at the rate the same history's continuations in running text turn
// occurrences into left neighbours: the store's reading of 睡 after 早点, a
// pair seen forty times, beats 水, never seen after 早点 however common 点水
// is after other characters. Counted as one left neighbour, the pair lost
// to the order below.
TEST(CharNgramKneserNey, PairsWeighTheirBoundaryByTheirCount) {
  TkxCharLmCorpus c;
  c.model_pairs = {{u"早点", u"睡", 40}, {u"早点", u"走", 20}};
  for (const std::u16string left : {u"喝", u"加", u"多", u"买", u"倒", u"少", u"放", u"要"})
    c.clauses.push_back({left + u"点水", 1});
  for (const std::u16string clause : {u"你早点到", u"我早点来", u"就早点回", u"他早点来"})
    c.clauses.push_back({clause, 1});
  for (const TkxSpanStartCounts counts : {TkxSpanStartCounts::trigrams, TkxSpanStartCounts::bigrams_and_trigrams}) {
    TkxCharNgramOptions o;
    o.min_count[2] = o.min_count[3] = o.min_count[4] = 0;
    o.span_starts = counts;
    const auto map = by_ngram(count_char_lm_corpus(c, false).build(o));
    // The reader's log-likelihood of w after the history 早点 (no character
    // before it), as the store's back-off recursion gives it.
    const auto after_zaodian = [&](char16_t w) {
      const auto score = [&](const std::u16string& g) { return map.count(g) ? map.at(g).score : -30000; };
      const auto backoff = [&](const std::u16string& h) { return map.count(h) ? map.at(h).backoff : 0; };
      const std::u16string tri = std::u16string(u"早点") + w;
      if (map.count(tri)) return score(tri);
      const std::u16string bi = std::u16string(u"点") + w;
      if (map.count(bi)) return score(bi) + backoff(u"早点");
      return score(std::u16string(1, w)) + backoff(u"点") + backoff(u"早点");
    };
    ASSERT_TRUE(map.count(u"早点睡"));
    ASSERT_FALSE(map.count(u"早点水"));
    EXPECT_GT(after_zaodian(u'睡'), after_zaodian(u'水') + 300);
    // The pair's own continuation still leads the pairs seen less often.
    EXPECT_GT(after_zaodian(u'睡'), after_zaodian(u'走'));
  }
}

TEST(CharNgramKneserNey, PrunedRowsKeepTheirHistoriesAndFrequentContinuationsWin) {
  TkxCharLmCorpus c = pairs_of({{u"中国", u"的"}, {u"中国", u"银行"}, {u"美国", u"的"}, {u"我", u"的"}}, 50);
  c.corpus_pairs.push_back({u"中国", u"的", 400});
  c.corpus_pairs.push_back({u"国", u"银", 2});
  TkxCharNgramOptions o;  // the default minimum counts
  const auto rows = count_char_lm_corpus(c, false).build(o);
  const auto map = by_ngram(rows);
  for (const auto& r : rows) {
    if (r.ngram.size() < 2) continue;
    EXPECT_TRUE(map.count(r.ngram.substr(0, r.ngram.size() - 1))) << u8(r.ngram);
  }
  ASSERT_TRUE(map.count(u"国的") && map.count(u"国银"));
  EXPECT_GT(map.at(u"国的").score, map.at(u"国银").score);
  EXPECT_GT(char_lm_sentence_score(map, u"中国的"), char_lm_sentence_score(map, u"中的国"));
}

}  // namespace
}  // namespace kx
