#include "engine/page/kx_page_word_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/page/testing/kx_page_frame_fixture.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/roads/kx_roads_word_reading.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

using testing::TkxRecordingProvider;

// Words and characters of a few short keys, weighted as the base dictionary
// weighs them (100 ln(1 + 1e8 p)).
std::vector<TkxFixtureWord> word_reading_words() {
  return {{u"you", u"有", 1342}, {u"you", u"又", 1214},    {u"you", u"游", 900},     {u"xi", u"系", 994},
          {u"xi", u"戏", 847},   {u"youxi", u"游戏", 946}, {u"youxi", u"有戏", 300}, {u"jie", u"接", 1050},
          {u"jie", u"结", 980},  {u"shu", u"书", 1000},    {u"shu", u"数", 990},     {u"jieshu", u"结束", 966},
          {u"kai", u"开", 1100}, {u"xin", u"心", 1000},    {u"xin", u"新", 990},     {u"kaixin", u"开心", 807},
          {u"de", u"的", 1431},  {u"de", u"得", 1171},     {u"dao", u"到", 1270},    {u"cong", u"从", 1196}};
}

// The exact entries of the words above by key, as a provider that records
// what it is asked.
void answer_word_reading_words(TkxRecordingProvider& provider) {
  for (const TkxFixtureWord& w : word_reading_words())
    provider.m_exact[w.pinyin].push_back(weighted_rule(w.text, w.weight));
}

// An engine over a store of the rows above (and extra), debug mode pinned.
struct TkxWordReadingEngine {
  TkxWordReadingEngine(bool debug_mode, std::vector<TkxFixtureWord> extra = {}) {
    std::vector<TkxFixtureWord> words = word_reading_words();
    words.insert(words.end(), extra.begin(), extra.end());
    files.write_base({std::move(words)});
    auto store = std::make_unique<TkxSqliteDictionary>(files.base_path(), files.user_path(), false);
    EXPECT_TRUE(store->open());
    engine = testing::make_pinned_engine(candidate_pipeline(), debug_mode, std::move(store));
  }

  TkxCandidateList type(const std::u16string& keys) { return testing::typed_candidates(*engine, keys); }

  TkxEngineState& state() { return engine_state(*engine); }

  TkxFixtureDictionary files;
  std::unique_ptr<TkxEngine> engine;
};

// A key no entry spells whole reads as the dictionary's words joined, the
// likeliest segmentation first: two words over a frequent character and a
// word, a word and a character over three characters. A whole-key entry stays
// first however light, and a key of characters alone gets no reading.
TEST(PageWordReading, AShortKeyWithoutAWholeEntryReadsAsItsWords) {
  struct Case {
    const char* note;
    std::u16string key;
    std::vector<TkxFixtureWord> extra;
    std::u16string top;  // empty: no word reading is placed
  };
  const Case cases[] = {
      {"two words over 有+系+结束", u"youxijieshu", {}, u"游戏结束"},
      {"a word and a character", u"kaixinde", {}, u"开心的"},
      {"a whole-key entry stays first", u"youxijieshu", {{u"youxijieshu", u"有戏结束", 300}}, u"有戏结束"},
      {"characters alone", u"congdaode", {}, u""},
  };
  for (const bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxWordReadingEngine fx(debug, c.extra);
      const TkxCandidateList page = fx.type(c.key);
      ASSERT_FALSE(page.empty()) << c.note;
      const std::u16string& note = fx.state().last_lookup.m_last_lookup_debug_extra;
      if (c.top.empty()) {
        EXPECT_EQ(note.find(u"wordreading="), std::u16string::npos) << c.note;
        continue;
      }
      EXPECT_TRUE(page.front().is_complete()) << c.note << " debug=" << debug;
      EXPECT_EQ(trim(page.front().text), c.top) << c.note << " debug=" << debug;
    }
  }
}

