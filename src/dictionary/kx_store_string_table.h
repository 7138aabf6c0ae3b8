#pragma once
// A string-keyed table for the large read-only tables a store reads whole
// from the base dictionary: the keys' characters lie back to back in one
// buffer and the values in one array, found through an open-addressing index
// of 32-bit slots. A hash map of strings spends a node, a string object and
// often a heap block on every key; this spends the characters and about 16
// bytes, so a table of 100,000 keys costs a third of the map's memory. Keys
// are added (a key added twice keeps one entry whose value the combine
// function decides), never removed one by one (the table is emptied whole);
// lookups answer what a map would. It serves the store's caches of answers
// that are emptied whole at their bound as well.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/kx_text_hash.h"

namespace kx {

// A set is a table of std::uint8_t (a vector of bool hands out no references).
template <typename V>
class TkxStringTable {
  static_assert(!std::is_same_v<V, bool>, "a set of keys is a TkxStringTable<std::uint8_t>");

 public:
  // Adds the key with the value; a key already there gets
  // combine(its value, value) instead.
  template <typename Combine>
  void add(std::u16string_view key, const V& value, Combine combine) {
    if ((m_values.size() + 1) * 2 > m_slots.size()) grow();
    std::size_t slot = slot_of(key);
    if (m_slots[slot] != k_empty) {
      V& held = m_values[m_slots[slot]];
      held = combine(held, value);
      return;
    }
    if (m_chars.size() + key.size() > UINT32_MAX || m_values.size() + 1 >= k_empty)
      throw std::length_error("string table too large");
    m_slots[slot] = static_cast<std::uint32_t>(m_values.size());
    m_starts.push_back(static_cast<std::uint32_t>(m_chars.size()));
    m_chars.append(key);
    m_values.push_back(value);
  }
  // Adds the key, or replaces its value, as a map's insert_or_assign does.
  void add(std::u16string_view key, const V& value) {
    add(key, value, [](const V&, const V& v) { return v; });
  }

  // The key's value; null when the key is not there.
  const V* find(std::u16string_view key) const {
    if (m_slots.empty()) return nullptr;
    const std::uint32_t index = m_slots[slot_of(key)];
    return index == k_empty ? nullptr : &m_values[index];
  }
  std::size_t count(std::u16string_view key) const { return find(key) != nullptr ? 1 : 0; }
  std::size_t size() const { return m_values.size(); }
  bool empty() const { return m_values.empty(); }

  // Calls f(key, value) for every entry, in the order they were added.
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) f(key_at(i), m_values[i]);
  }

  // Empties the table and lets its buffers go.
  void clear() {
    std::u16string().swap(m_chars);
    std::vector<std::uint32_t>().swap(m_starts);
    std::vector<V>().swap(m_values);
    std::vector<std::uint32_t>().swap(m_slots);
  }

  // The same keys with the same values, whatever order they came in.
  bool operator==(const TkxStringTable& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
      const V* held = other.find(key_at(i));
      if (held == nullptr || !(*held == m_values[i])) return false;
    }
    return true;
  }

  // Lets go of the spare capacity the adding left; for a table that is
  // complete.
  void shrink_to_fit() {
    m_chars.shrink_to_fit();
    m_starts.shrink_to_fit();
    m_values.shrink_to_fit();
  }
  // The bytes the table's buffers hold.
  std::size_t bytes() const {
    return sizeof(*this) + m_chars.capacity() * sizeof(char16_t) + m_starts.capacity() * sizeof(std::uint32_t) +
           m_values.capacity() * sizeof(V) + m_slots.capacity() * sizeof(std::uint32_t);
  }

 private:
  static constexpr std::uint32_t k_empty = UINT32_MAX;

  std::u16string_view key_at(std::size_t index) const {
    const std::size_t start = m_starts[index];
    const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_chars.size();
    return std::u16string_view(m_chars).substr(start, end - start);
  }

  // The slot that holds the key, or the empty one where it would go. The
  // index is never more than half full, so an empty slot is always found.
  std::size_t slot_of(std::u16string_view key) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = static_cast<std::size_t>(text_key_hash(key)) & mask;
    while (m_slots[slot] != k_empty && key_at(m_slots[slot]) != key) slot = (slot + 1) & mask;
    return slot;
  }

  void grow() {
    std::vector<std::uint32_t> slots(m_slots.empty() ? 16 : m_slots.size() * 2, k_empty);
    m_slots.swap(slots);
    for (std::size_t i = 0; i < m_values.size(); ++i) m_slots[slot_of(key_at(i))] = static_cast<std::uint32_t>(i);
  }

  std::u16string m_chars;               // every key, back to back
  std::vector<std::uint32_t> m_starts;  // where each key starts in m_chars
  std::vector<V> m_values;
  std::vector<std::uint32_t> m_slots;  // entry indexes by hash; k_empty where none
};

}  // namespace kx
