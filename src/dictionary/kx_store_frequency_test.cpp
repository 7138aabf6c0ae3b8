#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_frequency.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_segmentation_weights.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using Texts = std::vector<std::u16string>;

TkxFixtureTable frequencies(const char16_t* table, const std::vector<TkxFixtureRow>& rows) {
  return {table, {u"text", u"score"}, rows};
}

// 长 reads zhang first and chang second; the words around it read it as
// their rows say (some artificially, to steer the checks).
std::vector<TkxFixtureWord> reading_words() {
  return {
      {u"zhang", u"长", 900},
      {u"chang", u"长", 300},
      {u"gao", u"高", 700},
      {u"da", u"大", 800},
      {u"ren", u"人", 800},
      {u"cheng", u"城", 500},
      {u"ni", u"你", 900},
      {u"ge", u"个", 600},
      {u"shou", u"手", 600},
      {u"fa", u"发", 600},
      {u"mao", u"矛", 300},
      {u"zhanggao", u"长高", 600},
      {u"changcheng", u"长城", 900},
      {u"zhangda", u"长大", 900},
      {u"changda", u"长大", 100},
      {u"zhangdaren", u"长大人", 500},
      {u"zhanggaoren", u"长高人", 500},
      {u"changfa", u"长发", 500},
      {u"zhangfa", u"长发", 500},
      {u"zhangfamei", u"长发妹", 500},
      {u"zhangfanan", u"长发男", 500},
      {u"zhangmao", u"长矛", 500},
      {u"gaoge", u"高个", 500},
      {u"gaoshou", u"高手", 500},
  };
}

// Weights of the word pairs that decide the margin cases below.
std::int32_t margin_frequency(char16_t last, std::int32_t margin) {
  return 700 + char_segmentation_weight(last) - char_segmentation_weight(u'长') - margin;
}

std::vector<TkxFixtureRow> word_frequency_rows() {
  return {
      {u"长高", 700},
      {u"长城", 600},
      {u"长大", 700},
      {u"长大人", 800},
      {u"长高人", 800},
      {u"长发", 700},
      {u"长发妹", 671},
      {u"长发男", 670},
      {u"长矛", 200},
      {u"高个", margin_frequency(u'个', 99)},
      {u"高手", margin_frequency(u'手', 100)},
      {u"中国", 900},
      {u"零", 0},
  };
}

class Frequency : public testing::TkxStoreTest {
 protected:
  void SetUp() override {
    set_current_environment(&env);
    load_long_ablation_switches();
  }
  void TearDown() override {
    set_current_environment(nullptr);
    load_long_ablation_switches();
  }
  void open_with_tables(bool with_frequencies = true) {
    std::vector<TkxFixtureTable> tables;
    if (with_frequencies) {
      tables.push_back(frequencies(u"dict_base_word_frequency", word_frequency_rows()));
      tables.push_back(frequencies(u"dict_base_conversation_frequency", {{u"你好", 420}, {u"中国", 30}}));
    }
    TkxFixtureBase base{reading_words(), tables};
    base.words.push_back({u"xi'an", u"西安", 700});
    base.words.push_back({u"xian", u"西安", 800});
    base.words.push_back({u"Xian", u"西安", 100});
    base.words.push_back({u"xi'an", u"先", 500});
    base.words.push_back({u"lue", u"略", 400});
    base.words.push_back({u"xa", u"西安", 900});   // not full pinyin
    base.words.push_back({u"xiang", u"西安", 0});  // no weight
    fx.write_base(base);
    ASSERT_TRUE(dict.open());
  }
  void ablate(std::optional<std::string> value) {
    env.set("VIRELUNE_LONG_ABLATE", std::move(value));
    load_long_ablation_switches();
  }

  TkxMapEnvironment env;
};

