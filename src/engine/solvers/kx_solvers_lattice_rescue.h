#pragma once
// The exact-sentence rescue of the segment-path lattice: a plain reading of
// the key from the best exact reading of each span of one to six syllables,
// offered when it holds at least one standalone particle character.
#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

struct TkxPreferredSentenceState {
  bool valid = false;
  std::u16string text;
  std::int32_t score = 0;
  std::int32_t anchor_count = 0;
};

bool solve_preferred_exact_sentence(TkxSegmentPathLatticeContext& lc, TkxCandidate& candidate);
// Solves and, when it answers, adds the rescue to the lattice list.
void add_exact_sentence_rescue(TkxSegmentPathLatticeContext& lc);

}  // namespace kx
