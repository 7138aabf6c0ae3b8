#include "engine/page/kx_page_word_sentence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/page/testing/kx_page_frame_fixture.h"
#include "engine/page/kx_page_word_reading.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/roads/kx_roads_word_reading.h"
#include "input/kx_pinyin_parser.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using testing::base_char_ngrams;

// shi'yong'qi'you: read by word weights alone 试用期+有 (900 + 1300 less two
// segments) beats 使用+汽油 (700 + 450 less two) by 1,050; the character
// n-grams below know 使用, 用汽 and 汽油, and make 有 after 期 rare.
std::vector<TkxFixtureWord> sentence_words() {
  return {
      {u"shi", u"使", 500},       {u"shi", u"试", 400},     {u"yong", u"用", 800},          {u"qi", u"期", 400},
      {u"qi", u"汽", 300},        {u"you", u"有", 1300},    {u"you", u"油", 400},           {u"shiyong", u"使用", 700},
      {u"shiyong", u"试用", 650}, {u"qiyou", u"汽油", 450}, {u"shiyongqi", u"试用期", 900}, {u"le", u"了", 900}};
}

const std::u16string kStart = u"\u0002";
const std::u16string kEnd = u"\u0003";

TkxFixtureTable sentence_char_ngrams() {
  std::vector<TkxFixtureRow> rows = {{u"使", -3000, 0},  {u"试", -3000, 0},  {u"用", -3000, 0},  {u"期", -3000, 0},
                                     {u"汽", -3000, 0},  {u"油", -3000, 0},  {u"有", -8000, 0},  {kEnd, -800, 0},
                                     {u"使用", -300, 0}, {u"试用", -500, 0}, {u"用期", -500, 0}, {u"用汽", -1500, 0},
                                     {u"汽油", -300, 0}};
  return base_char_ngrams(std::move(rows));
}

std::vector<std::u16string> syllables_of(const char16_t* key) {
  std::vector<std::u16string> out;
  for (const TkxPinyinSyllable& s : TkxPinyinParser().parse(key)) out.push_back(s.text);
  return out;
}

// A store of the words above, with or without the character n-grams above
// (or with others).
struct TkxSentenceStore {
  explicit TkxSentenceStore(bool char_ngrams, std::vector<TkxFixtureRow> other_ngrams = {}) {
    std::vector<TkxFixtureWord> words = sentence_words();
    std::vector<TkxFixtureTable> tables;
    if (!other_ngrams.empty()) {
      tables.push_back(base_char_ngrams(std::move(other_ngrams)));
    } else if (char_ngrams) {
      tables.push_back(sentence_char_ngrams());
    }
    files.write_base(TkxFixtureBase{std::move(words), std::move(tables)});
    dict = std::make_unique<TkxSqliteDictionary>(files.base_path(), files.user_path(), false);
    EXPECT_TRUE(dict->open());
  }

  TkxFixtureDictionary files;
  std::unique_ptr<TkxSqliteDictionary> dict;
};

// The search over every split: word weights alone read 试用期+有; the
// character n-grams, which weigh how the words join, turn it to 使用+汽油.
// Every sentence found spells the syllables, best first, one entry a text.
TEST(PageWordSentence, TheCharacterNgramsWeighHowTheWordsJoin) {
  for (const bool ngrams : {false, true}) {
    TkxSentenceStore store(ngrams);
    std::vector<TkxWordSentence> found;
    ASSERT_TRUE(best_word_sentences(*store.dict, syllables_of(u"shiyongqiyou"), u"", found)) << ngrams;
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().text, ngrams ? u"使用汽油" : u"试用期有") << ngrams;
    EXPECT_EQ(found.front().path, ngrams ? u"使用\u0003汽油" : u"试用期\u0003有") << ngrams;
    EXPECT_EQ(found.front().words, 2) << ngrams;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(count_text_units(found[i].text), 4) << u8(found[i].text);
      if (i > 0) {
        EXPECT_GE(found[i - 1].score, found[i].score) << u8(found[i].text);
      }
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(found[i].text, found[j].text);
    }
    if (!ngrams) {
      // Twice the words' weights less a segment each, nothing else.
      EXPECT_EQ(found.front().score, 2 * (900 + 1300 - 2 * kWordSentenceSegmentCost));
      EXPECT_EQ(found.front().longest_word, 3);
      EXPECT_EQ(found.front().lightest_word, 900);
    }
  }
}

// A sentence's characters are scored from the start of a sentence to its
// end by the store's back-off over n-grams of up to four characters: 使 by
// the four-gram of the start, 用 by a three-gram and its history's back-off,
// the end by a two-gram and both histories' back-offs (-100, -207 and -324),
// the words by 使用 alone (700 less a segment, twice).
TEST(PageWordSentence, TheCharactersAreScoredByTheLongestNgramsTheStoreHolds) {
  const std::u16string S = kStart;
  TkxSentenceStore store(true, {{u"使", -1000, 0},
                                {u"用", -1000, 0},
                                {kEnd, -800, 0},
                                {S + u"使", -500, -3},
                                {S + S + u"使", -400, -7},
                                {S + S + S + u"使", -100, 0},
                                {u"使用", -250, -11},
                                {S + u"使用", -200, -13},
                                {u"用" + kEnd, -300, 0}});
  std::vector<TkxWordSentence> found;
  ASSERT_TRUE(best_word_sentences(*store.dict, syllables_of(u"shiyong"), u"使用", found));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().path, u"使用");
  EXPECT_EQ(found.front().score, 2 * (700 - kWordSentenceSegmentCost) - 100 - 207 - 324);
}

