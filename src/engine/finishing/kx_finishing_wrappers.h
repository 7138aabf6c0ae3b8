#pragma once
// Timed wrappers, per-kind caps and list predicates of the road.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_key_predicates.h"

namespace kx {

// build_segment_candidates into out, its time added to segment_ms and its
// path milliseconds to path_ms; answers the builder's result.
bool build_segment_candidates_timed(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool wide_prefixes,
                                    bool zero_initial_split);
// sort_candidates of the list, time added to sort_ms; in debug mode
// " sort=[n=.. ms=..]" in m_last_full_path_debug_info.
void sort_candidates_timed(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keeps, in order, at most 6 user candidates, 8 complete candidates, 12
// multi-character partials and 6 one-character partials.
void cap_candidates_per_kind(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// sort_candidates_lightweight, then cap_candidates_per_kind.
void cap_candidates_per_kind_after_light_sort(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// A complete candidate of n characters is dictionary-weighted or a user word.
bool has_weighted_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n);
// A complete candidate of n characters has a plausible path of 2+ segments.
bool has_segmented_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n);
// Either of the two above for a complete candidate of the key's syllable count.
bool has_weighted_or_segmented_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Fuzzy pinyin on with rules and a complete candidate of n or n + 1 characters.
bool fuzzy_list_has_complete_of_length(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n);
// Fuzzy pinyin on and a complete candidate of n characters with fuzzy cost.
bool fuzzy_list_has_fuzzy_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n);
// Fuzzy pinyin on: up to min(count, window) exact-length fuzzy complete
// candidates brought into the first window entries.
void ensure_fuzzy_complete_candidates_in_window(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                std::int32_t window, std::int32_t count);
// n > 0 and a non-user complete candidate of n or n + 1 characters.
bool has_non_user_complete_near_length(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n);
// A user complete candidate of n characters weighs at most 1200.
bool has_weak_user_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t n);
// Full-pinyin keys over 3 syllables whose top is an exact-length complete
// user word or locked candidate.
bool is_user_or_locked_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A plausible multi-segment path, or a ranked multi-character candidate whose
// comment covers the rest of the key.
bool has_structured_partial_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// The top is a blank-complete exact-length text that is a user word or a
// locked complete candidate.
bool is_user_or_locked_exact_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Also named is_trusted_stable_top. A trusted complete top that is an
// exact-length user word or locked.
bool is_trusted_user_or_locked_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A complete top and, within the first 18 entries, a partial whose comment is
// one full syllable.
bool has_one_syllable_tail_partial_in_pages(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A candidate with a plausible path of 2+ segments that covers the key: a
// blank-complete one of at least max(n - 1, 2) characters, or one whose
// comment is at most one syllable with at least max(n - 2, 2) characters.
bool has_multi_segment_path_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// An exact-length user or locked top that is not character-composed and
// stands at least twice among the first 4 blank-complete entries.
bool is_duplicated_stable_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// The window support of a blank-complete exact-length candidate that is not
// character-composed: rank score, inferred path and the window agreement;
// the lowest Integer for any other candidate.
std::int32_t window_support_score(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Keys of 4+ syllables (vpromote): an entry among the next 7 whose window
// support beats the best so far by more than 1024 moves to the top.
void promote_window_supported_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
