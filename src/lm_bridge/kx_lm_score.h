#pragma once
// The scoring engine: log-probabilities of candidate texts after a context, over one shared
// prefix trie, with the likeliest next characters on request. Failures throw.
#include <cstdint>
#include <string>
#include <vector>

#include "lm_bridge/kx_lm_model.h"

namespace kx::lm {

int score_texts_core(TkxLmModel& model, const char16_t* context, const char16_t* const* texts, int count, int min_count,
                     int max_nodes, float* out_logp, const OrtRunOptions* run_options, const std::int32_t* next_indices,
                     int next_count, int top_k, std::uint32_t* out_next_code_points, float* out_next_logp,
                     int query_count, const std::uint32_t* query_code_points, float* out_query_logp);

// The likeliest Han tokens of a row, ties to the lower id.
void top_next_characters(const TkxLmModel& model, const float* row, int top_k, std::uint32_t* out_code_points,
                         float* out_logp);

}  // namespace kx::lm
