#pragma once
// A clear-all cache of answer lists keyed by strings, packed flat: the items
// of every list lie back to back as UTF-16 units in one buffer and a
// TkxStringTable maps each key to where its list starts and how many items it
// has. A map of vectors spends a node, a vector and every item's string
// objects (a one-key completion is about 250 bytes before its texts) on
// what is here a few units a text. A codec says how an item is written and
// read back; it must give back an item equal to the one written. The table
// answers what a map of the same lists would, and is emptied whole.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/kx_store_lru_cache.h"
#include "dictionary/kx_store_string_table.h"

namespace kx {

// Writes and reads the parts of a packed item.
namespace packed_units {
inline void put_u32(std::u16string& out, std::uint32_t value) {
  out.push_back(static_cast<char16_t>(value >> 16));
  out.push_back(static_cast<char16_t>(value & 0xFFFFu));
}
inline std::uint32_t get_u32(std::u16string_view in, std::size_t& at) {
  const std::uint32_t value = (static_cast<std::uint32_t>(in[at]) << 16) | static_cast<std::uint32_t>(in[at + 1]);
  at += 2;
  return value;
}
inline void put_text(std::u16string& out, std::u16string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("packed text too long");
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}
inline std::u16string get_text(std::u16string_view in, std::size_t& at) {
  const std::size_t n = get_u32(in, at);
  std::u16string text(in.substr(at, n));
  at += n;
  return text;
}
}  // namespace packed_units

// Codec: struct { using Item = ...; static void write(const Item&,
// std::u16string&); static Item read(std::u16string_view, std::size_t& at); }
template <typename Codec>
class TkxPackedListTable {
 public:
  using Item = typename Codec::Item;

  // Copies the key's list into out; false (out untouched) when the key is
  // not there.
  bool find(std::u16string_view key, std::vector<Item>& out) const {
    const TkxListSpan* span = m_index.find(key);
    if (span == nullptr) return false;
    std::vector<Item> items;
    items.reserve(span->count);
    std::size_t at = span->start;
    for (std::uint32_t i = 0; i < span->count; ++i) items.push_back(Codec::read(m_units, at));
    out = std::move(items);
    return true;
  }

  // Empties the table first when it holds more than `limit` lists, then
  // keeps the list under the key (a key stored again answers its new list).
  void store(std::u16string_view key, const std::vector<Item>& items, std::size_t limit) {
    if (m_index.size() > limit) clear();
    const std::size_t start = m_units.size();
    for (const Item& item : items) Codec::write(item, m_units);
    if (m_units.size() > UINT32_MAX || items.size() > UINT32_MAX) {
      m_units.resize(start);
      throw std::length_error("packed list table too large");
    }
    m_index.add(key, TkxListSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(items.size())});
  }

  std::size_t size() const { return m_index.size(); }
  bool empty() const { return m_index.empty(); }
  // Empties the table and lets its buffers go.
  void clear() {
    m_index.clear();
    std::u16string().swap(m_units);
  }
  // The bytes the table's buffers hold.
  std::size_t bytes() const { return m_index.bytes() + m_units.capacity() * sizeof(char16_t); }

 private:
  struct TkxListSpan {
    std::uint32_t start = 0;  // first unit of the list's first item
    std::uint32_t count = 0;  // items
  };

  TkxStringTable<TkxListSpan> m_index;
  std::u16string m_units;  // every list's items, back to back
};

// A least-recently-used cache of lists, entry for entry the node-based
// TkxLruCache<std::vector<Item>>: the same bounds and the same byte estimate
// of each entry (measured on the copy that cache would keep), so the same
// entries leave in the same order. The items lie packed after their key in
// the buffer of a TkxFlatLruCache, where that cache spends a list node, a map
// node, a vector and every item's own objects.
template <typename Codec>
class TkxPackedLruCache {
 public:
  using Item = typename Codec::Item;
  using List = std::vector<Item>;

  TkxPackedLruCache(std::size_t entry_limit, std::size_t byte_limit) : m_cache(entry_limit, byte_limit) {}
  TkxPackedLruCache(const TkxPackedLruCache&) = delete;
  TkxPackedLruCache& operator=(const TkxPackedLruCache&) = delete;

  // Copies the list out and makes the entry the most recent.
  bool get(std::u16string_view key, List& out) {
    std::u16string_view units;
    std::uint32_t count = 0;
    if (!find_units(key, units, count)) return false;
    out = read_list(units, count);
    return true;
  }
  // The same hit without the copy: the list's packed units and its item
  // count, valid until the cache next changes.
  bool find_units(std::u16string_view key, std::u16string_view& units, std::uint32_t& count) {
    const TkxPackedCount* held = m_cache.find(key, units);
    if (held == nullptr) return false;
    count = held->count;
    return true;
  }
  bool contains(const std::u16string& key) const { return m_cache.contains(key); }

  // Stores (or replaces) the entry as the most recent. An entry larger than
  // the byte bound alone is not kept.
  void put(const std::u16string& key, const List& list) {
    const List kept = list;
    const std::size_t bytes = TkxLruCache<List>::k_entry_overhead + cache_value_bytes(key) + cache_value_bytes(kept);
    std::u16string units;
    for (const Item& item : list) Codec::write(item, units);
    if (units.size() > UINT32_MAX || list.size() > UINT32_MAX)
      throw std::length_error("least-recently-used cache too large");
    m_cache.put_with_units(
        key, TkxPackedCount{static_cast<std::uint32_t>(units.size()), static_cast<std::uint32_t>(list.size())}, units,
        bytes);
  }
  void erase(const std::u16string& key) { m_cache.erase(key); }
  void clear() { m_cache.clear(); }

  // Calls f(key, list) for every entry, the most recent first.
  template <typename F>
  void for_each(F&& f) const {
    m_cache.for_each_with_units([&f](std::u16string_view key, const TkxPackedCount& held, std::u16string_view units) {
      f(key, read_list(units, held.count));
    });
  }

  std::size_t size() const { return m_cache.size(); }
  bool empty() const { return m_cache.empty(); }
  // The entries' byte estimate the bounds are kept by; buffer_bytes() is
  // what the buffers hold.
  std::size_t bytes() const { return m_cache.bytes(); }
  std::size_t buffer_bytes() const { return m_cache.buffer_bytes(); }
  std::size_t entry_limit() const { return m_cache.entry_limit(); }
  std::size_t byte_limit() const { return m_cache.byte_limit(); }

 private:
  struct TkxPackedCount {
    std::uint32_t units = 0;  // kept after the key
    std::uint32_t count = 0;  // items
  };

  static List read_list(std::u16string_view units, std::uint32_t count) {
    List items;
    items.reserve(count);
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) items.push_back(Codec::read(units, at));
    return items;
  }

  TkxFlatLruCache<TkxPackedCount> m_cache;
};

template <typename Codec>
bool cache_get(TkxPackedLruCache<Codec>& cache, const std::u16string& key, std::vector<typename Codec::Item>& out) {
  return cache.get(key, out);
}

// Items that are texts.
struct TkxPackedTextCodec {
  using Item = std::u16string;
  static void write(const Item& text, std::u16string& out) { packed_units::put_text(out, text); }
  static Item read(std::u16string_view in, std::size_t& at) { return packed_units::get_text(in, at); }
};

}  // namespace kx
