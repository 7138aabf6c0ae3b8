/*
 * Tests the boundary parse and the filter built on it, with character readings and provider rows
 * supplied by a fixture. Each case sets up a composition, which yields the build context, then
 * calls the function and compares texts or syllable starts. The provider's row list is filled
 * after set_up, which works because the filter asks for it only when it runs.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::row;

// Readings are stored as pinyin, a bar and the character. 先 and 现 are given the reading xian so
// that they are known characters that still fail to match the syllable xi.
void add_readings(TkxLookupFixture& f) {
  for (const std::u16string reading : {u"xi|西", u"an|安", u"xi|希", u"xian|先", u"xian|现", u"zai|在"}) {
    f.provider->m_char_readings.insert(reading);
  }
}

TEST(RepairsApostropheBoundaries, ParseFollowsTheTypedPieces) {
  struct Case {
    std::u16string composition;
    bool parsed;
    std::vector<std::u16string> syllables;
    std::vector<std::int32_t> starts;
  };
  // Starts are positions in the letters alone, so zai in xi'anzai begins at 4. Capitals are
  // normalized before they are parsed. The failing cases expect an empty list as well as false,
  // which shows that no half-finished parse is left in the memo.
  const Case cases[] = {
      {u"xi'an", true, {u"xi", u"an"}, {0, 2}},
      {u"Xi'An", true, {u"xi", u"an"}, {0, 2}},
      {u"xi'anzai", true, {u"xi", u"an", u"zai"}, {0, 2, 4}},
      {u"xi'an'", false, {}, {}},  // the empty piece after a trailing apostrophe
      {u"xi''an", false, {}, {}},  // the empty piece between two apostrophes
      {u"xian", false, {}, {}},    // no apostrophe: nothing parsed
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(row.composition);
    EXPECT_EQ(parse_apostrophe_syllables(ctx), row.parsed) << u8(row.composition);
    std::vector<std::u16string> texts;
    std::vector<std::int32_t> starts;
    for (const TkxPinyinSyllable& s : ctx.memos.apostrophe_boundaries.apostrophe_syllables) {
      texts.push_back(s.text);
      starts.push_back(s.start_index);
    }
    EXPECT_EQ(texts, row.syllables) << u8(row.composition);
    EXPECT_EQ(starts, row.starts) << u8(row.composition);
  }
}

TEST(RepairsApostropheBoundaries, ParsedOncePerLookup) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"xi'an");
  ASSERT_TRUE(parse_apostrophe_syllables(ctx));
  // A later change of the composition is not seen within the same lookup.
  f.e().composition.m_composition_text = u"xi'an'";
  EXPECT_TRUE(parse_apostrophe_syllables(ctx));
  // The next lookup parses again.
  TkxCandidateBuildContext& next = f.set_up(u"xi'an'");
  EXPECT_FALSE(parse_apostrophe_syllables(next));
}

TEST(RepairsApostropheBoundaries, FilterKeepsTextsThatReadAlongTheTypedSyllables) {
  struct Case {
    const char* note;
    std::u16string composition;
    TkxCandidateList provider_list;  // the provider's lookup of the typed key
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
  };
  // 希安 stays because it reads xi then an, while 安西 has the right syllables in the wrong order. The
  // comment of 鲜花 is a single blank, which still marks a partial because comments are tested as
  // stored, not trimmed.
  const Case cases[] = {
      {"xi then an stays; other readings go; one character always stays",
       u"xi'an",
       {},
       {row(u"西安"), row(u"先"), row(u"现在"), row(u"希安"), row(u"安西")},
       {u"西安", u"先", u"希安"}},
      {"partials are never removed", u"xi'an", {}, {row(u"现在", u"zai"), row(u"鲜花", u" ")}, {u"现在", u"鲜花"}},
      {"a character count other than the syllable count goes",
       u"xi'an",
       {},
       {row(u"西安市"), row(u" 西安 ")},
       {u" 西安 "}},
      {"unless the provider's lookup of the typed key lists it",
       u"xi'an",
       {row(u"西安市"), row(u"仙", u"an")},
       {row(u"西安市"), row(u"仙")},
       {u"西安市", u"仙"}},
      {"a listed partial is no support", u"xi'an", {row(u"现在", u"an")}, {row(u"现在")}, {}},
      {"a trailing apostrophe leaves no explicit syllables", u"xi'an'", {}, {row(u"西安"), row(u"先")}, {u"先"}},
      {"... but a listed entry still stays", u"xi'an'", {row(u"西安")}, {row(u"西安"), row(u"先")}, {u"西安", u"先"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    add_readings(f);
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    // Both conditions must hold, or candidate_respects_apostrophes would return false early and
    // the case would not reach the matching it is about. A trailing apostrophe still leaves two
    // syllables here.
    ASSERT_EQ(ctx.syllable_count, 2) << c.note;
    ASSERT_TRUE(ctx.has_apostrophe) << c.note;
    f.provider->m_lookup[ascii_lower(c.composition)] = c.provider_list;
    TkxCandidateList list = c.incoming;
    // The list serves as its own reference, so the supported texts must be collected before it is
    // replaced.
    filter_candidates_by_apostrophes(ctx, list, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
  }
}

TEST(RepairsApostropheBoundaries, RespectingNeedsAnApostropheKeyOfTwoSyllables) {
  TkxLookupFixture f(false);
  add_readings(f);
  // The readings of 西安 are loaded, so only the lack of an apostrophe can make these two answers
  // false.
  TkxCandidateBuildContext& plain = f.set_up(u"xian");
  EXPECT_FALSE(candidate_respects_apostrophes(plain, u"西安"));
  EXPECT_FALSE(is_explicit_apostrophe_key_candidate(plain, u"西安"));
  TkxCandidateBuildContext& typed = f.set_up(u"xi'an");
  EXPECT_TRUE(candidate_respects_apostrophes(typed, u"西安"));
  EXPECT_FALSE(candidate_respects_apostrophes(typed, u"安西"));
}

}  // namespace
}  // namespace kx
