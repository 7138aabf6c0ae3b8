/*
 * Checks how segment paths are laid over the syllables of a key and which candidates the
 * misaligned filter removes. Each case builds its own lookup fixture, fills the provider with the
 * few entries and readings it needs, and then sets up the build context for a key. The path check
 * is tested alone first, then the filter over whole lists, and last the choice between a stored
 * path and a better one.
 */
#include "engine/finishing/kx_finishing_alignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// No character readings are given to the provider, so the single characters here can match only
// through the numeral table.
TEST(FinishingAlignment, PathsAlignBySyllablesWithTheNumeralReadings) {
  struct Case {
    const char* note;
    std::u16string key;
    bool traditional;
    std::u16string path;
    bool aligns;
  };
  // In the nihaoma case 你好 itself is listed, as the last case shows; the path fails at 吗, since ma
  // has no row in the table and no reading is set.
  const std::vector<Case> cases = {
      {"three and the measure word ge align without a provider reading", u"sange", false, u"三\u0003个", true},
      {"liang reads as 两 in simplified mode", u"liangge", false, u"两\u0003个", true},
      {"but not in traditional mode", u"liangge", true, u"两\u0003个", false},
      {"where 兩 個 align", u"liangge", true, u"兩\u0003個", true},
      {"兩 個 do not align in simplified mode", u"liangge", false, u"兩\u0003個", false},
      {"empty segments between separators are skipped", u"sange", false, u"三\u0003\u0003 \u0003个", true},
      {"a path that covers one syllable too few does not align", u"sange", false, u"三", false},
      {"a word segment must be an exact entry of its syllables", u"nihaoma", false, u"你好\u0003吗", false},
      {"a listed word segment aligns", u"nihaoge", false, u"你好\u0003个", true},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.e().settings.m_config.dictionary_variant = c.traditional ? dv_traditional : dv_simplified;
    fixture.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    EXPECT_EQ(path_aligns_with_syllables(ctx, c.path), c.aligns) << c.note;
  }
}

TEST(FinishingAlignment, FilterRemovesWrongLengthsAndUnsupportedFullLengthTexts) {
  // Neither of these two texts is listed for nihao, so each stays only through its special
  // standing: the source for one, the fuzzy cost for the other. A cost of 1 is the lowest that
  // counts.
  TkxCandidate user = rule_candidate(u"泥豪", 50);
  user.source = cs_user;
  TkxCandidate fuzzy = rule_candidate(u"泥号", 50);
  fuzzy.fuzzy_cost = 1;
  struct Case {
    const char* note;
    bool fuzzy_on;
    std::vector<std::u16string> readings;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t removed;
  };
  // In the first case 你 has one character and 你好吗 three against two syllables, so both go; the
  // other 你 still has hao to convert and is left alone.
  const std::vector<Case> cases = {
      {"shorter and longer complete texts go whatever their weight; partials stay",
       false,
       {},
       {fake_candidate(u"你", 90000), fake_candidate(u"你好吗", 90000), fake_candidate(u"你", 10, u"hao")},
       {u"你"},
       2},
      {"a weighted rule entry, a user word and an exact entry stay",
       false,
       {},
       {fake_candidate(u"尼好", 1), user, rule_candidate(u"你好", 1)},
       {u"尼好", u"泥豪", u"你好"},
       0},
      {"an unweighted text without path or readings goes", false, {}, {rule_candidate(u"拟号", 50)}, {}, 1},
      {"the same text spelled character by character stays",
       false,
       {u"ni|拟", u"hao|号"},
       {rule_candidate(u"拟号", 50)},
       {u"拟号"},
       0},
      {"a fuzzy candidate is not judged while fuzzy pinyin is on", true, {}, {fuzzy}, {u"泥号"}, 0},
      {"and is judged with fuzzy pinyin off", false, {}, {fuzzy}, {}, 1},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    if (c.fuzzy_on) {
      fixture.e().settings.m_config.fuzzy_pinyin_enabled = true;
      fixture.e().settings.m_config.fuzzy_pinyin_rules.include(static_cast<TkxFuzzyPinyinRule>(0));
    }
    fixture.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    for (const std::u16string& r : c.readings) fixture.provider->m_char_readings.insert(r);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
    TkxCandidateList list = c.incoming;
    // Starts at a wrong value so that the cases which remove nothing also show that the filter
    // sets the count to 0.
    std::int32_t removed = 99;
    filter_misaligned_full_length_candidates(ctx, list, removed);
    EXPECT_EQ(testing::candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(removed, c.removed) << c.note;
  }
}

TEST(FinishingAlignment, AStoredPathThatDoesNotAlignGivesWayToAnAligningOne) {
  TkxLookupFixture fixture(/*debug_mode=*/false);
  // The provider reads 伞 as san, and 个 as ge comes from the numeral table, so the two characters
  // align only as separate segments.
  fixture.provider->m_char_readings = {u"san|伞"};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"sange");
  const TkxCandidate c = rule_candidate(u"伞个", 50);
  // A stored path over one syllable too few does not align, and nothing
  // better can be inferred from a provider without words.
  fixture.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.text, u"")] = u"伞个";
  // Without a separator 伞个 is one segment of two syllables, which would need an exact entry for
  // sange.
  EXPECT_FALSE(is_aligned_full_length_candidate(ctx, c, c.text));
  // Replaces the path under the same map key; now 伞 covers syllable 0 and 个 covers syllable 1.
  fixture.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.text, u"")] = u"伞\u0003个";
  EXPECT_TRUE(is_aligned_full_length_candidate(ctx, c, c.text));
}

}  // namespace
}  // namespace kx
