// Stand-ins for later candidate passes: each finds nothing and changes nothing.
#include "engine/lookup/kx_lookup_road_pending.h"

#include "engine/lookup/kx_lookup_cascade.h"

namespace kx {

// The list comes back with its comments in place. Code that runs after this call has to expect
// commented entries, which has_exact_entry_of_length, for one, skips.
void clear_candidate_comments(TkxCandidateBuildContext&, TkxCandidateList&) { }
// Neither the stage number nor the list is read, so the call may stand anywhere between two passes
// without affecting them.
void note_debug_target_stage(TkxCandidateBuildContext&, std::int32_t, const TkxCandidateList&) { }
// Passes the summary on unchanged and ends the lookup. The engine's list must hold the final
// answer before this call, as nothing is sorted, merged or cut here.
void finalize_candidate_list(TkxCandidateBuildContext& ctx, const std::u16string& summary) { finish_inline(ctx, summary); }
void finish_fast_path_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary) { finish_inline(ctx, summary); }
void promote_long_key_structure_leader(TkxCandidateBuildContext&, TkxCandidateList&) { }
// True tells the caller that the lookup has been finished, the same meaning a main-road step gives
// it. The caller has to return at once, or the finisher would run a second time. The three flags
// have no influence on the result.
bool try_prefix_partial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary, bool, bool, bool) {
  finish_inline(ctx, summary);
  return true;
}
// Returns nothing, so the caller can't test whether the lookup ended; it has to treat the call as
// final.
void finish_direct_lite_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary) { finish_inline(ctx, summary); }
// False comes without a call to finish_inline: the lookup is still open and the caller must go on
// to another way of ending it.
bool try_finish_partial_top_fast_path(TkxCandidateBuildContext&, const std::u16string&) { return false; }
// Ends the lookup with the list as it stands. The candidate passed in is not inserted, so a caller
// that wants it in the answer must have put it into the engine's list beforehand.
bool try_preserved_tail_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary, const TkxCandidate&, bool) {
  finish_inline(ctx, summary);
  return true;
}
// On false the output list is not cleared, unlike in cached_lookup. A caller that reuses a list
// must go by the return value, not by whether the list is empty.
bool build_all_but_last_syllable_partials(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
bool build_leading_prefix_partial_candidates(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
// Answers without asking the provider or the cache, so the hit, miss and time counters of the
// context stay the same.
bool lookup_exact_leading_prefix_candidates(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
bool build_head_split_partials(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
// Ranks and scores stay as the builders left them, so the order in which candidates were added is
// the order seen by the next pass.
void rank_single_chars_by_segment_context(TkxCandidateBuildContext&, TkxCandidateList&) { }
// The same contract as the builders above: false, with the key unread and the list as the caller
// passed it.
bool build_incomplete_last_syllable_candidates(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
bool build_long_key_head_partials(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
bool build_leading_syllables_partials(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
// A false here and the empty promotion on the next line fit together: no candidate is added, and
// none is looked for to move up.
bool build_sentence_final_particle_candidates(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
void promote_sentence_final_particle_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { }
bool build_letter_split_sentence_candidates(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
// Scores are neither lowered here nor raised in the next function, so a comparison of scores
// before and after the two calls gives the same result.
void penalize_boundary_shifted_paths(TkxCandidateBuildContext&, TkxCandidateList&) { }
void reward_long_segment_paths(TkxCandidateBuildContext&, TkxCandidateList&) { }
void add_particle_tail_rewrite_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void apply_particle_and_measure_word_tails(TkxCandidateBuildContext&, TkxCandidateList&) { }
// The number has no effect, whatever its value; zero and negative counts need no check by the
// caller.
void promote_reduplicated_candidate(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t) { }
// The list does not grow, so a size or an index taken before the call still holds after it.
void merge_full_length_exact_candidates(TkxCandidateBuildContext&, TkxCandidateList&, const std::u16string&) { }
// The answer does not depend on the list: one that holds 你好 gets false just like an empty one.
// Read false as no evidence, not as proof that the list has single characters only.
bool has_multi_char_candidate(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool has_exact_complete_dictionary_candidate(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
// False means the top is the one the caller had before, including no top at all when the list is
// empty.
bool seed_resolved_two_syllable_top(TkxCandidateBuildContext&, TkxCandidateList&) { return false; }
// Gives no guarantee that a certain candidate is in the list afterwards. Code behind it must still
// check for an empty list before it reads the first entry.
void ensure_resolved_full_query_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_subspan_assembled_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_local_chunk_consensus_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
// No bonus is added to any score, so calling this twice for one list can't count a choice double.
void add_learned_query_choice_bonuses(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { }
void apply_prefix_repair(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_measure_word_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void ensure_learned_query_choice_visible(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { }
// False for every syllable count, so a branch that depends on a learned tail is not taken.
bool has_learned_tail_choice(TkxCandidateBuildContext&, std::int32_t) { return false; }
bool is_long_unresolved_tail_key(TkxCandidateBuildContext&) { return false; }
// Both this test and the next answer false for any candidate, even a user entry. A caller that
// drops candidates on false would drop every one it asks about.
bool is_trusted_complete_candidate(TkxCandidateBuildContext&, const TkxCandidate&) { return false; }
bool is_supported_complete_candidate(TkxCandidateBuildContext&, const TkxCandidate&) { return false; }
bool top_comment_has_several_syllables(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool is_covering_partial_candidate(TkxCandidateBuildContext&, const TkxCandidate&) { return false; }
void drop_overlong_partials(TkxCandidateBuildContext&, TkxCandidateList&) { }
// The output candidate is not written. It may be read only after true; on false it still holds
// what the caller had in it.
bool best_exact_complete_candidate(TkxCandidateBuildContext&, const TkxCandidateList&, TkxCandidate&) { return false; }
// The given candidate is neither inserted nor moved, so the first entry afterwards need not be
// that candidate.
void put_candidate_first(TkxCandidateBuildContext&, TkxCandidateList&, const TkxCandidate&) { }
void promote_first_weak_long_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_best_exact_complete_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
// False reports that the order is unchanged, so a caller may keep a top it has already read.
bool promote_ranked_partial_unless_weak_complete(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t) { return false; }
bool complete_candidate_covered_by_learned_choices(TkxCandidateBuildContext&, const TkxCandidate&) { return false; }
bool partial_candidate_covered_by_learned_choices(TkxCandidateBuildContext&, const TkxCandidate&) { return false; }
bool top_partial_covered_by_learned_choices(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
// The result is the same for both values of the flag. The four tests of learned choices in this
// group agree with each other, as each answers false.
bool key_covered_by_learned_choices(TkxCandidateBuildContext&, bool) { return false; }
// As with the other candidate getters, false leaves the output candidate untouched, so a
// default-made one keeps its empty text.
bool build_direct_phrase_path_candidate(TkxCandidateBuildContext&, TkxCandidate&) { return false; }
// The minimum length is not applied: with a limit of 2, a one-character candidate stays in the
// list. The drop functions in this file remove nothing, so they can't empty a list.
void drop_candidates_shorter_than(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t) { }
void drop_single_char_complete_candidates(TkxCandidateBuildContext&, TkxCandidateList&) { }
// The second list is read-only by its type, and the first keeps all its entries, whatever
// apostrophes the key has.
void filter_candidates_by_apostrophes(TkxCandidateBuildContext&, TkxCandidateList&, const TkxCandidateList&) { }
void promote_first_syllable_head_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void insert_first_syllable_char_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void drop_unweighted_complete_candidates(TkxCandidateBuildContext&, TkxCandidateList&) { }
// Both questions about segment candidates answer false, so code that builds them only on a yes
// skips that work.
bool wide_segment_candidates_wanted(TkxCandidateBuildContext&) { return false; }
bool segment_candidates_allowed(TkxCandidateBuildContext&) { return false; }
// This test and those after it take the list as const and look at none of its entries, so an empty
// list is a valid argument.
bool is_ultrafast_long_partial_list(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool is_unsettled_long_partial_top(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool subquery_missed_on_partial_top(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool is_long_complete_top(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool list_has_segment_structure(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool long_list_has_exact_complete(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool is_repeated_initial_key(TkxCandidateBuildContext&, const std::u16string&) { return false; }
// The window size is not used: a partial that stands behind the first n stays there.
void keep_partial_candidate_in_top_n(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t) { }
void apply_three_syllable_partial_order(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t) { }
void promote_longest_partial_unless_settled(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t) { }
void promote_first_segmented_exact_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_segmented_over_pathless_top(TkxCandidateBuildContext&, TkxCandidateList&) { }
void infer_paths_for_top_complete_candidates(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_best_path_scored_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_strongest_short_exact_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void merge_short_exact_candidates(TkxCandidateBuildContext&, TkxCandidateList&) { }
// False with the candidate unwritten. The next function answers false as well, so the two never
// disagree about whether there is a fragment.
bool get_safe_initial_fragment_candidate(TkxCandidateBuildContext&, TkxCandidate&) { return false; }
bool can_defer_to_safe_initial_fragment(TkxCandidateBuildContext&) { return false; }
// The two flags can't turn the result into true, and the output candidate keeps its old content.
bool build_typo_prefix_candidate(TkxCandidateBuildContext&, TkxCandidate&, bool, bool) { return false; }
void ensure_full_query_exact_complete_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_span_dp_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_two_word_split_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void ensure_sentence_particle_tail_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
void ensure_numeral_measure_word_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void build_short_segment_dp_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_three_syllable_head_tail(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_window_assembled_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_best_full_window_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_window_supported_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_locked_complete_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
// False also for the candidate at the top, so this test can't be used to protect an entry from a
// later reorder.
bool is_locked_complete_candidate(TkxCandidateBuildContext&, const TkxCandidate&) { return false; }
void ensure_best_exact_window_consensus_complete_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
void ensure_best_exact_window_repair_complete_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_oracle_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_exact_oracle_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { }
// The two oracle promotions with a result report false, while the two above them return nothing;
// in all four the top stays where it was.
bool promote_top_oracle_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { return false; }
bool promote_strict_oracle_sentence(TkxCandidateBuildContext&, TkxCandidateList&) { return false; }
void reorder_around_single_char_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
// Two entries with the same text, one of them with a comment, both stay in the list.
void drop_commented_duplicates(TkxCandidateBuildContext&, TkxCandidateList&) { }
void complete_leading_prefix_candidates(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_covering_weighted_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_latest_user_choice(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_longest_weighted_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_long_head_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_single_char_tail_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void ensure_short_exact_tail_completion_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_incomplete_tail_completion(TkxCandidateBuildContext&, TkxCandidateList&) { }
void promote_complete_extension_of_top_partial(TkxCandidateBuildContext&, TkxCandidateList&) { }
void prefer_weighted_near_duplicate_top(TkxCandidateBuildContext&, TkxCandidateList&) { }
// False without touching the list, and without adding to the provider time in the context, despite
// the word in the name.
bool build_segment_candidates_timed(TkxCandidateBuildContext&, TkxCandidateList&, bool, bool) { return false; }
// The list keeps its order, so code that takes the first entry as the best relies on the order in
// which the list arrived.
void sort_candidates_timed(TkxCandidateBuildContext&, TkxCandidateList&) { }
bool fuzzy_list_has_complete_of_length(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t) { return false; }
bool fuzzy_list_has_fuzzy_complete(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t) { return false; }
// Neither number is read, so there is no range the caller has to keep to.
void ensure_fuzzy_complete_candidates_in_window(TkxCandidateBuildContext&, TkxCandidateList&, std::int32_t, std::int32_t) { }
bool has_non_user_complete_near_length(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t) { return false; }
bool has_weak_user_complete(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t) { return false; }
bool has_weighted_complete_candidate(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t) { return false; }
bool has_segmented_complete_candidate(TkxCandidateBuildContext&, const TkxCandidateList&, std::int32_t) { return false; }
bool is_user_or_locked_complete_top(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool has_structured_partial_candidate(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
// No entry is cut by kind, here or in the next function. A limit on the list's size has to be
// applied elsewhere, as step_provider_list does with its resize.
void cap_candidates_per_kind_after_light_sort(TkxCandidateBuildContext&, TkxCandidateList&) { }
void cap_candidates_per_kind(TkxCandidateBuildContext&, TkxCandidateList&) { }
bool is_trusted_user_or_locked_top(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
bool has_one_syllable_tail_partial_in_pages(TkxCandidateBuildContext&, const TkxCandidateList&) { return false; }
// The three early exits answer false and call no finisher. The lookup stays open, and the summary
// passed in is not recorded.
bool try_incremental_early_exit(TkxCandidateBuildContext&, const std::u16string&, bool, std::int32_t) { return false; }
bool try_incremental_locked_exit(TkxCandidateBuildContext&, const std::u16string&) { return false; }
bool try_budget_early_exit(TkxCandidateBuildContext&, const std::u16string&) { return false; }
void run_visible_promotions(TkxCandidateBuildContext&, TkxCandidateList&) { }
// Differs from key_has_extendable_tail_cached, which does parse: for womenzoulu with four
// syllables that one answers true, this one false. The two can't be swapped for each other.
bool key_has_extendable_tail(TkxCandidateBuildContext&, const std::u16string&) { return false; }
void apply_self_drop_filter(TkxCandidateBuildContext&) { }
// Writes the perf line and nothing else. It does not call finish_inline, so it can't take the
// place of the finishers above.
void finish_lookup_passes(TkxCandidateBuildContext& ctx) { write_full_perf_line(ctx); }
void ensure_best_exact_chunk_chain_complete_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&, bool, bool, bool) { }
void ensure_full_exact_chain_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
// False means no chain was put into the list; the functions around it that return nothing give the
// caller no such sign.
bool ensure_single_char_chain_visible(TkxCandidateBuildContext&, TkxCandidateList&) { return false; }
void promote_best_complete_long_candidate(TkxCandidateBuildContext&, TkxCandidateList&) { }
void ensure_chain_prefix_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&) { }
// The flag is written on every call, so a true left from an earlier search is overwritten. A
// caller that collects several results in one flag has to save the old value first.
void ensure_best_subquery_sentence_candidate_visible(TkxCandidateBuildContext&, TkxCandidateList&, bool& found) { found = false; }
// False leaves the list as passed in, while the lattice function below has no result to test;
// after it a caller can only look at the list.
bool build_lightweight_sentence_candidates(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&) { return false; }
void build_segment_path_lattice_candidates(TkxCandidateBuildContext&, TkxCandidateList&, const std::u16string&) { }

}  // namespace kx
