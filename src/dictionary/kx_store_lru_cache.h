#pragma once
// A least-recently-used cache bounded both by its number of entries and by
// the bytes its keys and values hold: storing an entry first drops the least
// recently used ones (a hit or a store makes an entry the most recent) until
// the new one fits under both bounds. The bytes are an estimate: the string
// and vector buffers by their capacity plus the list and index nodes.
#include <cstddef>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kx_text_hash.h"
#include "common/kx_types.h"
#include "dictionary/kx_store_probe_index.h"

namespace kx {

// Bytes a cached value holds, its own size included.
inline std::size_t cache_value_bytes(const std::u16string& text) {
  return sizeof(std::u16string) + (text.capacity() > 7 ? (text.capacity() + 1) * sizeof(char16_t) : 0);
}
inline std::size_t cache_value_bytes(const TkxCandidate& c) {
  return sizeof(TkxCandidate) - 2 * sizeof(std::u16string) + cache_value_bytes(c.text) + cache_value_bytes(c.comment);
}
inline std::size_t cache_value_bytes(const TkxPairPathEvidence& e) {
  return sizeof(TkxPairPathEvidence) - sizeof(std::u16string) + cache_value_bytes(e.encoded_path);
}
template <typename T>
std::size_t cache_value_bytes(const std::vector<T>& items) {
  std::size_t bytes = sizeof(std::vector<T>) + (items.capacity() - items.size()) * sizeof(T);
  for (const T& item : items) bytes += cache_value_bytes(item);
  return bytes;
}
template <typename T>
requires std::is_trivially_copyable_v<T> std::size_t cache_value_bytes(const T&) { return sizeof(T); }

template <typename V>
class TkxLruCache {
 public:
  // Node overhead of one entry: the list node's links and the index's node
  // and bucket.
  static constexpr std::size_t k_entry_overhead = 2 * sizeof(void*) + 4 * sizeof(void*) + sizeof(std::size_t);

  TkxLruCache(std::size_t entry_limit, std::size_t byte_limit) : m_entry_limit(entry_limit), m_byte_limit(byte_limit) {}
  TkxLruCache(const TkxLruCache&) = delete;
  TkxLruCache& operator=(const TkxLruCache&) = delete;

  // Copies the value out and makes the entry the most recent.
  bool get(const std::u16string& key, V& out) {
    auto it = m_index.find(std::u16string_view(key));
    if (it == m_index.end()) return false;
    m_items.splice(m_items.begin(), m_items, it->second);
    out = it->second->value;
    return true;
  }
  // The same hit without the copy: the held value, valid until the cache
  // next changes; null for a key it does not hold.
  const V* find(std::u16string_view key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return nullptr;
    m_items.splice(m_items.begin(), m_items, it->second);
    return &it->second->value;
  }
  bool contains(const std::u16string& key) const { return m_index.count(std::u16string_view(key)) != 0; }

  // Stores (or replaces) the entry as the most recent. An entry larger than
  // the byte bound alone is not kept.
  void put(const std::u16string& key, V value) {
    erase(key);
    const std::size_t bytes = k_entry_overhead + cache_value_bytes(key) + cache_value_bytes(value);
    if (bytes > m_byte_limit || m_entry_limit == 0) return;
    while (!m_items.empty() && (m_items.size() >= m_entry_limit || m_bytes + bytes > m_byte_limit)) drop_oldest();
    m_items.push_front(TkxItem{key, std::move(value), bytes});
    m_index.emplace(std::u16string_view(m_items.front().key), m_items.begin());
    m_bytes += bytes;
  }

  void erase(const std::u16string& key) {
    auto it = m_index.find(std::u16string_view(key));
    if (it == m_index.end()) return;
    auto item = it->second;
    m_index.erase(it);
    m_bytes -= item->bytes;
    m_items.erase(item);
  }

  void clear() {
    m_index.clear();
    m_items.clear();
    m_bytes = 0;
  }

  // Calls f(key, value) for every entry, the most recent first.
  template <typename F>
  void for_each(F&& f) const {
    for (const TkxItem& item : m_items) f(item.key, item.value);
  }

  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  std::size_t bytes() const { return m_bytes; }
  std::size_t entry_limit() const { return m_entry_limit; }
  std::size_t byte_limit() const { return m_byte_limit; }

 private:
  struct TkxItem {
    std::u16string key;
    V value;
    std::size_t bytes = 0;
  };
  using TkxItems = std::list<TkxItem>;

  void drop_oldest() {
    TkxItem& oldest = m_items.back();
    m_index.erase(std::u16string_view(oldest.key));
    m_bytes -= oldest.bytes;
    m_items.pop_back();
  }

