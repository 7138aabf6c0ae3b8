#pragma once
// A session without a host, over an engine of the programs' pipeline on the
// test's dictionary, whose candidate windows are recording ones; and its page
// read back from the engine and stored, as a key request stores it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/kx_config.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "host/kx_host_session.h"
#include "host/kx_recording_candidate_window.h"

namespace kx::testing {

// The session's last candidate window is left in window (null until it
// makes one); window must outlive the session.
inline std::unique_ptr<TkxHostSession> make_lone_session(const std::u16string& id, std::uint64_t instance,
                                                         const TkxEngineConfig& config,
                                                         std::unique_ptr<TkxDictionaryProvider> dictionary,
                                                         TkxRecordingCandidateWindow*& window) {
  auto engine = std::make_unique<TkxEngine>(candidate_pipeline(), config, false, true, std::move(dictionary));
  auto session = std::make_unique<TkxHostSession>(nullptr, id, instance, config, false, std::move(engine));
  session->m_candidate_window_factory = [&window] {
    auto made = std::make_unique<TkxRecordingCandidateWindow>();
    window = made.get();
    return made;
  };
  return session;
}

// Reads the engine's page back and stores it in the session.
inline void store_engine_page(TkxHostSession& session, const TkxOneKeyCompletion& completion_line = {}) {
  TkxEngine& engine = *session.m_engine;
  session.store_candidates(engine.get_candidates(), engine.get_page_index(), engine.get_page_count(),
                           engine.get_selected_index(), engine.get_composition_text(), completion_line);
}

}  // namespace kx::testing
