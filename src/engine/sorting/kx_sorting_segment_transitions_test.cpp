/*
 * Checks the segment scorers against hand-computed sums, mostly with the terms written out so that
 * a changed constant shows which step moved. Session memories and the provider's path maps are
 * filled directly in the fixture, and the position tables by hand, so no search has to run. Within
 * a test the order of statements matters where a memo is involved, because the first score for a
 * key is the one that stays.
 */
#include "engine/sorting/kx_sorting_segment_transitions.h"

#include <gtest/gtest.h>

#include "engine/sorting/testing/kx_segment_fixture.h"

namespace kx {
namespace {

using testing::segment_context;
using testing::TkxLookupFixture;
using testing::segment_weighted;
using testing::word;

// The rows pair the last character of the left text with the first of the right one; the
// characters behind them play no part. Blank text is trimmed to nothing and scores 0 before any
// rule is tried.
TEST(SegmentTransitionScoring, FunctionCharactersAtTheBoundary) {
  struct Row {
    const char* note;
    std::u16string previous;
    std::u16string next;
    std::int32_t expected;
  };
  const std::vector<Row> rows = {
      {"a verb after 地", u"慢慢地", u"走路", 4200},
      {"a noun after 地", u"地", u"人们", -3600},
      {"地 is a place character: after 在", u"在", u"地上", 2800},
      {"a noun after 于", u"位于", u"市中心", 5200},
      {"a place after 与", u"与", u"上面", -2600},
      {"a place after 再", u"再", u"上", -2400},
      {"a verb after 的", u"我的", u"看法", -1800},
      {"a noun after 的", u"我的", u"事", 2600},
      {"a place or a verb after 到", u"到", u"家", 2400},
      {"a place after 道", u"知道", u"里", -1800},
      {"no rule for this pair", u"我们", u"好", 0},
      {"blank texts", u" ", u"好", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(function_char_boundary_bonus(row.previous, row.next), row.expected) << row.note;
}

TEST(SegmentTransitionScoring, ContextComesFromTheSessionMemories) {
  TkxLookupFixture f(false);
  TkxSegmentBuildContext sc = segment_context(f, u"nihao");
  TkxSegmentPathTables tables;
  TkxSessionMemoryState& session = f.e().session;
  session.m_context_pairs[u"我们" + std::u16string(1, u'\u0001') + u"好"] = 5;
  // A first word after an empty left context has no context.
  EXPECT_EQ(segment_context_bonus(sc, tables, u"", u"", u"好"), 0);
  // A count of 5 gives 400 before the combination: 400 x 75 / 100.
  EXPECT_EQ(context_pair_bonus(sc, u"我们", u"好"), 300);
  // Ten times the count gives the same 300, because the session part is already full at five.
  session.m_context_pairs[u"我们" + std::u16string(1, u'\u0001') + u"好"] = 50;
  EXPECT_EQ(context_pair_bonus(sc, u"我们", u"好"), 300);
  // The memo keeps the first answer for the call.
  EXPECT_EQ(segment_context_bonus(sc, tables, u"", u"我们", u"好"), 300);
  // Emptying the memory would make a new score 0; the 300 comes from the tables.
  session.m_context_pairs.clear();
  EXPECT_EQ(segment_context_bonus(sc, tables, u"", u"我们", u"好"), 300);

  // A two-character previous word with no earlier word: its split-point
  // phrase context counts, fresh phrases more.
  const std::u16string key = u"我" + std::u16string(1, u'\u0002') + u"们" + std::u16string(1, u'\u0001') + u"去";
  // Two sightings are worth 2 * 96 = 192. The serials 10, 14 and 20 put the phrase at ages 1, 5
  // and 11, which add 140, 40 and nothing.
  session.m_phrase_context_pairs[key] = 2;
  session.m_phrase_context_last_seen[key] = 9;
  session.m_session_commit_serial = 10;
  EXPECT_EQ(split_phrase_context_bonus(sc, u"我们", u"去"), 192 + 140);
  session.m_session_commit_serial = 14;
  EXPECT_EQ(split_phrase_context_bonus(sc, u"我们", u"去"), 192 + 40);
  session.m_session_commit_serial = 20;
  EXPECT_EQ(phrase_context_bonus(sc, u"我", u"们", u"去"), 192);
  TkxSegmentPathTables fresh;
  EXPECT_EQ(segment_context_bonus(sc, fresh, u"", u"我们", u"去"), 192);
}

TEST(SegmentTransitionScoring, FitChainAndRankAgreement) {
  TkxLookupFixture f(false);
  TkxSegmentBuildContext two = segment_context(f, u"nihao");
  TkxLookupFixture g(false);
  TkxSegmentBuildContext four = segment_context(g, u"nihaoshijie");
  const TkxCandidate strong = segment_weighted(u"你好", 800);
  // Weight 800 gives 180. Covering the whole key adds 96; in the four-syllable key the same word
  // leaves two syllables, which adds only 20.
  EXPECT_EQ(segment_fit_bonus(two, strong, 2, 0, 2), 276);
  EXPECT_EQ(segment_fit_bonus(four, strong, 2, 0, 2), 200);
  EXPECT_EQ(segment_fit_bonus(four, segment_weighted(u"一二三四", 800), 3, 0, 3), -36);
  EXPECT_EQ(segment_fit_bonus(four, segment_weighted(u"你", 200), 1, 0, 1), -72);
  EXPECT_EQ(segment_fit_bonus(four, segment_weighted(u"你", 300), 1, 0, 1), -44);
  EXPECT_EQ(segment_fit_bonus(four, segment_weighted(u"你", 600), 1, 0, 1), -18);
  // A user word skips the weight tiers: 12 * 2 + 84, although its weight is just 10.
  EXPECT_EQ(segment_fit_bonus(four, word(u"世界", 10, u"", -1, cs_user), 2, 2, 4), 108);
  EXPECT_EQ(segment_fit_bonus(four, segment_weighted(u"界", 600), 1, 3, 4), 0);

  const std::u16string one_segment = u"你好";
  EXPECT_EQ(segment_chain_bonus(four, u"你好", one_segment, 2, 2, 2, 4), 54 + 112);
  // With an empty path the 54 for following a segment is missing; the two syllables left over
  // bring 86 and the start of the key 44.
  EXPECT_EQ(segment_chain_bonus(four, u"", u"", 2, 2, 0, 2), 86 + 44);
  EXPECT_EQ(segment_chain_bonus(four, u"你好", one_segment, 1, 1, 2, 3), -72);
  EXPECT_EQ(segment_chain_bonus(four, u"你好", one_segment, 3, 2, 2, 4), -24);

  TkxSegmentPathTables tables;
  tables.resize(4);
  // No ranked characters: no agreement either way.
  EXPECT_EQ(single_char_rank_agreement(four, tables, 0, 3, u"你好世"), 0);
  // Positions 0 and 1 keep empty maps, so just the last two syllables can agree or disagree.
  tables.single_char_ranks[2] = {{u"世", 0}, {u"是", 1}};
  tables.single_char_ranks[3] = {{u"界", 2}};
  EXPECT_EQ(single_char_rank_agreement(four, tables, 2, 2, u"世界"), (144 + 96) / 2);
  EXPECT_EQ(single_char_rank_agreement(four, tables, 2, 2, u"视觉"), -60);
  // One character for two syllables is turned away before the ranks are read, so it gets 0 and not
  // the -60 of an unranked word.
  EXPECT_EQ(single_char_rank_agreement(four, tables, 2, 2, u"世"), 0);
}

TEST(SegmentTransitionScoring, LearnedPathsAreCappedOnBothSides) {
  TkxLookupFixture f(false);
  TkxSegmentBuildContext sc = segment_context(f, u"nihao");
  const std::u16string path = u"你" + std::u16string(1, kx_path_separator) + u"好";
  // The fixture's provider keys its maps by query, a bar and the path. The query is both segments'
  // pinyin joined, hence nihao for ni and hao.
  f.provider->m_path_bonus[u"nihao|" + path] = 900;
  f.provider->m_path_penalty[u"nihao|" + path] = 100;
  TkxSegmentPathTables tables;
  EXPECT_EQ(segment_transition_path_bonus(sc, tables, u"ni", u"hao", u"你", u"好"), 520 - 100);
  EXPECT_EQ(segment_transition_path_bonus(sc, tables, u"", u"hao", u"你", u"好"), 0);
}

}  // namespace
}  // namespace kx
