#pragma once
// Texts that the engine's tests build paths and keys from.
#include <string>

namespace kx::testing {

// The separator of a segment path's texts, as a string to join them with.
inline const std::u16string S(1, u'\u0003');

// A supplementary ideograph: one character, two UTF-16 units.
inline const std::u16string kHan = u"\U00020000";

}  // namespace kx::testing
