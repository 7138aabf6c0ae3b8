#pragma once
// Checks that a repaired text can be read, character by character and word
// by word, from the syllables it claims to spell, and finds the segment path
// of the best such reading. A repair that cannot be read this way must not
// replace what the user sees.
#include <string>

#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_records.h"

namespace kx {

// aligned_pinyin holds one syllable per UTF-16 unit of text, joined by
// U+0003. The best reading prefers fewer, longer words (10000 per extra
// character of a segment outweighs any dictionary weight, capped at 9999);
// user words are never admitted as segments. Without a reading (or a
// provider, or with a syllable count that differs from the text's length)
// the result has no path and exact_path false.
TkxValidatedRepairPath build_repair_path(TkxDictionaryProvider* provider, const std::u16string& text,
                                         const std::u16string& aligned_pinyin);

}  // namespace kx
