#pragma once
// Smaller steps of the lookup: completions of a key whose last syllable is
// still being typed, the erhua candidate of the 哪儿/哪里 family, and the
// resets of the runtime-pattern status and the top-candidate debug note.
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Whole words the key (or a slightly shorter form of it) spells exactly or
// as a prefix, merged into the list; true when anything was merged.
bool seed_open_tail_completions(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const std::u16string& key);
// One composed candidate for ner, naer, qner, qunaer, nli and qnli.
bool build_erhua_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& candidate);
// Withdraws the runtime pattern of the lookup before a road rebuilds the list.
void clear_runtime_pattern_state(TkxCandidateBuildContext& ctx);
// Keeps the " top=[...]" note of the debug line in step with m_candidates.
void refresh_top_debug_note(TkxCandidateBuildContext& ctx);

}  // namespace kx
