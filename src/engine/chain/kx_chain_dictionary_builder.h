#pragma once
// The dictionary chain builder: a whole full-pinyin key read as one sentence
// of dictionary words and function-word characters, by the chunk programme,
// the beam lattice or the memoised recursion, whichever answers first.
// build_dictionary_chain_candidate is declared in kx_chain_builders.h.
#include <string>

#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

// At least two segments, every single a chain function character, and at
// least one segment of two or more characters.
bool path_singles_are_function_chars(TkxDictionaryChainRun& run, const std::u16string& path);

}  // namespace kx::dictionary_chain
