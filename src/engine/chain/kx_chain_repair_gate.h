#pragma once
// The quality gate of a repaired fast chain reading: the repair must raise
// the score by more than 6000 and then either cover more syllables with
// long exact words without adding segments, or read clearly better word by
// word; a refused repair notes whether it broke strong exact words.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

bool accept_fast_chain_repair(TkxChunkChainSearchContext& sc, const TExactChunkChainState& base,
                              const TExactChunkChainState& repaired);
// Syllables covered by path segments of 3+ characters that weigh at least
// 260 as exact words; 0 when the path does not tile the key.
std::int32_t long_exact_chunk_coverage(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state);
// Word-by-word quality of the path; -536870912 when it does not tile the key.
std::int32_t chain_path_lexical_quality(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state);
// Two adjacent strong exact chunks of the base lost, or a heavy base pair
// replaced by a clearly lighter one.
bool breaks_strong_exact_chunks(TkxChunkChainSearchContext& sc, const TExactChunkChainState& base,
                                const TExactChunkChainState& repaired);
// The heaviest matching complete entry among the first 32 of the span (2+
// syllables); the acceptable one also passes the acceptable-chunk test.
std::int32_t acceptable_exact_span_weight(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                                          const std::u16string& text);
std::int32_t exact_span_weight(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                               const std::u16string& text);

}  // namespace kx
