/*
 * Checks the scaling and font height rules with small tables of exact values, including the
 * fallback for a DPI of zero or below.
 */
#include "candidate_window/kx_dpi_scale.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(DpiScale, ScalesRoundingHalvesAwayFromZero) {
  struct Case {
    std::int32_t value, dpi, expected;
  };
  // 5 and 1 at 144 dpi land on halves (7.5 and 1.5); the DPIs 0 and -10 leave the value unchanged.
  for (const Case& c : {Case{5, 144, 8}, Case{20, 120, 25}, Case{7, 0, 7}, Case{-5, 144, -8}, Case{1, 144, 2},
                        Case{6, 144, 9}, Case{14, 144, 21}, Case{3, -10, 3}})
    EXPECT_EQ(scale_for_dpi(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
}

TEST(DpiScale, FontHeightsAreNegativePixelsNeverAboveMinusOne) {
  EXPECT_EQ(font_height_for_dpi(12, 96), -16);
  // 8 * 96 / 72 is 10.67, which rounds to 11.
  EXPECT_EQ(font_height_for_dpi(8, 96), -11);
  EXPECT_EQ(font_height_for_dpi(0, 96), -1);
  EXPECT_EQ(font_height_for_dpi(12, 144), -24);
  EXPECT_EQ(font_height_for_dpi(12, 0), -16);
  EXPECT_EQ(effective_dpi(0), 96);
  EXPECT_EQ(effective_dpi(120), 120);
}

}  // namespace
}  // namespace kx
