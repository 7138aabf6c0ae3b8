/*
 * Turns a candidate's feature record into a row of 89 doubles, sums the ranker's trees over it and
 * scales the sum to an integer score. The shipped tables are summed in a packed form, other tables
 * by the plain tree walk. A single call does everything in one go; the batch first fills the rows
 * and sums with sum() and then hands out scores one by one. Both routes share the row layout and
 * the last step, which scales the sum and traces the call.
 */
#include "engine/models/kx_long_complete_pool_ranker_model.h"

#include <cstddef>
#include <vector>

#include "engine/models/kx_model_trace.h"

namespace kx {

namespace {

// Writes the fields in order, each as the trees compare it (a Boolean as 0.0
// or 1.0, a number as the nearest double); a field left out or added fails
// to compile.
template <typename... TField>
void put_values(TkxLongFinalRankerValues& values, const TField&... fields) {
  // The assertion counts the arguments but cannot notice two that changed places, since each type
  // here converts to double. The order has to be kept by hand.
  static_assert(sizeof...(TField) == kx_long_final_ranker_field_count, "one value for every field");
  // The comma fold runs left to right, so index grows by one per argument and argument k lands in
  // values[k].
  std::size_t index = 0;
  ((values[index++] = static_cast<double>(fields)), ...);
}

}  // namespace

// The trees name a field by its position here, so moving one entry makes splits read another
// field's value. Counting on from a marker gives the index: query_path_penalty is 35, so
// word_lm.bonus is 36.
void long_final_ranker_values(const TkxLongFinalRankerFeatures& f, TkxLongFinalRankerValues& v) {
  // The comment at each line's start is the index of its first field.
  put_values(v,
             /*  0 */ f.candidate_score, f.dict_weight, f.has_dict_weight, f.source_user, f.source_chain,
             /*  5 */ f.source_pattern, f.source_redup, f.source_local_rerank, f.source_rule_fallback, f.legacy_rank,
             /* 10 */ f.legacy_top, f.chain_rank, f.chain_present, f.chain_first_stage_score,
             /* 14 */ f.chain_second_stage_score, f.chain_score_gap, f.complete_match, f.partial_match, f.text_units,
             /* 19 */ f.comment_length, f.unit_delta, f.path_available, f.path_confidence_score,
             /* 23 */ f.path_confidence_tier, f.path_segments, f.path_single_segments, f.path_max_segment_units,
             /* 27 */ f.char_lm_score, f.char_lm_suffix_score, f.char_lm_context_score, f.char_lm_context_gain,
             /* 31 */ f.has_left_context, f.query_choice_bonus, f.latest_query_choice, f.query_path_bonus,
             /* 35 */ f.query_path_penalty, f.word_lm.bonus, f.word_lm.boundary_count, f.word_lm.boundary_min,
             /* 39 */ f.word_lm.boundary_max, f.word_lm.boundary_first, f.word_lm.boundary_last,
             /* 42 */ f.word_lm.supported_ratio, f.word_lm.strong_ratio, f.word_lm.trigram_ratio, f.word_lm.zero_count,
             /* 46 */ f.input_syllable_count, f.score_per_unit, f.dict_weight_per_unit, f.complete_user,
             /* 50 */ f.complete_dictionary, f.complete_chain, f.complete_pool_present, f.complete_pool_source_kind,
             /* 54 */ f.complete_pool_rank, f.complete_pool_seed_rank, f.complete_pool_original,
             /* 57 */ f.complete_pool_substitutions, f.complete_pool_changed_position, f.complete_pool_anchor_present,
             /* 60 */ f.complete_pool_anchor_start, f.complete_pool_anchor_units, f.complete_pool_anchor_exact_rank,
             /* 63 */ f.complete_pool_anchor_source_weight, f.complete_pool_anchor_replacement_weight,
             /* 65 */ f.complete_pool_anchor_top_weight, f.complete_pool_anchor_weight_gain,
             /* 67 */ f.complete_pool_pair_evidence, f.complete_pool_proper_name_confidence,
             /* 69 */ f.complete_pool_signature_support, f.complete_pool_consensus_support,
             /* 71 */ f.complete_pool_consensus_seed_count, f.complete_pool_consensus_support_mean,
             /* 73 */ f.complete_pool_consensus_support_min, f.complete_pool_consensus_majority_units,
             /* 75 */ f.complete_pool_consensus_unanimous_units, f.complete_pool_consensus_nearest_distance,
             /* 77 */ f.complete_pool_consensus_mean_distance, f.complete_pool_consensus_changed_support,
             /* 79 */ f.complete_pool_consensus_changed_top_match, f.complete_pool_local_pairwise_score,
             /* 81 */ f.complete_pool_edge_model_anchor_count, f.complete_pool_edge_model_score_total,
             /* 83 */ f.complete_pool_edge_model_score_max, f.complete_pool_edge_model_word_count,
             /* 85 */ f.complete_pool_edge_model_word_score_total, f.complete_pool_edge_model_word_score_min,
             /* 87 */ f.complete_pool_edge_model_word_score_max, f.complete_pool_edge_model_word_score_mean);
}

namespace {

// The shipped tables in their packed form, built on first use.
const TkxGbdtPackedTables& shipped_long_final_ranker() {
  // C++ initialises a function-local static once even when threads race to the first call, so they
  // share one packed copy.
  static const TkxGbdtPackedTables shipped(kx_long_final_ranker_tables);
  return shipped;
}

// Last step of both routes; values must be the row that sum was taken from, as the trace records
// them together. The cast drops the fraction, so a sum of 0.0656047692 becomes 6560476, not
// 6560477.
std::int64_t traced_score(const TkxLongFinalRankerValues& values, double sum) {
  const auto score = static_cast<std::int64_t>(sum * kx_long_final_ranker_scale);
  trace_model_call(TkxTracedModel::long_final_ranker, values.data(), kx_long_final_ranker_field_count, sum, score);
  return score;
}

}  // namespace

std::int64_t score_long_final_ranker(const TkxGbdtTables& tables, const TkxLongFinalRankerFeatures& features) {
  // Left uninitialised because the next call writes each of the 89 elements.
  TkxLongFinalRankerValues values;
  long_final_ranker_values(features, values);
  // The address decides, not the contents: a copy of the shipped tables takes the plain walk,
  // because the packed form is built from the shipped object alone.
  const double sum = &tables == &kx_long_final_ranker_tables ? shipped_long_final_ranker().sum(values.data())
                                                             : sum_tree_ensemble(tables, values.data());
  return traced_score(values, sum);
}

// After a false answer the sums are not to be used: with other tables this call leaves the rows
// unfilled and the sums at 0.0.
bool TkxLongFinalRankerBatch::sum(const TkxGbdtTables& tables,
                                  const std::vector<TkxLongFinalRankerFeatures>& features) {
  // Sized before the loop, which keeps pointers to the rows; growing the vector later could move
  // the rows and leave those pointers dangling.
  m_values.resize(features.size());
  m_sums.assign(features.size(), 0.0);
  if (&tables != &kx_long_final_ranker_tables) return false;
  std::vector<const double*> rows(features.size());
  for (std::size_t i = 0; i < features.size(); ++i) {
    long_final_ranker_values(features[i], m_values[i]);
    rows[i] = m_values[i].data();
  }
  return shipped_long_final_ranker().sum_each(rows.data(), rows.size(), m_sums.data());
}

// Needs a sum() that answered true and an i below the number of candidates, which is not checked.
// Each call writes a trace entry, so asking twice for one candidate traces it twice.
std::int64_t TkxLongFinalRankerBatch::score(std::size_t i) const { return traced_score(m_values[i], m_sums[i]); }

// Passes the shipped object itself, whose address selects the packed tables in the call above.
std::int64_t score_long_final_ranker(const TkxLongFinalRankerFeatures& features) {
  return score_long_final_ranker(kx_long_final_ranker_tables, features);
}

}  // namespace kx
