#pragma once
// Small tests and records shared by many candidate passes.
#include <cstdint>

#include "engine/core/kx_engine_models_intf.h"
#include "engine/models/kx_long_ranker_features.h"

namespace kx {

// False only for an entry that carries a dictionary weight of 0 or less; an
// entry without a dictionary weight is usable.
constexpr bool is_dict_weight_usable(std::int32_t dict_weight, bool has_dict_weight) {
  return !has_dict_weight || dict_weight > 0;
}

constexpr bool accepts_first_or_positive(std::int32_t value, bool first) { return first || value > 0; }

// The 30 values the character-LM top pick reads for one long pool candidate:
// its final ranker score and its distance to the pool's best score (both in
// units of 1e8), then the candidate's feature evidence.
void fill_char_lm_long_evidence(const TkxLongFinalRankerFeatures& features, std::int64_t score, std::int64_t best_score,
                                TkxCharLmLongEvidence& evidence);

}  // namespace kx
