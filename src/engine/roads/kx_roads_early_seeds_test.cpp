/*
 * Checks the seed stage before the main road by what it leaves in the build context. Each test
 * builds a fixture, gives the fake provider an exact or a plain answer or none at all, sets up the
 * key and calls the stage directly. The seed flags and working_list then tell which seed took the
 * key, and the stage's own answer has to be false whatever it found.
 */
#include "engine/roads/kx_roads_early_seeds.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::fake_candidate;
using testing::TkxLookupFixture;

std::u16string twelve_syllables() { return u"woxihuanchipingguohexiangjiaodanshibuxihuan"; }

TEST(LookupEarlySeeds, EachSeedSetsItsFlagsForTheMainRoad) {
  struct Case {
    const char* note;
    std::u16string key;
    bool exact;  // the provider's answer comes from the exact lookup, else the plain one
    bool seeded, from_lookup, lightweight, full_query_exact;
  } cases[] = {
      {"a short full-pinyin key with an exact word", u"nihao", true, true, true, false, false},
      {"a long full-pinyin key with an exact sentence", twelve_syllables(), true, true, true, true, true},
      {"the key's own lookup", u"nihao", false, true, true, false, false},
      {"an apostrophe key's lookup", u"xi'an", false, true, true, false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    const std::u16string& lookup_key = c.key;
    // 西安 has two characters, so the length filter keeps it for the two syllables of xi'an; the
    // one-character 词 is used where no such filter runs.
    if (c.exact)
      f.provider->m_exact[lookup_key] = {fake_candidate(u"词", 900)};
    else
      f.provider->m_lookup[lookup_key] = {fake_candidate(u"西安", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    EXPECT_FALSE(stage_seed_main_road(ctx)) << c.note;  // seeds never end the lookup
    EXPECT_EQ(ctx.seeded, c.seeded) << c.note;
    EXPECT_EQ(ctx.seed_from_lookup, c.from_lookup) << c.note;
    EXPECT_EQ(ctx.lightweight_mode, c.lightweight) << c.note;
    EXPECT_EQ(ctx.full_query_exact_seed, c.full_query_exact) << c.note;
    EXPECT_FALSE(ctx.working_list.empty()) << c.note;
    // Seeds go to working_list; the visible candidate list is left for the road to fill.
    EXPECT_TRUE(f.e().candidates.m_candidates.empty()) << c.note;
    EXPECT_TRUE(ctx.seed_stage_done) << c.note;
  }
}

TEST(LookupEarlySeeds, AKeyNothingAnswersSwitchesToItsZeroInitialParse) {
  // xian parses as one syllable; split before the zero initial it is xi an.
  TkxLookupFixture f(true);
  TkxCandidateBuildContext& ctx = f.set_up(u"xian");
  ASSERT_FALSE(ctx.multi_syllable);
  ASSERT_TRUE(ctx.zero_initial_parse_differs);
  stage_seed_main_road(ctx);
  EXPECT_TRUE(ctx.multi_syllable);
  EXPECT_TRUE(ctx.zero_initial_split_mode);
  EXPECT_EQ(ctx.syllable_count, 2);
  EXPECT_EQ(f.e().last_lookup.m_last_lookup_syllable_count, 2);
  EXPECT_EQ(ctx.key_syllable_text, ctx.zero_initial_syllable_text);
  // The switch changes the parse and the count but adds no words, and the provider has none for
  // the key.
  EXPECT_FALSE(ctx.seeded);

  // With a word for the key the parse stays as it was.
  TkxLookupFixture found(true);
  // A plain lookup hit is taken by the whole-key seed, so the step that switches the parse is not
  // reached.
  found.provider->m_lookup[u"xian"] = {fake_candidate(u"先", 900)};
  TkxCandidateBuildContext& kept = found.set_up(u"xian");
  stage_seed_main_road(kept);
  EXPECT_FALSE(kept.multi_syllable);
  EXPECT_FALSE(kept.zero_initial_split_mode);
  EXPECT_EQ(candidate_texts(kept.working_list), (std::vector<std::u16string>{u"先"}));
}

TEST(LookupEarlySeeds, WithoutAProviderTheSeedStageDoesNothing) {
  TkxLookupFixture f(true);
  // With the dictionary gone has_provider fails, and the steps return before they write any flag.
  f.e().dictionary.m_dictionary.reset();
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  EXPECT_FALSE(row_head_split_prefix_seed(ctx).has_value());
  EXPECT_FALSE(row_long_key_prefix_seed(ctx));
  EXPECT_FALSE(stage_seed_main_road(ctx));
  EXPECT_FALSE(ctx.seeded);
  // The provider test comes before the flag is set, so the stage is not marked as done.
  EXPECT_FALSE(ctx.seed_stage_done);
}

}  // namespace
}  // namespace kx
