/*
 * Declares candidate passes as free functions that share one build context. Those taking a mutable
 * list work on the caller's rows in place, while lookups take a key, hand rows back through out
 * and report by their bool result whether they found something. Counts come back through reference
 * parameters.
 */
#pragma once
// Passes of later units the fast paths call, until those units land.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Sets merged_count to 0 first, so it covers this call and is not a running total. Rows with the
// same text and comment fold into the earliest one, which keeps its place and takes the larger
// score: 500 and 300 become one row at 500, with a count of 1.
void merge_duplicate_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t& merged_count);
// Neither list nor n is read yet, so the order stays as the caller left it.
void promote_longest_partial_unless_settled(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n);
void promote_best_exact_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void apply_self_drop_filter(TkxCandidateBuildContext& ctx);
void promote_three_syllable_head_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void apply_particle_and_measure_word_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Writes the full performance line from the context, so it has an effect even while its neighbours
// do nothing.
void finish_lookup_passes(TkxCandidateBuildContext& ctx);
void drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t& dropped_count);
// Returns false without clearing out, so rows already in it stay there; test the result before
// using them.
bool build_fuzzy_head_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
bool build_trailing_particle_split_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// The source list is const, so additions can reach the caller only through out.
bool attach_trailing_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, const TkxCandidateList& list, TkxCandidateList& out);
void filter_four_syllable_split_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void merge_short_exact_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void reorder_around_single_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void apply_exact_window_repair(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void sort_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void promote_incomplete_tail_completion(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
bool promote_ranked_partial_phrase(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t min_units);
void promote_long_key_structure_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void promote_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void promote_three_syllable_head_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Answers false for every key at present, so callers always take their branch for a tail that
// cannot be extended.
bool key_has_extendable_tail(TkxCandidateBuildContext& ctx, const std::u16string& key);
bool ensure_single_char_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& ctx, const TkxStringArray& syllables, TkxCandidateList& list);
bool long_list_has_exact_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
void cap_candidates_per_kind(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Like the other keyed lookups, it returns false and leaves out untouched.
bool get_three_syllable_char_pair_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);

}  // namespace kx
