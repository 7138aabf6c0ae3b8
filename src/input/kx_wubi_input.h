#pragma once
// Tests with which the Wubi mixed input decides whether the letters typed as a
// Wubi code could also be read as pinyin. Pure functions over the syllable and
// prefix sets of the pinyin parser.
#include <string_view>

namespace kx {

// Some character is one of a, e, i, o, u, v (lower case only).
bool has_vowel_letter(std::u16string_view text);

// A syllable that holds a vowel letter: of the syllable set only "r" fails.
bool is_vowel_syllable(std::u16string_view text);

// 0: not pinyin (empty, or any character outside a-z);
// 1: splits completely into vowel syllables of 1 to 6 letters;
// 2: splits into such syllables followed by the start of a syllable.
int classify_pinyin_letters(std::u16string_view text);

// classify_pinyin_letters is 1 or 2.
bool looks_like_pinyin(std::u16string_view text);

// Not empty, and every character is one of the 20 lower-case consonant letters
// b c d f g h j k l m n p q r s t w x y z.
bool all_initial_letters(std::u16string_view text);

}  // namespace kx
