#pragma once
// Top promotions of weighted partials, user choices and completions of the
// top, and the short exact tail completion.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys over 4 syllables: the best weighted partial whose text and
// comment cover the key moves to the top.
void promote_covering_weighted_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Among user complete candidates of the last syllable count, the latest
// query choice is promoted.
void promote_latest_user_choice(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 2 syllables: the weighted partial with a full-pinyin
// comment and the longest text moves to the top.
void promote_longest_weighted_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 5 syllables: the best weighted head partial of 4..n-1
// characters moves to the top, or one is built from an exact head.
void promote_long_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Non-full-pinyin keys over 2 syllables with an extendable tail: the best
// candidate whose path ends in a one-character segment moves to the top.
void promote_single_char_tail_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Partial top with a full-pinyin comment: the exact-length complete
// candidate that extends it moves to the top.
void promote_complete_extension_of_top_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Non-full-pinyin keys: the weighted near duplicate of the top among the next
// 7 with the highest weight moves to the top.
void prefer_weighted_near_duplicate_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The partial whose comment completes the incomplete last syllable promoted.
void promote_incomplete_tail_completion(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Completion of an incomplete last syllable from the syllable tables made
// visible.
void ensure_short_exact_tail_completion_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The syllables an unfinished last syllable may still become: for one letter
// the common syllables it begins, else every allowed initial + final and
// zero-initial final that fits, each once.
TkxStringArray collect_tail_syllable_completions(const std::u16string& tail);
// Higher completion priority first, then shorter, then text (ASCII case
// ignored); an insertion sort.
void sort_completion_list_by_priority(TkxStringArray& syllables);

}  // namespace kx
