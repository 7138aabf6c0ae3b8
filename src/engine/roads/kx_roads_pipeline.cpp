#include "engine/roads/kx_roads_pipeline.h"

#include <memory>

#include "engine/completion/kx_completion_accept.h"
#include "engine/completion/kx_completion_neural.h"
#include "engine/completion/kx_completion_refresh.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/roads/kx_roads_lookup.h"
#include "engine/roads/kx_roads_pass_states.h"
#include "engine/roads/kx_roads_retrieval.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

class TkxCandidatePipeline final : public IkxCandidatePipeline {
 public:
  std::unique_ptr<IkxPassStates> make_pass_states() override { return std::make_unique<TkxPassStates>(); }
  void build_candidates(TkxEngineState& e) override { build_candidates_core(e); }

  TkxCandidateList assemble_page(TkxEngineState& e, std::int32_t page_size) override {
    TkxDisplayStageContext frame;
    frame.stage_stamp = current_clock().now_ms();
    frame.page_size = page_size;
    retrieve_visible_page(e, frame);
    return frame.page;
  }

  bool refresh_completion(TkxEngineState& e) override {
    refresh_completion_sources(e);
    return true;
  }
  TkxOneKeyCompletion compute_completion(TkxEngineState& e) override { return compute_shown_completion(e); }
  bool accept_completion(TkxEngineState& e, bool next_word) override {
    return next_word ? accept_completion_word(e) : accept_shown_completion(e);
  }
  std::int32_t completion_word_length(TkxEngineState& e) override {
    std::u16string word;
    std::u16string key;
    return choose_one_key_completion_word(e, word, key) ? static_cast<std::int32_t>(word.size()) : 0;
  }
  bool apply_neural_completion(TkxEngineState& e, const TkxLongNeuralCompletionRequest& request,
                               const TkxLongNeuralCompletionResult& result) override {
    return apply_long_neural_completion(e, request, result);
  }
};

}  // namespace

std::shared_ptr<IkxCandidatePipeline> candidate_pipeline() {
  static const std::shared_ptr<IkxCandidatePipeline> pipeline = std::make_shared<TkxCandidatePipeline>();
  return pipeline;
}

}  // namespace kx
