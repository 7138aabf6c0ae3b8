#pragma once
// The stable insertion sort the ranking code orders its lists with. Many of
// its orders are not strict weak orderings (ties broken one way here and
// another way there, comparisons that are not transitive), so the answer
// depends on the algorithm: std::sort may fail on them and std::stable_sort
// can answer otherwise. Each item in turn moves up past every earlier item
// it goes before, and stops at the first one it does not go before.
#include <cstddef>
#include <utility>
#include <vector>

namespace kx {

// before(a, b): a goes in front of b.
template <typename T, typename Before>
void insertion_sort(std::vector<T>& items, Before&& before) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!before(items[i], items[i - 1])) continue;
    T moving = std::move(items[i]);
    std::size_t j = i;
    do {
      items[j] = std::move(items[j - 1]);
      --j;
    } while (j > 0 && before(moving, items[j - 1]));
    items[j] = std::move(moving);
  }
}

}  // namespace kx
