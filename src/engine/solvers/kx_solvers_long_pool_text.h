#pragma once
// Text views for the long complete pool's inner loops (a trimmed text is
// trim_view of src/common/kx_text.h): the characters of a text as views into
// it; a hash and an equality that fold the ASCII letters, so that a memo keyed by lower-cased
// text can be asked with the text as it is, without a lower-cased copy; and
// a memo keyed by texts spelt in pieces, asked without joining them. The
// rules are those of src/common/kx_text.h: trimming drops the units up to
// U+0020 at both ends, folding touches A..Z only, a surrogate pair is one
// character.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"

namespace kx {

// The characters of s (a surrogate pair stays one), as views into s: what
// split_text_units spells.
inline void split_unit_views(std::u16string_view s, std::vector<std::u16string_view>& units) {
  units.clear();
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = char_units_at(s, i);
    units.push_back(s.substr(i, n));
    i += n;
  }
}

// The first character of s (empty for an empty s).
inline std::u16string_view first_unit_view(std::u16string_view s) {
  if (s.empty()) return s;
  return s.substr(0, char_units_at(s, 0));
}

// Hash of ascii_lower(s), computed without the copy (FNV-1a over the units).
struct TkxFoldedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char16_t c : s) {
      h ^= static_cast<std::uint64_t>(ascii_lower_char(c));
      h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
  }
};

// ascii_lower(a) == ascii_lower(b).
struct TkxFoldedTextEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return same_text_ascii_ci(a, b); }
};

// A memo from texts to values whose texts come in pieces (a key, a
// separator, a path): the pieces are joined into a buffer the memo keeps for
// the purpose, and a new text is copied once into one buffer that holds every
// key back to back, so an entry costs no allocation of its own. The entries
// lie in one array in the order they came, found through a flat table of
// their places probed in place; entries are only added, and emptied only
// with the memo. It is never walked: callers only look up.
template <typename V>
class TkxJoinedTextMemo {
 public:
  std::size_t size() const { return m_entries.size(); }

  // The value held for the text the pieces spell, added value-initialised
  // when the text is new. The reference holds until the next addition.
  V& operator[](std::initializer_list<std::u16string_view> pieces) {
    m_joined.clear();
    for (std::u16string_view piece : pieces) m_joined.append(piece);
    return operator[](std::u16string_view(m_joined));
  }
  // The same for a text already whole.
  V& operator[](std::u16string_view text) { return *try_emplace(text).first; }
  // The value held for the text, and whether it was added now.
  std::pair<V*, bool> try_emplace(std::u16string_view text) {
    const std::uint64_t hash = std::hash<std::u16string_view>{}(text);
    reserve_one();
    const std::size_t mask = m_places.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      std::uint32_t& place = m_places[at];
      if (place == 0) {
        m_entries.push_back({hash, m_text.size(), text.size(), V{}});
        m_text.append(text);
        place = static_cast<std::uint32_t>(m_entries.size());
        return {&m_entries.back().value, true};
      }
      Entry& entry = m_entries[place - 1];
      if (entry.hash == hash && entry.length == text.size() &&
          std::u16string_view(m_text).substr(entry.offset, entry.length) == text)
        return {&entry.value, false};
    }
  }
  // The value held for the text, or null; adds nothing.
  const V* find(std::u16string_view text) const {
    if (m_places.empty()) return nullptr;
    const std::uint64_t hash = std::hash<std::u16string_view>{}(text);
    const std::size_t mask = m_places.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      const std::uint32_t place = m_places[at];
      if (place == 0) return nullptr;
      const Entry& entry = m_entries[place - 1];
      if (entry.hash == hash && entry.length == text.size() &&
          std::u16string_view(m_text).substr(entry.offset, entry.length) == text)
        return &entry.value;
    }
  }

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    V value{};
  };

  // The table of places is never more than half full, so a free slot is
  // always found.
  void reserve_one() {
    if ((m_entries.size() + 1) * 2 <= m_places.size()) return;
    m_places.assign(m_places.empty() ? 256 : m_places.size() * 2, 0);
    const std::size_t mask = m_places.size() - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      std::size_t at = static_cast<std::size_t>(m_entries[i].hash) & mask;
      while (m_places[at] != 0) at = (at + 1) & mask;
      m_places[at] = static_cast<std::uint32_t>(i) + 1;
    }
  }

  std::u16string m_joined;              // the text being asked for
  std::u16string m_text;                // every key, back to back
  std::vector<Entry> m_entries;         // in the order they came
  std::vector<std::uint32_t> m_places;  // entry + 1 per slot, 0 when free; a power of two of them, or none
};

}  // namespace kx