  std::size_t m_entry_limit;
  std::size_t m_byte_limit;
  std::size_t m_bytes = 0;
  TkxItems m_items;
  std::unordered_map<std::u16string_view, typename TkxItems::iterator> m_index;
};

// The cache helpers' lookup for a least-recently-used cache: a hit makes the
// entry the most recent.
template <typename V>
bool cache_get(TkxLruCache<V>& cache, const std::u16string& key, V& out) {
  return cache.get(key, out);
}

// The same cache for values that are plain data (flags, counts, scores),
// entry for entry: the same bounds, the same byte estimate of each entry
// (what the node-based cache holds for it), so the same entries leave in the
// same order. It holds them in far less: a record of one array per entry,
// linked by 32-bit places, the keys' characters in one buffer (compacted
// once the gone ones outweigh the live) and a 32-bit open-addressing index,
// instead of a list node, a map node, a bucket and a string with often a
// heap block of its own.
template <typename V>
requires std::is_trivially_copyable_v<V>
class TkxFlatLruCache {
 public:
  static constexpr std::size_t k_entry_overhead = TkxLruCache<V>::k_entry_overhead;

  TkxFlatLruCache(std::size_t entry_limit, std::size_t byte_limit)
      : m_entry_limit(entry_limit), m_byte_limit(byte_limit) {}
  TkxFlatLruCache(const TkxFlatLruCache&) = delete;
  TkxFlatLruCache& operator=(const TkxFlatLruCache&) = delete;

  // Copies the value out and makes the entry the most recent.
  bool get(const std::u16string& key, V& out) {
    const V* held = find(key);
    if (held == nullptr) return false;
    out = *held;
    return true;
  }
  // The held value, valid until the cache next changes; the entry becomes
  // the most recent. Null for a key it does not hold.
  const V* find(std::u16string_view key) {
    const std::uint32_t at = node_of(key);
    if (at == k_none) return nullptr;
    unlink(at);
    link_newest(at);
    return &m_nodes[at].value;
  }
  bool contains(const std::u16string& key) const { return node_of(key) != k_none; }

  // The held value and the units kept after its key (see put_with_units);
  // the entry becomes the most recent. Null for a key it does not hold.
  const V* find(std::u16string_view key, std::u16string_view& units) {
    const V* held = find(key);
    if (held != nullptr) {
      const TkxNode& node = m_nodes[m_newest];
      units = std::u16string_view(m_chars).substr(node.start + node.length, value_units(node.value));
    }
    return held;
  }

  // Stores (or replaces) the entry as the most recent. An entry larger than
  // the byte bound alone is not kept.
  void put(const std::u16string& key, V value) {
    put_with_units(key, value, {}, k_entry_overhead + cache_value_bytes(key) + cache_value_bytes(value));
  }
  // The same for a value that says how many units of its own it keeps after
  // its key (V::units), measured by the caller: `bytes` is the entry's
  // estimate the bounds count.
  void put_with_units(const std::u16string& key, V value, std::u16string_view units, std::size_t bytes) {
    erase(key);
    if (bytes > m_byte_limit || m_entry_limit == 0) return;
    while (m_size != 0 && (m_size >= m_entry_limit || m_bytes + bytes > m_byte_limit)) remove(m_oldest);
    if (units.size() != value_units(value) || m_chars.size() + key.size() + units.size() > UINT32_MAX ||
        m_nodes.size() >= UINT32_MAX - 1 || bytes > UINT32_MAX)
      throw std::length_error("least-recently-used cache too large");
    if ((m_size + 1) * 2 > m_slots.size()) grow_index();
    std::uint32_t at = m_free;
    if (at != k_none) {
      m_free = m_nodes[at].next;
    } else {
      at = static_cast<std::uint32_t>(m_nodes.size());
      m_nodes.emplace_back();
    }
    TkxNode& node = m_nodes[at];
    node.start = static_cast<std::uint32_t>(m_chars.size());
    node.length = static_cast<std::uint32_t>(key.size());
    node.hash = hash_of(key);
    node.bytes = static_cast<std::uint32_t>(bytes);
    node.value = value;
    m_chars.append(key);
    m_chars.append(units);
    m_slots[free_slot(node.hash)] = at + 1;
    link_newest(at);
    ++m_size;
    m_bytes += bytes;
  }

  void erase(const std::u16string& key) {
    const std::uint32_t at = node_of(key);
    if (at != k_none) remove(at);
  }

  // Empties the cache and lets its storage go.
  void clear() {
    std::vector<TkxNode>().swap(m_nodes);
    std::u16string().swap(m_chars);
    std::vector<std::uint32_t>().swap(m_slots);
    m_free = m_newest = m_oldest = k_none;
    m_size = m_bytes = m_gone_chars = 0;
  }

