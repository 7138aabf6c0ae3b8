#pragma once
// The chunk programme of the dictionary chain builder: keys of 5 to 8
// syllables covered backwards by chunks of one to four syllables (the best
// dictionary word of a span, a function character glued to a word, or a
// syllable's function-word character).
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

// Per-call state: the strong-entry cache keyed by (start, length); a weight
// of -1 records a span without a strong entry.
struct TkxChunkProgramme {
  struct TkxStrongEntry {
    std::int32_t weight = -1;
    std::u16string text;
    std::int32_t rank = 0;
  };
  TkxDictionaryChainRun* run = nullptr;
  std::map<std::pair<std::int32_t, std::int32_t>, TkxStrongEntry> strong;
  std::size_t strong_scans = 0;  // scans done by cached_strong_span_entry
};

bool cached_strong_span_entry(TkxChunkProgramme& p, std::int32_t start, std::int32_t len, std::u16string& text,
                              std::int32_t& weight, std::int32_t& rank);
std::int32_t chunk_exact_agreement_score(TkxChunkProgramme& p, std::int32_t start, std::int32_t len,
                                         const std::u16string& text);
bool chunk_exact_item_listed(TkxDictionaryChainRun& run, const std::u16string& key, const std::u16string& text,
                             std::int32_t len);
bool is_composed_chunk_item(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                            const std::u16string& text);
bool best_chunk_sub_word(TkxChunkProgramme& p, std::int32_t start, std::int32_t len, std::u16string& text,
                         std::int32_t& score);
bool best_chunk_option(TkxChunkProgramme& p, std::int32_t start, std::int32_t len, std::u16string& text,
                       std::int32_t& score);
bool function_char_chunk_option(TkxChunkProgramme& p, std::int32_t start, std::u16string& text, std::int32_t& score);

bool solve_chain_chunk_dp(TkxDictionaryChainRun& run, std::u16string& text, std::u16string& path, std::int32_t& score,
                          std::int32_t& phrase_count);

}  // namespace kx::dictionary_chain
