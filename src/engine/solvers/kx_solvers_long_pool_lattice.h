#pragma once
// The sentence-building stages of the long complete pool that lay exact
// segments over the whole query: the complete pool lattice in its three
// variants, the anchor stages and the pair stage. They add sentences to the
// run's pools through add_pool_candidate and return nothing.
#include <cstdint>

#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

// retained: build on the retained exact edges; model: score spans with the
// exact-edge model cache.
void build_complete_pool_lattice(TkxLongCompletePoolRun& run, bool retained, bool model);
void generate_exact_anchor_candidates(TkxLongCompletePoolRun& run, std::int32_t mode, std::int32_t limit);
void generate_retained_exact_edge_anchor_candidates(TkxLongCompletePoolRun& run, std::int32_t limit);
void generate_exact_pair_candidates(TkxLongCompletePoolRun& run);

}  // namespace kx
