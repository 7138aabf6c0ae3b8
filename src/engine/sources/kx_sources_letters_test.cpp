/*
 * Exercises both letter sources against small fixture dictionaries. The swap tests read the lookup
 * cache to see which keys were asked for and in which source, while the split tests compare
 * sentences, scores and recorded paths. Expected scores follow from the fixture scores and the
 * constants of the splitter.
 */
#include "engine/sources/kx_sources_letters.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sources/testing/kx_source_cases.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// Cache keys begin with the tag of their source. Stripping it leaves the looked-up keys, including
// those that found nothing, which makes failed attempts visible.
std::set<std::u16string> stored_keys(const TkxCandidateBuildContext& ctx, const std::u16string& tag) {
  std::set<std::u16string> out;
  for (const auto& [key, list] : *ctx.build_lookup_cache)
    if (starts_with(key, tag)) out.insert(key.substr(tag.size()));
  return out;
}

// Four and eleven letters lie just outside the accepted range of 5 to 10.
TEST(SwappedLetters, LengthBounds) {
  for (const std::u16string key : {u"abcd", u"abcdefghijk"}) {
    TkxLookupFixture fixture;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"wo");
    const std::size_t before = ctx.build_lookup_cache->size();
    TkxCandidateList out;
    EXPECT_FALSE(lookup_swapped_letter_candidates(ctx, key, out));
    // An unchanged cache shows that the length check returned before any source ran.
    EXPECT_EQ(ctx.build_lookup_cache->size(), before) << "no lookup for " << u8(key);
  }
}

// Letters count from 1: with nothing to find, the swaps tried are those of
// letters (4,5)..(1,2) read from the end, skipping an equal pair.
TEST(SwappedLetters, TriesSwapsFromTheEndSkippingEqualPairs) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wo");
  TkxCandidateList out;
  EXPECT_FALSE(lookup_swapped_letter_candidates(ctx, u"abcdd", out));
  EXPECT_TRUE(out.empty());
  // Pair (4,5) is dd and stores nothing; (3,4) gives abdcd, (2,3) gives acbdd and (1,2) gives
  // bacdd.
  EXPECT_EQ(stored_keys(ctx, u"#stringprefixexact#"), (std::set<std::u16string>{u"abdcd", u"acbdd", u"bacdd"}));
}

// Swapping the last two letters of nihoa gives nihao, whose prefix ni is in the dictionary, so the
// very first swap succeeds.
TEST(SwappedLetters, FirstSwapThatResolvesWins) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"ni"] = {fake_candidate(u"\u4f60", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wo");
  TkxCandidateList out;
  ASSERT_TRUE(lookup_swapped_letter_candidates(ctx, u"nihoa", out));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].text, u"\u4f60");
  EXPECT_EQ(out[0].comment, u"hao") << "the comment holds letters of the swapped key";
  EXPECT_EQ(stored_keys(ctx, u"#stringprefixexact#"), (std::set<std::u16string>{u"nihao"}));
  EXPECT_TRUE(stored_keys(ctx, u"#exactleadingprefix#").empty()) << "later sources are not asked";
}

TEST(LetterSplit, SentencesOfExactPieces) {
  const std::u16string women = u"\u6211\u4eec";
  const std::u16string hao = u"\u597d";
  // Each row holds a label, the key, the exact entries by key and the expected texts. In the third
  // row two characters face three syllables, so the recorder refuses them. In the fourth, haox
  // passes only because it takes all remaining letters. In the last, the z left over is below the
  // three-letter minimum.
  const std::vector<testing::TkxSourceCase> rows = {
      {"seven letters are too few",
       u"womenha",
       {{u"women", {fake_candidate(women, 900)}}, {u"ha", {fake_candidate(hao, 800)}}},
       {}},
      {"eight letters: two pieces",
       u"womenhao",
       {{u"women", {fake_candidate(women, 900)}}, {u"hao", {fake_candidate(hao, 800)}}},
       {women + hao}},
      {"a sentence of another character count is dropped",
       u"womenhao",
       {{u"womenhao", {fake_candidate(women, 5000)}}},
       {}},
      {"a last piece may be no pinyin",
       u"womenhaox",
       {{u"women", {fake_candidate(women, 900)}}, {u"haox", {fake_candidate(hao + u"\u4e9b", 800)}}},
       {women + hao + u"\u4e9b"}},
      {"one letter left over yields nothing", u"womenhaoz", {{u"womenhao", {fake_candidate(women + hao, 900)}}}, {}},
  };
  testing::expect_source_cases(rows, build_letter_split_sentence_candidates);
}

// Three fixtures separate the cases: both cuts available, only the two pieces, only the whole
// word.
TEST(LetterSplit, BetterCutKeepsItsScoreAndPath) {
  const std::u16string women = u"\u6211\u4eec";
  const std::u16string hao = u"\u597d";
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"womenhao"] = {fake_candidate(women + hao, 500)};
  fixture.provider->m_exact[u"women"] = {fake_candidate(women, 900)};
  fixture.provider->m_exact[u"hao"] = {fake_candidate(hao, 800)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"womenhao");
  // The score check below depends on this, since a three-character sentence is recorded only for
  // three syllables.
  ASSERT_EQ(ctx.syllable_count, 3);
  TkxCandidateList out;
  ASSERT_TRUE(build_letter_split_sentence_candidates(ctx, u"womenhao", out));
  // Both cuts spell the same text, so the better one overwrites the existing row instead of adding
  // a second.
  ASSERT_EQ(out.size(), 1u);
  // Two pieces: (900 + 450) + (800 + 270) - 2 x 280 + 1200 beat the one
  // piece's 500 + 720 + 920, found first.
  EXPECT_EQ(out[0].score, 3060);
  EXPECT_FALSE(out[0].has_dict_weight);

  TkxLookupFixture pieces;
  pieces.provider->m_exact[u"women"] = {fake_candidate(women, 900)};
  pieces.provider->m_exact[u"hao"] = {fake_candidate(hao, 800)};
  TkxCandidateBuildContext& pieces_ctx = pieces.set_up(u"womenhao");
  // The list still holds the previous result; the builder clears it on entry.
  ASSERT_TRUE(build_letter_split_sentence_candidates(pieces_ctx, u"womenhao", out));
  EXPECT_EQ(get_candidate_segment_path(pieces.e(), out[0], -1), women + u"\u0003" + hao) << "the cut is recorded";

  TkxLookupFixture whole;
  whole.provider->m_exact[u"womenhao"] = {fake_candidate(women + hao, 500)};
  TkxCandidateBuildContext& whole_ctx = whole.set_up(u"womenhao");
  ASSERT_TRUE(build_letter_split_sentence_candidates(whole_ctx, u"womenhao", out));
  // One word of eight letters: 500, plus 8 x 90 = 720, plus 1200 - 280 = 920, which makes 2140.
  EXPECT_EQ(out[0].score, 500 + 720 + 920);
}

}  // namespace
}  // namespace kx
