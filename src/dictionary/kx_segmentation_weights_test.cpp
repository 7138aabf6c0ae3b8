/*
 * Checks the table of character weights and the look-up over it. The shape test holds the table to
 * the order and ranges the look-up relies on, and the others pin single weights, the fallback and
 * the lead of common characters over rare ones.
 */
#include "dictionary/kx_segmentation_weights.h"

#include <gtest/gtest.h>

#include <iterator>

namespace kx {
namespace {

TEST(SegmentationWeights, TableShape) {
  // ASSERT stops the test here, so row 6788 is not read from a shorter table.
  ASSERT_EQ(std::size(kx_segmentation_weight_table), 6789u);
  EXPECT_EQ(kx_segmentation_weight_table[0].character, u'\u4E00');
  EXPECT_EQ(kx_segmentation_weight_table[6788].character, u'\uF967');
  for (std::size_t i = 0; i < std::size(kx_segmentation_weight_table); ++i) {
    const TkxSegmentationWeight& row = kx_segmentation_weight_table[i];
    // A floor of 301 keeps 300 free to mean that a character is not listed.
    EXPECT_GE(row.weight, 301) << i;
    EXPECT_LE(row.weight, 786) << i;
    const char16_t c = row.character;
    EXPECT_TRUE((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)) << i;
    if (i > 0) {
      // Strictly less also rules out duplicates, of which the binary search would find only the
      // first.
      EXPECT_LT(kx_segmentation_weight_table[i - 1].character, c) << "not sorted at " << i;
    }
  }
}

TEST(SegmentationWeights, KnownRowsAndMisses) {
  struct Case {
    char16_t c;
    std::int32_t weight;
  };
  // The misses fall before the first row (U+0000, a, U+3400), into a gap (U+4E02) and past the
  // last row (U+FFFF), where the search ends at the table's end.
  const Case cases[] = {
      {u'的', 786},
      {u'在', 712},
      {u'和', 710},
      {u'了', 703},
      {u'是', 700},
      {u'中', 682},
      {u'人', 666},
      {u'我', 650},
      {u'国', 558},
      // the first and last rows
      {u'\uF967', 301},
      // not in the table
      {u'\u4E02', 300},
      {u'a', 300},
      {u'\u3400', 300},
      {u'\uFFFF', 300},
      {u'\u0000', 300},
  };
  for (const Case& c : cases) EXPECT_EQ(char_segmentation_weight(c.c), c.weight) << int(c.c);
  EXPECT_GE(char_segmentation_weight(u'\u4E00'), 301);
}

TEST(SegmentationWeights, CommonCharactersWeighMore) {
  // Everyday characters against rare ones that the table still holds.
  for (char16_t common : {u'的', u'不', u'有', u'这', u'上'})
    for (char16_t rare : {u'\u9F9A', u'\u4E10', u'\u4E15'}) {
      // Above 300 proves that the rare character is listed, so the next comparison is not made
      // against the fallback.
      ASSERT_GT(char_segmentation_weight(rare), 300) << int(rare);
      EXPECT_GT(char_segmentation_weight(common), char_segmentation_weight(rare)) << int(common) << " " << int(rare);
    }
}

}  // namespace
}  // namespace kx