  // Calls f(key, value) for every entry, the most recent first.
  template <typename F>
  void for_each(F&& f) const {
    for (std::uint32_t at = m_newest; at != k_none; at = m_nodes[at].next) f(key_of(m_nodes[at]), m_nodes[at].value);
  }
  // The same with the units each value keeps after its key.
  template <typename F>
  void for_each_with_units(F&& f) const {
    for (std::uint32_t at = m_newest; at != k_none; at = m_nodes[at].next) {
      const TkxNode& node = m_nodes[at];
      f(key_of(node), node.value,
        std::u16string_view(m_chars).substr(node.start + node.length, value_units(node.value)));
    }
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // The entries' byte estimate the bound is kept by (as the node-based
  // cache counts them); buffer_bytes() is what the buffers hold.
  std::size_t bytes() const { return m_bytes; }
  std::size_t buffer_bytes() const {
    return sizeof(*this) + m_nodes.capacity() * sizeof(TkxNode) + m_chars.capacity() * sizeof(char16_t) +
           m_slots.capacity() * sizeof(std::uint32_t);
  }
  std::size_t entry_limit() const { return m_entry_limit; }
  std::size_t byte_limit() const { return m_byte_limit; }

 private:
  static constexpr std::uint32_t k_none = UINT32_MAX;

  struct TkxNode {
    std::uint32_t start = 0;  // in m_chars
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    std::uint32_t prev = k_none;  // the next more recent entry
    std::uint32_t next = k_none;  // the next less recent entry; the free list's link
    std::uint32_t bytes = 0;      // the entry's byte estimate
    V value{};
  };

  // Units a value keeps after its key.
  static std::size_t value_units(const V& value) {
    if constexpr (requires { value.units; }) {
      return value.units;
    } else {
      return 0;
    }
  }
  static std::size_t record_units(const TkxNode& node) { return node.length + value_units(node.value); }

  static std::uint32_t hash_of(std::u16string_view key) {
    const std::uint64_t h = text_key_hash(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  std::u16string_view key_of(const TkxNode& node) const {
    return std::u16string_view(m_chars).substr(node.start, node.length);
  }

  std::uint32_t node_of(std::u16string_view key) const {
    if (m_size == 0) return k_none;
    const std::uint32_t hash = hash_of(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t held = m_slots[slot];
      if (held == 0) return k_none;
      const TkxNode& node = m_nodes[held - 1];
      if (node.hash == hash && key_of(node) == key) return held - 1;
    }
  }
  // An empty slot of the key's probe run; the index is never more than
  // half full.
  std::size_t free_slot(std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0) slot = (slot + 1) & mask;
    return slot;
  }
  void grow_index() {
    std::vector<std::uint32_t> old(m_slots.empty() ? 16 : m_slots.size() * 2, 0);
    m_slots.swap(old);
    for (const std::uint32_t held : old)
      if (held != 0) m_slots[free_slot(m_nodes[held - 1].hash)] = held;
  }

  void unlink(std::uint32_t at) {
    TkxNode& node = m_nodes[at];
    if (node.prev != k_none)
      m_nodes[node.prev].next = node.next;
    else
      m_newest = node.next;
    if (node.next != k_none)
      m_nodes[node.next].prev = node.prev;
    else
      m_oldest = node.prev;
    node.prev = node.next = k_none;
  }
  void link_newest(std::uint32_t at) {
    TkxNode& node = m_nodes[at];
    node.prev = k_none;
    node.next = m_newest;
    if (m_newest != k_none)
      m_nodes[m_newest].prev = at;
    else
      m_oldest = at;
    m_newest = at;
  }

  // Takes the entry out of the list and the index and frees its record.
  void remove(std::uint32_t at) {
    unlink(at);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = m_nodes[at].hash & mask;
    while (m_slots[slot] != at + 1) slot = (slot + 1) & mask;
    erase_probe_slot(m_slots, slot, [this](std::uint32_t held) { return m_nodes[held - 1].hash; });
    m_bytes -= m_nodes[at].bytes;
    m_gone_chars += record_units(m_nodes[at]);
    m_nodes[at].next = m_free;
    m_free = at;
    --m_size;
    if (m_size == 0) {
      m_chars.clear();
      m_gone_chars = 0;
    } else if (m_gone_chars > 1024 && m_gone_chars > m_chars.size() - m_gone_chars) {
      compact_chars();
    }
  }
  // Writes the live keys back to back, the most recent first.
  void compact_chars() {
    std::u16string chars;
    chars.reserve(m_chars.size() - m_gone_chars);
    for (std::uint32_t at = m_newest; at != k_none; at = m_nodes[at].next) {
      TkxNode& node = m_nodes[at];
      const std::size_t start = chars.size();
      chars.append(std::u16string_view(m_chars).substr(node.start, record_units(node)));
      node.start = static_cast<std::uint32_t>(start);
    }
    m_chars.swap(chars);
    m_gone_chars = 0;
  }

  std::size_t m_entry_limit;
  std::size_t m_byte_limit;
  std::size_t m_bytes = 0;
  std::size_t m_size = 0;
  std::vector<TkxNode> m_nodes;
  std::uint32_t m_free = k_none;  // the first free record, linked by next
  std::uint32_t m_newest = k_none;
  std::uint32_t m_oldest = k_none;
  std::u16string m_chars;  // the keys (each with its value's units), and those of entries gone
  std::size_t m_gone_chars = 0;
  std::vector<std::uint32_t> m_slots;  // a power of two of record places + 1, 0 where none
};

template <typename V>
bool cache_get(TkxFlatLruCache<V>& cache, const std::u16string& key, V& out) {
  return cache.get(key, out);
}

}  // namespace kx
