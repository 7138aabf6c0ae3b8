/*
 * Gives the lookup passes definitions that compile and link but find nothing. The finishers do
 * real work: they write the perf line and most of them keep the summary in last_lookup. The
 * sources and tests answer false, and the list passes leave their lists alone, apart from
 * put_candidate_first. Everything is inline, so several translation units can include the header
 * without duplicate definitions. The one-letter aliases become names in kx for each includer, so
 * another meaning for them in that namespace would clash.
 */
#pragma once
// TEMPORARY: local stand-ins until the stand-in units land; removed at merge.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {
using L = TkxCandidateList;
using C = TkxCandidate;
using S = std::u16string;
using X = TkxCandidateBuildContext;
// Both flags are needed because a composition can be marked as built incrementally and also as
// decoded whole; the whole decode wins and the answer is then false. The engine pointer is read
// without a check, so the context must already have one.
inline bool is_incremental_composition_step(X& c) { return c.engine->composition.m_composition_built_incrementally && !c.engine->composition.m_composition_decoded_as_whole; }
// finishers
inline void keep_summary(X& c, const S& s) { if (c.engine->settings.m_config.debug_mode) c.engine->last_lookup.m_last_lookup_debug_extra = s; }
// The perf line is written before the summary is kept, an order the other finishers that take a
// summary share. keep_summary stores the text in debug mode alone, so outside it last_lookup holds
// on to whatever debug text it had.
inline void finalize_candidate_list(X& c, const S& s) { write_full_perf_line(c); keep_summary(c, s); }
// The fast flag is worked out from the summary text, not from the three unnamed bools. It is
// assigned on each call, so a summary without the mark clears a true left by an earlier lookup.
inline void try_prefix_partial_fast_path(X& c, const S& s, bool, bool, bool) { c.engine->last_lookup.m_last_lookup_prefix_partial_fast = summary_marks_prefix_partial(s); write_full_perf_line(c); keep_summary(c, s); }
inline void finish_direct_lite_lookup(X& c, const S& s) { write_full_perf_line(c); keep_summary(c, s); }
inline void finish_prefix_fast_path(X& c, const S& s) { write_full_perf_line(c); keep_summary(c, s); }
// False tells the caller that the lookup was not finished here, so neither a perf line nor a
// summary has been written and the caller still has to end it.
inline bool try_finish_partial_top_fast_path(X&, const S&) { return false; }
// Despite the "try" in its name this returns nothing, so a caller cannot learn whether the path
// applied. The candidate and the bool play no part in the result.
inline void try_preserved_tail_fast_path(X& c, const S& s, const C&, bool) { write_full_perf_line(c); keep_summary(c, s); }
// Takes no summary, so the debug text of last_lookup stays as it was, unlike with the finishers
// above.
inline void finish_lookup_passes(X& c) { write_full_perf_line(c); }
// sources
inline bool lookup_exact_leading_prefix_candidates(X&, const S&, L&) { return false; }
// For the sources that fill a list, false goes with an untouched list: entries the caller already
// held are still there, and the list is not cleared.
inline bool lookup_string_prefix_exact_candidates(X&, const S&, L&) { return false; }
inline bool lookup_swapped_letter_candidates(X&, const S&, L&) { return false; }
inline bool lookup_partial_syllable_prefix_candidates(X&, L&) { return false; }
inline bool build_leading_syllables_partials(X&, const S&, L&) { return false; }
inline bool build_single_char_head_partials(X&, const S&, L&) { return false; }
inline bool build_trailing_particle_split_candidates(X&, const S&, L&) { return false; }
inline bool build_incomplete_last_syllable_candidates(X&, const S&, L&) { return false; }
inline bool build_apostrophe_head_partial_candidates(X&, L&) { return false; }
inline bool build_leading_prefix_partial_candidates(X&, const S&, L&) { return false; }
inline bool build_three_plus_one_partials(X&, const S&, L&) { return false; }
inline bool build_all_but_last_syllable_partials(X&, const S&, L&) { return false; }
inline bool build_head_split_partials(X&, const S&, L&) { return false; }
inline bool build_long_key_head_partials(X&, const S&, L&) { return false; }
// The const list is the input and the last one the output; with false the output gains nothing,
// and the input is not copied into it.
inline bool attach_trailing_particle_candidates(X&, const S&, const L&, L&) { return false; }
inline bool build_segment_candidates_timed(X&, L&, bool, bool) { return false; }
inline bool build_lightweight_sentence_candidates(X&, const S&, L&) { return false; }
inline bool get_three_syllable_char_pair_candidates(X&, const S&, L&) { return false; }
inline bool build_incremental_partial_reuse(X&, L&, bool, std::int32_t) { return false; }
inline bool try_short_321_tail_reuse(X&, L&, std::int32_t) { return false; }
inline bool try_long_tail_partial_reuse(X&, L&) { return false; }
// For the sources with a single candidate or a string as output, false means the output was not
// written. It keeps the caller's earlier value, so read it only after a true answer.
inline bool try_long_incomplete_tail_reuse(X&, C&) { return false; }
inline bool try_pronoun_connector_partial_early(X&, L&) { return false; }
inline bool try_pronoun_connector_predictive(X&, L&) { return false; }
inline bool try_pronoun_connector_tail(X&, L&) { return false; }
inline bool try_incremental_single_tail_reuse(X&, C&, S&) { return false; }
inline bool try_directional_previous_reuse(X&, C&, S&) { return false; }
inline bool try_directional_previous_path(X&, C&, S&) { return false; }
inline bool try_incremental_tail_reuse(X&, std::int32_t, C&, S&) { return false; }
inline bool try_stable_tail_candidate(X&, C&, S&) { return false; }
inline bool compose_single_plus_word_candidate(X&, C&, S&) { return false; }
inline bool compose_word_plus_single_candidate(X&, C&, S&) { return false; }
inline bool compose_five_syllable_exact_candidate(X&, C&, S&, C&) { return false; }
inline bool compose_exact_piece_candidate(X&, C&, S&) { return false; }
inline bool build_typo_relaxed_prefix_candidate(X&, const S&, C&) { return false; }
inline bool build_typo_prefix_candidate(X&, C&, bool, bool) { return false; }
inline bool build_dangling_initial_prefix_candidate(X&, C&) { return false; }
inline bool build_direct_phrase_path_candidate(X&, C&) { return false; }
inline bool pick_best_full_length_candidate(X&, const L&, C&) { return false; }
inline bool get_safe_initial_fragment_candidate(X&, C&) { return false; }
inline bool extend_last_ranked_path(X&, C&, S&) { return false; }
// The const candidate and string are the path to start from and the last two parameters receive
// the result. On false the result does not fall back to the starting path; the caller must keep
// that itself.
inline bool revalidate_ranked_direction_path(X&, const C&, const S&, C&, S&) { return false; }
inline bool extend_with_direction_tail(X&, const C&, const S&, C&, S&) { return false; }
inline bool build_dictionary_chain_candidate(X&, C&, S&) { return false; }
inline bool build_light_chain_candidate(X&, C&, S&) { return false; }
inline bool build_head_tail_chain_candidate(X&, const L&, const C&, C&, S&) { return false; }
inline bool choose_better_segmented_chain_candidate(X&, const L&, const C&, const S&, C&, S&) { return false; }
// tests
inline bool is_long_unresolved_tail_key(X&) { return false; }
inline bool has_full_key_exact_or_user_entry(X&, std::int32_t) { return false; }
inline bool has_full_key_exact_entry(X&, std::int32_t) { return false; }
// False here means the path is not confirmed, so a caller that demands validation drops the ranked
// path whatever the two strings hold.
inline bool validate_ranked_path(X&, const S&, const S&) { return false; }
inline bool key_has_extendable_tail(X&, const S&) { return false; }
inline bool is_two_syllable_head_only_key(X&) { return false; }
inline bool has_supported_exact_tail_word(X&, std::int32_t) { return false; }
inline bool has_learned_tail_choice(X&, std::int32_t) { return false; }
inline bool has_exact_complete_dictionary_candidate(X&, const L&) { return false; }
inline bool has_direction_or_place_tail_word(X&) { return false; }
inline bool has_full_length_complete_candidate(X&, const L&) { return false; }
inline bool has_weighted_complete_candidate(X&, const L&, std::int32_t) { return false; }
inline bool has_segmented_complete_candidate(X&, const L&, std::int32_t) { return false; }
inline bool is_repeated_initial_key(X&, const S&) { return false; }
inline bool is_covering_partial_candidate(X&, const C&) { return false; }
inline bool key_covered_by_learned_choices(X&, bool) { return false; }
// This and the next test are asked for permission rather than for a finding: false reads as "do
// not build segment candidates".
inline bool segment_candidates_allowed(X&) { return false; }
inline bool wide_segment_candidates_wanted(X&) { return false; }
// list passes
inline void keep_partial_candidate_in_top_n(X&, L&, std::int32_t) {}
// The list passes from here on return without touching the list, so its order, length and
// duplicates are the same after the call. Two exceptions follow: one also returns a bool, and one
// really inserts.
inline void complete_leading_prefix_candidates(X&, L&) {}
inline void reorder_around_single_char_partial(X&, L&) {}
inline void ensure_sentence_particle_tail_visible(X&, L&) {}
inline void promote_long_key_structure_leader(X&, L&) {}
// False reports that nothing was promoted, which agrees with the list being unchanged.
inline bool promote_ranked_partial_unless_weak_complete(X&, L&, std::int32_t) { return false; }
inline void filter_candidates_by_apostrophes(X&, L&, const L&) {}
inline void drop_weak_partial_candidates(X&, L&) {}
inline void drop_candidates_shorter_than(X&, L&, std::int32_t) {}
inline void apply_particle_and_measure_word_tails(X&, L&) {}
inline void add_four_syllable_pair_prefix_candidate(X&, const TkxStringArray&, L&) {}
inline void promote_sentence_final_particle_sentence(X&, L&) {}
inline void ensure_single_char_chain_visible(X&, L&) {}
inline void ensure_full_exact_chain_visible(X&, L&) {}
inline void drop_commented_duplicates(X&, L&) {}
inline void cap_candidates_per_kind(X&, L&) {}
inline void cap_candidates_per_kind_after_light_sort(X&, L&) {}
inline void run_visible_promotions(X&, L&) {}
// Inserts a copy at the front and shifts the rest back by one. An equal entry already in the list
// is not removed: putting B first in [A, B] gives [B, A, B], so a caller that wants no duplicate
// has to drop the old one. An empty list simply becomes [B].
inline void put_candidate_first(X&, L& l, const C& c) { l.insert(l.begin(), c); }
inline void promote_repeated_or_strongest_exact_candidate(X&, L&) {}
inline void promote_ranked_partial_phrase(X&, L&, std::int32_t) {}
inline void promote_oracle_sentence(X&, L&) {}
inline void promote_longest_partial_candidate(X&, L&) {}
inline void promote_learned_full_query_exact(X&, L&, std::int32_t) {}
inline void promote_incomplete_tail_completion(X&, L&) {}
inline void note_debug_target_stage(X&, std::int32_t, const L&) {}
inline void merge_lookup_candidates_with_length_boost(X&, L&, const S&) {}
inline void filter_four_syllable_split_candidates(X&, L&) {}
// Takes no list, so once it has a body it can work on the context alone; the same holds for
// apply_self_drop_filter below.
inline void ensure_top_sentence_prefix_partial(X&) {}
inline void ensure_resolved_full_query_candidate_visible(X&, L&) {}
inline void ensure_best_exact_chunk_chain_complete_candidate_visible(X&, L&, bool, bool, bool) {}
inline void drop_unsupported_four_syllable_partials(X&, L&) {}
inline void complete_chain_with_exact_tail(X&, L&) {}
inline void apply_self_drop_filter(X&) {}
}  // namespace kx
