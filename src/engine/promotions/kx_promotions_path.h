#pragma once
// Direct phrase path, three-syllable partial order, longest partial
// promotion and the top-stage path promotions.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The whole-key path assembled left to right from phrases learned for parts
// of the key. Learned choices exist only for whole queries of 2 to 4
// syllables and the walk needs one at the first syllable of a key of 6 or
// more, so it never yields a candidate: out is cleared, the result is false,
// and in debug mode a gated key leaves " directfail=[pos=0 phrase=0
// strong=0 remain=n]".
bool build_direct_phrase_path_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out);

// A partial (non-empty comment) of 2+ characters with a dictionary weight,
// or a user or rule entry.
bool is_weighted_multi_char_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Three-syllable lookups: the weighted partial of the analysed head word
// with a one-syllable comment, when the analysis judged the head strong
// enough against the first single character and the tail.
bool is_preferred_three_syllable_head_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Three-syllable lookups: when none of the first n entries is the preferred
// head partial (or, for preference kind 1, any weighted multi-character
// partial), the first such entry is pulled up to place min(n, 3).
void apply_three_syllable_partial_order(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);

// The normalized last count syllables of the key joined; empty when the
// standard split does not give syllable_count syllables or fewer than count.
std::u16string key_tail_pinyin(TkxCandidateBuildContext& ctx, std::int32_t count);
// Keys of 3+ syllables whose last syllable takes one more letter a..z.
bool long_key_has_extendable_tail(TkxCandidateBuildContext& ctx);
// A partial of u > 1 characters whose comment of k > 0 syllables covers the
// rest (u + k = n, n > 2), weighted with u > 2 or on a multi-segment path.
bool is_promotable_key_covering_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// A weighted multi-character covering partial of more than 2 characters.
bool is_weighted_key_covering_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Inserts (or moves) the partial head + tail_pinyin right after the leading
// full-length complete entries; m_candidate_segment_paths moves with
// m_candidates. False for a head of 2 characters or fewer or an empty tail.
bool place_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const std::u16string& head,
                        const std::u16string& tail_pinyin, const std::u16string& head_path);
// A full-length complete top offers its head (all words but the last) as a
// partial with the last word's pinyin as comment.
bool place_top_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t visible);
// A full-length complete top gets its head partial placed; otherwise, when
// the key's last syllable can still grow and the top is not settled, the
// longest covering partial moves to the top. Callers pass the page size 9.
void promote_longest_partial_unless_settled(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                            std::int32_t visible);

// 2 x path_score + score div 10 - 64 x segments.
std::int32_t path_rank_value(std::int32_t score, std::int32_t path_score, std::int32_t segments);
// Full-pinyin keys over 2 syllables: the highest-scored full-length complete
// candidate with a recorded path moves to the top (debug tag texact).
void promote_first_segmented_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Exact-length complete top with a weak path: the best later one with a
// confident path of 2+ segments averaging 3+ syllables moves to the top.
void promote_segmented_over_pathless_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// First 6 entries: exact-length complete candidates with a one-segment path
// get an inferred multi-segment path.
void infer_paths_for_top_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 2 syllables: the best of the first 6 by
// path_rank_value of its inferred path moves to the top unless the top's own
// inferred path ranks higher.
void promote_best_path_scored_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
