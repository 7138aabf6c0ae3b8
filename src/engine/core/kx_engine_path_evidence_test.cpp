#include "engine/core/kx_engine_path_evidence.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

// Answers a bonus and a penalty for one path of one key, and counts the asks.
class PathAnsweringProvider : public testing::TkxRecordingProvider {
 public:
  std::int32_t get_query_segment_path_bonus(const std::u16string& key, const std::u16string& path) override {
    ++bonus_asks;
    return key == u"nihao" && path == u"你好" ? 420 : 0;
  }
  std::int32_t get_query_segment_path_penalty(const std::u16string& key, const std::u16string& path) override {
    ++penalty_asks;
    return key == u"nihao" && path == u"拟好" ? 300 : 0;
  }
  int bonus_asks = 0;
  int penalty_asks = 0;
};

struct PathEvidenceFixture : testing::TkxPinnedEngine<PathAnsweringProvider> {
  PathEvidenceFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// The handle answers through the lookup's memo: the provider is asked once
// for a path however often the handle or the engine's helper asks.
TEST(EnginePathEvidence, AnswersThroughTheLookupsMemo) {
  PathEvidenceFixture fx;
  const TkxPathEvidence evidence(fx.e());
  ASSERT_TRUE(evidence.attached());
  EXPECT_EQ(evidence.query_path_bonus(u"nihao", u"你好"), 420);
  EXPECT_EQ(evidence.query_path_bonus(u"nihao", u"你好"), 420);
  EXPECT_EQ(get_query_segment_path_bonus_cached(fx.e(), u"nihao", u"你好"), 420);
  EXPECT_EQ(fx.provider->bonus_asks, 1);
  EXPECT_EQ(evidence.query_path_penalty(u"nihao", u"拟好"), 300);
  EXPECT_EQ(evidence.query_path_penalty(u"nihao", u"你好"), 0);
  EXPECT_EQ(fx.provider->penalty_asks, 2);
}

// The session's choices of a path are the engine's: a chosen path earns the
// same bonus through the handle as through the helper, an unknown one none.
TEST(EnginePathEvidence, SessionChoicesAreTheEngines) {
  PathEvidenceFixture fx;
  TkxSessionMemoryState& session = fx.e().session;
  const std::u16string path = u"你" + std::u16string(1, kx_sep_segment) + u"好";
  const std::u16string chosen = query_path_key(u"nihao", path);
  session.m_session_query_path_choice_counts[chosen] = 2;
  session.m_session_query_path_penalty_counts[chosen] = 1;
  const TkxPathEvidence evidence(fx.e());
  EXPECT_GT(evidence.session_path_choice_bonus(u"nihao", path), 0);
  EXPECT_GT(evidence.session_path_penalty(u"nihao", path), 0);
  EXPECT_EQ(evidence.session_path_choice_bonus(u"nihao", path),
            session_query_path_choice_bonus(fx.e(), u"nihao", path));
  EXPECT_EQ(evidence.session_path_penalty(u"nihao", path), session_query_path_penalty(fx.e(), u"nihao", path));
  EXPECT_EQ(evidence.session_path_choice_bonus(u"nihao", u"拟" + std::u16string(1, kx_sep_segment) + u"好"), 0);
  EXPECT_EQ(evidence.session_ranked_path_bonus(path), session_ranked_path_bonus(fx.e(), path));
}

// Without an engine nothing is known of a path: every answer is 0, and the
// character model's scores are one 0 a text, unanswered.
TEST(EnginePathEvidence, WithoutAnEngineNothingIsKnown) {
  const TkxPathEvidence evidence;
  EXPECT_FALSE(evidence.attached());
  EXPECT_EQ(evidence.query_path_bonus(u"nihao", u"你好"), 0);
  EXPECT_EQ(evidence.query_path_penalty(u"nihao", u"你好"), 0);
  EXPECT_EQ(evidence.session_path_choice_bonus(u"nihao", u"你好"), 0);
  EXPECT_EQ(evidence.session_path_penalty(u"nihao", u"你好"), 0);
  EXPECT_EQ(evidence.session_ranked_path_bonus(u"你好"), 0);
  TkxLongPathStructureCacheValue structure;
  EXPECT_FALSE(evidence.long_path_structure(u"你好", structure));
  TkxIntArray scores = {7};
  EXPECT_FALSE(evidence.char_lm_scores({u"你好", u"拟好"}, scores, 0, u""));
  EXPECT_EQ(scores, (TkxIntArray{0, 0}));
}

}  // namespace
}  // namespace kx
