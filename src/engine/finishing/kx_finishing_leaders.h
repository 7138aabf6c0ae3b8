#pragma once
// The exact leader of the final candidate pipeline: among the full-length
// exact entries of the key, the one whose weight, segment path, learned
// choices and sub-words back it best goes first unless the current top
// deserves to stay. Also the tests the other pipeline steps share.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pipeline_frame.h"

namespace kx {

// How strongly the user's past choices back the text for this key (>= 0).
std::int32_t learned_choice_strength(TkxCandidateBuildContext& ctx, const std::u16string& text);
// A complete user word with a learned-choice strength above 0.
bool is_learned_user_word(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Every character of the text reads as its syllable of the key, one by one.
bool is_single_char_spelling(TkxCandidateBuildContext& ctx, const std::u16string& text);
// A complete entry of the key's exact lookup with this text and full length.
bool is_full_length_exact_entry(TkxCandidateBuildContext& ctx, const std::u16string& text);
// The text is the head of a longer dictionary word beginning with the key.
bool has_longer_prefix_word(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Strong evidence that the text spells the key; score gets the evidence
// (the smallest integer without any).
bool spelling_support(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t& score);
// Highest strength of an exact entry of the key with this text, -1 when none.
std::int32_t max_exact_entry_strength(TkxCandidateBuildContext& ctx, const std::u16string& text);
// A full-length candidate made of single characters the dictionary does not
// list as a word.
bool is_unlisted_single_char_composition(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Bonus or malus from whether the text's sub-words are the strongest words
// of their syllables.
std::int32_t sub_word_support(TkxCandidateBuildContext& ctx, const std::u16string& text);
// The exact leader of the key; text gets its trimmed text.
bool pick_exact_leader(TkxCandidateBuildContext& ctx, const TkxFinalPipelineFrame& frame, TkxCandidate& leader,
                       std::u16string& text);
bool has_strong_segment_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate, std::int32_t& score);
// A numeral (or ordinal) followed by a measure word, by its segment path.
bool is_numeral_measure_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Whether the list's top stays first against the leader.
bool keeps_current_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, const TkxCandidate& leader);
// Empties and rewrites frame.leader_text; moves or inserts the leader first.
void promote_exact_leader(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame, TkxCandidateList& list);

}  // namespace kx
