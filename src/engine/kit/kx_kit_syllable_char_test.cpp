#include <gtest/gtest.h>

#include <string_view>

#include "engine/kit/kx_kit_syllable_char.h"
#include "platform/kx_text_codec.h"

namespace kx {
namespace {

constexpr TkxSyllableChar kSyllableCharCases[] = {
    {u"zhe", u"这", u"這"},
    {u"qu", u"去", u""},
    {u"le", u"了", u"了"},
    {u"le", u"乐", u"樂"},
};

TEST(KitSyllableChar, TheFirstRowOfTheSyllableGivesItsCharacterInTheVariant) {
  struct Case {
    std::u16string_view syllable;
    bool traditional;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"zhe", false, u"这"},
      {u"zhe", true, u"這"},
      // A row without a traditional form gives its simplified one there.
      {u"qu", true, u"去"},
      {u"qu", false, u"去"},
      // The first of two rows of one syllable.
      {u"le", true, u"了"},
      // No row, and the syllable compared as given (no case folding).
      {u"na", false, u""},
      {u"ZHE", false, u""},
      {u"", true, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syllable_table_char(kSyllableCharCases, c.syllable, c.traditional), c.expected)
        << utf16_to_utf8(c.syllable) << " traditional=" << c.traditional;
}

TEST(KitSyllableChar, AVariantCharacterWithoutATraditionalFormIsTheSimplifiedOneInBoth) {
  struct Case {
    TkxVariantChar ch;
    bool traditional;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {{u"楼", u"樓"}, true, u"樓"},
      {{u"楼", u"樓"}, false, u"楼"},
      {{u"家", u""}, true, u"家"},
      {{u"家", u""}, false, u"家"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(variant_form(c.ch, c.traditional), c.expected)
        << utf16_to_utf8(c.ch.simplified) << " traditional=" << c.traditional;
}

}  // namespace
}  // namespace kx
