/*
 * Runs the learning suppression tests over tables of pinyin and text pairs, using a base of
 * single-character readings and a few words. Tables that depend on the script are run twice on the
 * same open dictionary, once with script handling off and once after switching to the traditional
 * variant. Compounds and chains are checked through the free functions and again through the
 * dictionary's own method, which must agree with them. The last tables vary commit count and
 * weight to fix the thresholds, and a final test uses a dictionary that has no databases.
 */
#include "dictionary/kx_store_learning_suppression.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

// What is absent matters as much as what is listed: there is no word under nimen, no 大雪 and no 门,
// and several cases turn on these gaps. 大学电脑 is listed as a whole so that it is a base entry
// besides being two words.
TkxFixtureBase suppression_base() {
  return TkxFixtureBase{{
      {u"zhong", u"中", 900},      {u"guo", u"国", 800},
      {u"guo", u"过", 700},        {u"ni", u"你", 700},
      {u"hao", u"好", 600},        {u"wo", u"我", 800},
      {u"men", u"们", 500},        {u"de", u"的", 900},
      {u"de", u"得", 300},         {u"le", u"了", 800},
      {u"ba", u"吧", 500},         {u"ma", u"吗", 500},
      {u"ma", u"嗎", 100},         {u"ma", u"妈", 400},
      {u"zhe", u"着", 400},        {u"zhe", u"著", 100},
      {u"la", u"啦", 100},         {u"bei", u"北", 500},
      {u"jing", u"京", 500},       {u"da", u"大", 700},
      {u"xue", u"学", 600},        {u"dian", u"电", 500},
      {u"nao", u"脑", 400},        {u"zuo", u"做", 500},
      {u"zhongguo", u"中国", 900}, {u"beijing", u"北京", 800},
      {u"daxue", u"大学", 700},    {u"diannao", u"电脑", 600},
      {u"nihao", u"你好", 500},    {u"women", u"我们", 700},
      {u"zuode", u"做得", 100},    {u"daxuediannao", u"大学电脑", 10},
  }};
}

class LearningSuppression : public testing::TkxStoreTest {
 protected:
  // 小明 exists in the user table alone, which lets the particle test tell a head known from the
  // user's words from one known from the base.
  void SetUp() override {
    open_store(suppression_base(),
               {{u"dict_user", {u"pinyin", u"text", u"weight", u"last_used"}, {{u"xiaoming", u"小明", 3, 100}}}});
  }
};

// Expected answers with the simplified script (script handling off) and
// with the traditional script.
struct ScriptCase {
  const char16_t* pinyin;
  const char16_t* text;
  bool simplified;
  bool traditional;
};

TEST_F(LearningSuppression, FunctionPhrasesFollowTheUserScript) {
  const ScriptCase cases[] = {
      {u"zhege", u"这个", true, false}, {u"zhege", u"這個", false, true}, {u" ZheGe ", u" 这个 ", true, false},
      {u"naxie", u"那些", true, true},  {u"neixie", u"那些", true, true}, {u"youdian", u"有點", false, true},
      {u"nage", u"这个", false, false}, {u"mama", u"妈妈", true, true},   {u"mamama", u"妈妈妈", false, false},
      {u"mama", u"妈吗", false, false}, {u"", u"这个", false, false},     {u"zhege", u"", false, false},
  };
  // Script handling is still off in this pass, so the simplified forms are expected.
  for (const ScriptCase& c : cases)
    EXPECT_EQ(is_common_function_phrase(s(), c.pinyin, c.text), c.simplified) << u8(c.pinyin) << " " << u8(c.text);
  // The variant changes on the open dictionary, and the same calls must give the other answers
  // without reopening it.
  dict.set_user_dictionary_variant(dv_traditional);
  for (const ScriptCase& c : cases)
    EXPECT_EQ(is_common_function_phrase(s(), c.pinyin, c.text), c.traditional) << u8(c.pinyin) << " " << u8(c.text);
  // The simplified variant uses the first text, as with script handling off.
  dict.set_user_dictionary_variant(dv_simplified);
  EXPECT_TRUE(is_common_function_phrase(s(), u"zhege", u"这个"));
}

