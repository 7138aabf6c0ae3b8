#pragma once
// Counts by 64-bit key in two flat arrays (open addressing, linear probing):
// 12 bytes a slot and no node per key, where a hash map of the same counts
// took about 40 bytes a key (its node, the allocator's rounding, a bucket).
// For tallies that only grow until they are emptied whole: no erase, no
// iteration.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/kx_u64_map.h"

namespace kx {

class TkxKeyCounts {
 public:
  // The key's count; 0 when it was never added.
  std::int32_t count(std::uint64_t key) const {
    if (key == 0) return m_zero_count;
    if (m_keys.empty()) return 0;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
      if (m_keys[i] == key) return m_counts[i];
      if (m_keys[i] == 0) return 0;
    }
  }

  // Adds one to the key's count.
  void add_one(std::uint64_t key) {
    if (key == 0) {
      if (m_zero_count++ == 0) ++m_size;
      return;
    }
    if ((m_used + 1) * 4 > m_keys.size() * 3) grow();
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
      if (m_keys[i] == key) {
        ++m_counts[i];
        return;
      }
      if (m_keys[i] == 0) {
        m_keys[i] = key;
        m_counts[i] = 1;
        ++m_used;
        ++m_size;
        return;
      }
    }
  }

  // Keys with a count.
  std::size_t size() const { return m_size; }
  // Forgets every count and gives the arrays back.
  void clear() {
    std::vector<std::uint64_t>().swap(m_keys);
    std::vector<std::int32_t>().swap(m_counts);
    m_used = 0;
    m_size = 0;
    m_zero_count = 0;
  }
  // Bytes the arrays hold.
  std::size_t capacity_bytes() const {
    return m_keys.capacity() * sizeof(std::uint64_t) + m_counts.capacity() * sizeof(std::int32_t);
  }

 private:
  static constexpr std::size_t k_first_slots = 256;

  std::size_t mask() const { return m_keys.size() - 1; }
  std::size_t slot_of(std::uint64_t key) const { return static_cast<std::size_t>(mix_u64_key(key)) & mask(); }
  void grow() {
    std::vector<std::uint64_t> keys(m_keys.empty() ? k_first_slots : m_keys.size() * 2, 0);
    std::vector<std::int32_t> counts(keys.size(), 0);
    keys.swap(m_keys);
    counts.swap(m_counts);
    for (std::size_t j = 0; j < keys.size(); ++j) {
      if (keys[j] == 0) continue;
      std::size_t i = slot_of(keys[j]);
      while (m_keys[i] != 0) i = (i + 1) & mask();
      m_keys[i] = keys[j];
      m_counts[i] = counts[j];
    }
  }

  std::vector<std::uint64_t> m_keys;  // 0 marks a free slot; a power of two in size, at most 3/4 used
  std::vector<std::int32_t> m_counts;
  std::size_t m_used = 0;  // slots taken
  std::size_t m_size = 0;  // keys counted, key 0 included
  std::int32_t m_zero_count = 0;
};

}  // namespace kx
