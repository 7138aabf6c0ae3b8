#include "engine/passes_i/kx_passes_i_pending.h"

namespace kx {

// Stand-in until its unit lands: finds nothing.
std::int32_t merge_duplicate_candidates(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return 0;
}

// Stand-in until its unit lands: finds nothing.
void promote_longest_partial_unless_settled(TkxCandidateBuildContext& ctx, TkxCandidateList& /*list*/, std::int32_t /*page_size*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_best_exact_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& /*list*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& /*list*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void apply_self_drop_filter(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_three_syllable_head_candidate(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void apply_particle_and_measure_word_tails(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void finish_lookup_passes(TkxCandidateBuildContext& ctx) {
  write_full_perf_line(ctx);
}

// Stand-in until its unit lands: finds nothing.
void mark_prefix_fast_path_stage(TkxCandidateBuildContext& ctx, std::u16string_view /*stage*/, std::uint64_t /*start*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
bool top_is_settled_full_length(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
void complete_partials_with_trailing_particle(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void seed_particle_tail_phrase_candidate(TkxCandidateBuildContext& ctx, std::u16string& /*particle_evidence_text*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void filter_misaligned_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, std::int32_t& /*misaligned_count*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void filter_unspelled_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void filter_unsupported_three_syllable_candidates(TkxCandidateBuildContext& ctx, std::int32_t& /*misaligned_count*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
std::int32_t drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return 0;
}

// Stand-in until its unit lands: finds nothing.
bool build_fuzzy_head_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& /*key*/, TkxCandidateList& /*out*/) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
bool build_trailing_particle_split_candidates(TkxCandidateBuildContext& ctx, const std::u16string& /*key*/, TkxCandidateList& /*out*/) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
bool attach_trailing_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& /*key*/, const TkxCandidateList& /*list*/, TkxCandidateList& /*out*/) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
void filter_four_syllable_split_candidates(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void merge_short_exact_candidates(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void reorder_around_single_char_partial(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void apply_exact_window_repair(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void sort_candidates(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_incomplete_tail_completion(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_ranked_partial_phrase(TkxCandidateBuildContext& ctx, TkxCandidateList& /*list*/, std::int32_t /*slot*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_long_key_structure_leader(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_measure_word_candidate(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
void promote_three_syllable_head_tail(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
bool key_has_extendable_tail(TkxCandidateBuildContext& ctx, const std::u16string& /*key*/) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
bool ensure_single_char_chain_visible(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& /*syllables*/) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
bool long_list_has_exact_complete(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return false;
}

// Stand-in until its unit lands: finds nothing.
void cap_candidates_per_kind(TkxCandidateBuildContext& ctx) {
  (void)ctx;
  return;
}

// Stand-in until its unit lands: finds nothing.
bool get_three_syllable_char_pair_candidates(TkxCandidateBuildContext& ctx, const std::u16string& /*key*/, TkxCandidateList& /*out*/) {
  (void)ctx;
  return false;
}

}  // namespace kx
