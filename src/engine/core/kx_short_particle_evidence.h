#pragma once
// Assembles a four-syllable phrase that ends in a sentence particle (a
// two-character word, one character, the particle) when the dictionary has
// no four-character word for the key, and accepts it only when the character
// n-gram model attests it and prefers it clearly over every alternative.
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/kx_dictionary_intf.h"

namespace kx {

// syllables: the four syllables of the key; particle: one character read as
// the fourth syllable; candidates: the list the phrase would join. On
// success text is the phrase, path its three segments joined by U+0003 and
// margin the model's lead over the runner-up (at most 1560).
bool assemble_particle_tail_phrase(TkxDictionaryProvider* provider, const std::vector<std::u16string>& syllables,
                                   const std::u16string& particle, const std::u16string& left_context,
                                   const TkxCandidateList& candidates, std::u16string& text, std::u16string& path,
                                   std::int32_t& margin);

}  // namespace kx
