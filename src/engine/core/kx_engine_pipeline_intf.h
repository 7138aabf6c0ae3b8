#pragma once
// The candidate pipeline an engine is given when it is made: it fills the
// candidate list for the composition and assembles the visible page of that
// list. The engine's core knows the lookup only through this interface, so
// the lookup's passes and roads may call the core but never the other way
// round; kx_roads_pipeline.h gives the pipeline the programs use.
#include <cstdint>
#include <memory>

#include "common/kx_types.h"

namespace kx {

struct TkxEngineState;

// The events a part of the engine state, or a pass's state across keys, may
// handle (notify_parts, kx_engine_state.h): a part declares a handler named
// after the event (on_new_lookup, on_reset, on_dictionary_change,
// on_user_data_change, on_end_document, on_char_model_change,
// on_repair_model_change).
enum class TkxStateEvent : std::uint8_t {
  new_lookup,
  reset,
  dictionary_change,
  user_data_change,
  end_document,
  char_model_change,    // the character model was attached or let go
  repair_model_change,  // the repair model was attached or let go
};

// What the passes of a pipeline keep across keys for one engine: each pass's
// state is a struct declared beside its pass, and the pipeline that runs the
// passes holds them all in one object it makes for each engine
// (make_pass_states). The engine's state owns that object and tells it every
// event it tells its own parts; the core never sees what it holds.
class IkxPassStates {
 public:
  virtual ~IkxPassStates() = default;
  virtual void on_event(TkxStateEvent event) = 0;
  // For a deferred page (kx_engine_deferred_page.h): a copy of the states a
  // page and the one-key completion after it write (null when none), and
  // trading those states with such a copy.
  virtual std::unique_ptr<IkxPassStates> copy_page_states() const { return nullptr; }
  virtual void swap_page_states(IkxPassStates&) {}
};
struct TkxLongNeuralCompletionRequest;
struct TkxLongNeuralCompletionResult;
struct TkxOneKeyRerankRequest;

class IkxCandidatePipeline {
 public:
  virtual ~IkxCandidatePipeline() = default;
  // The passes' states across keys for an engine made with this pipeline;
  // a pipeline whose passes keep none answers none.
  virtual std::unique_ptr<IkxPassStates> make_pass_states() { return nullptr; }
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
