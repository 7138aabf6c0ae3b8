#pragma once
// The judgements the composition stages share: the character tables of the
// last syllables (tail characters, measure words, numerals, ordinal measure
// words), the tail-character and numeral + measure scores of a full-length
// complete candidate, the test that a candidate cuts a strong two-syllable
// word it does not use, the shapes of two-segment paths, the trailing-span
// tests and the primary-word test of a path's segments. Positions are
// character indices of candidates with one character per syllable; the
// verdicts are cached for the lookup (tail scores and primary words in the
// display feature cache, the path verdict in the path structure cache).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The trimmed segments of a path; none for a blank path.
TkxStringArray display_path_segments(const std::u16string& path);
// The segments joined with the path separator.
std::u16string join_display_path(const TkxStringArray& segments);

// Character tables by syllable (normalised); empty for any other syllable.
// The traditional forms apply under the traditional dictionary variant.
std::u16string tail_syllable_char(const TkxEngineConfig& mode, std::u16string_view syllable);
std::u16string measure_word_char(const TkxEngineConfig& mode, std::u16string_view syllable);
std::u16string numeral_syllable_char(const TkxEngineConfig& mode, std::u16string_view syllable);
std::u16string ordinal_measure_word_char(const TkxEngineConfig& mode, std::u16string_view syllable);

// +16000 when a full-length complete candidate of 3+ syllables ends in the
// tail character of the last syllable, -16000 when it ends otherwise or a
// trailing span of 2-4 syllables has exact words of its length its tail is
// not, 0 when the test does not apply or the last pair is an exact word.
std::int32_t tail_char_composition_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                         const TkxCandidate& candidate);
// +22000 / -22000 when one of the last three syllables is yi before a measure
// syllable and the candidate has (or lacks) 一 + that measure word there.
std::int32_t numeral_measure_composition_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                               const TkxCandidate& candidate);

// The full-length complete candidate at that index splits a strong exact
// two-syllable word (700+) that it does not use, after a function character
// or a lone character of its path.
bool crosses_stronger_exact_pair(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                 std::int32_t index);

// Two segments: a lead function character or pronoun, then a two-character
// word (after a pronoun, an exact word of 500+).
bool is_lead_char_plus_word_path(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& path);
// Two segments: a two-character word, then one character that is no particle.
bool is_word_plus_plain_char_path(const TkxRankingServices& e, const std::u16string& path);

// Some trailing span of lo..hi characters (at least 2, short of the whole) is
// an exact entry of its syllables.
bool trailing_span_is_exact_word(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                                 std::int32_t lo, std::int32_t hi);
// Some trailing span of lo..hi characters has exact words of its length among
// the first 12 entries of its syllables, and the text's tail is none of them.
bool trailing_span_contradicts_exact_word(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                                          std::int32_t lo, std::int32_t hi);

// The word is the first complete entry of its length among the first 6
// entries of the key's lookup (true when there is none, or nothing to ask).
bool is_primary_lookup_word(const TkxRankingServices& e, const std::u16string& key, const std::u16string& word,
                            std::int32_t length);
// A multi-character segment of the path is not the primary word of its span.
bool has_nonprimary_multi_char_segment(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& path);

}  // namespace kx
