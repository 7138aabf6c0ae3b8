#pragma once
// The hash of the project's own flat text tables (TkxStringTable and the
// store's FIFO tables): tables that are only asked and added to, or walked in the
// order their keys came, so the hash decides where a key sits and nothing
// else. Four UTF-16 units go into one word, each word folded in by a
// multiply; the length goes in first, so keys that differ only in trailing
// NULs differ too. A key of a few characters costs a few instructions, inline.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kx {

inline std::uint64_t text_key_hash(std::u16string_view key) {
  constexpr std::uint64_t k_word_mul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = (key.size() + 1) * k_word_mul;
  std::size_t i = 0;
  for (; i + 4 <= key.size(); i += 4) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + i, sizeof word);
    h = (h ^ word) * k_word_mul;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  for (; i < key.size(); ++i) tail = (tail << 16) | key[i];
  h = (h ^ tail) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

}  // namespace kx
