#pragma once
// The candidate pipeline an engine is given when it is made: it fills the
// candidate list for the composition and assembles the visible page of that
// list. The engine's core knows the lookup only through this interface, so
// the lookup's passes and roads may call the core but never the other way
// round; kx_roads_pipeline.h gives the pipeline the programs use.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

struct TkxEngineState;
struct TkxLongNeuralCompletionRequest;
struct TkxLongNeuralCompletionResult;
struct TkxOneKeyRerankRequest;

class IkxCandidatePipeline {
 public:
  virtual ~IkxCandidatePipeline() = default;
  // One lookup of the current composition: m_candidates and everything the
  // lookup leaves for the page.
  virtual void build_candidates(TkxEngineState& e) = 0;
  // The current page of the candidate list, assembled and stored in the
  // visible cache (an empty page is not stored).
  virtual TkxCandidateList assemble_page(TkxEngineState& e, std::int32_t page_size) = 0;

  // The one-key completion. The defaults offer none: refresh_completion
  // answers false (the core then clears the proposal) and nothing is taken.
  // Rebuilds the proposal after a lookup.
  virtual bool refresh_completion(TkxEngineState&) { return false; }
  // The proposal to show, finished against the visible page.
  virtual TkxOneKeyCompletion compute_completion(TkxEngineState&) { return {}; }
  // Commits the proposal; next_word: only its next word (the key with Shift).
  virtual bool accept_completion(TkxEngineState&, bool /*next_word*/) { return false; }
  // Length of the next word Shift with the key would commit; 0 when none.
  virtual std::int32_t completion_word_length(TkxEngineState&) { return 0; }
  // Installs a background worker's neural completion; true when it changed
  // the proposal.
  virtual bool apply_neural_completion(TkxEngineState&, const TkxLongNeuralCompletionRequest&,
                                       const TkxLongNeuralCompletionResult&) {
    return false;
  }
};

}  // namespace kx
