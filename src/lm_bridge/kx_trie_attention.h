#pragma once
// The attention operator of the character model's graph: each new token
// attends to the past rows and new rows its mask names (never to a later new
// token), and the keys and values of the new tokens come back alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lm_bridge/kx_ort_api.h"

namespace kx::lm {

// One computation's inputs and outputs as the head workers read them.
struct TkxAttentionWork {
  const float* qkv = nullptr;
  const float* past = nullptr;  // nullptr when there are no past rows
  float* out = nullptr;
  float* present = nullptr;
  const std::uint32_t* positions = nullptr;
  const std::uint64_t* offsets = nullptr;  // tokens + 1 entries
  std::size_t tokens = 0;
  std::size_t past_tokens = 0;
  std::size_t heads = 0;
  std::size_t head_size = 0;
  std::size_t longest_row = 0;
  bool fast = false;
};

// Builds the attended positions of every new token from a [T, P + T] mask.
void build_attended_positions(const std::int32_t* mask, std::size_t tokens, std::size_t past_tokens,
                              std::vector<std::uint32_t>& positions, std::vector<std::uint64_t>& offsets,
                              std::size_t& longest_row);

// Computes one head: copies its new keys and values to `present` and writes
// its columns of `out`, with the portable or the AVX2 loop per work.fast.
void run_attention_head(const TkxAttentionWork& work, std::size_t head);

// Whether the computation hands its heads to the runtime's thread pool.
bool attention_runs_in_parallel(std::size_t position_count, std::size_t head_size, std::size_t heads);

// Whether kernels created now use the AVX2 loop (the processor offers it and
// VIRELUNE_LM_PLAIN_ATTENTION is not "1").
bool attention_kernel_uses_avx2();

// The operator description, filled on first use.
const OrtCustomOp* trie_attention_op();

}  // namespace kx::lm
