#pragma once
// The two steps after the cascade, whichever path ended it: the short-evidence
// contract (pair-supported candidates of two to four syllables are in the
// list) and the literal user words in front.
#include "engine/core/kx_engine_state_types.h"

namespace kx {

struct TkxCandidateBuildContext;

// Full-pinyin compositions of 2 to 4 syllables without apostrophe: the pair
// candidates the dictionary's evidence supports join the list, and a forced
// visible top held by a non-user partial is released.
void apply_short_evidence_contract(TkxCandidateBuildContext& ctx);
// literal_user_words in front of m_candidates, cut to the lookup limit; the
// visible cache, page and selection are reset.
void merge_literal_user_words(TkxCandidateBuildContext& ctx);

}  // namespace kx
