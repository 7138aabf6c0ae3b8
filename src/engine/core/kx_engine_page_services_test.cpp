#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_page_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct PageServicesFixture {
  PageServicesFixture()
      : engine(candidate_pipeline(), pinned_config(), false, true, std::make_unique<testing::TkxRecordingProvider>()) {}
  static TkxEngineConfig pinned_config() {
    TkxEngineConfig config = default_engine_config();
    config.debug_mode = false;
    return config;
  }
  TkxEngineState& e() { return engine_state(engine); }
  TkxEngine engine;
};

// What a page pass writes through the handle is the engine's own: the
// memories it keeps between keys, the long pool and the lookup's lists are
// the engine's parts, not copies, and the read-only parts are the engine's too.
TEST(EnginePageServices, ItsPartsAreTheEngines) {
  PageServicesFixture fx;
  const TkxPageServices services(fx.e());
  services.short_phrase.m_short_phrase_debug = u"[sphrase]";
  services.local_repair.m_local_repair_query_key = u"nihao";
  services.long_search.m_char_lm_long_pool.push_back(TkxCandidate{});
  services.candidates.m_whole_key_readings.push_back(TkxCandidate{});
  services.list.push_back(TkxCandidate{});
  EXPECT_EQ(fx.e().short_phrase.m_short_phrase_debug, u"[sphrase]");
  EXPECT_EQ(fx.e().local_repair.m_local_repair_query_key, u"nihao");
  EXPECT_EQ(fx.e().long_search.m_char_lm_long_pool.size(), 1u);
  EXPECT_EQ(fx.e().candidates.m_whole_key_readings.size(), 1u);
  EXPECT_EQ(fx.e().candidates.m_candidates.size(), 1u);
  EXPECT_EQ(&services.models, &fx.e().models);
  EXPECT_EQ(&services.wubi, &fx.e().wubi);
  EXPECT_EQ(&services.quick_input, &fx.e().m_quick_input);
  EXPECT_EQ(&services.writable_session(), &fx.e().session);
  EXPECT_EQ(services.provider, fx.e().dictionary.m_dictionary.get());
}

// The page's edits and questions are the engine's, live: a path remembered
// through the handle is the one the engine's helper finds, and a handle made
// before the configuration changed answers the new page size.
TEST(EnginePageServices, ItsEditsAndQuestionsAreTheEngines) {
  PageServicesFixture fx;
  const TkxPageServices services(fx.e());
  TkxCandidate row;
  row.text = u"你好";
  EXPECT_TRUE(get_candidate_segment_path(fx.e(), row, -1).empty());
  const std::u16string path = u"你" + std::u16string(1, kx_sep_segment) + u"好";
  services.remember_candidate_segment_path(row.text, u"", path, 100);
  EXPECT_EQ(get_candidate_segment_path(fx.e(), row, -1), path);
  EXPECT_EQ(services.get_candidate_segment_path(row, -1), path);
  fx.e().settings.m_config.candidate_page_size = 7;
  EXPECT_EQ(services.effective_page_size(), effective_page_size(fx.e()));
  EXPECT_EQ(services.effective_page_size(), 7);
}

}  // namespace
}  // namespace kx
