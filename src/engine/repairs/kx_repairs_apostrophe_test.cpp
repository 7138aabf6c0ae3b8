/*
 * Runs the apostrophe passes and the zero-initial filter on small candidate lists and compares the
 * texts left, and where it matters the top score or the drop count. Most cases go through
 * run_pass_case, which takes the key, the provider rows and the incoming list, applies the pass
 * and returns the resulting texts. The lookup tests use the fixture directly, because they look at
 * the build cache and at the number of provider calls.
 */
#include "engine/repairs/kx_repairs_apostrophe.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::run_pass_case;
using testing::TkxLookupFixture;
using testing::TkxPassCase;
using testing::TkxProviderRows;

// Readings of the characters the cases use, one syllable each.
void load_apostrophe_readings(TkxLookupFixture& fx) {
  for (const auto& [pinyin, ch] : std::initializer_list<std::pair<std::u16string, std::u16string>>{{u"xi", u"西"},
                                                                                                   {u"xi", u"喜"},
                                                                                                   {u"an", u"安"},
                                                                                                   {u"an", u"按"},
                                                                                                   {u"xian", u"先"},
                                                                                                   {u"xian", u"线"},
                                                                                                   {u"ni", u"你"},
                                                                                                   {u"hao", u"好"},
                                                                                                   {u"fang", u"方"},
                                                                                                   {u"an", u"案"},
                                                                                                   {u"fan", u"反"},
                                                                                                   {u"gan", u"感"}})
    fx.provider->m_char_readings.insert(join_key({pinyin, ch}));
}

// One complete row and one partial. The complete one supports its text under the typed key; the
// partial 喜 with an left over must not, and the once-per-build test relies on that.
const TkxProviderRows k_xian_rows{
    .lookup = {{u"xi'an", {rule_candidate(u"西安", 900), rule_candidate(u"喜", 500, u"an")}}}};

