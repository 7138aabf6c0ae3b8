#pragma once
// The beam lattice of the dictionary chain builder: partial chains kept per
// syllable boundary, extended word by word and by function characters, with
// chains of the same last two words and similar counts merged.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

struct TExactChainStateLocal {
  std::u16string text;
  std::u16string path_text;
  std::u16string prev_text;
  std::u16string prev_prev_text;
  std::int32_t score = 0;
  std::int32_t path_preference_score = 0;
  std::int32_t segment_count = 0;
  std::int32_t phrase_count = 0;
  std::int32_t single_count = 0;
};
using TExactChainStateListLocal = std::vector<TExactChainStateLocal>;
using TExactChainStateMatrixLocal = std::vector<TExactChainStateListLocal>;

// Positive when a ranks before b. Not a strict weak order over whole lists:
// sort_chain_states is the procedure that orders a beam.
std::int32_t compare_chain_states(const TExactChainStateLocal& a, const TExactChainStateLocal& b);
// Exchange sort: every later state that ranks before the one at i swaps in.
void sort_chain_states(TExactChainStateListLocal& list);
std::u16string chain_state_signature(const TExactChainStateLocal& state);
void insert_chain_state(TExactChainStateListLocal& list, const TExactChainStateLocal& state, std::int32_t beam_width);

struct TkxLatticeSettings {
  std::int32_t beam_width = 0;
  std::int32_t items_per_span = 0;
};
TkxLatticeSettings lattice_settings(std::int32_t count);

bool solve_chain_lattice(TkxDictionaryChainRun& run, std::u16string& text, std::u16string& path, std::int32_t& score,
                         std::int32_t& phrase_count);

}  // namespace kx::dictionary_chain
