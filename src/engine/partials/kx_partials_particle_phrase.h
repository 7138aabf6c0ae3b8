#pragma once
// Operations of the prefix-partial fast path: the particle-tail phrase of a
// four-syllable key, the completion of head partials whose open rest is a
// sentence particle and a test on the list's top. The path's stages are rows
// the runner times (kx_kit_row_runner.h).
// The path's perf line is its finisher's (write_full_perf_line): no pass here
// ends a lookup.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Four-syllable full-pinyin keys ending in a sentence particle: puts an
// assembled phrase (two-character word, character, particle) first and
// leaves its evidence in the engine caches the four-syllable tests read
// ("S43E", "S43P", "S43W" entries). particle_evidence_text gets the phrase,
// or stays empty when none was made.
void seed_particle_tail_phrase_candidate(TkxCandidateBuildContext& ctx, std::u16string& particle_evidence_text);
// Partial head words whose open rest is exactly the trailing particle become
// complete candidates ending in the particle character.
void complete_partials_with_trailing_particle(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The top is complete, of full length, and a user word or weighted entry.
bool top_is_settled_full_length(TkxCandidateBuildContext& ctx);

}  // namespace kx