// A given text reads as the likeliest split that spells it; a text no
// entries spell, or of another length, reads as no sentence; a key without
// entries for a syllable has none at all.
TEST(PageWordSentence, ATextReadsAsItsLikeliestSplit) {
  TkxSentenceStore store(true);
  struct Case {
    const char* note;
    const char16_t* key;
    std::u16string text;
    std::u16string path;  // empty: no sentence
  };
  const Case cases[] = {
      {"a reading of two words", u"shiyongqiyou", u"试用期有", u"试用期\u0003有"},
      {"a word and characters", u"shiyongqiyou", u"使用汽有", u"使用\u0003汽\u0003有"},
      {"a character no entry spells", u"shiyongqiyou", u"使用汽水", u""},
      {"a shorter text", u"shiyongqiyou", u"使用", u""},
      {"a syllable without entries", u"shiyongqiyouma", u"", u""},
  };
  for (const Case& c : cases) {
    std::vector<TkxWordSentence> found;
    const bool read = best_word_sentences(*store.dict, syllables_of(c.key), c.text, found);
    EXPECT_EQ(read, !c.path.empty()) << c.note;
    if (!read) continue;
    ASSERT_FALSE(found.empty()) << c.note;
    EXPECT_EQ(found.front().text, c.text) << c.note;
    EXPECT_EQ(found.front().path, c.path) << c.note;
  }
}

// The search tries the eight heaviest words of a span: the word of yi'chu
// the n-grams know is read wherever it stands among them (移除, the sixth,
// as in the dictionary), and not from the ninth down (the heaviest is then
// read).
TEST(PageWordSentence, TheSearchTriesTheEightHeaviestWordsOfASpan) {
  // Heaviest first; the last two share no character with the others.
  const std::u16string words[] = {u"一处", u"一出", u"溢出", u"益处", u"衣橱", u"移除", u"役畜", u"以储", u"宜楚"};
  constexpr std::size_t kTried = 8;
  for (std::size_t rank = 0; rank < std::size(words); ++rank) {
    std::vector<TkxFixtureWord> entries;
    for (std::size_t i = 0; i < std::size(words); ++i)
      entries.push_back({u"yichu", words[i], static_cast<std::int32_t>(900 - 50 * i)});
    const std::u16string& known = words[rank];
    ASSERT_EQ(known.size(), 2u);
    std::vector<TkxFixtureTable> tables = {base_char_ngrams(
        {{known.substr(0, 1), -1000, 0}, {known.substr(1, 1), -1000, 0}, {known, -200, 0}, {kEnd, -800, 0}})};
    TkxFixtureDictionary files;
    files.write_base(TkxFixtureBase{std::move(entries), std::move(tables)});
    TkxSqliteDictionary dict(files.base_path(), files.user_path(), false);
    ASSERT_TRUE(dict.open());
    std::vector<TkxWordSentence> found;
    ASSERT_TRUE(best_word_sentences(dict, syllables_of(u"yichu"), u"", found)) << rank;
    ASSERT_FALSE(found.empty()) << rank;
    EXPECT_EQ(found.front().text, rank < kTried ? known : words[0]) << "rank " << rank + 1;
    const bool tried =
        std::any_of(found.begin(), found.end(), [&](const TkxWordSentence& w) { return w.text == known; });
    EXPECT_EQ(tried, rank < kTried) << "rank " << rank + 1;
  }
}

// Sentences of equal score keep the order the search reached them in, and
// the beam keeps the earliest of them: with five characters of yi of one
// weight and no n-grams, every reading of yi'yi ties, and the eight kept are
// the five after the first character, then three after the second (each
// extension tries every sentence of the boundary before the next word).
TEST(PageWordSentence, EqualSentencesStayInTheOrderTheyWereReached) {
  const std::u16string chars[] = {u"一", u"以", u"已", u"衣", u"医"};
  std::vector<TkxFixtureWord> entries;
  for (const std::u16string& c : chars) entries.push_back({u"yi", c, 500});
  TkxFixtureDictionary files;
  files.write_base(TkxFixtureBase{std::move(entries), {}});
  TkxSqliteDictionary dict(files.base_path(), files.user_path(), false);
  ASSERT_TRUE(dict.open());
  std::vector<TkxWordSentence> one;
  ASSERT_TRUE(best_word_sentences(dict, syllables_of(u"yi"), u"", one));
  ASSERT_EQ(one.size(), std::size(chars));
  std::vector<std::u16string> expected;
  for (std::size_t w = 0; expected.size() < kWordSentenceBeam; ++w)
    for (std::size_t f = 0; f < one.size() && expected.size() < kWordSentenceBeam; ++f)
      expected.push_back(one[f].text + one[w].text);
  std::vector<TkxWordSentence> two;
  ASSERT_TRUE(best_word_sentences(dict, syllables_of(u"yiyi"), u"", two));
  ASSERT_EQ(two.size(), expected.size());
  for (std::size_t i = 0; i < two.size(); ++i) {
    EXPECT_EQ(two[i].text, expected[i]) << i;
    EXPECT_EQ(two[i].score, two.front().score) << i;
    EXPECT_EQ(two[i].path, two[i].text.substr(0, 1) + u"\u0003" + two[i].text.substr(1)) << i;
  }
}

