// Evidence of a long pool candidate for the character-LM top pick.
#include "engine/core/kx_engine_candidate_policies.h"

#include <algorithm>
#include <cmath>

namespace kx {

// Assigns all 30 slots on each call, so an array reused for another candidate keeps nothing from
// the one before. A slot number is the only label a value has, so moving a line changes the
// meaning for whoever reads the array.
void fill_char_lm_long_evidence(const TkxLongFinalRankerFeatures& f, std::int64_t score, std::int64_t best_score,
                                TkxCharLmLongEvidence& e) {
  auto b = [](bool v) { return v ? 1.0 : 0.0; };
  auto i = [](std::int64_t v) { return static_cast<double>(v); };
  e[0] = i(score) / 1e8;
  // Zero when the candidate holds the best score, negative below it: 150,000,000 against
  // 250,000,000 gives -1.0.
  e[1] = i(score - best_score) / 1e8;
  e[2] = i(f.legacy_rank);
  e[3] = i(f.chain_rank);
  e[4] = b(f.chain_present);
  // The clamp keeps the logarithm's argument at 1 or more: 19 gives ln 20, and -40 gives 0.
  e[5] = std::log(1.0 + i(std::max(f.candidate_score, 0)));
  // Zero also for a present weight of 0 or less; slot 7 tells the two cases apart.
  e[6] = f.has_dict_weight ? std::log(1.0 + i(std::max(f.dict_weight, 0))) : 0.0;
  e[7] = b(f.has_dict_weight);
  e[8] = b(f.source_user);
  e[9] = b(f.source_pattern);
  e[10] = b(f.source_local_rerank);
  e[11] = b(f.source_rule_fallback);
  e[12] = i(f.path_confidence_score);
  e[13] = i(f.path_segments);
  e[14] = i(f.path_single_segments);
  e[15] = i(f.path_max_segment_units);
  e[16] = i(f.char_lm_score);
  e[17] = i(f.char_lm_context_gain);
  e[18] = i(f.word_lm.bonus);
  e[19] = i(f.word_lm.supported_ratio);
  e[20] = i(f.word_lm.strong_ratio);
  e[21] = i(f.word_lm.zero_count);
  e[22] = i(f.complete_pool_source_kind);
  e[23] = i(f.complete_pool_rank);
  e[24] = i(f.complete_pool_substitutions);
  e[25] = i(f.complete_pool_pair_evidence);
  e[26] = i(f.complete_pool_consensus_support);
  e[27] = i(f.complete_pool_proper_name_confidence);
  e[28] = i(f.complete_pool_edge_model_score_total);
  e[29] = i(f.query_choice_bonus);
}

}  // namespace kx
