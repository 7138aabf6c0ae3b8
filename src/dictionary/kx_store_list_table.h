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

// Items that are texts.
struct TkxPackedTextCodec {
  using Item = std::u16string;
  static void write(const Item& text, std::u16string& out) { packed_units::put_text(out, text); }
  static Item read(std::u16string_view in, std::size_t& at) { return packed_units::get_text(in, at); }
};

}  // namespace kx
