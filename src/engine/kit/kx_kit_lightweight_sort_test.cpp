/*
 * Exercises the lightweight candidate sort against an in-memory lookup fixture, mostly by
 * comparing rank scores within one list. Each test fills the fixture's provider and then calls
 * set_up with a key to get the build context that the sort and the rank function take. Most rank
 * tests subtract the scores of two entries that differ in one respect, so the terms both share
 * cancel and one term's size remains. The rest check final order, the step that places particle
 * words, and the syllable tables.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

using testing::repeated_text;
using testing::run_pass_on;
using testing::TkxLookupFixture;

// The provider holds an exact row for the key, so a sort that did look something up would have a
// row to find. The two lists are the sizes that need no ordering: none and one entry.
TEST(KitLightweightSort, ShortListsAreLeftAloneWithoutALookup) {
  for (const TkxCandidateList& incoming : {TkxCandidateList{}, TkxCandidateList{rule_candidate(u"你们", 5, u"men")}}) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"nimen"] = {fake_candidate(u"你们", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(u"nimen");
    // The counters are read after set_up, so lookups made while building the context are not
    // charged to the sort.
    const std::size_t lookups = f.provider->m_lookup_calls;
    const std::size_t exact = f.provider->m_exact_queries.size();
    TkxCandidateList list = incoming;
    sort_candidates_lightweight(ctx, list);
    EXPECT_TRUE(testing::same_candidate_rows(list, incoming));
    EXPECT_EQ(f.provider->m_lookup_calls, lookups);
    EXPECT_EQ(f.provider->m_exact_queries.size(), exact);
  }
}

// Equal ranks: more characters first, then the texts with the ASCII letters
// folded to upper case (so "a" sorts before "_", which lies between the two
// cases), whatever the input order.
TEST(KitLightweightSort, EqualRanksGoByLengthThenFoldedText) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"women");
  // The texts cover each tie-break. Once ranks are level, ab leads by length. The single
  // characters then compare as A, B, C and _, because folding puts the letters below the
  // underscore; unfolded code units would give B, _, a, c.
  TkxCandidateList list = {rule_candidate(u"_", 0), rule_candidate(u"B", 0),       rule_candidate(u"ab", 0),
                           rule_candidate(u"a", 0), rule_candidate(u"c", 0, u"x"), rule_candidate(u"top", 0)};
  // Level every rank at 1000 but the last entry's, which is raised above.
  std::vector<std::int32_t> ranks = lightweight_rank_scores(ctx, list);
  // Rank must move one for one with score here, so adding the target minus the current rank lands
  // on the target: a rank of 220 would get 780 added and become 1000. The last entry, top, aims
  // for 2000.
  for (std::size_t i = 0; i < list.size(); ++i) list[i].score += (i + 1 == list.size() ? 2000 : 1000) - ranks[i];
  ranks = lightweight_rank_scores(ctx, list);
  // Stops the test if levelling failed, since the expected order below only tests the tie-breaks
  // when these ranks are equal. The last entry is left out because it was raised on purpose.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) ASSERT_EQ(ranks[i], 1000) << i;
  // Running both directions shows that the order comes from the comparison and not from where the
  // entries started.
  for (const bool reversed : {false, true}) {
    TkxCandidateList input = list;
    if (reversed) std::reverse(input.begin(), input.end());
    sort_candidates_lightweight(ctx, input);
    EXPECT_EQ(candidate_texts(input), (std::vector<std::u16string>{u"top", u"ab", u"a", u"B", u"c", u"_"})) << reversed;
  }
}

// Each row compares the rank scores of two entries of one list that differ
// in what the row names.
TEST(KitLightweightSort, RankScoreTerms) {
  struct Case {
    const char* note;
    std::u16string key;
    // Provider rows for this case; an empty value adds none, so the case then rests on the key and
    // the list alone.
    testing::TkxProviderRows rows;
    TkxCandidateList list;
    std::int64_t expected;  // rank of entry 0 minus rank of entry 1
  };
  // Expected values combine what entry 0 gains with what entry 1 loses. For the exact word that is
  // 7200, plus half of weight 900, plus the rival's 4600, which makes 12250. One character too
  // many costs 20000 + 1600 = 21600, and two cost 20000 + 3200 = 23200.
  const Case cases[] = {
      {"a complete longer than the key loses 20000 + 1600 per extra character",
       u"women",
       {},
       {rule_candidate(u"我们好", 0), rule_candidate(u"我们", 0)},
       -21600},
      {"two extra characters", u"women", {}, {rule_candidate(u"我们好啊", 0), rule_candidate(u"我们", 0)}, -23200},
      {"a word plus the key's particle gains 7200 and keeps its length",
       u"nihaoma",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {rule_candidate(u"你好吗", 0), rule_candidate(u"你好啊", 0)},
       7200},
      {"no particle word when the whole key has an exact entry of its length",
       u"nihaoma",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}, {u"nihaoma", {rule_candidate(u"泥好马", 10)}}}},
       {rule_candidate(u"你好吗", 0), rule_candidate(u"你好啊", 0)},
       0},
      {"8 syllables: a partial leaving 3 syllables loses 69000",
       repeated_text(u"wo", 8),
       {},
       {rule_candidate(repeated_text(u"我", 5), 0, u"wowowo"), rule_candidate(repeated_text(u"我", 5), 0, u"wowo")},
       -69000},
      {"a user word gains 1200",
       repeated_text(u"wo", 5),
       {},
       {[] {
          // Both entries are the same complete text with score 0, so the source set below is the
          // only difference and accounts for the whole 1200.
          TkxCandidate c = rule_candidate(u"我我", 0);
          c.source = cs_user;
          return c;
        }(),
        rule_candidate(u"我我", 0)},
       1200},
      {"a complete of one character per syllable from 4 syllables on gains 1400 over 220",
       repeated_text(u"wo", 4),
       {},
       {rule_candidate(repeated_text(u"我", 4), 0), rule_candidate(repeated_text(u"我", 2), 0)},
       1180},
      {"a one-character partial loses 960 from 3 syllables",
       repeated_text(u"wo", 3),
       {},
       {rule_candidate(u"我", 0, u"wowo"), rule_candidate(u"我我", 0, u"wo")},
       -1600},
      {"dictionary weight adds a third, at most 360",
       u"women",
       {},
       {fake_candidate(u"我们", 600), rule_candidate(u"我们", 600)},
       200},
      {"... capped", u"women", {}, {fake_candidate(u"我们", 3000), rule_candidate(u"我们", 3000)}, 360},
      {"an exact complete word gains 7200 and half its weight; rivals of its length lose 4600",
       u"women",
       {.exact = {{u"women", {fake_candidate(u"我们", 900)}}}},
       {fake_candidate(u"我们", 900), fake_candidate(u"我门", 900)},
       7200 + 450 + 4600},
      {"repeated initial key: a doubled character word",
       u"mm",
       {},
       {fake_candidate(u"妈妈", 900), fake_candidate(u"麻木", 900)},
       2200 + 900},
      {"repeated initial key of three: second and third equal",
       u"ggg",
       {},
       {fake_candidate(u"哥哥哥", 900), fake_candidate(u"古哥哥", 900)},
       2200 - 1700},
      {"long partial of a long key gains, with a function word next",
       repeated_text(u"wo", 8),
       {},
       {fake_candidate(repeated_text(u"我", 4), 0, repeated_text(u"wo", 4)),
        rule_candidate(repeated_text(u"我", 4), 0, repeated_text(u"wo", 4))},
       // 600 x 4 - 80 x 8 + 0 + 5600 + 2200 (wo: 我), no weight bonus past 0
       2400 - 640 + 5600 + 2200},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // Rows go in before set_up, so any lookup made from then on sees them.
    testing::load_provider_rows(*f.provider, c.rows);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    const std::vector<std::int32_t> ranks = lightweight_rank_scores(ctx, c.list);
    // Guards the indexing of ranks[0] and ranks[1] below.
    ASSERT_EQ(ranks.size(), c.list.size()) << c.note;
    // One operand is widened to 64 bits first, so the subtraction cannot overflow the 32-bit rank
    // type.
    EXPECT_EQ(static_cast<std::int64_t>(ranks[0]) - ranks[1], c.expected) << c.note;
  }
}

// Session and query-choice memories count only for keys of up to three
// syllables; a one-syllable key takes no query-choice bonus.
TEST(KitLightweightSort, MemoriesEnterOnlyForShortKeys) {
  struct Case {
    std::u16string key;
    std::u16string text;
    bool session_counts;
    bool choice_counts;
  };
  // The keys run from one to four syllables. Both limits show up: choice memory is off at one
  // syllable, and both memories are off at four.
  const Case cases[] = {
      {u"wo", u"我", true, false},
      {u"women", u"我们", true, true},
      {u"womenhao", u"我们好", true, true},
      {u"womenhaoma", u"我们好吗", false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // Same text twice: the first entry is complete, while the comment makes the second a partial
    // that serves as the control for the session bonus.
    const TkxCandidateList list = {rule_candidate(c.text, 0), rule_candidate(c.text, 0, u"x")};
    const std::vector<std::int32_t> before = lightweight_rank_scores(ctx, list);

    TkxLookupFixture g(false);
    g.e().session.m_session_text_counts[c.text] = 3;
    TkxCandidateBuildContext& with_session = g.set_up(c.key);
    // The expected gain is taken from the bonus function itself, so this test does not depend on
    // the bonus formula.
    const std::int32_t session = session_text_bonus(g.e(), c.text);
    // With a zero bonus, the cases that count and those that do not would expect the same result,
    // and the test would prove nothing.
    ASSERT_GT(session, 0) << u8(c.key);
    const std::vector<std::int32_t> after = lightweight_rank_scores(with_session, list);
    EXPECT_EQ(after[0] - before[0], c.session_counts ? session : 0) << u8(c.key);
    EXPECT_EQ(after[1], before[1]) << u8(c.key) << ": a partial takes no session bonus";

    TkxLookupFixture h(false);
    // The choice memory is keyed by the key and the text joined together, so it applies to this
    // pair alone.
    h.provider->m_query_choice_bonus[join_key({c.key, c.text})] = 800;
    TkxCandidateBuildContext& with_choice = h.set_up(c.key);
    const std::vector<std::int32_t> chosen = lightweight_rank_scores(with_choice, list);
    // Only the direction is checked here; how much of the stored 800 reaches the rank is left
    // open.
    if (c.choice_counts) {
      EXPECT_GT(chosen[0], before[0]) << u8(c.key);
    } else {
      EXPECT_EQ(chosen[0], before[0]) << u8(c.key);
    }
  }
}

// A two-character segment spelling the function words of its syllables where
// the key's best two-character word there is another word loses 3200; a key
// parse with a one-letter syllable turns every path term off.
TEST(KitLightweightSort, FunctionWordSegmentAgainstTheBestWord) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int64_t expected;  // with the path minus without it
  };
  const Case cases[] = {
      {"function-word pair against 在世", u"zaishijie", -3200},
      {"a one-letter syllable leaves no usable parse", u"zaishij", 0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // Makes 在世 the strongest word for zaishi, the rival that the function-word pair 在是 is measured
    // against.
    f.provider->m_exact[u"zaishi"] = {fake_candidate(u"在世", 800)};
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // The texts differ only in the last character, and a path is remembered for the first alone,
    // so the difference is the path's effect.
    const TkxCandidateList list = {rule_candidate(u"在是界", 0), rule_candidate(u"在是介", 0)};
    // The path is stored in the engine, not on the candidate, and must be there before ranks are
    // computed. The \x03 character separates the segments, here 在是 and 界. A hex escape takes in
    // every hex digit after it, so a segment starting with a digit or a letter from a to f would
    // need its literal split.
    remember_candidate_segment_path(f.e(), u"在是界", u"", u"在是\x03界", 0);
    const std::vector<std::int32_t> ranks = lightweight_rank_scores(ctx, list);
    EXPECT_EQ(static_cast<std::int64_t>(ranks[0]) - ranks[1], c.expected) << c.note;
  }
}

// After the sort a complete word plus particle is put in front of the partial
// whose comment is that particle's syllable.
TEST(KitLightweightSort, ParticleCompletionPrecedesItsPartial) {
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
  };
  // The scores lie so far apart that rank alone would leave the completed word last; finding it
  // first shows that the later placing step moved it. In the second case 好吗 already ends in 吗, so
  // 好吗吗 stays behind it.
  const Case cases[] = {
      {"你好吗 moves in front of the partial 你好 + ma",
       {fake_candidate(u"你好", 90000, u"ma"), rule_candidate(u"泥", 80000, u"haoma"),
        rule_candidate(u"你好吗", -90000)},
       {u"你好吗", u"你好", u"泥"}},
      {"a partial that already ends in its particle stays",
       {fake_candidate(u"好吗", 90000, u"ma"), rule_candidate(u"好吗吗", -90000)},
       {u"好吗", u"好吗吗"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    EXPECT_EQ(run_pass_on(f, u"nihaoma", c.incoming, sort_candidates_lightweight), c.expected) << c.note;
  }
}

TEST(KitLightweightSort, CharacterTablesFollowTheScript) {
  struct Case {
    std::u16string syllable;
    std::u16string particle;
    std::u16string particle_traditional;
    std::u16string function_char;
    std::u16string function_traditional;
    // Checked for the simplified script only, unlike the other two tables.
    std::u16string final_particle;
  };
  // The tables are independent: zhe is 着 as a particle but 这 as a function word, liao appears only
  // among the function words, and ne only among the final particles. The padded, capitalized De
  // shows that input is normalized before matching, and xue matches nowhere, giving empty text.
  const Case cases[] = {
      {u"zhe", u"着", u"著", u"这", u"這", u""},  {u"ma", u"吗", u"嗎", u"", u"", u"吗"},
      {u"ba", u"吧", u"吧", u"把", u"把", u"吧"}, {u"liao", u"", u"", u"了", u"了", u""},
      {u"yu", u"", u"", u"于", u"於", u""},       {u"ne", u"", u"", u"", u"", u"呢"},
      {u" De ", u"的", u"的", u"的", u"的", u""}, {u"xue", u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sentence_particle_char(c.syllable, false), c.particle) << u8(c.syllable);
    EXPECT_EQ(sentence_particle_char(c.syllable, true), c.particle_traditional) << u8(c.syllable);
    EXPECT_EQ(function_word_char(c.syllable, false), c.function_char) << u8(c.syllable);
    EXPECT_EQ(function_word_char(c.syllable, true), c.function_traditional) << u8(c.syllable);
    EXPECT_EQ(final_particle_char(c.syllable, false), c.final_particle) << u8(c.syllable);
  }
}

}  // namespace
}  // namespace kx
