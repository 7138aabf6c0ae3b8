#pragma once
// Per-lookup caches of provider and model answers, and the evidence helpers
// that read through them. Every function answers its neutral value (false, 0,
// empty) without a provider and then writes no cache entry.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state.h"

namespace kx {

// Empties the per-lookup m_lookup_ caches except the two text-unit caches.
void clear_lookup_caches(TkxEngineState& e);
void clear_pair_tail_memo(TkxEngineState& e);

bool is_low_evidence_admin_place_alias_cached(TkxEngineState& e, const std::u16string& query,
                                              const std::u16string& text);
// Kinds: 0 full, 1 suffix, 2 continuation (context), 3 short context (shares
// the key space of 2), 4 span, 5 reverse suffix. scores gets one entry per
// text (0 where unknown); false when the provider could not answer them all.
bool get_char_lm_scores_cached(TkxEngineState& e, const TkxStringArray& texts, TkxIntArray& scores,
                               std::int32_t kind, const std::u16string& context);
bool get_long_path_structure(TkxEngineState& e, const std::u16string& path, TkxLongPathStructureCacheValue& value);
std::int32_t get_query_segment_path_bonus_cached(TkxEngineState& e, const std::u16string& query,
                                                 const std::u16string& path);
std::int32_t get_query_segment_path_penalty_cached(TkxEngineState& e, const std::u16string& query,
                                                   const std::u16string& path);
// Helper of the pair evidence: 0 for q <= 0, else q*3/5 with steps, at most 420.
std::int32_t pair_path_weight_evidence(std::int32_t q);
std::int32_t evidence_weight(const TkxCandidate& candidate);
bool get_four_syllable_pair_evidence(TkxEngineState& e, const std::u16string& query, const std::u16string& text,
                                     std::u16string& path, std::int32_t& evidence);
bool get_four_syllable_particle_pair_evidence(TkxEngineState& e, const std::u16string& query,
                                              const std::u16string& text, std::u16string& path,
                                              std::int32_t& evidence);
bool is_short_two_single_pair_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
bool is_short_three_exact_pair_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
bool is_short_exact_lexicon_completion_text(TkxEngineState& e, const std::u16string& query,
                                            const std::u16string& text);
std::u16string get_query_latest_choice_text_cached(TkxEngineState& e, const std::u16string& query);
// The provider's learned choice bonus when it reaches 320, else 0.
std::int32_t strong_query_choice_bonus(TkxEngineState& e, const std::u16string& query, const std::u16string& text);
bool is_recent_repeated_query_choice_text(TkxEngineState& e, const std::u16string& query,
                                          const std::u16string& text);
void remember_pair_tail_candidates(TkxEngineState& e, const std::u16string& query, const std::u16string& head_text,
                                   const std::u16string& tail_query);
void promote_pair_tail_candidates(TkxEngineState& e);

}  // namespace kx
