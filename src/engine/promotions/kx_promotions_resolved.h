#pragma once
// The resolved whole-key promotions (vrs: the cached whole-key resolution
// against the top; vra: the sub-span assembly put first for long keys) and
// the local chunk consensus (vlc: windows of 3 to 6 syllables vote among
// the first three whole-key candidates). The passes themselves are declared
// in kx_promotions_resolved_query.h; their helpers are declared here.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The whole key resolved once per lookup: the span solver over all
// syllables, else the sub-span assembly. Later calls answer the stored
// outcome (ctx.memos.resolved_full_query).
bool resolve_full_query_cached(TkxCandidateBuildContext& ctx, TkxCandidate& candidate, std::u16string& path);

// The best weight among the first 12 complete exact entries of syllables
// start .. start + count - 1 whose text has count characters and equals text
// (any text when text is empty); the lowest Integer when none matches.
// Asks the provider directly.
std::int32_t best_exact_span_weight(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t count,
                                    const std::u16string& text);

// How well the exact entries back every segment of a path laid over the
// key's syllables from the first one; 0 for a blank path.
std::int32_t segment_path_support_score(TkxCandidateBuildContext& ctx, const std::u16string& path);

// The trimmed segments of more than one character.
std::int32_t count_multi_char_segments(TkxCandidateBuildContext& ctx, const std::u16string& path);

// The vlc vote total of one list entry (its rank score / 64 plus the votes
// of every window of 3 to 6 syllables that resolves locally).
std::int32_t local_chunk_consensus_score(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);

}  // namespace kx
