#pragma once
// An engine for completion tests on a completion provider, with a
// composition and a first page set directly: its pipeline runs no lookup and
// no page assembly, only the completion passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/completion/kx_completion_accept.h"
#include "engine/completion/kx_completion_neural.h"
#include "engine/completion/kx_completion_refresh.h"
#include "engine/completion/testing/kx_completion_provider.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx::testing {

// A pipeline of the completion passes alone. Its hooks make the programs'
// calls (src/engine/roads/kx_roads_completion_pipeline.h), declared here
// because a pass folder's tests stand below the roads and may not include
// them; the completion's memory across keys, which the programs' pass states
// hold, is the pipeline's own (one pipeline an engine).
class TkxCompletionOnlyPipeline final : public IkxCandidatePipeline {
 public:
  void build_candidates(TkxEngineState&) override {}
  TkxCandidateList assemble_page(TkxEngineState&, std::int32_t) override { return {}; }
  bool refresh_completion(TkxEngineState& e) override {
    refresh_completion_sources(TkxCompletionParts(TkxPassReach(e)), tab_bases);
    return true;
  }
  TkxOneKeyCompletion compute_completion(TkxEngineState& e) override {
    return compute_shown_completion(TkxCompletionParts(TkxPassReach(e)), tab_bases);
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

  TkxTabBaseMemory tab_bases;
};

// An engine on a completion provider; the composition is set directly.
class TkxCompletionFixture {
 public:
  TkxCompletionFixture() {
    TkxEngineConfig config;
    config.debug_mode = false;
    auto owned = std::make_unique<TkxCompletionProvider>();
    provider = owned.get();
    auto completion_pipeline = std::make_shared<TkxCompletionOnlyPipeline>();
    pipeline = completion_pipeline.get();
    engine = std::make_unique<TkxEngine>(std::move(completion_pipeline), config, false, true, std::move(owned));
  }

  TkxEngineState& state() { return engine_state(*engine); }
  // What the completion keeps across keys for the engine.
  TkxTabBaseMemory& tab_bases() { return pipeline->tab_bases; }

  // The typed text as the composition and the last lookup key.
  void compose(const std::u16string& typed) {
    TkxEngineState& e = state();
    e.composition.m_composition_text = typed;
    e.composition.m_composition_display_text = typed;
    e.last_lookup.m_last_lookup_key = typed;
  }
  // The candidate list and the first page, as page assembly leaves them.
  void show_page(const TkxCandidateList& page, const std::vector<std::u16string>& paths = {}) {
    TkxEngineState& e = state();
    e.candidates.m_candidates = page;
    e.segment_paths.m_candidate_segment_paths = paths;
    e.segment_paths.m_candidate_segment_paths.resize(page.size());
    TkxCandidateList shown = page;
    TkxIntArray sources;
    for (std::size_t i = 0; i < page.size(); ++i) sources.push_back(static_cast<std::int32_t>(i));
    store_page(shown, sources);
  }
  void store_page(TkxCandidateList& page, TkxIntArray& sources) {
    store_visible_candidates_cache(state(), page, sources, effective_page_size(state()));
  }
  void attach_char_lm(bool long_enabled = true, bool short_enabled = true) {
    lm = std::make_shared<TkxFakeCharLm>();
    engine->set_char_lm(lm, long_enabled, short_enabled);
  }

  TkxCompletionProvider* provider = nullptr;      // owned by the engine
  TkxCompletionOnlyPipeline* pipeline = nullptr;  // owned by the engine
  std::shared_ptr<TkxFakeCharLm> lm;
  std::unique_ptr<TkxEngine> engine;
};

}  // namespace kx::testing
