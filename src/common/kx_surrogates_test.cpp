#include "common/kx_surrogates.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kx
