#pragma once
// Rejection tests of a repaired chain reading. Both compare the unrepaired
// text with the repaired one character by character (unit i stands for
// syllable i) and reject nothing unless both have one character per
// syllable: a repair may not overwrite an acceptable exact word without
// exact support for what it wrote instead, and may not undo a direction
// compound between a place-suffix character and the syllable de.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// The largest weight of a complete exact entry of syllables s..s+c-1 whose
// trimmed text is the text; every entry of the list is examined.
std::int32_t exact_span_weight_any(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t count,
                                   const std::u16string& text);
// Units first .. first + count - 1 joined; empty when the range leaves them.
std::u16string join_text_units_range(const TkxStringArray& units, std::int32_t first, std::int32_t count);
bool is_repair_place_suffix_char(const TkxChunkChainSearchContext& sc, const std::u16string& text);

bool breaks_acceptable_exact_word(TkxChunkChainSearchContext& sc, const std::u16string& input_text,
                                  const std::u16string& repaired_text);
// Over the repaired units: the span a..a+b-1 that replaced a word of weight
// w has enough exact support.
bool is_repair_justified_at(TkxChunkChainSearchContext& sc, const TkxStringArray& repaired, std::int32_t a,
                            std::int32_t b, std::int32_t w);
// The heaviest exact window of 2..6 repaired units covering p that starts
// at most five units before it.
std::int32_t exact_support_at_position(TkxChunkChainSearchContext& sc, const TkxStringArray& repaired, std::int32_t p);
// Notes " dirctxrepairreject=[old>new]" when it rejects.
bool rejects_direction_context_repair(TkxChunkChainSearchContext& sc, const std::u16string& input_text,
                                      const std::u16string& repaired_text);
bool is_place_suffix_pair_context(const TkxChunkChainSearchContext& sc, const TkxStringArray& input, std::int32_t i);

}  // namespace kx
