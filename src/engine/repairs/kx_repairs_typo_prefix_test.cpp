/*
 * Checks the two typo prefix builders against a fake provider whose exact entries each test fills
 * by key. The greedy builder is run through the harness and checked for text, comment, score and
 * debug trace. The relaxed builder and the normalized-only mode are called directly on a context
 * from set_up, so the entries go in before the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(RepairsTypoPrefix, ChunksAreReadGreedilyAndTheLastSyllableStaysTheComment) {
  struct Case {
    const char* note;
    std::u16string key;
    // Weight given to 中国人; rows whose key has no zhongguoren leave it at 0.
    std::int32_t chunk_weight;
    bool allow_single;
    bool found;
    std::u16string text;
    std::u16string comment;
    std::int32_t score;
  };
  // The expected scores add 64000, the weights, 240 for each syllable in a word chunk and 220 for
  // each syllable covered: nihao gives 480 + 440, zai plus beijing gives 480 + 660. The pair 1120
  // and 1121 pins the limit set by 过人, 900 + 220, as a strict one.
  const Case cases[] = {
      {"three syllables: one chunk of two", u"nihaoma", 0, false, true, u"你好", u"ma", 64000 + 900 + 480 + 440},
      {"a word refused by the strong 过人 inside it: no chunk at all", u"zhongguorenmin", 1120, false, false, u"", u"",
       0},
      {"one point above the strong word's weight + 220 it is taken", u"zhongguorenmin", 1121, false, true, u"中国人",
       u"min", 64000 + 1121 + 720 + 660},
      {"without singles the scan stops before zai", u"zaibeijingchifan", 0, false, false, u"", u"", 0},
      {"with singles zai is bridged by 在", u"zaibeijingchifan", 0, true, true, u"在北京", u"chifan",
       64000 + 900 + 900 + 480 + 660},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row keeps one row's weight for 中国人 out of the next.
    TkxLookupFixture f(true);
    f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    f.provider->m_exact[u"zhongguoren"] = {fake_candidate(u"中国人", c.chunk_weight)};
    f.provider->m_exact[u"guoren"] = {fake_candidate(u"过人", 900)};
    f.provider->m_exact[u"beijing"] = {fake_candidate(u"北京", 900)};
    const testing::TkxBuiltCandidate got =
        testing::run_builder_on(f, c.key, [&](TkxCandidateBuildContext& ctx, TkxCandidate& out) {
          return build_typo_prefix_candidate(ctx, out, false, c.allow_single);
        });
    EXPECT_EQ(got.found, c.found) << c.note;
    EXPECT_EQ(got.candidate.text, c.text) << c.note;
    EXPECT_EQ(got.candidate.comment, c.comment) << c.note;
    EXPECT_EQ(got.candidate.score, c.score) << c.note;
    // A refused row has no built candidate, so the weight and trace checks below do not apply to
    // it.
    if (!c.found) continue;
    EXPECT_EQ(got.candidate.dict_weight, c.score) << c.note;
    EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" typoprefix=[" + c.text + u"/" + c.comment),
              std::u16string::npos)
        << c.note;
  }
}

TEST(RepairsTypoPrefix, TheNormalizedOnlyUseNeedsARewrittenKey) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
  TkxCandidate out;
  EXPECT_FALSE(build_typo_prefix_candidate(ctx, out, true, false));
  // The same context and key now succeed; the recorded earlier spelling is the one thing that
  // changed.
  f.e().last_lookup.m_last_lookup_normalized_from = u"nihaoam";
  EXPECT_TRUE(build_typo_prefix_candidate(ctx, out, true, false));
  EXPECT_EQ(out.text, u"你好");
}

TEST(RepairsTypoPrefix, TheRelaxedPrefixSplitsOffAZeroInitialSyllable) {
  struct Case {
    const char* note;
    std::u16string key;
    bool found;
    std::u16string text;
    std::u16string comment;
  };
  const Case cases[] = {
      {"the rest an after a two-syllable head", u"nihaoan", true, u"你好", u"an"},
      {"a rest with an initial is no split point", u"nihaoba", false, u"", u""},
      {"three letters", u"nia", false, u"", u""},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidate out;
    EXPECT_EQ(build_typo_relaxed_prefix_candidate(ctx, c.key, out), c.found) << c.note;
    EXPECT_EQ(out.text, c.text) << c.note;
    EXPECT_EQ(out.comment, c.comment) << c.note;
    if (c.found) {
      // Two syllables at 260 and 280 each, the entry's 900 and the base 58000 make 59980.
      EXPECT_EQ(out.score, 260 * 2 + 280 * 2 + 900 + 58000) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
