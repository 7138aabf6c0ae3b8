#pragma once
// The last phase of the segment-path lattice: prefix partials from the
// pruned beams of the inner positions, the merge of the lattice list into the
// candidate list and the move of the lattice's best sentence to the top.
#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

void add_lattice_prefix_partials(TkxSegmentPathLatticeContext& lc);
void merge_lattice_list(TkxSegmentPathLatticeContext& lc);

}  // namespace kx