TEST_F(LearningSuppression, CompoundsAndChainsOfBaseWords) {
  struct Case {
    const char16_t* pinyin;
    const char16_t* text;
    bool compound;
    bool chain;
  };
  // Each text that fails misses one condition. 北京大学中 leaves a lone 中, too short for a compound
  // piece, and its five characters are below the six a chain needs. bjdaxue is not full pinyin, so
  // it is refused before any cutting.
  const Case cases[] = {
      {u"beijingdaxue", u"北京大学", true, false},  // two words; too short for a chain
      {u"BeiJingDaXue ", u"北京大学", true, false},
      {u"beijingdaxuediannao", u"北京大学电脑", true, true},     // three words
      {u"womendebeijingdaxue", u"我们的北京大学", false, true},  // 的 is a one-character piece
      {u"beijingdaxuezhong", u"北京大学中", false, false},       // 中 alone is no word; five characters
      {u"womendebeijing", u"我们的北京", false, false},          // three pieces, but five characters
      {u"nihaoma", u"你好吗", false, false},                     // three characters
      {u"daxuediannao", u"大学电脑", false, false},              // itself a base entry
      {u"zhongguozhongguo", u"中国中国", true, false},           // four syllables: no reduplication
      {u"bjdaxue", u"北京大学", false, false},                   // loose initials
      {u"beijingdaxue", u"北京大雪", false, false},              // 大雪 is not a base word
  };
  for (const Case& c : cases) {
    const bool compound = c.compound;
    EXPECT_EQ(is_base_word_compound(s(), c.pinyin, c.text), compound) << u8(c.pinyin);
    EXPECT_EQ(is_base_segment_chain(s(), c.pinyin, c.text), c.chain) << u8(c.pinyin);
    // The dictionary method must return true exactly when at least one of the two tests does.
    EXPECT_EQ(dict.should_suppress_exact_query_learning(c.pinyin, c.text), compound || c.chain) << u8(c.pinyin);
  }
}

TEST_F(LearningSuppression, ParticlePhrasesNeedAKnownHeadAndAParticleOfTheScript) {
  // The head's pinyin and text must belong together: 电脑 and 我们 are both base words, yet diannaoba
  // 我们吧 fails. 好吧 fails because a single character remains before the particle. 的嗎 holds in either
  // script, while 的吗 is refused under the traditional variant.
  const ScriptCase cases[] = {
      {u"nihaoba", u"你好吧", true, true},     {u"nihaobi", u"你好吧", false, false},
      {u"haoba", u"好吧", false, false},       {u"leba", u"了吧", true, true},
      {u"dema", u"的吗", true, false},         {u"dema", u"的嗎", true, true},
      {u"nihaozhe", u"你好着", true, false},   {u"nihaozhe", u"你好著", false, true},
      {u"nihaoma", u"你好吗", true, false},    {u"nihaoma", u"你好嗎", true, true},
      {u"nihaode", u"你好的", true, true},     {u"womenla", u"我们啦", true, true},
      {u"zuodehao", u"做得好", true, true},    {u"xiaomingba", u"小明吧", true, true},  // head is a user word
      {u"diannaoba", u"我们吧", false, false}, {u"nihaoba", u"你好啊", false, false},
      {u"nihba", u"你好吧", false, false},
  };
  for (const ScriptCase& c : cases)
    EXPECT_EQ(is_particle_phrase(s(), c.pinyin, c.text), c.simplified) << u8(c.pinyin) << " " << u8(c.text);
  dict.set_user_dictionary_variant(dv_traditional);
  for (const ScriptCase& c : cases)
    EXPECT_EQ(is_particle_phrase(s(), c.pinyin, c.text), c.traditional) << u8(c.pinyin) << " " << u8(c.text);
}