TEST_F(Frequency, FrequencyScores) {
  open_with_tables();
  EXPECT_EQ(dict.get_word_frequency_score(u" 中国 "), 900);
  EXPECT_EQ(dict.get_word_frequency_score(u"长城"), 600);
  EXPECT_EQ(dict.get_word_frequency_score(u"没有"), 0);
  EXPECT_EQ(dict.get_word_frequency_score(u""), 0);
  EXPECT_EQ(dict.get_conversation_frequency_score(u"你好"), 420);
  EXPECT_EQ(dict.get_conversation_frequency_score(u"中国 "), 30);
  EXPECT_EQ(dict.get_conversation_frequency_score(u"长城"), 0);

  // Word scores are cached; conversation scores are read each time.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"UPDATE dict_base_word_frequency SET score = 1;"
                            u"UPDATE dict_base_conversation_frequency SET score = 1;"));
  EXPECT_EQ(dict.get_word_frequency_score(u"中国"), 900);
  EXPECT_EQ(dict.get_conversation_frequency_score(u"你好"), 1);
  EXPECT_EQ(dict.get_word_frequency_score(u"长高"), 1);
}

TEST_F(Frequency, TheWordCacheEmptiesWhenFull) {
  open_with_tables();
  TkxSqliteStore& s = dict.store();
  for (int i = 0; i < 16384; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    s.m_frequency.m_word_frequency_cache.emplace(u"w" + int_to_text(i), 5);
    KX_GCC12_BOGUS_RESTRICT_END
  }
  EXPECT_EQ(dict.get_word_frequency_score(u"中国"), 900);
  EXPECT_EQ(s.m_frequency.m_word_frequency_cache.size(), 1u);
}

TEST_F(Frequency, MissingFrequencyTablesAreAskedOnce) {
  open_with_tables(false);
  TkxSqliteStore& s = dict.store();
  EXPECT_EQ(dict.get_word_frequency_score(u"中国"), 0);
  EXPECT_EQ(dict.get_conversation_frequency_score(u"中国"), 0);
  EXPECT_TRUE(s.m_frequency.m_word_frequency_missing);
  EXPECT_TRUE(s.m_frequency.m_conversation_frequency_missing);
  EXPECT_EQ(s.m_frequency.m_stmt_word_frequency, nullptr);
  EXPECT_TRUE(s.m_frequency.m_word_frequency_cache.empty());
  EXPECT_EQ(dict.get_word_frequency_score(u"长城"), 0);
  // A write to user data clears the lookup caches and the marks with them.
  dict.record_candidate_penalty(u"changcheng", u"长城");
  EXPECT_FALSE(s.m_frequency.m_word_frequency_missing);
  EXPECT_FALSE(s.m_frequency.m_conversation_frequency_missing);
}

TEST_F(Frequency, TextReadings) {
  open_with_tables();
  // Letters-only full pinyin, one entry per spelling with its heaviest
  // weight, heaviest first.
  TkxTextReadings r = dict.get_text_readings_weighted(u"西安");
  EXPECT_EQ(r.readings, (Texts{u"xian"}));
  EXPECT_EQ(r.weights, (std::vector<std::int32_t>{800}));
  r = dict.get_text_readings_weighted(u"长");
  EXPECT_EQ(r.readings, (Texts{u"zhang", u"chang"}));
  EXPECT_EQ(r.weights, (std::vector<std::int32_t>{900, 300}));
  EXPECT_EQ(dict.get_text_readings(u"长大"), (Texts{u"zhangda", u"changda"}));
  EXPECT_EQ(dict.get_text_readings(u"略"), (Texts{u"lve"}));
  EXPECT_EQ(dict.get_text_readings(u"先"), (Texts{u"xian"}));
  EXPECT_TRUE(dict.get_text_readings(u"").empty());
  EXPECT_TRUE(dict.get_text_readings(u"没有").empty());
  // The text is looked up as given.
  EXPECT_TRUE(dict.get_text_readings(u" 长").empty());
  EXPECT_EQ(dict.store().m_frequency.m_text_readings_cache.count(u" 长"), 1u);
}

TEST_F(Frequency, ReadingsOfADeferredOrMissingBase) {
  TkxSqliteDictionary missing(fx.path(u"none.db"), u"", false);
  missing.set_create_missing_base(false);
  EXPECT_TRUE(missing.get_text_readings(u"长").empty());
  EXPECT_EQ(missing.get_word_frequency_score(u"长"), 0);
  EXPECT_FALSE(missing.text_rereads_typed_syllables(u"长高", {u"chang"}));
}

