/*
 * Binds the engine's pipeline interface to the lookup and page roads; what must last between calls
 * lives in the engine state passed in, so one shared object suffices.
 */
#include "engine/roads/kx_roads_pipeline.h"

#include <memory>

#include "engine/roads/kx_roads_completion_pipeline.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/roads/kx_roads_lookup.h"
#include "engine/roads/kx_roads_pass_states.h"
#include "engine/roads/kx_roads_retrieval.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

class TkxCandidatePipeline final : public TkxCompletionPipeline {
 public:
  std::unique_ptr<IkxPassStates> make_pass_states() override { return std::make_unique<TkxPassStates>(); }
  void build_candidates(TkxEngineState& e) override { build_candidates_core(e); }

  TkxCandidateList assemble_page(TkxEngineState& e, std::int32_t page_size) override {
    TkxPageFrame frame;
    // Stamped before retrieval, which fills the frame in place.
    frame.stage_stamp = current_clock().now_ms();
    frame.page_size = page_size;
    retrieve_visible_page(e, frame);
    return frame.page;
  }
};

}  // namespace

std::shared_ptr<IkxCandidatePipeline> candidate_pipeline() {
  // Built once, on the first call, even with concurrent callers; a mutable member added to the
  // class would be shared between engines.
  static const std::shared_ptr<IkxCandidatePipeline> pipeline = std::make_shared<TkxCandidatePipeline>();
  return pipeline;
}

}  // namespace kx