// The reading Space commits is the one shown; a reading the user put together
// from a head and its rest instead comes first for the key the next time,
// though read as words it is far less likely (有戏 weighs 646 below 游戏).
TEST(PageWordReading, TheReadingCommitsAndALearnedChoiceStaysFirst) {
  TkxWordReadingEngine fx(false);
  TkxCandidateList page = fx.type(u"youxijieshu");
  ASSERT_FALSE(page.empty());
  ASSERT_EQ(trim(page.front().text), u"游戏结束");
  ASSERT_TRUE(fx.engine->process_key(VK_SPACE, TkxKeyState{}));
  std::u16string committed;
  ASSERT_TRUE(fx.engine->commit_text(committed));
  EXPECT_EQ(committed, u"游戏结束");

  page = fx.type(u"youxijieshu");
  std::size_t head = page.size();
  for (std::size_t i = 0; i < page.size() && i < 9; ++i)
    if (trim(page[i].text) == u"有戏" && trim(page[i].comment) == u"jieshu") head = i;
  ASSERT_LT(head, page.size());
  ASSERT_TRUE(fx.engine->process_key(static_cast<std::uint16_t>(u'1' + head), TkxKeyState{}));
  page = fx.engine->get_candidates();
  ASSERT_TRUE(fx.engine->process_key(VK_SPACE, TkxKeyState{}));
  ASSERT_TRUE(fx.engine->commit_text(committed));
  EXPECT_EQ(committed, u"有戏结束");

  page = fx.type(u"youxijieshu");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(trim(page.front().text), u"有戏结束");
}

// The page step over pages the lookup may leave for a key no entry spells
// whole: a head alone, a composition of characters far less likely than the
// word reading (moved down), one nearly as likely, a head with a light word
// or one of weight, a user's word, and the pages it leaves
// alone (a whole-key entry, a key of characters only, a key typed with
// apostrophes, a later page).
TEST(PageWordReading, ThePageStepPutsTheWordReadingAboveWeakerTops) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList page;
    std::u16string top;
    bool changed;
    std::vector<TkxFixtureWord> extra = {};
    bool second_page = false;
  };
  const Case cases[] = {
      {"a head alone",
       u"youxijieshu",
       {rule_candidate(u"游戏", 900, u"jieshu"), rule_candidate(u"有", 800, u"xijieshu")},
       u"游戏结束",
       true},
      {"characters far less likely",
       u"youxijieshu",
       {rule_candidate(u"有系结书", 900), rule_candidate(u"游戏", 800, u"jieshu")},
       u"游戏结束",
       true},
      // 有+系+结束 is 452 below 游戏+结束: within the margin.
      {"a top nearly as likely",
       u"youxijieshu",
       {rule_candidate(u"有系结束", 900), rule_candidate(u"游戏结束", 800)},
       u"有系结束",
       false},
      {"a user word on top",
       u"youxijieshu",
       {user_candidate(u"有系结书", 900), rule_candidate(u"游戏", 800, u"jieshu")},
       u"有系结书",
       false},
      {"a whole-key entry",
       u"youxijieshu",
       {rule_candidate(u"游戏", 900, u"jieshu")},
       u"游戏",
       false,
       {{u"youxijieshu", u"有戏结束", 300}}},
      // Below a head only words of some weight back the reading.
      {"a head and a light word",
       u"bolangde",
       {rule_candidate(u"波浪", 900, u"de")},
       u"波浪",
       false,
       {{u"bo", u"波", 700}, {u"lang", u"浪", 700}, {u"bolang", u"波浪", 450}}},
      {"a head and a word of weight",
       u"bolangde",
       {rule_candidate(u"波浪", 900, u"de")},
       u"波浪的",
       true,
       {{u"bo", u"波", 700}, {u"lang", u"浪", 700}, {u"bolang", u"波浪", 600}}},
      {"characters only", u"congdaode", {rule_candidate(u"从", 900, u"daode")}, u"从", false},
      {"apostrophes", u"you'xi'jie'shu", {rule_candidate(u"游戏", 900, u"jieshu")}, u"游戏", false},
      {"a later page", u"youxijieshu", {rule_candidate(u"游戏", 900, u"jieshu")}, u"游戏", false, {}, true},
  };
  for (const Case& c : cases) {
    TkxWordReadingEngine fx(true, c.extra);
    TkxEngineState& e = fx.state();
    const auto [changed, page, sources, placed] =
        testing::run_placement<place_short_word_reading>(e, c.key, c.page, c.second_page);
    EXPECT_EQ(changed, c.changed) << c.note;
    EXPECT_EQ(placed.placed, c.changed) << c.note;
    ASSERT_FALSE(page.empty()) << c.note;
    EXPECT_EQ(page.front().text, c.top) << c.note;
    ASSERT_EQ(page.size(), sources.size()) << c.note;
    if (!c.changed) continue;
    // The placed row is a complete row of the list, which a commit reads.
    const std::int32_t source = sources.front();
    ASSERT_GE(source, 0) << c.note;
    ASSERT_LT(static_cast<std::size_t>(source), e.candidates.m_candidates.size()) << c.note;
    EXPECT_EQ(e.candidates.m_candidates[static_cast<std::size_t>(source)].text, c.top) << c.note;
    EXPECT_TRUE(page.front().is_complete()) << c.note;
    // The path of its words the reading was placed with, which its row notes.
    EXPECT_NE(placed.reading.find(u'\u0003'), std::u16string::npos) << c.note;
    EXPECT_EQ(e.last_lookup.m_last_lookup_debug_extra.find(u"wordreading="), std::u16string::npos)
        << c.note << ": the pass writes no note";
  }
}

