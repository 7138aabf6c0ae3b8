#pragma once
// The particle phrase seed, the particle completion of partials and the stage
// marks of the prefix-partial fast path.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

void seed_particle_tail_phrase_candidate(TkxCandidateBuildContext& ctx, std::u16string& particle_evidence_text);
void complete_partials_with_trailing_particle(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
void mark_prefix_fast_path_stage(TkxCandidateBuildContext& ctx, std::u16string_view stage, std::uint64_t start);
bool top_is_settled_full_length(TkxCandidateBuildContext& ctx);

}  // namespace kx
