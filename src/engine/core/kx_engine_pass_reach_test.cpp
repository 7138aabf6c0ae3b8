/*
 * Checks two things a lookup relies on: that the pass record points into the engine's own state,
 * and that the reset before a lookup carries over or clears the right parts. The record tests
 * write on one side and read on the other. The reset tests fill the state with leftovers, call
 * reset_state_for_lookup, then look at both the returned carry-over and the state left behind.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_reset.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct PassReachFixture : testing::TkxPinnedEngine<testing::TkxRecordingProvider> {
  PassReachFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

TEST(EnginePassReach, ADefaultRecordReachesNothing) {
  const TkxPassReach reach;
  EXPECT_FALSE(reach.attached());
  EXPECT_EQ(reach.candidates, nullptr);
  EXPECT_EQ(reach.dictionary, nullptr);
}

// Sharing is checked in both directions. A record holding copies of the parts would fail here,
// because the writes would not reach the other side.
TEST(EnginePassReach, TheRecordReachesTheEnginesOwnPartsAndItsHandlesReadThatEngine) {
  PassReachFixture fx;
  TkxEngineState& e = fx.e();
  const TkxPassReach reach(e);
  ASSERT_TRUE(reach.attached());
  // What a pass writes through the record is the engine's, and what the
  // engine holds the pass reads.
  reach.candidates->m_candidates = {fake_candidate(u"你好", 500)};
  reach.composition->m_composition_text = u"nihao";
  reach.last_lookup->m_last_lookup_key = u"nihao";
  EXPECT_EQ(e.candidates.m_candidates.size(), 1u);
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
  EXPECT_EQ(e.last_lookup.m_last_lookup_key, u"nihao");
  // Written through the engine after the record was made; the record's settings pointer is to
  // const, so the change could not be made from that side.
  e.settings.m_config.debug_mode = true;
  EXPECT_TRUE(reach.settings->m_config.debug_mode);
  EXPECT_EQ(reach.dictionary->m_dictionary.get(), fx.provider);

  const TkxKeyReading reading = reach.key_reading();
  EXPECT_TRUE(reading.attached());
  EXPECT_TRUE(reading.is_full_pinyin_key(u"nihao"));
  EXPECT_EQ(reading.count_key_syllables(u"nihao"), 2);
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // description is left open.
  EXPECT_EQ(reach.learned_evidence().describe_top(fake_candidate(u"你好", 500)).rfind(u"top=[你好", 0), 0u);
}

// The two flags act separately. With the list not reusable, the old candidates and their key come
// back empty while the visible rows are still carried; with the visible cache stale, it is the
// other way round.
TEST(EngineLookupReset, TheResetCarriesOverOnlyWhatTheNextLookupMayReuse) {
  struct Case {
    const char* note;
    bool reusable;
    bool visible_valid;
    std::size_t previous, visible;
  } cases[] = {
      {"a reusable list and a valid visible cache", true, true, 1, 1},
      {"a list the next key must not extend", false, true, 0, 1},
      {"a stale visible cache", true, false, 1, 0},
  };
  for (const Case& c : cases) {
    PassReachFixture fx;
    TkxEngineState& e = fx.e();
    e.last_lookup.m_last_lookup_key = u"nihao";
    e.last_lookup.m_last_candidates_incrementally_reusable = c.reusable;
    e.candidates.m_candidates = {fake_candidate(u"你好", 500)};
    e.visible.m_visible_candidates_cache = {fake_candidate(u"你好", 500)};
    e.visible.m_visible_candidates_cache_valid = c.visible_valid;
    e.short_query.m_short_three_exact_pair_query = u"nihaoa";
    const TkxLookupCarryOver carried = reset_state_for_lookup(e);
    EXPECT_EQ(carried.previous_candidates.size(), c.previous) << c.note;
    EXPECT_EQ(carried.previous_lookup_key, c.previous ? u"nihao" : u"") << c.note;
    EXPECT_EQ(carried.previous_visible_candidates.size(), c.visible) << c.note;
    // Carried whatever the flags say, and cleared from the state below: the old query is moved
    // out, not shared.
    EXPECT_EQ(carried.previous_short_three_exact_pair_query, u"nihaoa") << c.note;
    EXPECT_TRUE(e.candidates.m_candidates.empty()) << c.note;
    EXPECT_TRUE(e.short_query.m_short_three_exact_pair_query.empty()) << c.note;
    // The reset turns the flag back on even where the case had it off, so a lookup whose list must
    // not be extended has to clear it again after the reset.
    EXPECT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable) << c.note;
    EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid) << c.note;
  }
}

// Leftovers of an earlier lookup are planted, then reset once with debug mode off and once with it
// on. The clearing is the same in both; the marker routes alone follow the mode.
TEST(EngineLookupReset, TheResetClearsThePendingPathAndRecordsTheModesRoutes) {
  for (bool debug_mode : {false, true}) {
    PassReachFixture fx;
    TkxEngineState& e = fx.e();
    e.settings.m_config.debug_mode = debug_mode;
    e.pending_commit.m_pending_commit_text = u"你好";
    e.pending_commit.m_pending_commit_segment_path = u"ni'hao";
    e.long_search.m_runtime_chain_text = u"你好";
    e.paging.m_page_index = 3;
    // The returned carry-over is ignored, as this test looks at the state alone.
    reset_state_for_lookup(e);
    EXPECT_TRUE(e.pending_commit.m_pending_commit_segment_path.empty());
    EXPECT_EQ(e.pending_commit.m_pending_commit_text, u"你好") << "the pending text itself stays";
    EXPECT_TRUE(e.long_search.m_runtime_chain_text.empty());
    EXPECT_EQ(e.paging.m_page_index, 0);
    EXPECT_EQ(e.last_lookup.marker_routes_on(), debug_mode);
  }
}

}  // namespace
}  // namespace kx