// The words of a span: each text once, at its heaviest weight, the heaviest
// first and of equal ones the one the store listed first, at most the
// limit; with a text wanted, that one alone. The store lists 一 light before
// 已 and as heavy as 已 after it, 医 untrimmed and then heavier, a partial 衣
// and a word of two characters (neither is one character of the span).
TEST(PageWordReading, ASpansWordsAreItsHeaviestTextsOnceEach) {
  TkxRecordingProvider provider;
  provider.m_exact[u"yi"] = {weighted_rule(u"一", 300),
                             weighted_rule(u"已", 800),
                             weighted_rule(u" 医 ", 500),
                             weighted_rule(u"以", 700),
                             weighted_rule(u"衣", 990, 100, u"fu"),
                             weighted_rule(u"一", 800),
                             weighted_rule(u"衣服", 950),
                             weighted_rule(u"易", 100),
                             weighted_rule(u"医", 650)};
  struct Case {
    std::size_t limit;
    const char16_t* wanted;
    std::vector<TkxSpanWord> words;
  };
  const Case cases[] = {
      {8, nullptr, {{u"一", 800}, {u"已", 800}, {u"以", 700}, {u"医", 650}, {u"易", 100}}},
      {3, nullptr, {{u"一", 800}, {u"已", 800}, {u"以", 700}}},
      {1, nullptr, {{u"一", 800}}},
      {0, nullptr, {}},
      {8, u"医", {{u"医", 650}}},
      {8, u"一", {{u"一", 800}}},
      {8, u"衣", {}},
      {8, u"衣服", {}},
      {0, u"一", {}},
  };
  for (const Case& c : cases) {
    TkxSpanEntries entries(provider);
    const std::u16string wanted = c.wanted ? c.wanted : u"";
    const std::vector<TkxSpanWord> words = span_words(entries, u"yi", 1, c.wanted ? &wanted : nullptr, c.limit);
    const std::string note = "limit " + std::to_string(c.limit) + (c.wanted ? ", wanted " + u8(wanted) : "");
    ASSERT_EQ(words.size(), c.words.size()) << note;
    for (std::size_t k = 0; k < words.size(); ++k) {
      EXPECT_EQ(words[k].text, c.words[k].text) << note << " #" << k;
      EXPECT_EQ(words[k].weight, c.words[k].weight) << note << " #" << k;
    }
  }
}

