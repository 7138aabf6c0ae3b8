/*
 * Runs typed keys through a real engine over a small SQLite store written for the test, and
 * compares the first page with and without the z-for-zh rule. Both engines hold the same words, so
 * the rule is the only difference.
 */
#include "engine/roads/kx_roads_early_short.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/testing/kx_typed_letters.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

// An engine over a store of these words, with z read as zh when asked.
struct TkxFuzzyFourEngine {
  explicit TkxFuzzyFourEngine(bool z_as_zh) {
    // No entry holds the whole sentence 我在这个, so it has to be composed, for example from 我在 and
    // 这个. 则个 is the literal reading of zege. The store is written before the dictionary opens it.
    files.write_base(TkxFixtureBase{{{u"wo", u"我", 900},
                                     {u"zai", u"在", 900},
                                     {u"zai", u"再", 700},
                                     {u"wozai", u"我在", 800},
                                     {u"zhe", u"这", 900},
                                     {u"ge", u"个", 900},
                                     {u"zhege", u"这个", 1200},
                                     {u"ze", u"则", 500},
                                     {u"zege", u"则个", 100}},
                                    {}});
    auto dict = std::make_unique<TkxSqliteDictionary>(files.base_path(), files.user_path(), false);
    EXPECT_TRUE(dict->open());
    TkxEngineConfig config = default_engine_config();
    config.fuzzy_pinyin_enabled = z_as_zh;
    if (z_as_zh) config.fuzzy_pinyin_rules.include(fpr_z_zh);
    engine = std::make_unique<TkxEngine>(candidate_pipeline(), config, false, true, std::move(dict));
  }
  std::vector<std::u16string> first_page(const std::u16string& keys) {
    std::vector<std::u16string> texts;
    // A comment is joined on with a plus sign, so a candidate equals a bare expected text only
    // when its trimmed comment is empty.
    for (const TkxCandidate& c : testing::typed_candidates(*engine, keys))
      texts.push_back(trim(c.comment).empty() ? trim(c.text) : trim(c.text) + u"+" + trim(c.comment));
    engine->reset(false);
    return texts;
  }

  // Declared before the engine, so it is destroyed after it and outlives the dictionary the engine
  // owns.
  TkxFixtureDictionary files;
  std::unique_ptr<TkxEngine> engine;
};

// Four syllables typed with z for zh: the whole key's sentence, read through
// the rule, leads the page; without the rule it is not there.
TEST(EarlyShortRoads, AFourSyllableKeyUnderFuzzyPinyinGetsItsWholeSentence) {
  TkxFuzzyFourEngine fuzzy(true);
  const std::vector<std::u16string> page = fuzzy.first_page(u"wozaizege");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.front(), u"我在这个");

  TkxFuzzyFourEngine exact(false);
  for (const std::u16string& text : exact.first_page(u"wozaizege")) EXPECT_NE(text, u"我在这个");
}

}  // namespace
}  // namespace kx
