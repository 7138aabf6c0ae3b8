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

// The lattice's states and layers: TkxCompletePoolLatticeState and
// TkxCompletePoolLatticeLayers (kx_solvers_long_pool_record.h, which keeps a
// composition's last layers between keys).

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
