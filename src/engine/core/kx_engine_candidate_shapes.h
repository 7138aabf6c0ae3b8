#pragma once
// Small predicates and splitters the candidate passes share to classify a
// candidate or a key: candidates built at run time by the lookup, single
// characters that match a syllable, character-by-character renderings of a
// key, reduplications and classifier pairs, trailing sentence particles and
// the one-plus-two split of a three-syllable key.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

bool is_runtime_pattern_candidate(const TkxEngineState& e, const TkxCandidate& candidate);
bool is_runtime_chain_candidate(const TkxEngineState& e, const TkxCandidate& candidate);
bool is_runtime_redup_candidate(const TkxEngineState& e, const TkxCandidate& candidate);
// One of the three above, from the long search's runtime texts alone.
bool is_runtime_made_candidate(const TkxLongSearchRuntime& runtime, const TkxCandidate& candidate);
// "chain", "pattern", "redup" or empty.
std::u16string runtime_candidate_kind(const TkxEngineState& e, const TkxCandidate& candidate);
// A long sentence-like candidate assembled from several segments: it gets no
// path confidence and no path context bonus.
bool is_long_constructed_path_candidate(TkxEngineState& e, const TkxCandidate& candidate);
bool is_redup_or_classifier_pair(TkxEngineState& e, const std::u16string& text);
bool single_char_matches_key(TkxEngineState& e, const std::u16string& key, const std::u16string& character,
                             bool& strong);
bool is_weak_char_by_char_match(TkxEngineState& e, const std::u16string& query, const TkxCandidate& candidate);
bool is_char_composed_candidate(TkxEngineState& e, const std::u16string& query, const TkxCandidate& candidate);
bool has_other_weighted_phrase_candidate(TkxEngineState& e, const std::u16string& text);
bool split_trailing_particle(TkxEngineState& e, const std::u16string& query, std::u16string& particle_key,
                             std::u16string& particle_char, std::u16string& head_key);
bool split_short_three_exact_pair(TkxEngineState& e, const std::u16string& query, std::int32_t syllable_count,
                                  std::u16string& head_key, std::u16string& head_text, std::u16string& tail_key,
                                  std::int32_t& split_position);
// "top=[text src=0 score=… rank=… …]" for the lookup's debug summaries.
std::u16string format_top_candidate_debug(TkxEngineState& e, const TkxCandidate& candidate);

}  // namespace kx
