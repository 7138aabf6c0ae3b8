#pragma once
// Exact-entry probes and boundary checks of chunk chains: the strongest
// exact entry of a span, the weight of a text as an entry, whether a chain's
// pieces cover the key with the words the dictionary prefers, whether a
// chain lacks word-model support, and the penalty of a chunk boundary that
// cuts through a strong word. Also four helpers that cut texts into
// characters (a surrogate pair counts as one).
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// The acceptable entry of n (2..5) characters with the largest damped weight
// among the first probe-limit entries; the earlier one wins a tie.
bool best_exact_chunk_text(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                           std::int32_t min_weight, std::u16string& text);
// best_exact_chunk_text of the key of syllables start .. start + n - 1
// (syllable_span_key), empty when there is none. The answer is held by the
// context's span memo: the reference stays valid while the split does not
// change.
const std::u16string& best_exact_span_text(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t n,
                                           std::int32_t min_weight);
// The largest weight of a comment-free entry of n characters equal to text.
std::int32_t exact_text_weight(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                               const std::u16string& text);
bool is_function_char_before_exact_word(TkxChunkChainSearchContext& sc, const std::u16string& text, std::int32_t start,
                                        std::int32_t n, const std::u16string& next, std::int32_t min_weight);

std::u16string first_text_unit(const std::u16string& text);
std::u16string trimmed_leading_units(const std::u16string& text, std::int32_t n);
std::u16string text_units_slice(const std::u16string& text, std::int32_t start, std::int32_t n);
// Code-unit prefix test; false for an empty prefix.
bool text_starts_with(const std::u16string& text, const std::u16string& prefix);

bool is_exact_cover_segmentation(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state);
bool lacks_word_lm_support(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state);
// To subtract from a chain that places option (syllables start .. start +
// span - 1) before following; joined is the option's text and the chain's.
std::int32_t chunk_option_boundary_penalty(TkxChunkChainSearchContext& sc, const std::u16string& joined,
                                           std::int32_t start, std::int32_t span, const TExactChunkChainOption& option,
                                           const TExactChunkChainState& following);

}  // namespace kx
