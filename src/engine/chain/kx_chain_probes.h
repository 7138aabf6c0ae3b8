#pragma once
// Exact-word probes of the chunk-chain search: which exact entries may serve
// as chunk words, whether a span holds an acceptable word, whether a text is
// among a key's leading exact entries, a span's best single character and
// best word, and whether a two-character word hides a function syllable.
// Every probe reads the cached exact lookup in the provider's order, counts
// positions over the whole list, and answers false, 0 or empty without a
// provider.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"
#include "engine/kit/kx_kit_list_utilities.h"

namespace kx {

// exact_entry_exists comes from the pass toolkit.

bool is_composed_three_char_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                                 const std::u16string& text);
// Also named is_acceptable_exact_chunk.
bool is_acceptable_chunk_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                              const std::u16string& text, const TkxCandidate& entry);
bool has_acceptable_exact_chunk_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                                     std::int32_t min_weight);
bool has_acceptable_exact_chunk_word_with_prefix(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                                 std::int32_t n, std::int32_t min_weight, const std::u16string& prefix);
bool is_top_exact_text(TkxChunkChainSearchContext& sc, const std::u16string& key, const std::u16string& text);
// Also named listed_exact_entry_bonus.
std::int32_t top_exact_text_bonus(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                  const std::u16string& text);
std::int32_t long_chunk_bonus(std::int32_t n);
bool code_point_of_text_unit(const std::u16string& unit, std::int32_t& code_point);
bool best_exact_single_char(TkxChunkChainSearchContext& sc, const std::u16string& key, std::u16string& text,
                            std::int32_t& score);
bool best_exact_chunk_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                           std::u16string& text, std::int32_t& score);
bool pair_word_hides_function_syllable(TkxChunkChainSearchContext& sc, std::int32_t start, const std::u16string& text);

// The exact list of a key through the build's cache (empty when none),
// asked once per search and kept in the search context: the reference stays
// valid for the context's life.
const TkxCandidateList& chain_exact_list(TkxChunkChainSearchContext& sc, const std::u16string& key);

}  // namespace kx
