/*
 * Checks the table's size, then runs a list of lookups covering hits in both variants and the ways
 * to miss: wrong length, wrong case, unlisted or overlong pinyin.
 */
#include "engine/core/kx_fixed_top_policy.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"

namespace kx {
namespace {

TEST(FixedTopPolicy, TableHoldsItsRows) { EXPECT_EQ(fixed_top_row_count(), 37); }

// zhitao sits exactly on the 6-letter limit and bu is the last row, so the scan has to reach the
// end of the table. A miss is expected as an empty string.
TEST(FixedTopPolicy, ThePinyinAndTheLengthPickTheRow) {
  struct Case {
    const char16_t* pinyin;
    std::int32_t length;
    TkxDictionaryVariant variant;
    const char16_t* text;
  } cases[] = {
      {u"oo", 2, dv_simplified, u"哦哦"},     {u"oo", 1, dv_simplified, u""},  // only a two-character row
      {u"zhe", 1, dv_traditional, u"這"},     {u"zhe", 1, dv_simplified, u"这"},
      {u"gun", 1, dv_traditional, u"滾"},     {u"zheshi", 2, dv_traditional, u"這是"},
      {u"zhitao", 2, dv_simplified, u"只讨"}, {u"bu", 1, dv_simplified, u"不"},
      {u"en", 1, dv_simplified, u"嗯"},       {u"ni", 3, dv_simplified, u""},  // lengths other than 1 and 2
      {u"ni", 0, dv_simplified, u""},         {u"Ni", 1, dv_simplified, u""},  // exact pinyin only
      {u"zhongguo", 2, dv_simplified, u""},                                    // not listed
      {u"zheshia", 2, dv_simplified, u""},                                     // 7 letters never match
  };
  for (const Case& c : cases) {
    // Names the failing case, since all cases share one assertion.
    SCOPED_TRACE(u8(c.pinyin) + " " + std::to_string(c.length));
    EXPECT_EQ(fixed_top_text(c.pinyin, c.length, c.variant), std::u16string(c.text));
  }
}

}  // namespace
}  // namespace kx