TEST(RepairsApostrophe, FilterKeepsRowsThatHonourTheTypedBoundaries) {
  // In the first case 西安 stays as a provider row and 喜按 because it reads xi then an. 先安 goes since
  // 先 reads xian, and 线 stays because a single character is exempt. Among the partials, 西 with an
  // is the one row whose head ends at the apostrophe and whose comment is the rest; 西安 with men
  // goes because its two characters already use up both syllables.
  const TkxPassCase cases[] = {
      {"xi'an: a row of the apostrophe lookup and a character-by-character reading stay, a one-syllable word goes",
       u"xi'an",
       k_xian_rows,
       {rule_candidate(u"西安", 900), rule_candidate(u"线", 800), rule_candidate(u"先安", 700),
        rule_candidate(u"喜按", 600), rule_candidate(u"先人", 500)},
       {u"西安", u"线", u"喜按"}},
      {"partials: the head character must read xi and the comment be an",
       u"xi'an",
       k_xian_rows,
       {rule_candidate(u"西", 700, u"an"), rule_candidate(u"先", 600, u"an"), rule_candidate(u"西", 500, u"en"),
        rule_candidate(u"西安", 400, u"men")},
       {u"西"}},
      {"a partial of Latin letters is never dropped",
       u"xi'an",
       k_xian_rows,
       {rule_candidate(u"xi", 700, u"an")},
       {u"xi"}},
      {"no apostrophe: unchanged",
       u"xian",
       k_xian_rows,
       {rule_candidate(u"先人", 700), rule_candidate(u"先", 600, u"an")},
       {u"先人", u"先"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fx;
    load_apostrophe_readings(fx);
    EXPECT_EQ(run_pass_case(fx, c, filter_candidates_by_explicit_apostrophes), c.expected) << c.note;
  }
}

TEST(RepairsApostrophe, PromoteRaisesTheFirstRespectingEntry) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxProviderRows rows;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t top_score;
  };
  // The raise in these cases is 4096: 1000 becomes 5096 and 300 becomes 4396, while 2048 stays as
  // it is. In the long list 西安 sits sixth with 40 and keeps that score when it moves, although the
  // provider's row has 1000. In the fallback case 先 comes first in the exact rows but has one
  // character for two syllables, so 喜安 is taken.
  const Case cases[] = {
      {"a found row of 1000 is inserted on top with 5096",
       u"xi'an",
       {.lookup = {{u"xi'an", {rule_candidate(u"西安", 1000)}}}},
       {rule_candidate(u"先", 3000)},
       {u"西安", u"先"},
       5096},
      {"the same text first with 3000 takes 5096",
       u"xi'an",
       {.lookup = {{u"xi'an", {rule_candidate(u"西安", 1000)}}}},
       {rule_candidate(u"西安", 3000), rule_candidate(u"先", 2000)},
       {u"西安", u"先"},
       5096},
      {"a score of 2048 or more gains nothing",
       u"xi'an",
       {.lookup = {{u"xi'an", {rule_candidate(u"西安", 2048)}}}},
       {rule_candidate(u"西安", 100)},
       {u"西安"},
       2048},
      {"further down the list the row moves up with its own score",
       u"xi'an",
       {.lookup = {{u"xi'an", {rule_candidate(u"西安", 1000)}}}},
       {rule_candidate(u"a", 9), rule_candidate(u"b", 8), rule_candidate(u"c", 7), rule_candidate(u"d", 6),
        rule_candidate(u"e", 5), rule_candidate(u"西安", 40)},
       {u"西安", u"a", u"b", u"c", u"d", u"e"},
       40},
      {"a partial row of the lookup is passed over for the exact lookup of the plain key",
       u"xi'an",
       {.lookup = {{u"xi'an", {rule_candidate(u"西", 900, u"an")}}},
        .exact = {{u"xian", {rule_candidate(u"先", 900), rule_candidate(u"喜安", 300)}}}},
       {rule_candidate(u"先", 900)},
       {u"喜安", u"先"},
       4396},
      {"no apostrophe: unchanged",
       u"xian",
       {.lookup = {{u"xian", {rule_candidate(u"西安", 1000)}}}},
       {rule_candidate(u"先", 3000)},
       {u"先"},
       3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_apostrophe_readings(fx);
    TkxCandidateList list;
    const TkxPassCase pass_case{c.note, c.key, c.rows, c.incoming, c.expected};
    // run_pass_case returns texts only, so the wrapper copies the list after the pass to let the
    // score and comment of the top row be checked.
    const auto texts = run_pass_case(fx, pass_case, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& l) {
      promote_explicit_apostrophe_candidate(ctx, l);
      list = l;
    });
    EXPECT_EQ(texts, c.expected);
    // Stops the case before list[0] is read from an empty list.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].score, c.top_score);
    EXPECT_TRUE(list[0].comment.empty());
  }
}