// The best segmentation scores each word's weight less the segment cost; a
// text to read takes only words spelling it, and a text no words spell has no
// reading.
TEST(PageWordReading, TheBestReadingOfTheSyllables) {
  struct Case {
    std::u16string key, text;
    bool found;
    std::u16string path;
    std::int64_t score;
  };
  const std::int64_t cost = kWordReadingSegmentCost;
  const Case cases[] = {
      {u"youxijieshu", u"", true, u"游戏\u0003结束", 946 + 966 - 2 * cost},
      {u"youxijieshu", u"有系结束", true, u"有\u0003系\u0003结束", 1342 + 994 + 966 - 3 * cost},
      {u"youxijieshu", u"有系结书", true, u"有\u0003系\u0003结\u0003书", 1342 + 994 + 980 + 1000 - 4 * cost},
      {u"youxijieshu", u"游戏结", false, u"", 0},
      {u"youxijieshu", u"油戏结束", false, u"", 0},
      {u"kaixinde", u"", true, u"开心\u0003的", 807 + 1431 - 2 * cost},
  };
  TkxWordReadingEngine fx(false);
  const TkxPinyinParser parser;
  for (const Case& c : cases) {
    TkxWordReading r;
    std::vector<std::u16string> keys;
    for (const TkxPinyinSyllable& s : parser.parse(c.key)) keys.push_back(s.text);
    EXPECT_EQ(best_word_reading(*fx.state().dictionary.m_dictionary, keys, c.text, r), c.found)
        << u8(c.key) << u8(c.text);
    if (!c.found) continue;
    EXPECT_EQ(r.path, c.path) << u8(c.key) << u8(c.text);
    EXPECT_EQ(r.score, c.score) << u8(c.key) << u8(c.text);
  }
}

// Whether the words keep a sentence on top against another reading of its
// key: only where it reads as fewer words and likelier by more than the
// margin, or the other reads as no words at all (地 is no word of "de" here;
// 凯 no character of "kai", so 凯心的 reads only as 凯心+的).
TEST(PageWordReading, TheWordEvidenceKeepsATopThatReadsAsFewerLikelierWords) {
  struct Case {
    const char* note;
    std::u16string key, incumbent, challenger;
    bool keeps;
  };
  const Case cases[] = {
      {"two words over three, 559 likelier", u"kaixinde", u"开心的", u"开新的", true},
      {"two words over three, only 452 likelier", u"youxijieshu", u"游戏结束", u"有系结束", false},
      {"as many words, 707 likelier", u"kaixinde", u"开心的", u"凯心的", false},
      {"有戏结束 reads best as 有+戏+结束, 599 below", u"youxijieshu", u"游戏结束", u"有戏结束", true},
      {"the challenger reads as no words", u"kaixinde", u"开心的", u"开心地", true},
      {"the incumbent reads as no words", u"kaixinde", u"开心地", u"开心的", false},
      {"a text shorter than the key", u"kaixinde", u"开心", u"开新的", false},
      {"the same text", u"kaixinde", u"开心的", u"开心的", false},
  };
  TkxWordReadingEngine fx(false, {{u"kaixin", u"凯心", 100}});
  const TkxPinyinParser parser;
  for (const Case& c : cases) {
    std::vector<std::u16string> keys;
    for (const TkxPinyinSyllable& s : parser.parse(c.key)) keys.push_back(s.text);
    EXPECT_EQ(word_evidence_keeps_incumbent(*fx.state().dictionary.m_dictionary, keys, c.incumbent, c.challenger),
              c.keeps)
        << c.note;
  }
  // A reading held to words of one syllable joins characters alone.
  std::vector<std::u16string> keys;
  for (const TkxPinyinSyllable& s : parser.parse(u"youxijieshu")) keys.push_back(s.text);
  TkxWordReading r;
  ASSERT_TRUE(best_word_reading(*fx.state().dictionary.m_dictionary, keys, u"", r, 1));
  EXPECT_EQ(r.path, u"有\u0003系\u0003接\u0003书");
  EXPECT_EQ(r.words, 4);
}

