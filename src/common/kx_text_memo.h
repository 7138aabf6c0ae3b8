#pragma once
// A memo from texts to values, for facts that are asked for far more often
// than they are new: one flat table probed in place (each key's hash kept
// beside it), so a lookup touches one slot instead of a bucket, a node and
// the key's own storage. Entries are only added; the memo is emptied whole.
// Iteration order is not offered: callers look up, they never walk.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/kx_text_hash.h"

namespace kx {

template <typename V>
class TkxTextMemo {
 public:
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::size_t count(std::u16string_view key) const { return find(key) != nullptr ? 1 : 0; }

  // The value held for key, or null.
  const V* find(std::u16string_view key) const {
    if (m_size == 0) return nullptr;
    const std::size_t at = probe(key, hash_of(key));
    return m_slots[at].used ? &m_slots[at].value : nullptr;
  }
  V* find(std::u16string_view key) {
    return const_cast<V*>(static_cast<const TkxTextMemo&>(*this).find(key));
  }
  const V& at(std::u16string_view key) const {
    const V* value = find(key);
    if (value == nullptr) throw std::out_of_range("TkxTextMemo::at");
    return *value;
  }

  // Adds key with value unless it is held; the value held either way, and
  // whether it was added.
  std::pair<V*, bool> emplace(std::u16string_view key, V value) {
    reserve_one();
    const std::uint64_t hash = hash_of(key);
    Slot& slot = m_slots[probe(key, hash)];
    if (slot.used) return {&slot.value, false};
    slot.used = true;
    slot.hash = hash;
    slot.key.assign(key);
    slot.value = std::move(value);
    ++m_size;
    return {&slot.value, true};
  }
  V& operator[](std::u16string_view key) { return *emplace(key, V{}).first; }

  // Empties the memo and lets its keys' and values' storage go; the table
  // itself is kept for the entries to come.
  void clear() {
    if (m_size == 0) return;
    for (Slot& slot : m_slots) {
      if (!slot.used) continue;
      slot.used = false;
      std::u16string().swap(slot.key);
      slot.value = V{};
    }
    m_size = 0;
  }

 private:
  struct Slot {
    std::u16string key;
    std::uint64_t hash = 0;
    V value{};
    bool used = false;
  };

  static std::uint64_t hash_of(std::u16string_view key) { return text_key_hash(key); }

  // The slot holding key, else the free slot where it goes. The table is
  // never more than half full, so a free slot is always found.
  std::size_t probe(std::u16string_view key, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      const Slot& slot = m_slots[at];
      if (!slot.used || (slot.hash == hash && slot.key == key)) return at;
    }
  }

  void reserve_one() {
    if ((m_size + 1) * 2 <= m_slots.size()) return;
    std::vector<Slot> old = std::move(m_slots);
    m_slots = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
    for (Slot& slot : old) {
      if (!slot.used) continue;
      Slot& moved = m_slots[probe(slot.key, slot.hash)];
      moved = std::move(slot);
    }
  }

  std::vector<Slot> m_slots;  // a power of two of them, or none
  std::size_t m_size = 0;
};

}  // namespace kx
