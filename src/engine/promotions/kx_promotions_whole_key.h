#pragma once
// Whole-key promotion, single-character head partials and the merges of
// lookup results into a list.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Key without a complete exact word that splits into two syllables: single
// characters of the first syllable with the second as comment, scores
// falling by 40, up to 256.
bool build_single_char_head_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// One-syllable key of two or more letters that is not full pinyin: the
// provider's prefix lookup, complete candidates with comments cleared.
bool lookup_partial_syllable_prefix_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// Merges the cached lookup of key into the list: +520 for full-length
// multi-character entries, -220 for other non-user entries.
void merge_lookup_candidates_with_length_boost(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                               const std::u16string& key);
// Full-pinyin keys of more than 4 syllables: the best whole-key exact entry
// among the first 12 (learned choices first) moves or is inserted at the top
// with at least score + 30000.
void promote_learned_full_query_exact(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t score);
// Reduplicated key: the best complete candidate of two identical characters
// moves up to slot min(n, 5) - 1 (n is the list length when 0 or too large).
void promote_reduplicated_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
// Keys of 3 or more syllables: full-length exact entries gain +840 and the
// best 6 are merged into the list.
void merge_full_length_exact_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                        const std::u16string& key);

}  // namespace kx
