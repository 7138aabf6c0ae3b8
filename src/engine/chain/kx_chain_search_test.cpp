/*
 * Runs the chain search on small in-memory dictionaries and checks the resulting rows, their
 * scores and paths, and the status number of the exit taken. The fixtures supply the context, the
 * provider and the debug fields, and each test fills the list by hand before the call. Most tests
 * force the search so that the checks of the visible top can't end it early; the last one compares
 * forced and unforced calls.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/chain/testing/kx_chain_words.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

using testing::add_words;
using testing::repeated_text;

// The search is forced here, so statuses 3 and 4, which belong to the checks of the visible rows,
// can't occur. Status 9 is set on entering the lattice road and doesn't tell whether a reading was
// found.
TEST(ChainSearch, RouteStatuses) {
  struct Row {
    const char* note;
    std::u16string key;
    bool empty_list;
    std::int32_t status;
  };
  const std::vector<Row> rows = {
      {"an empty list", u"womenxihuanchifan", true, 1},
      {"fewer than three syllables", u"women", false, 1},
      {"four syllables", u"womenxihuan", false, 2},
      {"five syllables take the lattice road", u"womenxihuanni", false, 9},
      {"a miss of the fast search on more than 20 syllables", repeated_text(u"ma", 41), false, 8},
  };
  for (const Row& row : rows) {
    // A new fixture for each row, so a miss remembered for one key can't reach the next.
    TkxChainFixture f;
    f.e().debug.m_debug_target_recall_text = u"我们";
    f.set_up(row.key);
    if (!row.empty_list) f.list = {entry(u"我们", 900)};
    ensure_best_exact_chunk_chain_complete_candidate_visible(f.lookup.ctx, f.list, true, true, false);
    EXPECT_EQ(f.e().debug.m_debug_target_chain_search_status, row.status) << row.note;
  }
}

// Both calls share one fixture because the miss is kept in its context. The first call has to
// search and ends with 8; the second stops at 5 although it is forced as well. Neither may change
// the list.
TEST(ChainSearch, AFastMissOnALongKeyIsRememberedForTheLookup) {
  TkxChainFixture f(true);
  f.e().debug.m_debug_target_recall_text = u"妈";
  f.set_up(repeated_text(u"ma", 41));
  f.list = {entry(u"妈", 900)};
  ensure_best_exact_chunk_chain_complete_candidate_visible(f.lookup.ctx, f.list, true, true, false);
  EXPECT_EQ(f.e().debug.m_debug_target_chain_search_status, 8);
  EXPECT_EQ(f.debug_info().find(u"cached-miss"), std::u16string::npos);
  ensure_best_exact_chunk_chain_complete_candidate_visible(f.lookup.ctx, f.list, true, true, false);
  EXPECT_EQ(f.e().debug.m_debug_target_chain_search_status, 5);
  EXPECT_NE(f.debug_info().find(u" xfastdp=[cached-miss]"), std::u16string::npos);
  ASSERT_EQ(f.list.size(), 1u);
  EXPECT_EQ(f.list[0].text, u"妈");
}

// The key has eight syllables and the sentence eight characters, so it counts as full-length. It
// starts outside the list and must be added on the first row.
TEST(ChainSearch, ALongKeyGetsItsWholeSentenceOnTop) {
  TkxChainFixture f;
  add_words(f);
  f.set_up(u"womenxihuanchifanpingguo");
  f.list = {entry(u"我们", 900), entry(u"我", 800)};
  ensure_best_exact_chunk_chain_complete_candidate_visible(f.lookup.ctx, f.list, true, true, false);
  ASSERT_FALSE(f.list.empty());
  EXPECT_EQ(f.list[0].text, u"我们喜欢吃饭苹果");
  // The margin for a reading entered on the first row: 2048 above the old top of 900, so 2948 or
  // more.
  EXPECT_GE(f.list[0].score, 900 + 2048);
  EXPECT_EQ(f.list[0].comment, u"");
  // Counts the copies, as the same reading is first inserted and then promoted; the promotion must
  // reuse its row.
  std::int32_t copies = 0;
  for (const TkxCandidate& c : f.list) copies += c.text == u"我们喜欢吃饭苹果" ? 1 : 0;
  EXPECT_EQ(copies, 1);
  EXPECT_FALSE(f.e().long_search.m_runtime_long_chain_candidates.empty());
  EXPECT_EQ(f.lookup.ctx.exact_filter_depth, 0) << "the filter is lowered again";
}

TEST(ChainSearch, SixSyllablesTakeTheAgreeingProbes) {
  TkxChainFixture f;
  add_words(f);
  f.set_up(u"womenxihuanchifan");
  f.list = {entry(u"我们", 900)};
  ensure_best_exact_chunk_chain_complete_candidate_visible(f.lookup.ctx, f.list, true, true, false);
  ASSERT_FALSE(f.list.empty());
  EXPECT_EQ(f.list[0].text, u"我们喜欢吃饭");
  // The new sentence plus the old row, with no further readings added.
  EXPECT_EQ(f.list.size(), 2u);
}

// With full repair on, the merged reading leads and the reading it came from stays on the second
// row. With it off, the unrepaired reading leads and 我们 moves down to second.
TEST(ChainSearch, AnAcceptedRepairOfTheBestReadingIsPlacedAboveIt) {
  struct Row {
    const char* note;
    bool allow_full_repair;
    std::u16string top, second;
  };
  const std::vector<Row> rows = {
      {"the repaired reading on top", true, u"我们喜欢你吃饭", u"我们西环你吃饭"},
      {"no repair asked for", false, u"我们西环你吃饭", u"我们"},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(true);
    // 喜欢你 is too light to be a chunk of the search but heavy enough for
    // the fragment merge.
    f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
    f.provider().m_exact[u"xihuanni"] = {entry(u"喜欢你", 250)};
    f.provider().m_exact[u"xi"] = {entry(u"西", 500)};
    f.provider().m_exact[u"huan"] = {entry(u"环", 500)};
    f.provider().m_exact[u"ni"] = {entry(u"你", 500)};
    f.provider().m_exact[u"chifan"] = {entry(u"吃饭", 900)};
    f.set_up(u"womenxihuannichifan");
    // Uses the engine's own list instead of the fixture's, because the per-row paths follow that
    // list.
    TkxCandidateList& list = f.e().candidates.m_candidates;
    list = {entry(u"我们", 900)};
    // One empty path for the one row. With unequal sizes the search would leave the paths alone
    // and the checks below would fail.
    f.e().segment_paths.m_candidate_segment_paths = {u""};
    ensure_best_exact_chunk_chain_complete_candidate_visible(f.lookup.ctx, list, true, row.allow_full_repair, false);
    ASSERT_GE(list.size(), 2u) << row.note;
    EXPECT_EQ(list[0].text, row.top) << row.note;
    EXPECT_EQ(list[1].text, row.second) << row.note;
    const TkxStringArray& paths = f.e().segment_paths.m_candidate_segment_paths;
    // Each row that was added must have brought a path entry with it.
    ASSERT_EQ(paths.size(), list.size()) << row.note;
    if (row.allow_full_repair) {
      // Three chunks joined by the separator U+0003; 喜欢你 is a single segment here, which shows
      // that the fragments were merged.
      EXPECT_EQ(paths[0], std::u16string(u"我们\u0003喜欢你\u0003吃饭")) << row.note;
      EXPECT_NE(f.debug_info().find(u" xfastrepair=[我们喜欢你吃饭 score="), std::u16string::npos) << row.note;
    }
  }
}

// As the roads call it (no forced search, full repair allowed): the whole
// reading of exact chunks goes on top of a key of five syllables or more; a
// trusted user top of the whole key stops the search unless it is forced,
// and shorter keys are left alone.
TEST(ChainSearch, TheRoadsCallPlacesTheChunkSentenceUnlessTheTopIsTrusted) {
  const testing::TkxProviderRows words = {.exact = {{u"women", {entry(u"我们", 900)}},
                                                    {u"xihuan", {entry(u"喜欢", 900)}},
                                                    {u"chifan", {entry(u"吃饭", 900)}},
                                                    {u"pingguo", {entry(u"苹果", 900)}}}};
  const std::u16string key = u"womenxihuanchifanpingguo";
  // Differs from the chunk sentence in one character, 平 for 苹, and scores only 100 against 900 for
  // the row below. What stops the search is therefore not its score.
  const TkxCandidate user_top = testing::user_candidate(u"我们喜欢吃饭平果", 100);
  struct Case {
    testing::TkxPassCase pass;
    bool force_search;
  };
  // The second and third cases differ only in force_search. When forced, the user's row is kept
  // and moves down by one.
  const std::vector<Case> cases = {
      {{"the chunk sentence goes on top",
        key,
        words,
        {entry(u"我们", 900), entry(u"我", 800)},
        {u"我们喜欢吃饭苹果", u"我们", u"我"}},
       false},
      {{"a trusted user top of the whole key stops the search",
        key,
        words,
        {user_top, entry(u"我们", 900)},
        {u"我们喜欢吃饭平果", u"我们"}},
       false},
      {{"a forced search runs past it",
        key,
        words,
        {user_top, entry(u"我们", 900)},
        {u"我们喜欢吃饭苹果", u"我们喜欢吃饭平果", u"我们"}},
       true},
      {{"four syllables are too short for the search", u"womenxihuan", words, {entry(u"我们", 900)}, {u"我们"}}, false},
  };
  // Each case runs with debug off and on, since the notes and stage marks must not change the
  // resulting rows.
  for (const bool debug_mode : {false, true}) {
    for (const Case& c : cases) {
      testing::TkxLookupFixture f(debug_mode);
      const auto texts = testing::run_pass_case(f, c.pass, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
        ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, list, c.force_search, true, false);
      });
      EXPECT_EQ(texts, c.pass.expected) << c.pass.note << (debug_mode ? " (debug)" : "");
    }
  }
}

}  // namespace
}  // namespace kx
