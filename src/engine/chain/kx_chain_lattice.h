#pragma once
// The chunk-chain lattice: a backward search over syllable positions that
// keeps, at every position, an ordered and bounded list of chains from there
// to the end of the key, each one chunk option (1 to 8 syllables) followed by
// a chain kept at the chunk's end. Also the machinery of those lists that the
// fast search shares: the state order, the bounded insertion with its
// word-model rescue and lineage protection, and the word-transition terms
// read from a chain's segment path.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Counts and extremes of the word-transition bonuses along a segment path.
struct TLongWordLmBoundaryStats {
  std::int32_t boundary_count = 0;
  std::int32_t min_bonus = 0;
  std::int32_t max_bonus = 0;
  std::int32_t first_bonus = 0;
  std::int32_t last_bonus = 0;
  std::int32_t supported_count = 0;  // bonus above 0
  std::int32_t strong_count = 0;     // bonus of 360 or more
  std::int32_t trigram_count = 0;    // trigram bonus above 0
  std::int32_t zero_count = 0;       // bonus of 0 or less
};

// The best whole-key chain of the lattice, with its state lists left in
// sc.chain_states (also named search_chunk_chain_lattice).
struct TkxLatticeResult {
  std::u16string text;
  std::u16string path;
  std::int32_t score = kx_chain_missing_score;
  std::int32_t segments = kx_chain_missing_segments;
  bool has_anchor = false;
  std::int32_t anchor_units = -1;
};
bool search_exact_chunk_lattice(TkxChunkChainSearchContext& sc, TkxLatticeResult& result);

// chain_reading_precedes for states.
bool chain_state_precedes(const TExactChunkChainState& a, const TExactChunkChainState& b);
// Bounded insertion into an ordered state list; a limit of 0 or less means
// the beam width.
void insert_chain_state(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states,
                        const TExactChunkChainState& state, std::int32_t position, std::int32_t limit);
// The same insertion of a state the caller gives up: it is moved in.
void insert_chain_state(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states,
                        TExactChunkChainState&& state, std::int32_t position, std::int32_t limit);
// The larger of the bigram and trigram transition bonus of the chain's first
// words.
std::int32_t chain_head_lm_bonus(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                                 std::int32_t position);
// Walks every boundary of the chain's path; answers the mean bonus.
std::int32_t collect_word_lm_boundary_stats(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state,
                                            std::int32_t position, TLongWordLmBoundaryStats& stats);

}  // namespace kx
