#pragma once
// The final candidate pipeline over m_candidates and the fast-path lookup
// finisher. Both end the lookup: the perf line is written in every mode, the
// summary line is stored in m_last_lookup_debug_extra in debug mode only, and
// the page index and the selection go back to 0.
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// The usual end of a lookup: the final pipeline over m_candidates (a short
// road for two-syllable keys, else the general road), the finishing passes,
// filter_penalized_candidates and update_last_ranked_top_path.
void finalize_candidate_list(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// Keeps an exact-length complete top aside, runs the particle and measure-word
// tails, self-drop, light sort, tail completion, per-kind caps and the
// apostrophe filter, puts the kept top back in front, then the finishing
// passes and the segment-path steps.
void finish_fast_path_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// Full-pinyin keys of 9..10 syllables with 2..48 candidates: the best head
// structure of the first 48 entries moves to the top when it beats the top by
// 2400 or wins the tie-break.
void promote_long_key_structure_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
