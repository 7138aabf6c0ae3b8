/*
 * Derives the fields one candidate row can supply by itself; text_units and comment_length are set
 * first because the match flags and per-unit values are computed from them.
 */
#include "engine/models/kx_long_ranker_features.h"

#include "common/kx_text.h"

namespace kx {

namespace {

// Keeps the low 32 bits, so 2147483648 becomes -2147483648.
std::int32_t wrap_int32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

void fill_long_final_ranker_candidate_fields(const TkxCandidate& candidate, std::int32_t legacy_rank,
                                             std::int32_t input_syllable_count, TkxLongFinalRankerFeatures& features) {
  features.candidate_score = candidate.score;
  features.dict_weight = candidate.dict_weight;
  features.has_dict_weight = candidate.has_dict_weight;
  features.source_user = candidate.source == cs_user;
  features.legacy_rank = legacy_rank;
  features.legacy_top = legacy_rank == 1;
  features.text_units = count_text_units(candidate.text);
  features.comment_length = static_cast<std::int32_t>(trim(candidate.comment).size());
  features.unit_delta = wrap_int32(static_cast<std::int64_t>(features.text_units) - input_syllable_count);
  // Both match flags stay false for an uncommented row whose length is off, such as three
  // characters for two syllables.
  features.complete_match = features.comment_length == 0 && features.unit_delta == 0;
  features.partial_match = features.comment_length > 0;
  features.input_syllable_count = input_syllable_count;
  // Integer division truncates toward zero, so -7 over 2 gives -3; an empty text gives 0.
  features.score_per_unit = features.text_units == 0 ? 0 : features.candidate_score / features.text_units;
  features.dict_weight_per_unit = features.text_units == 0 ? 0 : features.dict_weight / features.text_units;
  features.complete_user = features.complete_match && features.source_user;
  features.complete_dictionary = features.complete_match && features.has_dict_weight;
}

}  // namespace kx
