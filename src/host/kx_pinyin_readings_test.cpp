/*
 * Tests the readings loader, the alignment and the packed character table through their public
 * functions. The first test writes small JSON files into a temporary folder, aligns queries
 * against the loaded table, then feeds the loader two files it must refuse. The second fills the
 * character table directly.
 */
#include "host/kx_pinyin_readings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/kx_lm_runtime.h"
#include "host/testing/kx_lm_program_folder.h"

namespace kx {
namespace {

using namespace kx::testing;

TEST(TkxPinyinReadingsTest, AlignmentIsUniqueOrNothing) {
  TkxTempFolder folder("kx_readings");
  std::ofstream(folder.file("r.json")) << kReadings;
  const TkxPinyinReadings table = read_pinyin_readings(folder.file("r.json"));
  EXPECT_EQ(table.sep, 57344U);
  EXPECT_EQ(table.syllable_index.at(u"liang"), 2);
  const struct {
    std::u16string query, draft;
    bool ok;
    std::vector<std::u16string> syllables;
  } cases[] = {
      {u"xian", u"西安", true, {u"xi", u"an"}},
      {u"xian", u"先", true, {u"xian"}},
      {u"xi'an", u"先", false, {}},
      {u"fanan", u"发南", false, {}},  // fa+nan and fan+an
      {u"XiAn", u"西安", true, {u"xi", u"an"}},
      {u"'xi''an'", u"西安", true, {u"xi", u"an"}},
      {u"xi an", u"西安", false, {}},
      {u"xi1an", u"西安", false, {}},
      {u"xian", u"西四", false, {}},  // no readings for 四
      {u"xianan", u"西安", false, {}},
      {u"xi", u"西安", false, {}},
  };
  for (const auto& c : cases) {
    // Starts with a leftover value, so a refused query must also be seen to clear the output.
    std::vector<std::u16string> syllables{u"stale"};
    EXPECT_EQ(align_pinyin(table, c.query, c.draft, syllables), c.ok) << utf16_to_utf8(c.query);
    EXPECT_EQ(syllables, c.syllables) << utf16_to_utf8(c.query);
  }
  // Parses as JSON and has its syllables array, but the missing syllable_base stops the load.
  std::ofstream(folder.file("bad.json")) << R"({"syllables": [], "tokens": {"sep": 1, "draft": 2}})";
  EXPECT_THROW(read_pinyin_readings(folder.file("bad.json")), TkxLmLoadError);
  std::ofstream(folder.file("array.json")) << "[1, 2]";
  EXPECT_THROW(read_pinyin_readings(folder.file("array.json")), TkxLmLoadError);
}

TEST(TkxPinyinReadingsTest, CharacterTableKeepsTheLastEntryAndTheReadingsOrder) {
  TkxCharReadings table;
  // The entries are out of order and one character comes twice, at positions 0 and 3, so five
  // entries must give four characters, with the readings of position 3.
  table.assign({{u"西", {u"xi"}},
                {u"行", {u"xing", u"hang"}},
                {u"\U00020000", {u"he"}},
                {u"西", {u"qian", u"xi"}},
                {u"空", {}}});
  const struct {
    std::u16string character;
    std::vector<std::u16string> readings;  // empty with found false: not in the table
    bool found;
  } cases[] = {
      {u"西", {u"qian", u"xi"}, true},
      {u"行", {u"xing", u"hang"}, true},
      {u"\U00020000", {u"he"}, true},
      {u"空", {}, true},
      {u"东", {}, false},
      {u"\xD840", {}, false},  // half of a pair is not the pair
      {u"", {}, false},
  };
  ASSERT_EQ(table.size(), 4U);
  // For the lone surrogate the bisection stops at the pair that begins with it, so only the final
  // equality test in find tells them apart. A character with no readings must still be found,
  // unlike an absent one.
  for (const auto& c : cases) {
    const std::size_t at = table.find(c.character);
    ASSERT_EQ(at != table.size(), c.found) << utf16_to_utf8(c.character);
    if (!c.found) continue;
    EXPECT_EQ(table.character(at), c.character);
    std::vector<std::u16string> readings;
    for (std::size_t k = 0; k < table.reading_count(at); ++k) readings.emplace_back(table.reading(at, k));
    EXPECT_EQ(readings, c.readings) << utf16_to_utf8(c.character);
  }
}

}  // namespace
}  // namespace kx
