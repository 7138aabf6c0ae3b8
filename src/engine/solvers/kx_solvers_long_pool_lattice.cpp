// Sentence-building stages of the long complete pool over exact segments.
#include "engine/solvers/kx_solvers_long_pool_lattice.h"

namespace kx {

// Stand-in: adds nothing (filled by kx_solvers_long_pool_lattice).
void build_complete_pool_lattice(TkxLongCompletePoolRun&, bool, bool) {}

// Stand-in: adds nothing (filled by kx_solvers_long_pool_lattice).
void generate_exact_anchor_candidates(TkxLongCompletePoolRun&, std::int32_t, std::int32_t) {}

// Stand-in: adds nothing (filled by kx_solvers_long_pool_lattice).
void generate_retained_exact_edge_anchor_candidates(TkxLongCompletePoolRun&, std::int32_t) {}

// Stand-in: adds nothing (filled by kx_solvers_long_pool_lattice).
void generate_exact_pair_candidates(TkxLongCompletePoolRun&) {}

}  // namespace kx
