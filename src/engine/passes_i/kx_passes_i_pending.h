#pragma once
// Passes of later units the fast paths call, until those units land.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

std::int32_t merge_duplicate_candidates(TkxCandidateBuildContext& ctx);
void promote_longest_partial_unless_settled(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t page_size);
void promote_best_exact_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void apply_self_drop_filter(TkxCandidateBuildContext& ctx);
void promote_three_syllable_head_candidate(TkxCandidateBuildContext& ctx);
void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& ctx);
void apply_particle_and_measure_word_tails(TkxCandidateBuildContext& ctx);
void finish_lookup_passes(TkxCandidateBuildContext& ctx);
void mark_prefix_fast_path_stage(TkxCandidateBuildContext& ctx, std::u16string_view stage, std::uint64_t start);
bool top_is_settled_full_length(TkxCandidateBuildContext& ctx);
void complete_partials_with_trailing_particle(TkxCandidateBuildContext& ctx);
void seed_particle_tail_phrase_candidate(TkxCandidateBuildContext& ctx, std::u16string& particle_evidence_text);
void filter_misaligned_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, std::int32_t& misaligned_count);
void filter_unspelled_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx);
void filter_unsupported_three_syllable_candidates(TkxCandidateBuildContext& ctx, std::int32_t& misaligned_count);
std::int32_t drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& ctx);
bool build_fuzzy_head_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
bool build_trailing_particle_split_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
bool attach_trailing_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, const TkxCandidateList& list, TkxCandidateList& out);
void filter_four_syllable_split_candidates(TkxCandidateBuildContext& ctx);
void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& ctx);
void merge_short_exact_candidates(TkxCandidateBuildContext& ctx);
void reorder_around_single_char_partial(TkxCandidateBuildContext& ctx);
void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& ctx);
void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& ctx);
void apply_exact_window_repair(TkxCandidateBuildContext& ctx);
void sort_candidates(TkxCandidateBuildContext& ctx);
void promote_incomplete_tail_completion(TkxCandidateBuildContext& ctx);
void promote_ranked_partial_phrase(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t slot);
void promote_long_key_structure_leader(TkxCandidateBuildContext& ctx);
void promote_measure_word_candidate(TkxCandidateBuildContext& ctx);
void promote_three_syllable_head_tail(TkxCandidateBuildContext& ctx);
bool key_has_extendable_tail(TkxCandidateBuildContext& ctx, const std::u16string& key);
bool ensure_single_char_chain_visible(TkxCandidateBuildContext& ctx);
void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables);
bool long_list_has_exact_complete(TkxCandidateBuildContext& ctx);
void cap_candidates_per_kind(TkxCandidateBuildContext& ctx);
bool get_three_syllable_char_pair_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);

}  // namespace kx
