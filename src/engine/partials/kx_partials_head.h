#pragma once
// Partial candidates: a character or word for the first syllables of the
// composition, with the pinyin it leaves uncovered as its comment. These
// passes add them to a list, hold them at fixed slots of the first page and
// drop characters the candidate window cannot show. They work in place on
// the list they are given and write no debug notes.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// --- Demonstrative heads (这个, 那些, 哪一种 ...) ---------------------------
// "zhe", "na" or "nei", ASCII case ignored.
bool is_demonstrative_syllable(std::u16string_view syllable);
// 这 (這 for traditional) for zhe, 那 for na and nei; empty otherwise.
std::u16string demonstrative_char_for_syllable(const TkxEngineConfig& mode, std::u16string_view syllable);
// The measure character a syllable stands for ("ge" -> 个), empty when none.
std::u16string measure_char_for_syllable(const TkxEngineConfig& mode, std::u16string_view syllable);
// A measure syllable at i, or "yi" at i followed by one.
bool has_measure_syllable_at(const TkxEngineConfig& mode, const TkxPinyinParseResult& syllables, std::int32_t i);
// The dictionary entry of the demonstrative character when the first
// syllable is demonstrative and a measure syllable stands at measure_index.
bool get_demonstrative_head_candidate(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                      std::int32_t measure_index, TkxCandidate& candidate, std::int32_t& weight);
// Score adjustment of a head character under the demonstrative rule.
std::int32_t demonstrative_head_adjustment(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                           const std::u16string& text, std::int32_t measure_index);

// The head syllables of the passes of this file: key_syllable_text split at
// blanks, else the composition's parse (zero-initial split mode).
TkxPinyinParseResult head_partial_syllables(TkxCandidateBuildContext& ctx);

// --- Passes ----------------------------------------------------------------------
// First-syllable single characters as partials; how many depends on the
// syllable count.
void add_leading_single_char_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// limit 0: no limit; a negative limit does nothing.
void add_leading_char_partials_limited(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t limit);
// With demonstrative scoring, at most 256.
void add_leading_char_partials_scored(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The best first-syllable character partial is present and stands at the
// slot or above (at the top when the demonstrative rule chose it).
void ensure_first_syllable_char_partial_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                std::int32_t slot);
// Pulls one-character partials from beyond the window into its last slots
// until the window holds quota of them.
void ensure_single_char_partials_in_window(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t window,
                                           std::int32_t quota);
// Prefixes of a full-length complete top as partials right after it.
void add_top_candidate_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The head-word partial of a composed four- or five-syllable top goes first.
void promote_top_path_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Removes entries whose text is one character outside the BMP.
void drop_single_astral_char_candidates(TkxCandidateList& list);
// Partial candidates whose text is one CJK character.
std::int32_t count_single_cjk_partials(const TkxCandidateList& list);

}  // namespace kx
