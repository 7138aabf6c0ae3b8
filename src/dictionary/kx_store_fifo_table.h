#pragma once
// A first-in first-out cache from texts to values, bounded by its number of
// entries: storing a new key past the bound drops the oldest keys; storing a
// key it holds replaces the value in place and keeps the key's place. What a
// hash map of strings beside a queue of its keys spends on every entry (a
// node, a string object, often a heap block for the key, a bucket and the
// queue's pointer) this keeps in one record of a ring, the key's characters
// in one buffer in the order the keys came (so the live ones lie back to
// back after the oldest's) and one 32-bit slot of an open-addressing index.
// The gone keys' characters leave the buffer's front when the buffer would
// otherwise have to grow, so its capacity stays near what the live keys need.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_text_hash.h"
#include "dictionary/kx_store_probe_index.h"

namespace kx {

template <typename V>
class TkxFifoTextTable {
 public:
  // A bound of 0 holds one entry, the newest.
  explicit TkxFifoTextTable(std::size_t limit) : m_capacity(limit == 0 ? 1 : limit) {}
  TkxFifoTextTable(const TkxFifoTextTable&) = delete;
  TkxFifoTextTable& operator=(const TkxFifoTextTable&) = delete;

  // The value held for the key, or null; valid until the table next changes.
  const V* find(std::u16string_view key) const {
    if (m_size == 0) return nullptr;
    const std::uint32_t at = m_slots[slot_of(key, hash_of(key))];
    return at == k_empty ? nullptr : &m_ring[at - 1].value;
  }
  V* find(std::u16string_view key) { return const_cast<V*>(static_cast<const TkxFifoTextTable&>(*this).find(key)); }
  std::size_t count(std::u16string_view key) const { return find(key) != nullptr ? 1 : 0; }

  // Stores the value. A key held gets it in place and keeps its place; a new
  // key goes in as the newest, the oldest ones out first while the table
  // holds its bound. Answers how many keys left.
  std::size_t put(std::u16string_view key, const V& value) {
    const std::uint32_t hash = hash_of(key);
    if (m_size != 0) {
      const std::uint32_t at = m_slots[slot_of(key, hash)];
      if (at != k_empty) {
        m_ring[at - 1].value = value;
        return 0;
      }
    }
    std::size_t dropped = 0;
    while (m_size >= m_capacity) {
      drop_oldest();
      ++dropped;
    }
    if (m_chars.size() + key.size() > m_chars.capacity()) compact_chars();
    if (m_chars.size() + key.size() > UINT32_MAX) throw std::length_error("FIFO text table too large");
    if ((m_size + 1) * 2 > m_slots.size()) grow_index();
    const Record record{static_cast<std::uint32_t>(m_chars.size()), static_cast<std::uint32_t>(key.size()), hash,
                        value};
    std::size_t place = 0;
    if (m_ring.size() < m_capacity) {
      // Not yet full once: nothing has left, so the ring has not wrapped.
      place = m_ring.size();
      m_ring.push_back(record);
    } else {
      place = (m_head + m_size) % m_capacity;
      m_ring[place] = record;
    }
    m_chars.append(key);
    ++m_size;
    m_slots[slot_of(key, hash)] = static_cast<std::uint32_t>(place + 1);
    return dropped;
  }

  // Empties the table and lets its storage go.
  void clear() {
    std::vector<Record>().swap(m_ring);
    std::u16string().swap(m_chars);
    std::vector<std::uint32_t>().swap(m_slots);
    m_head = 0;
    m_size = 0;
  }

  // Calls f(key, value) for every entry, the oldest first.
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < m_size; ++i) {
      const Record& r = m_ring[(m_head + i) % m_capacity];
      f(key_of(r), r.value);
    }
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::size_t limit() const { return m_capacity; }
  // The bytes the table's buffers hold.
  std::size_t bytes() const {
    return sizeof(*this) + m_ring.capacity() * sizeof(Record) + m_chars.capacity() * sizeof(char16_t) +
           m_slots.capacity() * sizeof(std::uint32_t);
  }

 private:
  static constexpr std::uint32_t k_empty = 0;  // a slot holds a ring place + 1

  struct Record {
    std::uint32_t start = 0;  // in m_chars
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    V value{};
  };

  static std::uint32_t hash_of(std::u16string_view key) {
    const std::uint64_t h = text_key_hash(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  std::u16string_view key_of(const Record& r) const { return std::u16string_view(m_chars).substr(r.start, r.length); }

  // The slot holding the key, else the empty one where it would go. The
  // index is never more than half full, so an empty slot is always found.
  std::size_t slot_of(std::u16string_view key, std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t held = m_slots[at];
      if (held == k_empty) return at;
      const Record& r = m_ring[held - 1];
      if (r.hash == hash && key_of(r) == key) return at;
    }
  }

  void grow_index() {
    std::vector<std::uint32_t> slots(m_slots.empty() ? 16 : m_slots.size() * 2, k_empty);
    m_slots.swap(slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const std::uint32_t held : slots) {
      if (held == k_empty) continue;
      std::size_t at = m_ring[held - 1].hash & mask;
      while (m_slots[at] != k_empty) at = (at + 1) & mask;
      m_slots[at] = held;
    }
  }

  // Takes the oldest key out of the index and its characters out of the
  // buffer once the gone ones outweigh the live.
  void drop_oldest() {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = m_ring[m_head].hash & mask;
    while (m_slots[slot] != m_head + 1) slot = (slot + 1) & mask;
    erase_probe_slot(m_slots, slot, [this](std::uint32_t held) { return m_ring[held - 1].hash; });
    m_head = (m_head + 1) % m_capacity;
    --m_size;
    if (m_size == 0) m_chars.clear();
  }

  // Called when the next key does not fit the buffer's capacity: the gone
  // keys' characters before the oldest live key are moved out when they are
  // at least a quarter of the live ones (so a character is moved at most
  // about four times for each character stored), else the buffer grows as
  // a string does. Moving them out only where the buffer would grow keeps
  // its capacity within about two and a half times the live keys'
  // characters; moving them out once they outweighed the live ones let it
  // reach four times.
  void compact_chars() {
    if (m_size == 0) return;
    const std::size_t gone = m_ring[m_head].start;
    if (gone == 0 || gone * 4 < m_chars.size() - gone) return;
    m_chars.erase(0, gone);
    for (std::size_t i = 0; i < m_size; ++i)
      m_ring[(m_head + i) % m_capacity].start -= static_cast<std::uint32_t>(gone);
  }

  std::size_t m_capacity;
  std::vector<Record> m_ring;  // the entries, the oldest at m_head
  std::size_t m_head = 0;
  std::size_t m_size = 0;
  std::u16string m_chars;              // the keys in the order they came
  std::vector<std::uint32_t> m_slots;  // a power of two of ring places + 1, k_empty where none
};

// The cache helpers' lookup: copies the value out.
template <typename V>
bool cache_get(const TkxFifoTextTable<V>& table, std::u16string_view key, V& out) {
  const V* held = table.find(key);
  if (held == nullptr) return false;
  out = *held;
  return true;
}

}  // namespace kx
