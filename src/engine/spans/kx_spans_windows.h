#pragma once
// Window support, window-assembled sentences, lock scores and the window
// consensus and repair promotions.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/spans/kx_spans_window_support.h"

namespace kx {

// Full-pinyin keys over 5 syllables: a sentence assembled from per-window
// choices inserted with score max(own, top weight + 2048).
void promote_window_assembled_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 7 syllables: the exact-length candidate best
// supported by windows of up to 5 syllables, when it beats the top by 512.
void promote_best_full_window_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 2 syllables: promotion by window support (gain 256,
// 512 or 1024 by key length).
void promote_window_supported_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 3 syllables: the best lock score of the first 8 is
// promoted over the top.
void promote_locked_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The strict-oracle sentences of the lookup, best first, once they are
// prepared; nullptr while the lookup has none.
const TkxCandidateList* prepared_strict_oracle_sentences(TkxCandidateBuildContext& ctx);
// Window-consensus promotion of an exact-length complete candidate.
void ensure_best_exact_window_consensus_complete_candidate_visible(TkxCandidateBuildContext& ctx,
                                                                   TkxCandidateList& list);
// Window-variant repair promotion of an exact-length complete candidate.
void ensure_best_exact_window_repair_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// A window's key in the consensus and repair passes' window tables: its start
// and width in one number, each pair of values its own key.
std::uint64_t window_cache_key(std::int32_t start, std::int32_t width);

}  // namespace kx
