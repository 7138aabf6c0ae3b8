#pragma once
// Second-stage ranking of the whole-key chains of the fast chunk-chain
// search: a first-stage score per chain (its chunk score adjusted by segment
// lengths, single characters that cut strong two-syllable words, and the
// word-LM boundary bonus), a feature record with a clamped linear adjustment,
// the order chosen by the ranker profile, and the publication of the ranked
// list as the lookup's runtime chain candidates.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_lattice.h"

namespace kx {

std::int32_t compute_long_chain_first_stage_score(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                                                  std::int32_t& word_lm_bonus, TLongWordLmBoundaryStats& stats);
// The debug override when it is 0 or more, else 2: 0 first stage only, 1
// features and baseline-first order, 2 features and model order.
std::int32_t long_chain_ranker_profile(const TkxChunkChainSearchContext& sc);
void long_chain_path_shape(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                           std::int32_t& single_segments, std::int32_t& max_segment_units);

struct TkxLongChainCharLmFeatures {
  TkxIntArray full;
  TkxIntArray suffix;
  TkxIntArray context;
  bool available = false;
  bool has_left_context = false;
  std::u16string context_text;
};
TkxLongChainCharLmFeatures compute_long_chain_char_lm_features(TkxChunkChainSearchContext& sc,
                                                               const TkxStringArray& texts);

TkxLongSecondStageFeatures build_long_second_stage_features(
    TkxChunkChainSearchContext& sc, const TExactChunkChainState& state, std::int32_t original_rank,
    std::int32_t first_stage_score, std::int32_t char_lm_score, std::int32_t char_lm_suffix_score,
    std::int32_t char_lm_context_score, bool has_left_context, std::int32_t word_lm_bonus,
    const TLongWordLmBoundaryStats& stats, std::int32_t single_segments, std::int32_t max_segment_units);

// Clamped to -15000 .. 15000; 0 for profile 0 or a key under 6 syllables.
std::int64_t long_chain_second_stage_linear_score(const TkxChunkChainSearchContext& sc,
                                                  const TExactChunkChainState& state, std::int32_t char_lm_score,
                                                  std::int32_t word_lm_bonus, std::int32_t profile,
                                                  std::int32_t single_segments, std::int32_t max_segment_units);

void rank_long_chain_states_second_stage(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states);
// Replaces the engine's runtime chain candidates by the list; while a recall
// target is set, also the debug chain records.
void publish_long_chain_runtime_candidates(TkxChunkChainSearchContext& sc,
                                           const std::vector<TExactChunkChainState>& states);

}  // namespace kx