// The sentences of the keys a composition passes through, each read
// through one memo of the n-grams and windows, come out as those read
// afresh, score for score; the memo is what later keys read: filled from the
// store with n-grams, it answers for a store without them.
TEST(PageWordSentence, AMemoOfTheNgramsAnswersAsTheStoreDid) {
  TkxSentenceStore store(true);
  struct Read {
    const char16_t* key;
    std::u16string text;
  };
  const Read reads[] = {{u"shiyong", u""},
                        {u"shiyongqi", u""},
                        {u"shiyongqiyou", u""},
                        {u"shiyongqiyou", u"试用期有"},
                        {u"shiyongqiyou", u"使用汽有"},
                        {u"shiyongqiyou", u""}};
  TkxWordSentenceGrams memo;
  for (const Read& r : reads) {
    std::vector<TkxWordSentence> fresh;
    std::vector<TkxWordSentence> kept;
    ASSERT_TRUE(best_word_sentences(*store.dict, syllables_of(r.key), r.text, fresh)) << u8(r.key);
    ASSERT_TRUE(best_word_sentences(*store.dict, syllables_of(r.key), r.text, kept, &memo)) << u8(r.key);
    ASSERT_EQ(kept.size(), fresh.size()) << u8(r.key);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(kept[i].text, fresh[i].text) << u8(r.key);
      EXPECT_EQ(kept[i].path, fresh[i].path) << u8(r.key);
      EXPECT_EQ(kept[i].score, fresh[i].score) << u8(r.key);
    }
  }
  EXPECT_FALSE(memo.m_windows.empty());
  EXPECT_FALSE(memo.m_grams.empty());
  // 使用 is held, with its score.
  ASSERT_EQ(memo.m_grams.count(u"使用"), 1u);
  EXPECT_TRUE(memo.m_grams.at(u"使用").held);
  EXPECT_EQ(memo.m_grams.at(u"使用").score, -300);

  TkxSentenceStore bare(false);
  std::vector<TkxWordSentence> found;
  ASSERT_TRUE(best_word_sentences(*bare.dict, syllables_of(u"shiyongqiyou"), u"", found, &memo));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().text, u"使用汽油");
}

// The store's answers through a provider whose exact entries can lose one
// text and whose n-grams can fail, between one search and the next (as a
// user word removed or a store that cannot read its table).
class TkxChangingStore final : public TkxDictionaryProvider {
 public:
  explicit TkxChangingStore(TkxDictionaryProvider& store) : m_store(store) {}
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    return m_store.lookup(pinyin, results);
  }
  bool lookup_exact_full_pinyin(const std::u16string& pinyin, TkxCandidateList& results) override {
    if (!m_store.lookup_exact_full_pinyin(pinyin, results)) return false;
    std::erase_if(results, [&](const TkxCandidate& c) { return !hidden.empty() && trim(c.text) == hidden; });
    return true;
  }
  bool get_char_lm_parameters(const StringArray& ngrams, IntArray& scores, IntArray& backoffs,
                              bool reverse_model) override {
    return !ngrams_fail && m_store.get_char_lm_parameters(ngrams, scores, backoffs, reverse_model);
  }
  std::u16string hidden;
  bool ngrams_fail = false;

 private:
  TkxDictionaryProvider& m_store;
};

// The keys of a composition read through one memo, which carries the beams
// of one search over every split into the next, come out as each read
// afresh, field for field: as the key grows, shrinks, changes a syllable in
// its middle or at its start, when a span's words change under the same
// syllables, and after a search whose n-grams the store could not answer.
TEST(PageWordSentence, TheBeamsCarriedToTheNextKeyReadAsAFreshSearch) {
  TkxSentenceStore store(true);
  TkxChangingStore changing(*store.dict);
  struct Step {
    const char16_t* key;
    std::u16string hidden;
    bool ngrams_fail;
  };
  const Step steps[] = {
      {u"shiyong", u"", false},           {u"shiyongqi", u"", false},
      {u"shiyongqiyou", u"", false},      {u"shiyongqiyoule", u"", false},
      {u"shiyongqiyou", u"", false},      {u"shiyongyouqi", u"", false},
      {u"shiqiyongyou", u"", false},      {u"yongshiqiyou", u"", false},
      {u"shiyongqiyou", u"", false},      {u"shiyongqiyoule", u"使用", false},
      {u"shiyongqiyoule", u"", false},    {u"shiyongqiyou", u"期", false},
      {u"youqishiyong", u"", true},       {u"youqishiyongqi", u"", false},
      {u"shiyongqiyouleyou", u"", false},
  };
  TkxWordSentenceGrams memo;
  for (const Step& step : steps) {
    const std::string note = u8(step.key) + (step.hidden.empty() ? "" : " without " + u8(step.hidden)) +
                             (step.ngrams_fail ? ", n-grams failing" : "");
    changing.hidden = step.hidden;
    changing.ngrams_fail = step.ngrams_fail;
    std::vector<TkxWordSentence> kept;
    best_word_sentences(changing, syllables_of(step.key), u"", kept, &memo);
    // Where the store fails, a search through the memo reads the n-grams
    // it holds and a fresh one none: only the next step is compared.
    if (step.ngrams_fail) continue;
    std::vector<TkxWordSentence> fresh;
    ASSERT_TRUE(best_word_sentences(changing, syllables_of(step.key), u"", fresh)) << note;
    ASSERT_EQ(kept.size(), fresh.size()) << note;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(kept[i].text, fresh[i].text) << note << " #" << i;
      EXPECT_EQ(kept[i].path, fresh[i].path) << note << " #" << i;
      EXPECT_EQ(kept[i].score, fresh[i].score) << note << " #" << i;
      EXPECT_EQ(kept[i].words, fresh[i].words) << note << " #" << i;
      EXPECT_EQ(kept[i].longest_word, fresh[i].longest_word) << note << " #" << i;
      EXPECT_EQ(kept[i].lightest_word, fresh[i].lightest_word) << note << " #" << i;
    }
  }
}

