// The character of a syllable in a small table of the passes.
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {

std::u16string syllable_table_char(std::span<const TkxSyllableChar> table, std::u16string_view syllable,
                                   bool traditional) {
  for (const TkxSyllableChar& row : table)
    if (row.syllable == syllable)
      return std::u16string(traditional && !row.traditional.empty() ? row.traditional : row.simplified);
  return {};
}

}  // namespace kx
