#pragma once
// The two steps after the cascade, whichever path ended it: the short-evidence
// contract (pair-supported candidates of two to four syllables are in the
// list) and the literal user words in front.
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin compositions of 2 to 4 syllables without apostrophe: the pair
// candidates the dictionary's evidence supports join the list, and a forced
// visible top held by a non-user partial is released. Answers the names of
// the rows it ran: "short-evidence" (the key's shape holds), then, when the
// evidence holds pairs, "short-evidence-place" (some were missing or newly
// collected), "short-evidence-marks", "short-evidence-unlock" (a forced
// partial top released) and "short-evidence-note".
TkxRoadTrace apply_short_evidence_contract(TkxCandidateBuildContext& ctx);
// literal_user_words in front of m_candidates, cut to the lookup limit; the
// visible cache, page and selection are reset.
void merge_literal_user_words(TkxCandidateBuildContext& ctx);
// The rows that close every lookup after the cascade, in order: the
// short-evidence contract (a group of the rows above), "literal-user-words"
// (when there are any), "penalized-filter", "ranked-top-path" and
// "first-page". Answers the names of the rows it ran.
TkxRoadTrace close_lookup(TkxCandidateBuildContext& ctx);

}  // namespace kx
