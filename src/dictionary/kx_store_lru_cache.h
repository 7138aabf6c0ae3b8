#pragma once
// A least-recently-used cache bounded both by its number of entries and by
// the bytes its keys and values hold: storing an entry first drops the least
// recently used ones (a hit or a store makes an entry the most recent) until
// the new one fits under both bounds. The bytes are an estimate: the string
// and vector buffers by their capacity plus the list and index nodes.
#include <cstddef>
#include <cstdint>
#include <list>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kx_types.h"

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
  requires std::is_trivially_copyable_v<T>
std::size_t cache_value_bytes(const T&) {
  return sizeof(T);
}

template <typename V>
class TkxLruCache {
 public:
  // Node overhead of one entry: the list node's links and the index's node
  // and bucket.
  static constexpr std::size_t k_entry_overhead = 2 * sizeof(void*) + 4 * sizeof(void*) + sizeof(std::size_t);

  TkxLruCache(std::size_t entry_limit, std::size_t byte_limit)
      : m_entry_limit(entry_limit), m_byte_limit(byte_limit) {}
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

}  // namespace kx
