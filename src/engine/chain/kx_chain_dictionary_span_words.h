#pragma once
// Span word evidence of the dictionary chain builder: place and direction
// context, overlap and split penalties, the composed-item tests, and the
// choice of the best dictionary word of a span.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

// A word that ends on syllable end - 1 has a place-suffix last character.
bool place_word_ends_at(TkxDictionaryChainRun& run, std::int32_t end);
bool is_direction_after_place_span(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len);
// 12000 for a direction compound right after a place word.
std::int32_t direction_after_place_bonus(TkxDictionaryChainRun& run, const std::u16string& text, std::int32_t start,
                                         std::int32_t len);
// A strong word ending on the span's first syllable costs the span.
std::int32_t preceding_word_overlap_penalty(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len);
bool best_exact_span_weight(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len, std::int32_t& weight);
// 4800 for a weak word that two shorter words of the span cover better.
std::int32_t split_word_penalty(TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len, std::int32_t weight);
bool exact_item_listed(TkxDictionaryChainRun& run, const std::u16string& key, const std::u16string& text,
                       std::int32_t len);

// The head test of the composed-item family: (key, text, length) is listed.
using TkxListedTest = std::function<bool(const std::u16string&, const std::u16string&, std::int32_t)>;
// A three-character item of three syllables made of a listed two-character
// head and a character that merely reads as the third syllable.
bool is_composed_three_syllable(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                                const std::u16string& text, const TkxListedTest& listed);
bool is_composed_three_syllable_item(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                                     const std::u16string& text);
// The lattice's twin over exact_entry_exists.
bool is_composed_three_syllable_entry(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                                      const std::u16string& text);

std::int32_t chain_min_word_score(const TkxDictionaryChainRun& run, std::int32_t len);
// The best word of the span start .. start + len - 1 (key is its span key),
// its score and whether a close second makes it ambiguous.
bool choose_span_word(TkxDictionaryChainRun& run, const std::u16string& key, std::int32_t len,
                      const std::u16string& required_last_char, std::int32_t start, std::u16string& text,
                      std::int32_t& score, bool& ambiguous);

}  // namespace kx::dictionary_chain
