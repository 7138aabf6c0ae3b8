#pragma once
// The one-key completion's part of a candidate pipeline: the refresh after a
// lookup, the proposal to show, its acceptance (whole or its next word), the
// next word's length and a background worker's neural result. The programs'
// pipeline (kx_roads_pipeline) derives from it and gives the lookup and the
// page. Each hook is one call into the completion folder, so that the
// completion tests' pipeline (src/engine/completion/testing), which may not
// include a road, makes the same calls on its own memory.
#include <cstdint>

#include "engine/completion/kx_completion_accept.h"
#include "engine/completion/kx_completion_neural.h"
#include "engine/completion/kx_completion_refresh.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/roads/kx_roads_pass_states.h"

namespace kx {

class TkxCompletionPipeline : public IkxCandidatePipeline {
 public:
  bool refresh_completion(TkxEngineState& e) override {
    refresh_completion_sources(TkxCompletionParts(TkxPassReach(e)), pass_states(e).tab_bases);
    return true;
  }
  TkxOneKeyCompletion compute_completion(TkxEngineState& e) override {
    return compute_shown_completion(TkxCompletionParts(TkxPassReach(e)), pass_states(e).tab_bases);
  }
  bool accept_completion(TkxEngineState& e, bool next_word) override {
    return accept_completion_key(TkxCompletionParts(TkxPassReach(e)), next_word);
  }
  std::int32_t completion_word_length(TkxEngineState& e) override {
    return completion_next_word_length(TkxCompletionParts(TkxPassReach(e)));
  }
  bool apply_neural_completion(TkxEngineState& e, const TkxLongNeuralCompletionRequest& request,
                               const TkxLongNeuralCompletionResult& result) override {
    return apply_long_neural_completion(TkxCompletionParts(TkxPassReach(e)), request, result);
  }
};

}  // namespace kx
