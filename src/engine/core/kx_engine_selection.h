#pragma once
// Candidate selection: finds the chosen candidate and turns it into a pending
// commit or a partial confirmation, deciding how the choice may be learned.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// source_index: the choice's position in m_candidates, or -1.
bool fetch_selected_candidate(TkxEngineState& e, TkxCandidate& candidate, bool use_visible, std::int32_t& source_index);
// Always true: the key is handled.
bool commit_selected_candidate(TkxEngineState& e, const TkxCandidate& candidate, std::int32_t source_index);
// Before punctuation: the chosen partial becomes the longest partial that continues it.
void extend_partial_before_punctuation(TkxEngineState& e, TkxCandidate& candidate, std::u16string& segment_path);
bool learning_suppressed(TkxEngineState& e, const TkxCandidate& candidate);
// A text ending in typed letters: its head is confirmed, the letters stay.
bool confirm_mixed_candidate_head(TkxEngineState& e, const std::u16string& text);
// An attested word followed by a sentence particle, not itself a word.
bool is_particle_composite(TkxEngineState& e, const std::u16string& key, const TkxCandidate& candidate);
// The provider knows the pair as a base, user or exact entry of that many characters.
bool is_attested_text(TkxEngineState& e, const std::u16string& key, const std::u16string& text, std::int32_t units);
// Fuzzy pinyin on with rules and a positive fuzzy cost.
bool is_candidate_fuzzy(const TkxEngineState& e, const TkxCandidate& candidate);

}  // namespace kx
