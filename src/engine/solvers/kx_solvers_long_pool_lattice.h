#pragma once
// The complete pool lattice: a beam search over syllable positions that
// builds whole-query sentences from exact segments of 1 to 5 syllables and
// hands its best complete paths to the pool. Three variants run per pool:
// base (beam 8, 8 paths), retained (rewards the retained exact edges, hands
// over only paths that use one) and model (beam 12, 16 paths, adds the
// exact-edge model's term and records its evidence in the pooled records).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

// One partial path of the lattice.
struct TkxCompletePoolLatticeState {
  std::int64_t score = 0;
  std::u16string text;
  std::uint64_t signature_low = 0;   // lengths of segments 0..20, 3 bits each
  std::uint64_t signature_high = 0;  // later segments, the shift taken modulo 64
  std::int32_t predecessor_position = -1;
  std::int32_t predecessor_state_index = -1;
  std::u16string segment_text;
  std::u16string previous_previous_text;
  std::u16string previous_text;
  std::uint32_t previous_previous_edge_id = 0;
  std::uint32_t previous_edge_id = 0;
  std::int32_t previous_previous_units = 0;
  std::int32_t previous_units = 0;
  std::int32_t segment_count = 0;
  std::int32_t transition_support = 0;
  std::int32_t retained_edge_count = 0;
  std::int64_t retained_bonus_total = 0;
  std::int32_t retained_anchor_start = 0;
  std::int32_t retained_anchor_units = 0;
  std::int32_t retained_anchor_exact_rank = 0;
  std::int32_t retained_anchor_top_weight = 0;
  std::int32_t model_anchor_count = 0;
  double model_anchor_score_total = 0.0;
  double model_anchor_score_max = 0.0;
  std::int32_t model_word_count = 0;
  double model_word_score_total = 0.0;
  double model_word_score_min = 0.0;
  double model_word_score_max = 0.0;
};

using TkxCompletePoolLatticeLayers = std::vector<std::vector<TkxCompletePoolLatticeState>>;

// ((start + 1) << 8) | (length << 5) | rank inside 0..254, 1..7, 1..31; else 0.
std::uint32_t lattice_edge_id(std::int32_t start, std::int32_t length, std::int32_t rank);
// The signature with a segment of the given length added at index t.
void add_lattice_signature(TkxCompletePoolLatticeState& state, std::int32_t t, std::int32_t length);
// Orders the layer and keeps up to beam states: distinct texts, at most three
// per segment-length signature in a first pass, then any in a second.
void prune_lattice_layer(std::vector<TkxCompletePoolLatticeState>& layer, std::int32_t beam);
// The segments of a state joined by U+0003; empty when the walk back breaks.
std::u16string lattice_state_path(const TkxCompletePoolLatticeLayers& layers, std::int32_t layer, std::int32_t index);

// retained: build on the retained exact edges; model: add the exact-edge
// model's term. Both on: nothing.
void build_complete_pool_lattice(TkxLongCompletePoolRun& run, bool retained, bool model);

}  // namespace kx