TEST(RepairsApostrophe, ApostropheKeyLookupNeedsATypedBoundary) {
  struct Case {
    const char* note;
    std::u16string key;
    bool found;
  };
  const Case cases[] = {
      {"xi'an asks the cached lookup of the apostrophe key", u"xi'an", true},
      {"xian has no apostrophe key to ask", u"xian", false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fx;
    testing::load_provider_rows(*fx.provider, k_xian_rows);
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    // The old row shows that the output is replaced: when the lookup is refused, the list must
    // come back empty and not still hold 旧.
    TkxCandidateList out = {rule_candidate(u"旧", 1)};
    EXPECT_EQ(lookup_apostrophe_key_candidates(ctx, out), c.found) << c.note;
    EXPECT_EQ(!out.empty(), c.found) << c.note;
    // The cache entry proves which key was asked. For xian it must be absent, so the refusal
    // happens before any lookup of xi'an is stored.
    EXPECT_EQ(fx.e().lookup_caches.m_build_lookup_cache.count(u"#lookup#xi'an"), c.found ? 1u : 0u) << c.note;
  }
}

TEST(RepairsApostrophe, ApostropheLookupIsAskedOncePerBuild) {
  TkxLookupFixture fx;
  testing::load_provider_rows(*fx.provider, k_xian_rows);
  TkxCandidateBuildContext& ctx = fx.set_up(u"xi'an");
  // Counted after set_up, so provider calls made while the context is built don't enter the
  // difference. The three questions that follow must share a single call, whether they succeed or
  // fail.
  const std::size_t before = fx.provider->m_lookup_calls;
  EXPECT_TRUE(is_explicit_apostrophe_key_candidate(ctx, u" 西安 "));
  EXPECT_FALSE(is_explicit_apostrophe_key_candidate(ctx, u"喜"));  // a partial row of the lookup
  EXPECT_FALSE(is_explicit_apostrophe_key_candidate(ctx, u"先"));
  EXPECT_EQ(fx.provider->m_lookup_calls - before, 1u);
}

TEST(RepairsZeroInitial, DropsLearnedPairsThatFitNeitherReading) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxProviderRows rows;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t dropped;
  };
  // A partial for the head character, with the syllable an still open. The pass acts only when the
  // list holds such a row, as the case without it shows.
  const TkxCandidate head_partial = rule_candidate(u"方", 500, u"an");
  // The letters of fangan can be cut as fang + an or as fan + gan, and the partial 方 goes with the
  // first. 方案 reads fang + an and stays. 反感 reads fan + gan and goes, unless a row that is not
  // itself a user row backs it among the exact entries.
  const Case cases[] = {
      {"a learned word that reads fang + an stays, one that does not goes",
       u"fangan",
       {},
       {user_candidate(u"方案", 900, u""), user_candidate(u"反感", 800, u""), head_partial},
       {u"方案", u"方"},
       1},
      {"a learned word that is also an exact entry of the key stays",
       u"fangan",
       {.exact = {{u"fangan", {rule_candidate(u"反感", 300)}}}},
       {user_candidate(u"反感", 800, u""), head_partial},
       {u"反感", u"方"},
       0},
      {"an exact row that is itself a user row backs nothing",
       u"fangan",
       {.exact = {{u"fangan", {user_candidate(u"反感", 300, u"")}}}},
       {user_candidate(u"反感", 800, u""), head_partial},
       {u"方"},
       1},
      {"rule rows are never dropped", u"fangan", {}, {rule_candidate(u"反感", 800), head_partial}, {u"反感", u"方"}, 0},
      {"without a head-character partial nothing is dropped",
       u"fangan",
       {},
       {user_candidate(u"反感", 800, u""), rule_candidate(u"方", 500)},
       {u"反感", u"方"},
       0},
      {"a three-syllable key: unchanged",
       u"nihaoa",
       {},
       {user_candidate(u"反感", 800, u""), head_partial},
       {u"反感", u"方"},
       0},
      {"a one-row list: unchanged", u"fangan", {}, {user_candidate(u"反感", 800, u"")}, {u"反感"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_apostrophe_readings(fx);
    // Starts at 5 rather than 0 so that a pass that assigned the count instead of adding to it
    // would fail.
    std::int32_t dropped = 5;
    const TkxPassCase pass_case{c.note, c.key, c.rows, c.incoming, c.expected};
    const auto texts = run_pass_case(fx, pass_case, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& l) {
      if (c.key == u"fangan") {
        // The pass works on two-syllable keys only, so the split is confirmed first. A failed
        // ASSERT leaves just this lambda; the expectations after it still run.
        ASSERT_EQ(ctx.syllable_count, 2);
      }
      drop_unsupported_zero_initial_user_pairs(ctx, l, dropped);
    });
    EXPECT_EQ(texts, c.expected);
    EXPECT_EQ(dropped, 5 + c.dropped);
  }
}

}  // namespace
}  // namespace kx
