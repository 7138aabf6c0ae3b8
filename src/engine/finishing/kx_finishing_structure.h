#pragma once
// Steps of the final candidate pipeline's general road that judge full-length
// candidates of longer keys by their structure: heads of longer place names,
// a place noun followed by a direction word and de, and a structure score
// built from the segment path, the strongest word of every window of 2 to 4
// syllables, place plus direction patterns and function-word heads.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

bool is_place_or_direction_suffix_char(TkxCandidateBuildContext& ctx, const TkxStringArray& characters,
                                       std::int32_t index);
// Heads of longer prefix entries that continue with a place or direction
// character are merged in front of the list.
void add_place_suffix_head_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The character tables of the structure promotions. They differ from the
// direction tables of other passes on purpose (passes II has its own
// is_direction_compound over the side-word bonus), so they live apart.
namespace structure_tables {
bool is_place_noun_char(TkxCandidateBuildContext& ctx, const std::u16string& character);
// Two one-character pieces from the compound tables (simplified code points).
bool is_direction_compound(TkxCandidateBuildContext& ctx, const std::u16string& text);
bool is_direction_word(TkxCandidateBuildContext& ctx, const std::u16string& text);
bool function_word_char_of_syllable(TkxCandidateBuildContext& ctx, const std::u16string& syllable,
                                    std::u16string& character);
}  // namespace structure_tables
// The smallest integer when the candidate is not a full-length candidate
// judged by structure.
std::int32_t structure_score(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// One of slots 1 to 7 replaces the top when its structure score leads by
// more than 1024.
void promote_structure_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// 12000 for a place noun, a direction word and the syllable de, else 0.
std::int32_t direction_context_bonus(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
void promote_raw_score_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
