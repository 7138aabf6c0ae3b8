#include <gtest/gtest.h>

#include <memory>

#include "common/kx_virtual_keys.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx {
namespace {

// A pipeline that gives every lookup the same three rows and assembles a
// page by cutting the window, counting its calls.
class TCountingPipeline final : public IkxCandidatePipeline {
 public:
  void build_candidates(TkxEngineState& e) override {
    ++lookups;
    e.candidates.m_candidates.clear();
    for (const char16_t* text : {u"你好", u"拟好", u"你"}) {
      TkxCandidate c;
      c.text = text;
      c.score = 100;
      e.candidates.m_candidates.push_back(c);
    }
    e.visible.m_visible_candidates_cache_valid = false;
  }
  TkxCandidateList assemble_page(TkxEngineState& e, std::int32_t page_size) override {
    ++pages;
    TkxIntArray rows(e.candidates.m_candidates.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::int32_t>(i);
    TkxCandidateList page;
    TkxIntArray sources;
    slice_candidate_page(e.candidates.m_candidates, rows, e.paging.m_page_index, page_size, page, sources);
    if (!page.empty()) store_visible_candidates_cache(e, page, sources, page_size);
    return page;
  }
  int lookups = 0;
  int pages = 0;
};

struct TPipelineEngine {
  TPipelineEngine() {
    TkxEngineConfig config = default_engine_config();
    config.debug_mode = false;
    engine = std::make_unique<TkxEngine>(pipeline, config, false, true, std::make_unique<testing::TkxRecordingProvider>());
  }
  void type(const std::u16string& letters) {
    for (char16_t c : letters) engine->process_key(static_cast<std::uint16_t>(VK_A + (c - u'a')), TkxKeyState{});
  }
  std::shared_ptr<TCountingPipeline> pipeline = std::make_shared<TCountingPipeline>();
  std::unique_ptr<TkxEngine> engine;
};

TEST(EngineCandidates, AnEngineNeedsAPipeline) {
  EXPECT_THROW(TkxEngine(nullptr, default_engine_config(), false, true, std::make_unique<testing::TkxRecordingProvider>()),
               std::invalid_argument);
}

TEST(EngineCandidates, ThePageIsAssembledOnceForALookupAndAPage) {
  TPipelineEngine f;
  f.type(u"ni");
  const int lookups = f.pipeline->lookups;
  ASSERT_GT(lookups, 0);
  const TkxCandidateList first = f.engine->get_candidates();
  ASSERT_EQ(first.size(), 3u);
  const int pages = f.pipeline->pages;
  ASSERT_GE(pages, 1);
  const TkxCandidateList again = f.engine->get_candidates();
  EXPECT_EQ(again.size(), first.size());
  EXPECT_EQ(f.pipeline->pages, pages) << "a second read is the stored page";
  EXPECT_EQ(f.pipeline->lookups, lookups);

  // Whatever the page was assembled from changing makes it stale: a left
  // context, the candidate list, a new lookup.
  engine_state(*f.engine).left_context.m_left_context = u"今天";
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, pages + 1);
  engine_state(*f.engine).candidates.m_candidates[0].score = 5;
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, pages + 2);
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, pages + 2);
  f.type(u"h");
  EXPECT_GT(f.pipeline->lookups, lookups);
  f.engine->get_candidates();
  const int after_key = f.pipeline->pages;
  EXPECT_GT(after_key, pages + 2);
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, after_key);
}

}  // namespace
}  // namespace kx
