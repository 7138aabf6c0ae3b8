#pragma once
// An engine for the engine's tests: the default configuration with debug mode
// pinned (off unless the test says; it changes routing), over a recording
// provider or one of the test's own; or an engine over a recording provider
// with the test's own configuration. The test brings the pipeline (the
// programs' one), since core's test support may not include a road.
#include <memory>
#include <utility>

#include "common/kx_config.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx::testing {

inline TkxEngineConfig pinned_engine_config(bool debug_mode = false) {
  TkxEngineConfig config = default_engine_config();
  config.debug_mode = debug_mode;
  return config;
}

// An engine of the pipeline over the test's dictionary, debug mode pinned.
inline std::unique_ptr<TkxEngine> make_pinned_engine(std::shared_ptr<IkxCandidatePipeline> pipeline, bool debug_mode,
                                                     std::unique_ptr<TkxDictionaryProvider> dictionary) {
  return std::make_unique<TkxEngine>(std::move(pipeline), pinned_engine_config(debug_mode), false, true,
                                     std::move(dictionary));
}

template <class TProvider = TkxRecordingProvider>
struct TkxPinnedEngine {
  explicit TkxPinnedEngine(std::shared_ptr<IkxCandidatePipeline> pipeline, bool debug_mode = false) {
    auto owned = std::make_unique<TProvider>();
    provider = owned.get();
    engine = make_pinned_engine(std::move(pipeline), debug_mode, std::move(owned));
  }
  TkxEngineState& e() { return engine_state(*engine); }

  TProvider* provider = nullptr;  // owned by the engine
  std::unique_ptr<TkxEngine> engine;
};

// An engine of the pipeline over a recording provider (reporting to probe
// when one is given), with the test's own configuration, its optional
// dictionary models deferred when asked.
struct TkxRecordingEngine {
  TkxRecordingEngine(std::shared_ptr<IkxCandidatePipeline> pipeline, const TkxEngineConfig& config, bool deferred,
                     TkxProviderProbe* probe) {
    auto owned = std::make_unique<TkxRecordingProvider>(probe);
    provider = owned.get();
    engine = std::make_unique<TkxEngine>(std::move(pipeline), config, deferred, true, std::move(owned));
  }
  TkxEngineState& state() { return engine_state(*engine); }

  TkxRecordingProvider* provider = nullptr;  // owned by the engine
  std::unique_ptr<TkxEngine> engine;
};

}  // namespace kx::testing