// A store that cannot answer (no n-gram table) leaves nothing in the memo,
// so a store that can is asked afresh through it; a memo past its bound is
// emptied before the next search.
TEST(PageWordSentence, TheMemoKeepsOnlyAnswersAndStaysBounded) {
  TkxWordSentenceGrams memo;
  TkxSentenceStore bare(false);
  std::vector<TkxWordSentence> found;
  ASSERT_TRUE(best_word_sentences(*bare.dict, syllables_of(u"shiyongqiyou"), u"", found, &memo));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().text, u"试用期有");
  EXPECT_TRUE(memo.m_windows.empty());
  EXPECT_TRUE(memo.m_grams.empty());

  for (std::size_t i = 0; i <= kWordSentenceGramsMemoLimit; ++i)
    memo.m_windows.emplace(u"w" + int_to_text(static_cast<std::int64_t>(i)), 0);
  TkxSentenceStore store(true);
  ASSERT_TRUE(best_word_sentences(*store.dict, syllables_of(u"shiyongqiyou"), u"", found, &memo));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().text, u"使用汽油");
  EXPECT_EQ(memo.m_windows.count(u"w0"), 0u);
  EXPECT_LT(memo.m_windows.size(), kWordSentenceGramsMemoLimit);
}

// The choice against the page's top: the sentence takes a top read as a
// clearly less likely sentence or as none, and a head (no full-length top)
// where its words weigh enough; it leaves a top that is itself the sentence,
// one within the margin, a head above a sentence with a light word (汽油,
// 450), and gives way to the user's penalty.
TEST(PageWordSentence, TheSentenceTakesATopItClearlyBeats) {
  struct Case {
    const char* note;
    const char16_t* key;
    std::u16string top;
    std::int64_t margin;
    bool penalised;
    std::u16string chosen;  // empty: none
  };
  // 使用汽油 beats 试用期有 by 2,400 weight units: 1,050 fewer by the words,
  // 6,900 more by the n-grams (half of that, 3,450).
  const Case cases[] = {
      {"a less likely top", u"shiyongqiyou", u"试用期有", 2300, false, u"使用汽油"},
      {"within the margin", u"shiyongqiyou", u"试用期有", 2400, false, u""},
      {"the top is the sentence", u"shiyongqiyou", u"使用汽油", 0, false, u""},
      {"a top no entries spell", u"shiyongqiyou", u"使用汽水", 10000, false, u"使用汽油"},
      {"a head above words of weight", u"shiyongqi", u"", 10000, false, u"试用期"},
      {"a head above a light word", u"shiyongqiyou", u"", 0, false, u""},
      {"the user penalised it", u"shiyongqiyou", u"试用期有", 0, true, u""},
  };
  for (const Case& c : cases) {
    TkxSentenceStore store(true);
    if (c.penalised) store.dict->record_candidate_penalty(c.key, u"使用汽油");
    TkxWordSentence chosen;
    EXPECT_EQ(choose_word_sentence_top(*store.dict, c.key, syllables_of(c.key), c.top, c.margin, chosen),
              !c.chosen.empty())
        << c.note;
    if (!c.chosen.empty()) {
      EXPECT_EQ(chosen.text, c.chosen) << c.note;
    }
  }
}

// An engine over the store, debug mode pinned.
struct TkxSentenceEngine {
  explicit TkxSentenceEngine(bool debug_mode, std::vector<TkxFixtureRow> other_ngrams = {})
      : store(true, std::move(other_ngrams)) {
    engine = testing::make_pinned_engine(candidate_pipeline(), debug_mode, std::move(store.dict));
  }

  TkxCandidateList type(const std::u16string& keys) { return testing::typed_candidates(*engine, keys); }

  TkxSentenceStore store;
  std::unique_ptr<TkxEngine> engine;
};

