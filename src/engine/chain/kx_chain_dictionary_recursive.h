#pragma once
// The memoised recursion of the dictionary chain builder: the best spelling
// of the rest of the key from every position, with span words, pattern
// words and single function-word characters.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

// Reads and fills the run's memo tables (reset_recursive_memo first).
bool solve_chain_recursive(TkxDictionaryChainRun& run, std::int32_t position, std::u16string& text,
                           std::u16string& path, std::int32_t& score, std::int32_t& phrase_count);

}  // namespace kx::dictionary_chain
