#include "common/kx_surrogates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
namespace {

TEST(Surrogates, EachHalfHasItsOwnRangeAndNothingAround) {
  const struct {
    char16_t unit;
    bool high;
    bool low;
  } cases[] = {
      {u'a', false, false},    {0x4E2D, false, false}, {0xD7FF, false, false}, {0xD800, true, false},
      {0xDBFF, true, false},   {0xDC00, false, true},  {0xDFFF, false, true},  {0xE000, false, false},
      {0xFFFF, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_high_surrogate(c.unit), c.high) << std::hex << int(c.unit);
    EXPECT_EQ(is_low_surrogate(c.unit), c.low) << std::hex << int(c.unit);
  }
  const std::u16string pair = u"\U00020000";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_TRUE(is_high_surrogate(pair[0]));
  EXPECT_TRUE(is_low_surrogate(pair[1]));
}

// Walking a text forward with char_units_at and backward with
// char_units_before cuts it into the same characters: a high unit followed by
// a low one is one, every other unit (a lone half too) one of its own.
TEST(Surrogates, CharUnitsAtAndBeforeCutTheSameCharacters) {
  const char16_t hi = 0xD800;
  const char16_t lo = 0xDFFF;
  const struct {
    std::u16string text;
    std::vector<std::u16string> chars;
  } cases[] = {
      {u"a", {u"a"}},
      {u"a\U00020000b", {u"a", u"\U00020000", u"b"}},
      {std::u16string{hi}, {std::u16string{hi}}},
      {std::u16string{lo}, {std::u16string{lo}}},
      {std::u16string{hi, u'a'}, {std::u16string{hi}, u"a"}},
      {std::u16string{u'a', lo}, {u"a", std::u16string{lo}}},
      {std::u16string{lo, hi}, {std::u16string{lo}, std::u16string{hi}}},
      {std::u16string{hi, hi, lo}, {std::u16string{hi}, std::u16string{hi, lo}}},
      {std::u16string{hi, lo, lo}, {std::u16string{hi, lo}, std::u16string{lo}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    std::vector<std::u16string> forward;
    for (std::size_t i = 0; i < c.text.size(); i += char_units_at(c.text, i))
      forward.push_back(c.text.substr(i, char_units_at(c.text, i)));
    std::vector<std::u16string> backward;
    for (std::size_t end = c.text.size(); end > 0; end -= char_units_before(c.text, end)) {
      const std::size_t n = char_units_before(c.text, end);
      backward.insert(backward.begin(), c.text.substr(end - n, n));
    }
    EXPECT_EQ(forward, c.chars);
    EXPECT_EQ(backward, c.chars);
  }
}

TEST(Surrogates, IsSurrogatePairOnlyForOneWholePair) {
  EXPECT_TRUE(is_surrogate_pair(u"\U00020000"));
  EXPECT_TRUE(is_surrogate_pair(u"\U0010FFFF"));
  EXPECT_FALSE(is_surrogate_pair(u""));
  EXPECT_FALSE(is_surrogate_pair(u"中"));
  EXPECT_FALSE(is_surrogate_pair(u"中文"));
  EXPECT_FALSE(is_surrogate_pair(u"\U00020000a"));
  EXPECT_FALSE(is_surrogate_pair(std::u16string{char16_t(0xDC00), char16_t(0xD800)}));
  EXPECT_FALSE(is_surrogate_pair(std::u16string{char16_t(0xD800)}));
}

TEST(Surrogates, CodePointOfPairCoversThePlanesAboveTheFirst) {
  const struct {
    std::u16string pair;
    char32_t code_point;
  } cases[] = {
      {u"\U00010000", 0x10000}, {u"\U00020000", 0x20000}, {u"\U0002A6D6", 0x2A6D6}, {u"\U0010FFFF", 0x10FFFF},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.pair.size(), 2u);
    EXPECT_EQ(code_point_of_pair(c.pair[0], c.pair[1]), c.code_point) << std::hex << std::uint32_t(c.code_point);
  }
}

TEST(Surrogates, FirstCodePointReadsAPairWholeAndALoneHalfAsItIs) {
  const struct {
    std::u16string text;
    char32_t code_point;
  } cases[] = {
      {u"", 0},
      {u"a", U'a'},
      {u"中文", 0x4E2D},
      {u"\U00020000x", 0x20000},
      {std::u16string{char16_t(0xD800), u'a'}, 0xD800},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, 0xDC00},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_code_point(c.text), c.code_point) << std::hex << std::uint32_t(c.code_point);
}

}  // namespace
}  // namespace kx