// The page step on a page the lookup leaves: the sentence goes on top and
// into the list (the top goes second), and Space commits it; a user word,
// a top the user chose before, a later page and a key of two syllables stay
// as they are.
TEST(PageWordSentence, ThePageStepPutsTheSentenceOnTop) {
  const testing::TkxPageStepCase cases[] = {
      {"a less likely top",
       u"shiyongqiyou",
       {rule_candidate(u"试用期有", 900), rule_candidate(u"试用期", 800)},
       {u"使用汽油", u"试用期有", u"试用期"}},
      {"a user word on top",
       u"shiyongqiyou",
       {user_candidate(u"试用期有", 900), rule_candidate(u"试用期", 800)},
       {u"试用期有", u"试用期"}},
      {"a later page",
       u"shiyongqiyou",
       {rule_candidate(u"试用期有", 900), rule_candidate(u"试用期", 800)},
       {u"试用期有", u"试用期"},
       true},
      {"two syllables", u"qiyou", {rule_candidate(u"汽有", 900), rule_candidate(u"汽油", 800)}, {u"汽有", u"汽油"}},
  };
  for (const bool debug : {false, true}) {
    for (const testing::TkxPageStepCase& c : cases) {
      TkxSentenceEngine fx(debug);
      TkxEngineState& e = engine_state(*fx.engine);
      const testing::TkxPlacementRun run = c.check<place_word_sentence_top>(e);
      if (c.changes()) {
        EXPECT_EQ(run.sources, (TkxIntArray{2, 0, 1})) << c.note;
        ASSERT_EQ(e.candidates.m_candidates.size(), 3u) << c.note;
        EXPECT_EQ(e.candidates.m_candidates.back().text, u"使用汽油") << c.note;
      }
      EXPECT_EQ(run.placed.reading, c.changes() ? u"使用\u0003汽油" : u"") << c.note;
      EXPECT_FALSE(run.placed.second) << c.note;
    }
  }
}

// With a judge of the characters (the character model), its gain of the
// sentence over the top is added to the words and the n-grams, in the
// n-grams' units (1000 / ln 10 per factor of e), against the same margin:
// 使用汽油 leads 试用期有 by 4,800 in halves of a weight unit (2,400 weight
// units, see above). The judge is asked once, with the top and then the
// beam's sentences; one that cannot answer leaves the words and the n-grams alone,
// and a head on top is weighed without it. Asked for a second place, the
// sentence that only the judge's evidence keeps below the top is chosen for
// it; one the words and the n-grams leave within the margin is not.
TEST(PageWordSentence, TheJudgesGainIsAddedToTheWordsAndTheNgrams) {
  struct Case {
    const char* note;
    std::int64_t margin;
    double gain;
    bool answers;
    bool chosen;
    bool second;  // chosen for the second place instead
  };
  const Case cases[] = {
      {"the judge agrees with the n-grams", 2300, 3.0, true, true, false},
      {"the judge against, within the n-grams' lead", 2000, -1.0, true, true, false},
      {"the judge against, past the n-grams' lead", 2300, -1.0, true, false, true},
      {"the judge tips a lead within the margin", 2400, 0.01, true, true, false},
      {"no gain leaves the lead within the margin", 2400, 0.0, true, false, false},
      {"a judge that cannot answer", 2300, -100.0, false, true, false},
      {"a judge that cannot answer, within the margin", 2400, 100.0, false, false, false},
  };
  for (const Case& c : cases) {
    for (const bool ask_second : {false, true}) {
      TkxSentenceStore store(true);
      std::vector<std::pair<std::u16string, std::vector<std::u16string>>> asked;
      const TkxSentenceTextGain judge = [&](const std::u16string& top, const std::vector<std::u16string>& sentences,
                                            std::vector<double>& gains) {
        asked.emplace_back(top, sentences);
        // The case's gain is the first sentence's; the rest of the beam the
        // judge reads as far less likely, so it never lifts one of them.
        gains.clear();
        for (const std::u16string& s : sentences) gains.push_back(s == u"使用汽油" ? c.gain : -1000.0);
        return c.answers;
      };
      TkxWordSentence chosen;
      bool second = !c.second;
      const bool expected = c.chosen || (ask_second && c.second);
      EXPECT_EQ(choose_word_sentence_top(*store.dict, u"shiyongqiyou", syllables_of(u"shiyongqiyou"), u"试用期有",
                                         c.margin, chosen, nullptr, nullptr, &judge, ask_second ? &second : nullptr),
                expected)
          << c.note << ask_second;
      if (expected) {
        EXPECT_EQ(chosen.text, u"使用汽油") << c.note << ask_second;
      }
      if (ask_second) {
        EXPECT_EQ(second, c.second) << c.note;
      }
      // One call: the top, then the beam's sentences best first, the top
      // not among them.
      ASSERT_EQ(asked.size(), 1u) << c.note;
      EXPECT_EQ(asked[0].first, u"试用期有") << c.note;
      ASSERT_FALSE(asked[0].second.empty()) << c.note;
      EXPECT_EQ(asked[0].second.front(), u"使用汽油") << c.note;
      EXPECT_EQ(std::count(asked[0].second.begin(), asked[0].second.end(), u"试用期有"), 0) << c.note;
    }
  }
  // A head on top: its words decide, the judge is not asked.
  TkxSentenceStore store(true);
  bool asked = false;
  const TkxSentenceTextGain judge = [&](const std::u16string&, const std::vector<std::u16string>& sentences,
                                        std::vector<double>& gains) {
    asked = true;
    gains.assign(sentences.size(), -100.0);
    return true;
  };
  TkxWordSentence chosen;
  ASSERT_TRUE(choose_word_sentence_top(*store.dict, u"shiyongqi", syllables_of(u"shiyongqi"), u"", 10000, chosen,
                                       nullptr, nullptr, &judge));
  EXPECT_EQ(chosen.text, u"试用期");
  EXPECT_FALSE(asked);
}