TEST_F(Frequency, TailsThatRereadTypedSyllables) {
  open_with_tables();
  struct Case {
    Texts typed;
    const char16_t* text;
    bool rereads;
  };
  const Case cases[] = {
      // 长高 is common and reads zhang: typing chang for its head is a reread
      {{u"chang"}, u"长高", true},
      {{u" Chang "}, u"长高", true},
      {{u"ni", u"chang"}, u"你长高", true},
      // 长城 reads chang as typed
      {{u"chang"}, u"长城", false},
      // a tenth of 长大's weight reads changda: 700 - 100 beats nothing
      {{u"chang"}, u"长大", false},
      // a share of 0.5 costs 30: 700 - 30 = 670 against 长发妹 671 and 长发男 670
      {{u"chang"}, u"长发妹", true},
      {{u"chang"}, u"长发男", false},
      // too rare to count against
      {{u"chang"}, u"长矛", false},
      // zhang is the first reading: nothing marked
      {{u"zhang"}, u"长高", false},
      // the text does not run past what was typed
      {{u"chang"}, u"长", false},
      {{u"chang", u"gao"}, u"长高", false},
      {{}, u"长高", false},
      {{u"chang"}, u"长a", false},
      {{u"chang"}, u"长\uF900", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dict.text_rereads_typed_syllables(c.text, c.typed), c.rereads) << u8(c.text);
}

TEST_F(Frequency, SegmentationsThroughMisreadWords) {
  open_with_tables();
  using Parts = std::vector<std::int32_t>;
  struct Case {
    const char16_t* text;
    Texts typed;
    Parts parts;
    bool misreads;
  };
  const Case cases[] = {
      // 长高 (700) and 长高人 (800) read zhang where chang was typed
      {u"长高人", {u"chang", u"gao", u"ren"}, {1, 1, 1}, true},
      {u"长高人", {u"chang", u"gao", u"ren"}, {}, true},
      {u"长高人", {u"zhang", u"gao", u"ren"}, {1, 1, 1}, false},
      // one part over the whole text: its words are the user's own choice
      {u"长高人", {u"chang", u"gao", u"ren"}, {3}, false},
      // 长大 also reads changda, which explains the mismatch of 长大人
      {u"长大人", {u"chang", u"da", u"ren"}, {1, 1, 1}, false},
      // a clean segmentation with as many words within 100 of the misread one
      {u"长高个", {u"chang", u"gao", u"ge"}, {1, 1, 1}, false},
      {u"长高手", {u"chang", u"gao", u"shou"}, {1, 1, 1}, true},
      {u"长高", {u"chang", u"gao"}, {1, 1}, false},
      {u"长高人", {u"chang", u"gao"}, {1, 1}, false},
      {u"长高a", {u"chang", u"gao", u"a"}, {1, 1, 1}, false},
      // no character with several readings
      {u"高个人", {u"gao", u"ge", u"ren"}, {1, 1, 1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dict.text_misreads_typed_syllables(c.text, c.typed, c.parts), c.misreads) << u8(c.text);
}

TEST_F(Frequency, AblationSwitchesTurnTheChecksOff) {
  open_with_tables();
  ablate("tab_typed_reading");
  EXPECT_FALSE(dict.text_rereads_typed_syllables(u"长高", {u"chang"}));
  EXPECT_TRUE(dict.text_misreads_typed_syllables(u"长高人", {u"chang", u"gao", u"ren"}, {1, 1, 1}));
  ablate("short_phrase_reading");
  EXPECT_TRUE(dict.text_rereads_typed_syllables(u"长高", {u"chang"}));
  EXPECT_FALSE(dict.text_misreads_typed_syllables(u"长高人", {u"chang", u"gao", u"ren"}, {1, 1, 1}));
  ablate(std::nullopt);
  EXPECT_TRUE(dict.text_misreads_typed_syllables(u"长高人", {u"chang", u"gao", u"ren"}, {1, 1, 1}));
}

}  // namespace
}  // namespace kx
