#pragma once
// The safe initial fragment of long keys and the dangling-initial prefix
// candidate.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Once per lookup (memos.safe_initial_fragment) for full-pinyin keys over 3
// syllables: the safe initial fragment when it has both text and comment.
bool get_safe_initial_fragment_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out);
// Incremental composition of 6+ full-pinyin syllables with an open tail whose
// safe fragment has a 1..2-syllable comment and a covered head.
bool can_defer_to_safe_initial_fragment(TkxCandidateBuildContext& ctx);
// Compositions over 2 syllables with a bare initial after full syllables:
// the head before the first initial with the rest as comment.
bool build_dangling_initial_prefix_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out);

}  // namespace kx
