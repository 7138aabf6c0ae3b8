#include "engine/core/kx_engine_segment_path_memory.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct PathMemoryFixture : testing::TkxPinnedEngine<> {
  PathMemoryFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

TkxCandidate path_candidate(const std::u16string& text) {
  TkxCandidate c;
  c.text = text;
  return c;
}

// A path remembered through the handle is the engine's: the engine's helper
// and the handle both find it for the candidate, and a row's own path comes
// first where the engine's list has one.
TEST(EngineSegmentPathMemory, RemembersIntoTheEnginesMemory) {
  PathMemoryFixture fx;
  const TkxSegmentPathMemory paths(fx.e());
  ASSERT_TRUE(paths.attached());
  const std::u16string path = u"你" + std::u16string(1, u'\u0003') + u"好";
  paths.remember(u"你好", u"", path, 900);
  EXPECT_EQ(paths.candidate_path(path_candidate(u"你好"), -1), path);
  EXPECT_EQ(get_candidate_segment_path(fx.e(), path_candidate(u"你好"), -1), path);
  EXPECT_EQ(paths.candidate_path(path_candidate(u"拟好"), -1), u"");
  fx.e().candidates.m_candidates = {path_candidate(u"你好")};
  fx.e().segment_paths.m_candidate_segment_paths = {u"你好"};
  EXPECT_EQ(paths.candidate_path(path_candidate(u"你好"), 0), u"你好");
}

// The per-row paths are handed out for the engine's own list only.
TEST(EngineSegmentPathMemory, RowPathsBelongToTheEnginesList) {
  PathMemoryFixture fx;
  const TkxSegmentPathMemory paths(fx.e());
  fx.e().candidates.m_candidates = {path_candidate(u"你好")};
  fx.e().segment_paths.m_candidate_segment_paths = {u"你好"};
  EXPECT_EQ(paths.row_paths_of(fx.e().candidates.m_candidates), &fx.e().segment_paths.m_candidate_segment_paths);
  const TkxCandidateList copy = fx.e().candidates.m_candidates;
  EXPECT_EQ(paths.row_paths_of(copy), nullptr);
}

// Without an engine nothing is inferred, recorded or remembered.
TEST(EngineSegmentPathMemory, WithoutAnEngineNothingIsKept) {
  const TkxSegmentPathMemory paths;
  EXPECT_FALSE(paths.attached());
  std::int32_t score = 5;
  std::int32_t segments = 5;
  EXPECT_EQ(paths.infer_path(u"nihao", u"你好", score, segments, false), u"");
  EXPECT_EQ(score, 0);
  EXPECT_EQ(segments, 0);
  paths.remember(u"你好", u"", u"你好", 900);
  EXPECT_EQ(paths.candidate_path(path_candidate(u"你好"), -1), u"");
  const TkxCandidateList list = {path_candidate(u"你好")};
  EXPECT_EQ(paths.row_paths_of(list), nullptr);
  EXPECT_FALSE(paths.is_char_composed(u"nihao", path_candidate(u"你好")));
}

}  // namespace
}  // namespace kx
