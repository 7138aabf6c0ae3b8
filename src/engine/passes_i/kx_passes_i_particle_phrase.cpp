#include "engine/passes_i/kx_passes_i_particle_phrase.h"

namespace kx {

void seed_particle_tail_phrase_candidate(TkxCandidateBuildContext& /*ctx*/, std::u16string& /*particle_evidence_text*/) {
  // Stand-in until the particle phrase seed lands: finds nothing.
}

void complete_partials_with_trailing_particle(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the particle completion lands: changes nothing.
}

void mark_prefix_fast_path_stage(TkxCandidateBuildContext& /*ctx*/, std::u16string_view /*stage*/,
                                 std::uint64_t /*start*/) {
  // Stand-in until the stage marks land: writes nothing.
}

bool top_is_settled_full_length(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the settled-top test lands: finds nothing.
  return false;
}

}  // namespace kx