// A challenger that only breaks the top's words into smaller ones takes the
// top only when its words are likelier by the lead or more; one that joins
// characters across a boundary of the top's, or reads as no more words, is
// not held to it. 游戏+结束 reads -1,772 and 有+系+结束 452 below it; 开心+的
// -1,446 and 揩+心+的 (揩 weighing what each row gives) 206 or 300 above it;
// 有+细节+书 crosses the boundary after 游戏.
TEST(PageWordReading, TheWordsKeepATopThatAChallengerOnlyBreaks) {
  struct Case {
    const char* note;
    std::u16string key, top, challenger;
    std::vector<TkxFixtureWord> extra;
    bool keeps;
  };
  const Case cases[] = {
      {"breaks 游戏 into 有+系, 452 less likely", u"youxijieshu", u"游戏结束", u"有系结束", {}, true},
      {"breaks 开心, 206 likelier", u"kaixinde", u"开心的", u"揩心的", {{u"kai", u"揩", 1855}}, true},
      {"breaks 开心, 300 likelier", u"kaixinde", u"开心的", u"揩心的", {{u"kai", u"揩", 1949}}, false},
      {"joins across the top's boundary", u"youxijieshu", u"游戏结束", u"有细节书", {{u"xijie", u"细节", 500}}, false},
      {"as many words", u"kaixinde", u"开心的", u"凯心的", {{u"kaixin", u"凯心", 100}}, false},
      {"the top reads as more words", u"youxijieshu", u"有系结束", u"游戏结束", {}, false},
      {"the challenger reads as no words", u"kaixinde", u"开心的", u"开心地", {}, false},
  };
  const TkxPinyinParser parser;
  for (const Case& c : cases) {
    TkxWordReadingEngine fx(false, c.extra);
    std::vector<std::u16string> keys;
    for (const TkxPinyinSyllable& s : parser.parse(c.key)) keys.push_back(s.text);
    EXPECT_EQ(word_evidence_keeps_unbroken_top(*fx.state().dictionary.m_dictionary, keys, c.top, c.challenger, 300),
              c.keeps)
        << c.note;
  }
}

// The full-length sentences of a page read as words: the top yields to the
// likeliest other when that is likelier by more than the margin and reads as
// no more words (or, held to fewer words, as fewer). 有系结束 is 452 below
// 游戏结束 and reads as one word more; 凯心的 (凯心+的) reads as many words
// as 开心的, 707 below it; 油 is no word here.
TEST(PageWordReading, TheWordEvidenceChoosesAPageTop) {
  struct Case {
    const char* note;
    std::u16string key;
    std::vector<std::u16string> texts;
    std::int64_t margin;
    bool fewer_words;
    std::int32_t chosen;
  };
  const Case cases[] = {
      {"fewer, likelier words", u"youxijieshu", {u"有系结束", u"游戏结束"}, 250, false, 1},
      {"fewer words, within the margin", u"youxijieshu", {u"有系结束", u"游戏结束"}, 500, true, -1},
      {"the top is likeliest", u"youxijieshu", {u"游戏结束", u"有系结束", u"有戏结束"}, 0, false, -1},
      {"as many words", u"kaixinde", {u"凯心的", u"开心的"}, 250, false, 1},
      {"as many words, fewer asked for", u"kaixinde", {u"凯心的", u"开心的"}, 250, true, -1},
      {"the likeliest of several", u"youxijieshu", {u"有系结束", u"有戏结束", u"游戏结束"}, 0, false, 2},
      {"a top of no words yields", u"youxijieshu", {u"油戏结束", u"有系结束"}, 500, true, 1},
      {"texts that do not fit take no part", u"youxijieshu", {u"有系结束", u"游戏", u"油戏结束"}, 0, false, -1},
      {"a top alone", u"youxijieshu", {u"有系结束"}, 0, false, -1},
  };
  TkxWordReadingEngine fx(false, {{u"kaixin", u"凯心", 100}});
  const TkxPinyinParser parser;
  for (const Case& c : cases) {
    std::vector<std::u16string> keys;
    for (const TkxPinyinSyllable& s : parser.parse(c.key)) keys.push_back(s.text);
    EXPECT_EQ(choose_word_evidence_top(*fx.state().dictionary.m_dictionary, keys, c.texts, c.margin, c.fewer_words),
              c.chosen)
        << c.note;
  }
}

