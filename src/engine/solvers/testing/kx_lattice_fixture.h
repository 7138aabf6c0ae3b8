#pragma once
// A lattice run state over the pass harness: the provider's exact rows are
// loaded first, then the build context and the run state are set up for the
// key.
#include <map>
#include <string>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx::testing {

// An exact entry with its dictionary weight as its score.
inline TkxCandidate weighted(std::u16string text, std::int32_t weight) {
  return fake_candidate(std::move(text), weight);
}

struct TkxLatticeFixture {
  explicit TkxLatticeFixture(bool debug_mode = false) : fixture(debug_mode) {}
  TkxSegmentPathLatticeContext& run_state(const std::u16string& key,
                                          const std::map<std::u16string, TkxCandidateList>& exact) {
    fixture.provider->m_exact = exact;
    TkxCandidateBuildContext& ctx = fixture.set_up(key);
    lc = TkxSegmentPathLatticeContext{};
    set_up_lattice_context(lc, ctx, list, key);
    return lc;
  }
  TkxEngineState& e() { return fixture.e(); }

  TkxLookupFixture fixture;
  TkxCandidateList list;
  TkxSegmentPathLatticeContext lc;
};

}  // namespace kx::testing
