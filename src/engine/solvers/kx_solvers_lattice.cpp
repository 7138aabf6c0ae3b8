#include "engine/solvers/kx_solvers_lattice.h"

namespace kx {

void build_segment_path_lattice_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                           const std::u16string& /*key*/) {
  // Stand-in until the segment-path lattice lands: changes nothing.
}

}  // namespace kx
