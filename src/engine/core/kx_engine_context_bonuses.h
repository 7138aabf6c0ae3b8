#pragma once
// Context and path evidence of a candidate: how well its text fits what was
// typed before it, how well its segment path fits learned and remembered
// segmentations, and how well it continues the last ranked top path.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// 0 or more; cached per lookup.
std::int32_t context_bonus(TkxEngineState& e, const std::u16string& text);
// May be negative; cached per lookup (paths of two or more segments).
std::int32_t segment_path_preference(TkxEngineState& e, const std::u16string& path);
// 0, 96, 136, 240 or 280; not cached.
std::int32_t last_ranked_path_continuation_bonus(TkxEngineState& e, const std::u16string& path);
std::int32_t candidate_last_ranked_path_bonus(TkxEngineState& e, const TkxCandidate& candidate);
// May be negative; the sum behind the path confidence.
std::int32_t candidate_path_evidence(TkxEngineState& e, const TkxCandidate& candidate);
// May be negative; cached per lookup.
std::int32_t segment_path_context_bonus(TkxEngineState& e, const TkxCandidate& candidate);
// The two texts before the current composition: the last two confirmed
// segments, or the left text.
void confirmed_left_context(const TkxEngineState& e, std::u16string& previous, std::u16string& last);
// The same from the left context and the confirmed segments alone.
void confirmed_left_context(const TkxLeftContextState& left_context, const TkxConfirmedState& confirmed,
                            std::u16string& previous, std::u16string& last);

// The steps of segment_path_context_bonus.
std::int32_t segment_step_context_bonus(TkxEngineState& e, const std::u16string& previous, const std::u16string& last,
                                        const std::u16string& segment);
std::int32_t pair_context_bonus(TkxEngineState& e, const std::u16string& left, const std::u16string& right);
std::int32_t phrase_trigram_bonus(TkxEngineState& e, const std::u16string& first, const std::u16string& second,
                                  const std::u16string& third);
std::int32_t split_pair_context_bonus(TkxEngineState& e, const std::u16string& left, const std::u16string& segment);

}  // namespace kx
