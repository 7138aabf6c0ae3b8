/*
 * Checks the reading handle twice: attached to a pinned engine, where its answers must equal those
 * of the free helpers, and detached, where only texts can be read.
 */
#include "engine/core/kx_engine_key_reading.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

// Builds the pinned engine over the real candidate pipeline.
struct KeyReadingFixture : testing::TkxPinnedEngine<> {
  KeyReadingFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// The handle answers as the engine's own helpers do and reads the same syllable memo.
TEST(EngineKeyReading, AnswersAsTheEnginesHelpers) {
  KeyReadingFixture fx;
  const TkxKeyReading reading(fx.e());
  ASSERT_TRUE(reading.attached());
  // U+20000 takes two UTF-16 units, so this string has size 3 but counts as 2 characters.
  const std::u16string astral = u"\U00020000好";
  EXPECT_EQ(reading.count_text_units(astral), 2);
  EXPECT_EQ(reading.split_text_units(astral), (TkxStringArray{u"\U00020000", u"好"}));
  for (const std::u16string key : {u"nihao", u"xian", u"zhongguoren", u"nh", u""}) {
    EXPECT_EQ(reading.is_full_pinyin_key(key), is_full_pinyin_key(fx.e(), key)) << u8(key);
    EXPECT_EQ(reading.count_key_syllables(key), count_key_syllables(fx.e(), key, false)) << u8(key);
    EXPECT_EQ(reading.split_syllables(key, true).size(), split_query_syllables(fx.e(), key, true).size()) << u8(key);
    // Compares addresses, not contents: the handle must return the memo's own object and not a
    // copy.
    EXPECT_EQ(&reading.cached_syllables(key), &cached_query_syllables(fx.e(), key, false)) << u8(key);
  }
  EXPECT_TRUE(reading.is_full_pinyin_key(u"nihao"));
  EXPECT_EQ(reading.count_key_syllables(u"zhongguoren"), 3);
  EXPECT_EQ(reading.normalized_syllables(u"zhongguoren"), (TkxStringArray{u"zhong", u"guo", u"ren"}));
  // The key could also be read as xi and an; the standard split keeps it as one syllable.
  EXPECT_EQ(reading.normalized_syllables(u"xian"), (TkxStringArray{u"xian"}));
  EXPECT_TRUE(reading.normalized_syllables(u"").empty());
}

// Without an engine texts are still read, one character a surrogate pair,
// and no key is.
TEST(EngineKeyReading, WithoutAnEngineOnlyTextsAreRead) {
  const TkxKeyReading reading;
  EXPECT_FALSE(reading.attached());
  EXPECT_EQ(reading.count_text_units(u"\U00020000好"), 2);
  // The literal is broken in two because the hex escape would otherwise take the b as a further
  // digit. The lone low surrogate must come out as a character of its own.
  EXPECT_EQ(reading.split_text_units(u"a\xDC00"
                                     u"b"),
            (TkxStringArray{u"a", u"\xDC00", u"b"}));
  EXPECT_TRUE(reading.split_text_units(u"").empty());
  EXPECT_FALSE(reading.is_full_pinyin_key(u"nihao"));
  EXPECT_TRUE(reading.split_syllables(u"nihao").empty());
  EXPECT_TRUE(reading.normalized_syllables(u"nihao").empty());
  EXPECT_TRUE(reading.cached_syllables(u"nihao").empty());
  EXPECT_EQ(reading.count_key_syllables(u"nihao"), 0);
  // Starts as true so that the last check proves the call cleared it.
  bool strong = true;
  EXPECT_FALSE(reading.single_char_matches_key(u"ni", u"你", strong));
  EXPECT_FALSE(strong);
}

}  // namespace
}  // namespace kx
