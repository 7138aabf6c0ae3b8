#pragma once
// Runtime and debug records of the long-sentence search. The engine stores
// arrays of them per lookup; the chunk-chain search, the sentence solvers and
// the long candidate pool define what each record carries and add their
// fields here as they are built.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"

namespace kx {


struct TkxLongChainRuntimeCandidate {
  std::u16string text;
  std::u16string segment_path;
  std::u16string feature_query_key;
  std::int32_t retained_exact_edge_count = 0;
};

struct TkxLongCompletePoolRuntimeCandidate {
  TkxCandidate candidate;
  std::int32_t pool_rank = 0;
  std::int32_t seed_rank = 0;
  bool original = false;
};

// One exact chunk that the exact-edge model supports strongly enough for the
// long complete pool to build sentences around it; at most one per position.
struct TkxLongRetainedExactEdge {
  std::int32_t position = 0;     // first syllable, 0-based
  std::int32_t chunk_units = 0;  // syllables, equal to the text's characters
  std::int32_t exact_rank = 0;   // 1-based among the comment-free entries of that length
  std::int32_t raw_weight = 0;
  std::int32_t top_weight = 0;   // weight of the rank-1 entry
  // Model score x 100000 (rounded) + chunk_units x 1000 - exact_rank x 100.
  std::int64_t confidence = 0;
  std::u16string query_key;      // span key of the chunk's syllables
  std::u16string text;           // trimmed
};

struct TkxLongBeamStateDebug {
  std::int32_t position = 0;
  std::int32_t input_syllable_count = 0;
  bool target = false;
  std::u16string text;
  std::u16string segment_path;
};

struct TkxLongChainCandidateDebug {
  std::int32_t original_rank = 0;
  std::int32_t final_rank = 0;
  bool target = false;
  std::u16string text;
  std::u16string segment_path;
};

struct TkxLongFinalCandidateDebug {
  std::int32_t original_rank = 0;
  std::int32_t final_rank = 0;
  std::u16string text;
  std::u16string segment_path;
};

// What the long search of the current lookup produced; emptied by every lookup.
struct TkxLongSearchRuntime {
  std::u16string m_runtime_chain_text;           // only ever emptied
  std::u16string m_runtime_common_pattern_text;  // erhua candidate of the lookup
  std::u16string m_runtime_redup_text;           // only ever emptied
  std::vector<TkxLongChainRuntimeCandidate> m_runtime_long_chain_candidates;
  std::vector<TkxLongCompletePoolRuntimeCandidate> m_runtime_long_complete_pool_candidates;
  std::vector<TkxLongRetainedExactEdge> m_runtime_long_retained_exact_edges;
  // Depth counter raised while a chunk-oracle search runs: the span solver
  // stores no answers and the sub-span standalone passes stand aside while
  // it is above 0.
  std::int32_t m_disable_subspan_standalone_oracle = 0;

  void on_new_lookup() { *this = {}; }
};

}  // namespace kx
