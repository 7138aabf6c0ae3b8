#pragma once
// The 32-bit open-addressing index of the store's flat tables: linear
// probing over a power of two of slots, 0 for an empty slot, and removal by
// shifting the later keys of a probe run back into the gap, so no slot is
// ever marked deleted and every look-up stops at the first empty slot.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// Empties `slot` (which holds an entry) and moves back every later entry of
// its probe run whose home slot, home_of(held value), allows it.
template <typename HomeOf>
void erase_probe_slot(std::vector<std::uint32_t>& slots, std::size_t slot, HomeOf home_of) {
  const std::size_t mask = slots.size() - 1;
  std::size_t gap = slot;
  for (std::size_t next = (gap + 1) & mask; slots[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = home_of(slots[next]) & mask;
    // The entry at `next` may move to the gap unless its home lies in (gap, next].
    const bool home_between = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
    if (home_between) continue;
    slots[gap] = slots[next];
    gap = next;
  }
  slots[gap] = 0;
}

}  // namespace kx
