#pragma once
// A map from 64-bit keys to small values in one flat array (open addressing,
// linear probing): no node per entry, so a memo filled and dropped within
// one search costs a few allocations, not one for each key. No erase and no
// iteration, which is all such a memo needs.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kx {

// The finaliser of a 64-bit mixing hash, for the flat tables keyed by packed
// ids: such keys differ in few bits.
inline std::uint64_t mix_u64_key(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ULL;
  key ^= key >> 33;
  return key;
}

template <class V>
class TkxU64Map {
 public:
  // Null when the key is absent; valid until the next insertion.
  V* find(std::uint64_t key) {
    if (m_slots.empty()) return nullptr;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
      TkxSlot& s = m_slots[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  const V* find(std::uint64_t key) const { return const_cast<TkxU64Map*>(this)->find(key); }
  bool contains(std::uint64_t key) const { return find(key) != nullptr; }

  // Stores the value when the key is absent; the stored value either way,
  // and whether this call stored it.
  std::pair<V*, bool> emplace(std::uint64_t key, const V& value) {
    if ((m_size + 1) * 2 > m_slots.size()) grow();
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask()) {
      TkxSlot& s = m_slots[i];
      if (!s.used) {
        s.used = true;
        s.key = key;
        s.value = value;
        ++m_size;
        return {&s.value, true};
      }
      if (s.key == key) return {&s.value, false};
    }
  }
  // The key's value, a value-initialised one stored when absent.
  V& operator[](std::uint64_t key) { return *emplace(key, V{}).first; }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  void clear() {
    m_slots.clear();
    m_size = 0;
  }

 private:
  struct TkxSlot {
    std::uint64_t key = 0;
    V value{};
    bool used = false;
  };
  static constexpr std::size_t k_first_capacity = 64;

  std::size_t mask() const { return m_slots.size() - 1; }
  std::size_t slot_of(std::uint64_t key) const { return static_cast<std::size_t>(mix_u64_key(key)) & mask(); }
  void grow() {
    std::vector<TkxSlot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? k_first_capacity : old.size() * 2, TkxSlot{});
    m_size = 0;
    for (const TkxSlot& s : old)
      if (s.used) emplace(s.key, s.value);
  }

  std::vector<TkxSlot> m_slots;  // a power of two in size, at most half used
  std::size_t m_size = 0;
};

}  // namespace kx
