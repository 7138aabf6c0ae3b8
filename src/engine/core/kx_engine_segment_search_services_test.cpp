#include "engine/core/kx_engine_segment_search_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct SegmentSearchFixture : testing::TkxPinnedEngine<> {
  SegmentSearchFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// The parts the builder reads and writes are the engine's own: what it writes
// through the handle the engine sees, and what the engine holds it reads.
TEST(EngineSegmentSearchServices, ThePartsAreTheEnginesOwn) {
  SegmentSearchFixture fx;
  const TkxSegmentSearchServices services(fx.e());
  ASSERT_TRUE(services.attached());
  EXPECT_EQ(services.provider(), fx.provider);
  fx.e().composition.m_composition_text = u"nihao";
  fx.e().composition.m_composition_built_incrementally = true;
  EXPECT_EQ(services.composition(), u"nihao");
  EXPECT_TRUE(services.built_incrementally());
  EXPECT_FALSE(services.mode().debug_mode);
  EXPECT_EQ(&services.session(), &fx.e().session);
  EXPECT_EQ(&services.budget(), &fx.e().search_budget);
  services.last_lookup().m_last_full_path_debug_info = u"note";
  EXPECT_EQ(fx.e().last_lookup.m_last_full_path_debug_info, u"note");
  EXPECT_EQ(&services.segment_paths(), &fx.e().segment_paths);
  EXPECT_EQ(&services.lookup_caches(), &fx.e().lookup_caches);
  EXPECT_EQ(&services.debug(), &fx.e().debug);
}

// Without a provider or a learned path, a path's prefixes earn nothing, as the
// engine's own questions answer.
TEST(EngineSegmentSearchServices, APathNobodyChoseEarnsNothing) {
  SegmentSearchFixture fx;
  const TkxSegmentSearchServices services(fx.e());
  const std::u16string path = u"你\u0003好";
  EXPECT_EQ(services.query_path_prefix_choice_bonus(u"nihao", path),
            session_query_path_prefix_choice_bonus(fx.e(), u"nihao", path));
  EXPECT_EQ(services.query_path_prefix_penalty(u"nihao", path), 0);
  EXPECT_EQ(services.learned_path_prefix_bonus(path), 0);
  EXPECT_EQ(services.last_ranked_path_continuation_bonus(path), 0);
}

}  // namespace
}  // namespace kx
