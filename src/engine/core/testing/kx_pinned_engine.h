#pragma once
// An engine for the core's tests: the default configuration with debug mode
// pinned off (it changes routing), over a recording provider or one of the
// test's own. The test brings the pipeline (the programs' one), since core's
// test support may not include a road.
#include <memory>
#include <utility>

#include "common/kx_config.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_recording_provider.h"

namespace kx::testing {

inline TkxEngineConfig pinned_engine_config() {
  TkxEngineConfig config = default_engine_config();
  config.debug_mode = false;
  return config;
}

template <class TProvider = TkxRecordingProvider>
struct TkxPinnedEngine {
  explicit TkxPinnedEngine(std::shared_ptr<IkxCandidatePipeline> pipeline) {
    auto owned = std::make_unique<TProvider>();
    provider = owned.get();
    engine = std::make_unique<TkxEngine>(std::move(pipeline), pinned_engine_config(), false, true, std::move(owned));
  }
  TkxEngineState& e() { return engine_state(*engine); }

  TProvider* provider = nullptr;  // owned by the engine
  std::unique_ptr<TkxEngine> engine;
};

}  // namespace kx::testing
