#pragma once
// Short prefix steps of the cascade: the short exact lexicon completions of a
// key, the re-ranking of complete candidates by how well their segmentation
// of the key reads, and the demotion of a low-evidence place alias from the
// top. Each works on the list it is given (the engine's m_candidates).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Base-dictionary words the typed syllables begin, best few kept as the
// key's short exact lexicon completions (the list is only read).
void record_short_exact_lexicon_completions(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Among the first 12 candidates, the complete one of full length whose
// segment path reads best moves to the top when it beats the top by more
// than 240.
void rerank_full_candidates_by_segment_path(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// A low-evidence administrative place alias on top gives way to the best
// complete non-alias candidate of higher rank score.
void demote_admin_place_alias_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// --- Path scores of the re-ranking ----------------------------------------------------
// One of the 58 head function characters (不, 也, 很, 最 ...).
bool is_head_function_char(std::u16string_view text);
// 3500 for a head function character followed by one longer word.
std::int32_t function_char_word_path_bonus(TkxCandidateBuildContext& ctx, const std::u16string& path);
// 8000 x characters + 18000 for every segment of 4 or more characters.
std::int32_t long_segment_path_bonus(TkxCandidateBuildContext& ctx, const std::u16string& path);
// 50000 for every three-character segment much weaker than the two-character
// word at its start.
std::int32_t weak_three_char_segment_penalty(TkxCandidateBuildContext& ctx, const std::u16string& path);
// For every segment well below the best word of its syllables:
// min(gap x 80 + 12000, 80000).
std::int32_t weaker_segment_penalty(TkxCandidateBuildContext& ctx, const std::u16string& path);
// The largest weight of a complete k-character exact entry of syllables
// a..a+k-1 (equal to text when text is given) among the first 12; the
// no-score value when there is none.
std::int32_t best_exact_span_weight(TkxCandidateBuildContext& ctx, std::int32_t a, std::int32_t k,
                                    const std::u16string* text);

}  // namespace kx
