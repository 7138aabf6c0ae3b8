#pragma once
// One row of the small character tables the passes keep by syllable: the
// syllable in lower-case pinyin and its character in each dictionary
// variant. A table may leave the traditional form empty where it is the
// simplified one.
#include <span>
#include <string>
#include <string_view>

namespace kx {

struct TkxSyllableChar {
  std::u16string_view syllable;
  std::u16string_view simplified;
  std::u16string_view traditional;
};

// The character of the first row of the table whose syllable is the one
// given (compared as it is: the caller normalises it), in the variant asked
// for: the traditional form where the row has one, else the simplified one.
// Empty when no row has the syllable.
std::u16string syllable_table_char(std::span<const TkxSyllableChar> table, std::u16string_view syllable,
                                   bool traditional);

}  // namespace kx
