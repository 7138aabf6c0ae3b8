#pragma once
// Candidate tests and list utilities of the build: whole-key exact tests,
// best full-length pick, comment clearing, duplicate merge, debug target
// stages, code-point counting and the entry tests over exact lookups.
//
// A candidate is complete when its trimmed comment is empty. Its strength is
// the larger of score and (when it has one) dict_weight; its stored weight is
// dict_weight when it has one, else score.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Empties the comment of every candidate of the list.
void clear_candidate_comments(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Multi-syllable full-pinyin key of 2+ syllables whose exact lookup holds a
// full-length complete entry that is a user word or whose stored weight is
// at least minimum.
bool has_full_key_exact_or_user_entry(TkxCandidateBuildContext& ctx, std::int32_t minimum);
// The same key facts; the exact lookup holds a full-length complete entry
// whose strength is at least minimum (the compositions pass 512).
bool has_full_key_exact_entry(TkxCandidateBuildContext& ctx, std::int32_t minimum);
// The complete candidate of units characters with the highest strength (the
// first on ties), its comment cleared; false and an empty candidate when
// none qualifies.
bool pick_best_complete_candidate_of_units(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                           std::int32_t units, TkxCandidate& out);
// The same with one character per syllable.
bool pick_best_full_length_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, TkxCandidate& out);
// The partial candidate with the most characters (at least 2; on equal
// counts a later one only with a strictly higher score) moves to the front.
void promote_longest_partial_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// ORs stage_bit into m_debug_target_candidate_stage_mask when the debug
// target recall text is set and a complete candidate of the list has it;
// never changes the list.
void note_debug_target_stage(TkxCandidateBuildContext& ctx, std::int32_t stage_bit, const TkxCandidateList& list);
// Four-syllable key and parse, a complete candidate, and pair evidence for
// (query key, trimmed text).
bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Pair evidence of the joined syllables for the text; false when the join is
// empty (also named parse_has_four_syllable_pair_evidence).
bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                     const std::u16string& text);
// Folds rows of the same text and comment (case-insensitive, trimmed) into
// the first one: the larger score, the larger dictionary weight, a user
// source; merged_count is the number of rows folded away.
void merge_duplicate_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t& merged_count);

// The exact lookup of key holds a complete row of usable weight whose
// trimmed text equals text (ASCII case ignored) and has n characters.
bool exact_entry_exists(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                        std::int32_t n);
// The provider knows (pinyin, text) as a base entry or as a user entry.
bool is_base_or_user_entry(TkxCandidateBuildContext& ctx, const std::u16string& pinyin, const std::u16string& text);
// The provider's base text prefix bonus of text; 0 without a provider.
std::int32_t base_text_prefix_bonus(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Normalised texts of syllables start .. start + count - 1 joined; empty for
// a range outside the syllables.
std::u16string join_syllable_keys(const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count);
// units[start] .. units[start + count - 1] joined; empty for a range outside
// the units.
std::u16string join_text_units(const TkxStringArray& units, std::int32_t start, std::int32_t count);
// Segments 0..last of a path read exactly the first syllables of the parse
// (a character by its reading, a word as an exact entry of the
// apostrophe-joined syllables) and cover total syllables.
bool path_prefix_segments_are_exact(TkxCandidateBuildContext& ctx, const TkxStringArray& segments, std::int32_t last,
                                    const TkxPinyinParseResult& syllables, std::int32_t total);

// Characters of a text, a surrogate pair counting once and a lone surrogate
// counting as one.
std::int32_t count_code_points(std::u16string_view text);
// One character after trimming, a surrogate pair counting once.
bool is_single_code_point_text(std::u16string_view text);
// The code point of a one-character text (a surrogate pair decoded); false
// and 0 for any other text.
bool single_code_point_of(std::u16string_view text, std::uint32_t& code_point);
// The trimmed text is one character in U+4E00..U+9FFF.
bool is_single_cjk_candidate(const TkxCandidate& candidate);
// That, with a stored weight (dict_weight when present, else score) of at
// least 120.
bool is_strong_single_cjk_candidate(const TkxCandidate& candidate);
// count_key_syllables of the engine for text.
std::int32_t count_syllables_of(TkxCandidateBuildContext& ctx, const std::u16string& text, bool zero_initial);
// The same for the composition, without zero-initial splits.
std::int32_t count_composition_syllables(TkxCandidateBuildContext& ctx);

// Builds the strict chunk-oracle sentences of the lookup at most once: only
// for a plain full-pinyin key of 10 to 24 syllables (no initials, no
// abbreviation, no apostrophe). The sub-span standalone passes stand aside
// while the oracle builds. In debug mode notes " oracle= {i:text}" for the
// first three sentences found.

}  // namespace kx
