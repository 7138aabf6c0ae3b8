#pragma once
// The fixed first candidate of a few very short pinyin: interjections,
// particles and the most common one- and two-character words, which always
// head the page whatever the learned ranking says.
#include <cstdint>
#include <string>

#include "common/kx_types.h"

namespace kx {

// The fixed text for the pinyin when one is listed with exactly `length`
// UTF-16 units (only lengths 1 and 2, pinyin of at most 6 letters); the
// traditional form for dv_traditional. Empty when none is listed.
std::u16string fixed_top_text(const std::u16string& pinyin, std::int32_t length, TkxDictionaryVariant variant);

// Number of listed rows (37).
std::int32_t fixed_top_row_count();

}  // namespace kx
