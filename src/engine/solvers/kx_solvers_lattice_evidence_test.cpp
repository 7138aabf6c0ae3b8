/*
 * Pins down the evidence scorers with exact numbers. Each test takes a lattice context from the
 * fixture, writes session memories or exact entries, and compares the bonus with one worked out by
 * hand. The cached scorers are also checked for keeping different questions apart and for
 * remembering zeros.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/solvers/kx_solvers_lattice_evidence.h"
#include "engine/solvers/testing/kx_lattice_fixture.h"

namespace kx {
namespace {

using testing::TkxLatticeFixture;
using testing::weighted;

TEST(LatticeEvidence, SessionSpanChoiceByCountAndAgeCappedBySize) {
  struct Row {
    const char* note;
    std::u16string pinyin, text;
    std::int32_t count;
    std::int64_t age;
    std::int32_t bonus;
  };
  // The first row adds up to 56 + 900 + 40 = 996 and the second to 34 + 300 + 10 = 344, so both
  // reach their caps. The third stays below at 304.
  const std::vector<Row> rows = {
      {"two characters once in the last commit: 996 capped", u"women", u"我们", 1, 0, 980},
      {"one character once in the last commit: 344 capped", u"de", u"的", 1, 0, 176},
      {"twice, two commits ago", u"women", u"我们", 2, 2, 2 * 56 + 96 + 40 + 56},
      {"a single character three times, long ago", u"de", u"的", 3, 50, 3 * 34 + 10 + 18},
      {"nothing remembered: the provider answers", u"women", u"我们", 0, 0, 77},
  };
  TkxLatticeFixture f;
  f.fixture.provider->m_query_choice_bonus = {{u"women|我们", 77}};
  for (const Row& row : rows) {
    TkxSegmentPathLatticeContext& lc = f.run_state(u"womende", {});
    TkxSessionMemoryState& session = f.e().session;
    session.m_session_commit_serial = 100;
    // Both maps are emptied for each row, since the last row reaches the provider only if no count
    // is left from the rows before.
    session.m_session_query_choice_counts.clear();
    session.m_session_query_choice_last_seen.clear();
    const std::u16string key = query_choice_key(row.pinyin, row.text);
    if (row.count > 0) {
      session.m_session_query_choice_counts[key] = row.count;
      // Age is the distance from the commit serial, so age 0 means the choice was seen at serial
      // 100 itself.
      session.m_session_query_choice_last_seen[key] = 100 - row.age;
    }
    EXPECT_EQ(session_span_choice_bonus(lc, row.pinyin, row.text), row.bonus) << row.note;
  }
}

// The session has seen 我们 走 five times, after 朋友 four times.
void remember_we_walk(TkxSessionMemoryState& session) {
  session.m_session_commit_serial = 10;
  // U+0001 separates the previous text from the new one, and U+0002 sets off the text before them;
  // the keys must match this layout to be found.
  session.m_context_pairs[u"我们\u0001走"] = 5;
  session.m_phrase_context_pairs[u"朋友\u0002我们\u0001走"] = 4;
  session.m_phrase_context_last_seen[u"朋友\u0002我们\u0001走"] = 9;
}

TEST(LatticeEvidence, ContextBonusBlendsPairsPhrasesAndTheJunctionRule) {
  TkxLatticeFixture f;
  TkxSegmentPathLatticeContext& lc = f.run_state(u"womende", {});
  remember_we_walk(f.e().session);
  // With no previous text there is no junction to score, whatever the session remembers.
  EXPECT_EQ(lattice_context_bonus(lc, u"", u"", u"走"), 0);
  EXPECT_EQ(lattice_context_bonus(lc, u"", u"我们", u"走"), 300);
  // The phrase part is 440 and the pair's 300 counts half beside it, 590 in all.
  EXPECT_EQ(lattice_context_bonus(lc, u"朋友", u"我们", u"走"), 300 + 140 + 300 / 2);
  // The junction rule is added on top: 于 before a noun.
  EXPECT_EQ(lattice_context_bonus(lc, u"", u"属于", u"人民"), 5200);
}

TEST(LatticeEvidence, AContextBonusReadOnceIsWhatItIsReadAfresh) {
  // The run keeps each three texts' bonus: asked in any order and again,
  // every three must get the bonus read afresh, and three that join to the
  // same characters in other places (我们|走 against 我|们走) never share one.
  TkxLatticeFixture f;
  TkxSegmentPathLatticeContext& lc = f.run_state(u"womende", {});
  remember_we_walk(f.e().session);
  struct Row {
    std::u16string prev_prev, prev, text;
  };
  // The last three rows repeat earlier ones, so they are answered from the cache.
  const std::vector<Row> rows = {{u"", u"我们", u"走"},     {u"", u"我", u"们走"},   {u"朋友", u"我们", u"走"},
                                 {u"朋", u"友我们", u"走"}, {u"", u"属于", u"人民"}, {u"", u"", u"走"},
                                 {u"朋友", u"我们", u"走"}, {u"", u"我们", u"走"},   {u"", u"我", u"们走"}};
  std::vector<std::int32_t> fresh;
  for (const Row& r : rows) fresh.push_back(lattice_context_bonus(lc, r.prev_prev, r.prev, r.text));
  // These two values differ, so a key shared by the first two rows would show up as a wrong bonus.
  EXPECT_EQ(fresh[0], 300);
  EXPECT_EQ(fresh[1], 0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(lattice_context_bonus_once(lc, rows[i].prev_prev, rows[i].prev, rows[i].text), fresh[i])
        << u8(rows[i].prev_prev) << "|" << u8(rows[i].prev) << "|" << u8(rows[i].text);
}

TEST(LatticeEvidence, PreviousPinyinPairByTheJoinedEntryOnceARun) {
  TkxLatticeFixture f;
  // The weight of 10 is far below every tier, so the 520 expected for this entry can only come
  // from its user source.
  TkxCandidate user_entry = weighted(u"我们得", 10);
  user_entry.source = cs_user;
  const std::map<std::u16string, TkxCandidateList> exact = {
      {u"womende", {weighted(u"我们的", 900), user_entry, weighted(u"我们地", 400)}}};
  TkxSegmentPathLatticeContext& lc = f.run_state(u"womende", exact);
  // Three-character texts are not damped, so 900 reaches the top tier directly and 400 further
  // down gives 220.
  EXPECT_EQ(previous_pinyin_pair_bonus(lc, u"women", u"我们", u"de", u"的"), 520);
  EXPECT_EQ(previous_pinyin_pair_bonus(lc, u"women", u"我们", u"de", u"得"), 520);
  EXPECT_EQ(previous_pinyin_pair_bonus(lc, u"women", u"我们", u"de", u"地"), 220);
  EXPECT_EQ(previous_pinyin_pair_bonus(lc, u"women", u"我们", u"de", u"嘚"), 0);
  // An empty previous pinyin returns before the cache, which is why five calls leave four entries.
  EXPECT_EQ(previous_pinyin_pair_bonus(lc, u"", u"我们", u"de", u"的"), 0);
  EXPECT_EQ(lc.pinyin_pair_cache.size(), 4u);  // zeros are remembered too
}

}  // namespace
}  // namespace kx
