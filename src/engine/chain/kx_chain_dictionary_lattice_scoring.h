#pragma once
// Word and transition scoring of the dictionary chain's beam lattice: strong
// exact entries of a span, agreement with them, item vetoes, and the score
// of the step from a chain's last two words to the next.
#include <cstdint>
#include <string>

#include <unordered_map>
#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

bool strong_exact_span_entry(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len, std::u16string& text,
                             std::int32_t& weight, std::int32_t& rank);
bool is_strong_agreeing_entry(std::int32_t len, std::int32_t weight, std::int32_t rank);
bool is_strong_crossing_entry(std::int32_t len, std::int32_t weight, std::int32_t rank);
std::int32_t lattice_exact_agreement_score(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len,
                                           const std::u16string& text);
std::int32_t lattice_word_score(TkxDictionaryChainRun& run, const TkxCandidate& item, std::int32_t start,
                                std::int32_t len, std::int32_t index);
bool exact_word_covers_span(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t count);
bool exact_word_ends_at(TkxDictionaryChainRun& run, std::int32_t last);
bool is_lattice_item_vetoed(TkxDictionaryChainRun& run, const std::u16string& text, std::int32_t start,
                            std::int32_t len, std::int32_t weight);
std::int32_t lattice_prefix_popularity_bonus(TkxDictionaryChainRun& run, const std::u16string& prev_prev,
                                             const std::u16string& prev, const std::u16string& word);
// The transition cache lives for one lattice run.
using TkxTransitionCache = std::unordered_map<std::u16string, std::int32_t>;
std::int32_t lattice_transition_score(TkxDictionaryChainRun& run, TkxTransitionCache& cache,
                                      const std::u16string& prev_prev, const std::u16string& prev,
                                      const std::u16string& word);

}  // namespace kx::dictionary_chain