// The judge weighs the whole beam where the top is not its first sentence:
// it is asked once, with the top and every sentence of the beam but the top
// (and but those the user penalised), best first, and the sentence whose words, n-grams and gain together lead the
// top most takes it when that lead is past the margin, though the words and
// the n-grams alone put another first. shi'yong'qi'you'le reads first as
// 使用汽油了 and, a little below, 试用汽油了 (试用 is lighter than 使用, and
// rarer to the n-grams).
TEST(PageWordSentence, TheJudgeWeighsTheWholeBeam) {
  // A key of five syllables and one of four: the beam is weighed alike.
  for (const std::u16string& tail : {std::u16string(u"了"), std::u16string()}) {
    const std::u16string first = u"使用汽油" + tail;
    const std::u16string below = u"试用汽油" + tail;
    const std::u16string weak_top = u"试用期有" + tail;
    struct Case {
      const char* note;
      std::u16string top;
      double gain_below;  // the judge's gain of 试用汽油(了); every other sentence 0
      bool answers;
      bool penalise_below;
      std::int64_t margin;
      std::u16string chosen;     // empty: none
      std::u16string runner_up;  // the sentence to go below it; empty: none
    };
    // The words and the n-grams put the first some thousands of units above
    // the weak top: past a margin of 0, within one of 5,000 (twice that in
    // the sentence's units), which the judge's gain of 100 nats passes.
    const Case cases[] = {
        {"the judge lifts a sentence below the first", weak_top, 30.0, true, false, 0, below, first},
        {"lifted past a margin the first alone does not pass", weak_top, 100.0, true, false, 5000, below, u""},
        {"no gain: the first leads by all three", weak_top, 0.0, true, false, 0, first, u""},
        {"the top is the first: kept, the judge not asked", first, 30.0, true, false, 0, u"", u""},
        {"a judge that cannot answer: the first alone", weak_top, 30.0, false, false, 0, first, u""},
        {"a penalised sentence is not asked", weak_top, 30.0, true, true, 0, first, u""},
    };
    const std::u16string key = tail.empty() ? u"shiyongqiyou" : u"shiyongqiyoule";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.note) + (tail.empty() ? ", four syllables" : ", five syllables"));
      TkxSentenceStore store(true);
      if (c.penalise_below) store.dict->record_candidate_penalty(key, below);
      std::vector<TkxWordSentence> beam;
      ASSERT_TRUE(best_word_sentences(*store.dict, syllables_of(key.c_str()), u"", beam));
      ASSERT_GE(beam.size(), 3u);
      ASSERT_EQ(beam[0].text, first);
      std::vector<std::u16string> expected_asked;
      for (const TkxWordSentence& s : beam)
        if (s.text != c.top && !(c.penalise_below && s.text == below)) expected_asked.push_back(s.text);
      ASSERT_NE(std::find_if(beam.begin(), beam.end(), [&](const TkxWordSentence& s) { return s.text == below; }),
                beam.end());

      std::vector<std::pair<std::u16string, std::vector<std::u16string>>> asked;
      const TkxSentenceTextGain judge = [&](const std::u16string& top, const std::vector<std::u16string>& sentences,
                                            std::vector<double>& gains) {
        asked.emplace_back(top, sentences);
        gains.clear();
        for (const std::u16string& s : sentences) gains.push_back(s == below ? c.gain_below : 0.0);
        return c.answers;
      };
      TkxWordSentence chosen;
      TkxWordSentence runner_up;
      runner_up.text = u"stale";
      EXPECT_EQ(choose_word_sentence_top(*store.dict, key, syllables_of(key.c_str()), c.top, c.margin, chosen, nullptr,
                                         nullptr, &judge, nullptr, &runner_up),
                !c.chosen.empty());
      if (!c.chosen.empty()) {
        EXPECT_EQ(chosen.text, c.chosen);
      }
      EXPECT_EQ(runner_up.text, c.runner_up);
      if (c.top == first) {
        EXPECT_TRUE(asked.empty());
        continue;
      }
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].first, c.top);
      EXPECT_EQ(asked[0].second, expected_asked);
    }
  }
}

