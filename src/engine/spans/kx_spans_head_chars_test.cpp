/*
 * Checks the head character of each listed syllable in both scripts against a written-out copy of
 * the table, along with syllables that must have none, and then the size of the table.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_head_chars.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(SpansHeadChars, EverySyllableOfTheTableHasItsCharacterInBothScripts) {
  struct Case {
    std::u16string syllable;
    std::u16string simplified;
    std::u16string traditional;
  };
  // A character changed in the table fails its own row here, so both places have to be edited
  // together.
  const Case cases[] = {
      {u"dan", u"但", u"但"},
      {u"sui", u"虽", u"雖"},
      {u"wo", u"我", u"我"},
      {u"ni", u"你", u"你"},
      {u"he", u"和", u"和"},
      {u"qu", u"去", u"去"},
      {u"shi", u"是", u"是"},
      {u"yi", u"一", u"一"},
      {u"ye", u"也", u"也"},
      {u"hui", u"会", u"會"},
      {u"ba", u"把", u"把"},
      {u"de", u"的", u"的"},
      {u"zai", u"在", u"在"},
      {u"zhe", u"这", u"這"},
      {u"que", u"却", u"卻"},
      {u"bing", u"并", u"並"},
      {u"qie", u"且", u"且"},
      // Not in the table: no head character in either script.
      {u"ta", u"", u""},
      {u"qing", u"", u""},
      {u"bei", u"", u""},
      {u"shuo", u"", u""},
      {u"le", u"", u""},
      {u"zhi", u"", u""},
      {u"you", u"", u""},
      {u"", u"", u""},
      // Upper-case letters are normalized first.
      {u"HUI", u"会", u"會"},
      {u"Shi", u"是", u"是"},
  };
  TkxLookupFixture f(false);
  for (const Case& c : cases) {
    // The script is taken from the config passed to each call, so one fixture can serve both
    // variants.
    f.e().settings.m_config.dictionary_variant = dv_simplified;
    EXPECT_EQ(common_head_syllable_char(f.e().settings.m_config, c.syllable), c.simplified) << u8(c.syllable);
    f.e().settings.m_config.dictionary_variant = dv_traditional;
    EXPECT_EQ(common_head_syllable_char(f.e().settings.m_config, c.syllable), c.traditional) << u8(c.syllable);
  }
  // The loop cannot notice a syllable that the table has and the cases lack; the count does.
  EXPECT_EQ(common_head_syllable_count(), 17);
}

}  // namespace
}  // namespace kx
