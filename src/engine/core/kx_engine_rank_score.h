#pragma once
// The numbers by which the engine orders the candidates of the current
// lookup: the rank score, the coverage layer, the confidence rank and the
// confidence of the candidate's segment path.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Higher ranks first. Computed in 64 bits and saturated to 32.
std::int32_t candidate_rank_score(TkxEngineState& e, const TkxCandidate& candidate);
// 0 to 9: how the candidate covers the key's syllables (0 when n < 3); also
// called candidate_intent_layer.
std::int32_t candidate_layer(TkxEngineState& e, const TkxCandidate& candidate);
// 0 to 8, lower is more confident.
std::int32_t candidate_confidence_rank(TkxEngineState& e, const TkxCandidate& candidate);
// 0 or more; cached per lookup.
std::int32_t candidate_path_confidence(TkxEngineState& e, const TkxCandidate& candidate);
// 0, 1 (confidence 420 or more) or 2 (880 or more).
std::int32_t path_confidence_level(TkxEngineState& e, const TkxCandidate& candidate);
// The same level of a confidence already known.
std::int32_t path_confidence_level_of(std::int32_t confidence);
// The score remembered with the candidate's path, or kx_no_score.
std::int32_t candidate_path_score(const TkxEngineState& e, const TkxCandidate& candidate);
std::int32_t candidate_path_score(const TkxSegmentPathState& paths, const TkxCandidate& candidate);
std::int32_t candidate_shape_adjustment(TkxEngineState& e, const TkxCandidate& candidate);

// Parts of the rank score.
// A complete candidate sinks when a segment of its path uses a much weaker
// word for its syllables than the best word for them.
std::int64_t segment_weakness_penalty(TkxEngineState& e, const TkxCandidate& candidate);
// The best score of a same-length complete entry for count syllables from
// position (equal to text when one is given).
bool best_span_entry_score(TkxEngineState& e, std::int32_t position, std::int32_t count, const std::u16string* text,
                           std::int64_t& score);
std::u16string join_span_syllable_keys(TkxEngineState& e, std::int32_t position, std::int32_t count);

constexpr std::int32_t candidate_source_rank(TkxCandidateSource source) { return source == cs_user ? 0 : 1; }

}  // namespace kx
