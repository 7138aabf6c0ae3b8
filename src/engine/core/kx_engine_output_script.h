#pragma once
// Script of the texts that leave the engine (committed text, page snapshots,
// the visible page, the display text, the one-key completion): the engine
// computes in simplified script and converts only at the boundary.
#include <string>

namespace kx {

std::u16string simplified_to_traditional_text(const std::u16string& text);

}  // namespace kx
