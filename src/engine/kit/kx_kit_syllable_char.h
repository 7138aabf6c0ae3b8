#pragma once
// One row of the small character tables the passes keep by syllable: the
// syllable in lower-case pinyin and its character in each dictionary
// variant. A table may leave the traditional form empty where it is the
// simplified one; the table's reader says so.
#include <string_view>

namespace kx {

struct TkxSyllableChar {
  std::u16string_view syllable;
  std::u16string_view simplified;
  std::u16string_view traditional;
};

}  // namespace kx
