#pragma once
// Whether a lookup ends at a road's exit: what the exit's finisher takes (a
// marker or the whole summary line), or none to go on.
#include <optional>
#include <string>

namespace kx {

using TkxRowExit = std::optional<std::u16string>;

}  // namespace kx