// The page step of a long key without the character model: 游戏结束的 goes
// above 有系结束的 (452 likelier, a word fewer), the draft second; a user
// word, a key of four syllables and a later page stay as they are.
TEST(PageWordReading, ThePageStepPutsTheLikeliestWordsOnTopOfALongKeysPage) {
  const testing::TkxPageStepCase cases[] = {
      {"five syllables",
       u"youxijieshude",
       {rule_candidate(u"有系结束的", 900), rule_candidate(u"游戏结束的", 800)},
       {u"游戏结束的", u"有系结束的"}},
      {"a user word on top",
       u"youxijieshude",
       {user_candidate(u"有系结束的", 900), rule_candidate(u"游戏结束的", 800)},
       {u"有系结束的", u"游戏结束的"}},
      {"four syllables",
       u"youxijieshu",
       {rule_candidate(u"有系结书", 900), rule_candidate(u"游戏结束", 800)},
       {u"有系结书", u"游戏结束"}},
      {"a later page",
       u"youxijieshude",
       {rule_candidate(u"有系结束的", 900), rule_candidate(u"游戏结束的", 800)},
       {u"有系结束的", u"游戏结束的"},
       true},
  };
  for (const bool debug : {false, true}) {
    for (const testing::TkxPageStepCase& c : cases) {
      TkxWordReadingEngine fx(debug);
      const testing::TkxPlacementRun run = c.check<place_long_word_top>(fx.state());
      if (c.changes()) {
        EXPECT_EQ(run.sources, (TkxIntArray{1, 0})) << c.note;
      }
      EXPECT_EQ(run.placed.reading, c.changes() ? c.texts.front() : u"") << c.note;
    }
  }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The word readings of a page's steps share one memo: each span key is asked
// of the provider once between them, and every answer is the one the call
// gives alone (for the evidence that keeps a top, the choice of a word top
// and a short key's reading).
TEST(PageWordReading, StepsSharingAMemoAskEachSpanOnceAndAnswerAsEachAlone) {
  TkxRecordingProvider provider;
  answer_word_reading_words(provider);
  const std::vector<std::u16string> keys = {u"you", u"xi", u"jie", u"shu", u"de"};
  const std::vector<std::u16string> texts = {u"有系结束的", u"游戏结束的", u"有戏接书的"};
  const bool keeps_alone = word_evidence_keeps_incumbent(provider, keys, u"游戏结束的", u"有系接书的");
  const std::int32_t top_alone = choose_word_evidence_top(provider, keys, texts, kWordTopMarginWithoutModel, false);
  TkxWordReadingFacts facts;
  facts.key = u"youxijieshu";
  facts.syllable_keys = {u"you", u"xi", u"jie", u"shu"};
  TkxWordReading short_alone;
  const bool short_placed_alone = choose_short_word_reading(provider, facts, short_alone);
  ASSERT_TRUE(keeps_alone);
  ASSERT_EQ(top_alone, 1);
  ASSERT_TRUE(short_placed_alone);
  ASSERT_EQ(short_alone.text, u"游戏结束");

  provider.m_exact_queries.clear();
  TkxSpanWordsMemo memo;
  EXPECT_EQ(word_evidence_keeps_incumbent(provider, keys, u"游戏结束的", u"有系接书的", &memo), keeps_alone);
  EXPECT_EQ(choose_word_evidence_top(provider, keys, texts, kWordTopMarginWithoutModel, false, &memo), top_alone);
  TkxWordReading short_shared;
  EXPECT_EQ(choose_short_word_reading(provider, facts, short_shared, &memo), short_placed_alone);
  EXPECT_EQ(short_shared.text, short_alone.text);
  EXPECT_EQ(short_shared.path, short_alone.path);
  EXPECT_EQ(short_shared.score, short_alone.score);
  std::vector<std::u16string> asked = provider.m_exact_queries;
  std::sort(asked.begin(), asked.end());
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end())
      << "a span key was asked twice: " << u8(*std::adjacent_find(asked.begin(), asked.end()));
}

}  // namespace
}  // namespace kx