TEST_F(LearningSuppression, CharByCharReadingsAndWeakPhrases) {
  struct ReadingCase {
    const char16_t* pinyin;
    const char16_t* text;
    bool reading;
  };
  // A reading needs as many syllables as characters, which nimenhao 你们 breaks, and a base reading
  // for each character, which 你门 breaks. 妈妈 would satisfy both but is taken out earlier as a
  // reduplication.
  const ReadingCase readings[] = {
      {u"nimen", u"你们", true},     {u"zhongguo", u"中过", true}, {u"zhongguo", u"中国", false},  // base entry
      {u"ni", u"你", false},         {u"nimen", u"你门", false},  // 门 has no base reading
      {u"nimenhao", u"你们", false}, {u"mama", u"妈妈", false},   // function phrase
      {u"nimn", u"你们", false},
  };
  for (const ReadingCase& c : readings)
    EXPECT_EQ(is_char_by_char_reading(s(), c.pinyin, c.text), c.reading) << u8(c.pinyin) << " " << u8(c.text);

  struct CountCase {
    const char16_t* pinyin;
    const char16_t* text;
    std::int32_t commit_count;
    std::int32_t user_weight;
    bool weak;
    bool low_evidence;
  };
  // The two answers part at one weight point: 中过 with counts 1/1 is still weak but no longer low
  // evidence. With 2/0 it is the other way round, because the second commit ends the weakness
  // while the base word 中国 keeps the evidence low. For nimen the change comes between two and
  // three commits.
  const CountCase counts[] = {
      // The base holds a real word (中国) for zhongguo.
      {u"zhongguo", u"中过", 1, 0, true, true},
      {u"zhongguo", u"中过", 1, 1, true, false},
      {u"zhongguo", u"中过", 2, 0, false, true},
      {u"zhongguo", u"中过", 9, 0, false, true},
      {u"zhongguo", u"中过", 0, 2, false, false},
      // No base word under nimen: three commits make it real.
      {u"nimen", u"你们", 1, 0, false, true},
      {u"nimen", u"你们", 2, 0, false, true},
      {u"nimen", u"你们", 3, 0, false, false},
      // Suppressed pairs are weak while they have no weight point.
      {u"beijingdaxue", u"北京大学", 9, 0, false, true},
      {u"beijingdaxue", u"北京大学", 0, 1, false, false},
      {u"zhongguo", u"中国", 0, 0, false, false},
      {u"zgguo", u"中过", 0, 0, false, false},
  };
  // Both functions get the same counts, so each row shows where their thresholds differ.
  for (const CountCase& c : counts) {
    EXPECT_EQ(is_weak_char_by_char_phrase(s(), c.pinyin, c.text, c.commit_count, c.user_weight), c.weak)
        << u8(c.pinyin) << " " << u8(c.text) << " " << c.commit_count << "/" << c.user_weight;
    EXPECT_EQ(is_low_evidence_learned_entry(s(), c.pinyin, c.text, c.commit_count, c.user_weight), c.low_evidence)
        << u8(c.pinyin) << " " << u8(c.text) << " " << c.commit_count << "/" << c.user_weight;
  }
}

// Both paths are empty and the dictionary is not opened here, so there are no base entries or
// readings to match.
TEST(LearningSuppressionClosed, AnswersFalseWithoutDatabases) {
  TkxSqliteDictionary dict(u"", u"", false);
  EXPECT_FALSE(dict.should_suppress_exact_query_learning(u"beijingdaxue", u"北京大学"));
  // Calls the function directly on the store, without the readiness step of the dictionary method.
  // The counts 0/0 would make an accepted reading low evidence, so false shows that 中过 was not
  // accepted as one.
  EXPECT_FALSE(is_low_evidence_learned_entry(dict.store(), u"zhongguo", u"中过", 0, 0));
}

}  // namespace
}  // namespace kx