// The page step asks the model once, with the top and the
// beam after it, and puts the sentence the model lifts on top, the words'
// and the n-grams' first below it (the page's own entry moving up, never
// shown twice); when the model fails, the words
// and the n-grams place their first as before.
TEST(PageWordSentence, ThePageStepPutsTheModelsPickOnTop) {
  const TkxCandidateList rows = {rule_candidate(u"试用期有了", 900), rule_candidate(u"试用期", 800)};
  const TkxCandidateList lower = {rule_candidate(u"试用期有了", 900), rule_candidate(u"试用期", 800),
                                  rule_candidate(u"使用汽油了", 700)};
  const TkxCandidateList second = {rule_candidate(u"试用期有了", 900), rule_candidate(u"使用汽油了", 850),
                                   rule_candidate(u"试用期", 800)};
  struct Case {
    const char* note;
    bool model_fails;
    const TkxCandidateList& rows;
    std::vector<std::u16string> page;
  };
  const Case cases[] = {
      {"the model lifts a sentence below the first",
       false,
       rows,
       {u"试用汽油了", u"使用汽油了", u"试用期有了", u"试用期"}},
      {"lifted, the page's own first moves up", false, lower, {u"试用汽油了", u"使用汽油了", u"试用期有了", u"试用期"}},
      {"lifted over a page that shows the first second",
       false,
       second,
       {u"试用汽油了", u"使用汽油了", u"试用期有了", u"试用期"}},
      {"the model cannot answer", true, rows, {u"使用汽油了", u"试用期有了", u"试用期"}},
  };
  for (const Case& c : cases) {
    TkxSentenceEngine fx(false);
    TkxEngineState& e = engine_state(*fx.engine);
    auto lm = std::make_shared<testing::TkxFakeCharLm>();
    lm->default_logp = -40.0f;
    lm->logp_of[u"试用期有了"] = -30.0f;
    lm->logp_of[u"试用汽油了"] = -5.0f;
    if (c.model_fails) lm->failing_calls = {0};
    e.models.m_char_lm = lm;
    e.models.m_char_lm_long_enabled = true;
    const auto [changed, page, sources, placed] =
        testing::run_placement<place_word_sentence_top>(e, u"shiyongqiyoule", c.rows, false);
    EXPECT_TRUE(changed) << c.note;
    EXPECT_EQ(testing::candidate_texts(page), c.page) << c.note;
    EXPECT_TRUE(placed.placed) << c.note;
    EXPECT_EQ(placed.runner_up_placed, !c.model_fails) << c.note;
    ASSERT_EQ(lm->calls.size(), 1u) << c.note;
    const std::vector<std::u16string>& texts = lm->calls[0].texts;
    ASSERT_GE(texts.size(), 3u) << c.note;
    EXPECT_EQ(texts[0], u"试用期有了") << c.note;
    EXPECT_EQ(texts[1], u"使用汽油了") << c.note;
    EXPECT_EQ(lm->calls[0].min_count, static_cast<std::int32_t>(texts.size())) << c.note;
  }
}

