#pragma once
// Filters of the prefix-partial fast path: complete candidates that do not
// fit the typed syllables go. Full-length texts need dictionary, pair or
// character-reading support; any text needs its own syllables' lookup or its
// characters' readings behind it; three-syllable texts must be exact words
// of the key or collected character pairs.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Sets misaligned to 0, then counts the candidates it removes.
void filter_misaligned_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                   std::int32_t& misaligned);
bool is_aligned_prefix_fast_path_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate,
                                           const std::u16string& text);
// The text is a complete candidate of the key's trailing-particle split.
bool is_trailing_particle_split_text(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Colloquial "where" questions typed as abbreviations (nli 哪里, qunaer 去哪儿).
bool is_where_colloquial_text(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Removes candidates without spelling support; counts nothing.
void filter_unspelled_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Three-syllable keys; adds its removals to misaligned.
void filter_unsupported_three_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                  std::int32_t& misaligned);

}  // namespace kx
