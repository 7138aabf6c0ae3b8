#pragma once
// Dictionary, light and head-tail chain builders, the better-segmented
// choice and the exact-tail completion.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The whole-key dictionary word chain, base score 70000.
bool build_dictionary_chain_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// Greedy light chain for 3..40 syllables, base 76000; may fill
// light_chain_candidates and light_chain_paths and set light_chain_multi.
bool build_light_chain_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// The best head of the first 32 plus a solved tail.
bool build_head_tail_chain_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                     const TkxCandidate& candidate, TkxCandidate& out, std::u16string& out_path);
// 4..24-syllable keys: a list candidate with fewer segments or 300 more score
// replaces the chain candidate.
bool choose_better_segmented_chain_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                             const TkxCandidate& candidate, const std::u16string& path,
                                             TkxCandidate& out, std::u16string& out_path);
// Head candidate plus exact candidates of a 1..4-syllable tail, the best
// inserted at the top with the top score + 2048.
void complete_chain_with_exact_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