// On the page, with the character model attached: the model's log-likelihood
// of the sentence less that of the top (after the left context) is added to
// the words and the n-grams, against the model's margin (twice 250). The
// n-grams and words put 使用汽油 4,800 above 试用期有, so the model keeps the
// top only with a loss of more than 4,300 / 434.29 = 9.90 nats; the sentence
// then goes second (moved up when the page shows it lower). With 有 made
// 4,400 likelier the n-grams and words lead by only 400, within the margin:
// the top stays, the sentence is not placed, unless the model's gain takes
// the lead past the margin.
TEST(PageWordSentence, WithTheModelTheModelsEvidenceIsAddedToTheNgrams) {
  const TkxCandidateList rows = {rule_candidate(u"试用期有", 900), rule_candidate(u"试用期", 800)};
  const TkxCandidateList lower = {rule_candidate(u"试用期有", 900), rule_candidate(u"试用期", 800),
                                  rule_candidate(u"使用汽油", 700)};
  const TkxCandidateList second = {rule_candidate(u"试用期有", 900), rule_candidate(u"使用汽油", 850),
                                   rule_candidate(u"试用期", 800)};
  struct Case {
    const char* note;
    float top_logp;  // the sentence scores -10
    bool model_fails;
    bool likelier_you;
    const TkxCandidateList& rows;
    std::vector<std::u16string> page;
    TkxIntArray sources;
    bool added;  // the sentence was added to the list
  };
  const std::vector<std::u16string> on_top = {u"使用汽油", u"试用期有", u"试用期"};
  const std::vector<std::u16string> kept_second = {u"试用期有", u"使用汽油", u"试用期"};
  const std::vector<std::u16string> unchanged = {u"试用期有", u"试用期"};
  const Case cases[] = {
      {"the model agrees with the n-grams", -20.0f, false, false, rows, on_top, {2, 0, 1}, true},
      {"the model prefers the top a little", -9.0f, false, false, rows, on_top, {2, 0, 1}, true},
      {"a loss of 9.8 nats leaves the sentence ahead", -0.2f, false, false, rows, on_top, {2, 0, 1}, true},
      {"the model keeps the top against the n-grams", 0.0f, false, false, rows, kept_second, {0, 2, 1}, true},
      {"kept by the model, the page's own entry moves up", 0.0f, false, false, lower, kept_second, {0, 2, 1}, false},
      {"kept by the model, already second", 0.0f, false, false, second, kept_second, {0, 1, 2}, false},
      {"the model cannot answer", 0.0f, true, false, rows, on_top, {2, 0, 1}, true},
      {"the n-grams keep the top", 0.0f, false, true, rows, unchanged, {0, 1}, false},
      {"the n-grams keep the top, the model cannot answer", -20.0f, true, true, rows, unchanged, {0, 1}, false},
      {"the model tips the n-grams' lead", -20.0f, false, true, rows, on_top, {2, 0, 1}, true},
  };
  for (const bool debug : {false, true}) {
    for (const Case& c : cases) {
      std::vector<TkxFixtureRow> ngrams;
      if (c.likelier_you) {
        for (TkxFixtureRow row : sentence_char_ngrams().rows) {
          if (std::get<std::u16string>(row[0].value) == u"有") row[1] = std::int64_t{-3600};
          ngrams.push_back(row);
        }
      }
      TkxSentenceEngine fx(debug, std::move(ngrams));
      TkxEngineState& e = engine_state(*fx.engine);
      auto lm = std::make_shared<testing::TkxFakeCharLm>();
      // The rest of the beam reads as far less likely than either.
      lm->default_logp = -40.0f;
      lm->logp_of[u"使用汽油"] = -10.0f;
      lm->logp_of[u"试用期有"] = c.top_logp;
      if (c.model_fails) lm->failing_calls = {0};
      e.models.m_char_lm = lm;
      e.models.m_char_lm_long_enabled = true;
      const bool changed = testing::candidate_texts(c.rows) != c.page;
      const auto [step_changed, page, sources, placed] =
          testing::run_placement<place_word_sentence_top>(e, u"shiyongqiyou", c.rows, false);
      EXPECT_EQ(step_changed, changed) << c.note;
      EXPECT_EQ(testing::candidate_texts(page), c.page) << c.note;
      EXPECT_EQ(sources, c.sources) << c.note;
      EXPECT_EQ(e.candidates.m_candidates.size(), c.rows.size() + (c.added ? 1u : 0u)) << c.note;
      if (c.added) {
        EXPECT_EQ(e.candidates.m_candidates.back().text, u"使用汽油") << c.note;
      }
      // What the pass placed, which its row notes: on top or second.
      EXPECT_EQ(placed.placed, changed) << c.note;
      if (changed) {
        EXPECT_EQ(placed.reading, u"使用\u0003汽油") << c.note;
        EXPECT_EQ(placed.second, c.page == kept_second) << c.note;
      }
      // One call: the top first, then the beam's sentences, its first (the
      // n-grams' pick) leading them.
      ASSERT_EQ(lm->calls.size(), 1u) << c.note;
      const std::vector<std::u16string>& texts = lm->calls[0].texts;
      ASSERT_GE(texts.size(), 2u) << c.note;
      EXPECT_EQ(texts[0], u"试用期有") << c.note;
      EXPECT_EQ(texts[1], u"使用汽油") << c.note;
    }
  }
  // A head on top is no reading of the key to weigh.
  TkxSentenceEngine fx(false);
  TkxEngineState& e = engine_state(*fx.engine);
  auto lm = std::make_shared<testing::TkxFakeCharLm>();
  e.models.m_char_lm = lm;
  e.models.m_char_lm_long_enabled = true;
  const testing::TkxPlacementRun run =
      testing::run_placement<place_word_sentence_top>(e, u"shiyongqi", {rule_candidate(u"使用", 900, u"qi")}, false);
  EXPECT_TRUE(run.changed);
  ASSERT_FALSE(run.page.empty());
  EXPECT_EQ(run.page.front().text, u"试用期");
  EXPECT_TRUE(lm->calls.empty());
}

// Typed key by key, the key's first page shows the sentence first and Space
// commits it; once the user put another reading together from a head and its
// rest, that one comes first for the key the next time.
TEST(PageWordSentence, TheSentenceCommitsAndALearnedChoiceStaysFirst) {
  for (const bool debug : {false, true}) {
    TkxSentenceEngine fx(debug);
    TkxCandidateList page = fx.type(u"shiyongqiyou");
    ASSERT_FALSE(page.empty()) << debug;
    ASSERT_EQ(trim(page.front().text), u"使用汽油") << debug;
    ASSERT_TRUE(fx.engine->process_key(VK_SPACE, TkxKeyState{}));
    std::u16string committed;
    ASSERT_TRUE(fx.engine->commit_text(committed));
    EXPECT_EQ(committed, u"使用汽油") << debug;

    page = fx.type(u"shiyongqiyou");
    std::size_t head = page.size();
    for (std::size_t i = 0; i < page.size() && i < 9; ++i)
      if (trim(page[i].text) == u"试用期" && trim(page[i].comment) == u"you") head = i;
    ASSERT_LT(head, page.size()) << debug;
    ASSERT_TRUE(fx.engine->process_key(static_cast<std::uint16_t>(u'1' + head), TkxKeyState{}));
    page = fx.engine->get_candidates();
    ASSERT_FALSE(page.empty()) << debug;
    ASSERT_EQ(trim(page.front().text), u"有") << debug;
    ASSERT_TRUE(fx.engine->process_key(VK_SPACE, TkxKeyState{}));
    ASSERT_TRUE(fx.engine->commit_text(committed));
    EXPECT_EQ(committed, u"试用期有") << debug;

    page = fx.type(u"shiyongqiyou");
    ASSERT_FALSE(page.empty()) << debug;
    EXPECT_EQ(trim(page.front().text), u"试用期有") << debug;
  }
}

}  // namespace
}  // namespace kx
