/*
 * Pins the surrogate helpers at the edges of each half's range and checks that they agree with one
 * another. A table of well-formed and broken texts lists the expected characters; each text is cut
 * forward, backward and by split_text_units, and the results are compared with that one list. A
 * change to how a lone half is counted in one walk but not in another shows up as a mismatch.
 */
#include "common/kx_surrogates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_text.h"

namespace kx {
namespace {

// The units just outside the ranges, 0xD7FF and 0xE000, and the seam between 0xDBFF and 0xDC00 are
// the ones an off-by-one bound would misfile.
TEST(Surrogates, EachHalfHasItsOwnRangeAndNothingAround) {
  const struct {
    char16_t unit;
    bool high;
    bool low;
  } cases[] = {
      {u'a', false, false},  {0x4E2D, false, false}, {0xD7FF, false, false},
      {0xD800, true, false}, {0xDBFF, true, false},  {0xDC00, false, true},
      {0xDFFF, false, true}, {0xE000, false, false}, {0xFFFF, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_high_surrogate(c.unit), c.high) << std::hex << int(c.unit);
    EXPECT_EQ(is_low_surrogate(c.unit), c.low) << std::hex << int(c.unit);
  }
  const std::u16string pair = u"\U00020000";
  // ASSERT ends the test here if the literal is not two units long, so the indexing below stays
  // inside the pair.
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_TRUE(is_high_surrogate(pair[0]));
  EXPECT_TRUE(is_low_surrogate(pair[1]));
}

// The characters of a text: a high unit followed by a low one is one, every
// other unit (a lone half too) one of its own. Walking forward with
// char_units_at, backward with char_units_before and split_text_units all
// cut the same characters; first_code_point reads the first one.
TEST(Surrogates, EveryWalkCutsTheSameCharactersAndReadsTheFirstCodePoint) {
  // The lowest high half and the highest low half. Paired they give 0x10000 + (0 << 10) + 0x3FF =
  // 0x103FF, the value the last case expects.
  const char16_t hi = 0xD800;
  const char16_t lo = 0xDFFF;
  const struct {
    std::u16string text;
    std::vector<std::u16string> chars;
    char32_t first;
  } cases[] = {
      {u"", {}, 0},
      {u"a", {u"a"}, U'a'},
      {u"中国", {u"中", u"国"}, 0x4E2D},
      {u"a𠀀𠀁b", {u"a", u"𠀀", u"𠀁", u"b"}, U'a'},
      {u"\U00010000", {u"\U00010000"}, 0x10000},
      {u"\U00020000x", {u"\U00020000", u"x"}, 0x20000},
      {u"\U0002A6D6", {u"\U0002A6D6"}, 0x2A6D6},
      {u"\U0010FFFF", {u"\U0010FFFF"}, 0x10FFFF},
      {std::u16string{hi}, {std::u16string{hi}}, hi},
      {std::u16string{lo}, {std::u16string{lo}}, lo},
      {std::u16string{hi, u'a'}, {std::u16string{hi}, u"a"}, hi},
      {std::u16string{u'a', lo}, {u"a", std::u16string{lo}}, U'a'},
      {std::u16string{u'a', hi}, {u"a", std::u16string{hi}}, U'a'},
      {std::u16string{lo, hi}, {std::u16string{lo}, std::u16string{hi}}, lo},
      {std::u16string{hi, hi, lo}, {std::u16string{hi}, std::u16string{hi, lo}}, hi},
      {std::u16string{hi, lo, lo}, {std::u16string{hi, lo}, std::u16string{lo}}, 0x103FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.text));
    std::vector<std::u16string> forward;
    for (std::size_t i = 0; i < c.text.size(); i += char_units_at(c.text, i))
      forward.push_back(c.text.substr(i, char_units_at(c.text, i)));
    std::vector<std::u16string> backward;
    // Walking backward meets the last character first, so each piece goes in at the front to
    // restore reading order. For high, high, low the first step takes two units and the next one
    // the lone high half.
    for (std::size_t end = c.text.size(); end > 0; end -= char_units_before(c.text, end)) {
      const std::size_t n = char_units_before(c.text, end);
      backward.insert(backward.begin(), c.text.substr(end - n, n));
    }
    EXPECT_EQ(forward, c.chars);
    EXPECT_EQ(backward, c.chars);
    EXPECT_EQ(split_text_units(c.text), c.chars);
    EXPECT_EQ(count_text_units(c.text), static_cast<int>(c.chars.size()));
    EXPECT_EQ(first_code_point(c.text), c.first);
    // The pair has to be the whole text: U+20000 followed by x starts with a pair, yet must give
    // false.
    const bool one_pair = c.chars.size() == 1 && c.chars[0].size() == 2;
    EXPECT_EQ(is_surrogate_pair(c.text), one_pair);
    // Guards the indexing: an empty text has no first character, and a plain unit or lone half has
    // no second unit to combine.
    if (!c.chars.empty() && c.chars[0].size() == 2) {
      EXPECT_EQ(code_point_of_pair(c.chars[0][0], c.chars[0][1]), c.first);
    }
  }
}

}  // namespace
}  // namespace kx
