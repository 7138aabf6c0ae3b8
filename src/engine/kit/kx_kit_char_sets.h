#pragma once
// The passes' character classes: a class is written as a string of its
// members, one UTF-16 unit each (function characters, particles, measure
// words, ...).
#include <string_view>

namespace kx {

// Whether the text is a single unit that the class holds. A longer text, an
// empty one and a surrogate pair are in no class.
constexpr bool one_unit_of(std::u16string_view text, std::u16string_view set) {
  return text.size() == 1 && set.find(text[0]) != std::u16string_view::npos;
}

}  // namespace kx
