#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_learned_evidence.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

// Answers the latest choice of one key and counts the asks.
class LatestChoiceProvider : public testing::TkxRecordingProvider {
 public:
  std::u16string get_query_latest_choice_text(const std::u16string& key) override {
    ++latest_asks;
    return key == u"nihao" ? u" 你好 " : u"";
  }
  int latest_asks = 0;
};

struct LearnedEvidenceFixture : testing::TkxPinnedEngine<LatestChoiceProvider> {
  LearnedEvidenceFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// The latest choice is read through the lookup's memo, trimmed: the provider
// is asked once for a key however often the handle asks.
TEST(EngineLearnedEvidence, LatestChoiceGoesThroughTheLookupsMemo) {
  LearnedEvidenceFixture fx;
  const TkxLearnedEvidence learned(fx.e());
  ASSERT_TRUE(learned.attached());
  EXPECT_EQ(learned.latest_choice_text(u"nihao"), u"你好");
  EXPECT_EQ(learned.latest_choice_text(u"nihao"), u"你好");
  EXPECT_EQ(fx.provider->latest_asks, 1);
  EXPECT_EQ(learned.latest_choice_text(u"nimen"), u"");
}

// Recency counts commits of the engine's session; an entry stamped in the
// future or never stamped is infinitely old.
TEST(EngineLearnedEvidence, RecencyCountsTheSessionsCommits) {
  LearnedEvidenceFixture fx;
  fx.e().session.m_session_commit_serial = 7;
  const TkxStringMap<std::int64_t> last_seen = {{u"a", 5}, {u"b", 9}, {u"c", 0}};
  const TkxLearnedEvidence learned(fx.e());
  EXPECT_EQ(learned.recency(last_seen, u"a"), 2);
  EXPECT_EQ(learned.recency(last_seen, u"b"), kx_no_distance);
  EXPECT_EQ(learned.recency(last_seen, u"c"), kx_no_distance);
  EXPECT_EQ(learned.recency(last_seen, u"d"), kx_no_distance);
}

// Without an engine nothing was learned: no latest choice, no bonus, every
// entry infinitely old, and a list to normalise is left as it is.
TEST(EngineLearnedEvidence, WithoutAnEngineNothingWasLearned) {
  const TkxLearnedEvidence learned;
  EXPECT_FALSE(learned.attached());
  EXPECT_EQ(learned.latest_choice_text(u"nihao"), u"");
  EXPECT_EQ(learned.recency({{u"a", 1}}, u"a"), kx_no_distance);
  EXPECT_EQ(learned.path_prefix_bonus(u"你\u0003好"), 0);
  EXPECT_EQ(learned.choice_bonus(u"你好"), 0);
  EXPECT_FALSE(learned.is_latest_choice(u"你好"));
  EXPECT_FALSE(learned.is_recent_repeated_choice(u"nihao", u"你好"));
  EXPECT_FALSE(learned.is_low_evidence_place_alias(u"nihao", u"你好"));
  TkxCandidateList list = {testing::word(u"拟好", 10, u"", 10), testing::word(u"你好", 5, u"", 900)};
  EXPECT_FALSE(learned.normalize_prefix_exact_scores(u"nihao", list));
  EXPECT_EQ(list[0].text, u"拟好");
  EXPECT_EQ(list[0].score, 10);
  EXPECT_EQ(learned.describe_top(list[0]), u"");
}

// The rank evidence of an engine is the engine's rank score; without one a
// candidate ranks by its own score and has no path confidence.
TEST(EngineRankEvidence, RanksAsTheEngineOrWithoutOneByTheScore) {
  LearnedEvidenceFixture fx;
  const TkxCandidate c = testing::word(u"你好", 300, u"", 900);
  const TkxRankEvidence rank(fx.e());
  ASSERT_TRUE(rank.attached());
  EXPECT_EQ(rank.rank_score(c), candidate_rank_score(fx.e(), c));
  EXPECT_EQ(rank.path_confidence(c), candidate_path_confidence(fx.e(), c));
  EXPECT_EQ(rank.layer(c), candidate_layer(fx.e(), c));
  EXPECT_EQ(rank.confidence_rank(c), candidate_confidence_rank(fx.e(), c));
  const TkxRankEvidence detached;
  EXPECT_FALSE(detached.attached());
  EXPECT_EQ(detached.rank_score(c), 300);
  EXPECT_EQ(detached.path_confidence(c), 0);
  EXPECT_EQ(detached.path_confidence_level(c), 0);
  EXPECT_EQ(detached.path_evidence(c), 0);
  EXPECT_EQ(detached.path_preference(u"你\u0003好"), 0);
  EXPECT_EQ(detached.layer(c), 0);
  EXPECT_EQ(detached.confidence_rank(c), 8);
}

}  // namespace
}  // namespace kx
