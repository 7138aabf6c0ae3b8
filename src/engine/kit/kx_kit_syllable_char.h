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

// The sentence-final particles.
inline constexpr TkxSyllableChar kx_sentence_final_particle_chars[] = {
    {u"ba", u"吧", u"吧"}, {u"ma", u"吗", u"嗎"}, {u"ne", u"呢", u"呢"}, {u"a", u"啊", u"啊"},
    {u"ya", u"呀", u"呀"}, {u"la", u"啦", u"啦"}, {u"le", u"了", u"了"}, {u"wa", u"哇", u"哇"},
};

// The function syllables whose character is fixed, whatever the entries of
// the syllable say.
inline constexpr TkxSyllableChar kx_fixed_function_chars[] = {
    {u"wo", u"我", u"我"},   {u"ni", u"你", u"你"},  {u"he", u"和", u"和"},  {u"qu", u"去", u"去"},
    {u"shi", u"是", u"是"},  {u"ye", u"也", u"也"},  {u"hui", u"会", u"會"}, {u"ba", u"把", u"把"},
    {u"zai", u"在", u"在"},  {u"de", u"的", u"的"},  {u"zhe", u"这", u"這"}, {u"que", u"却", u"卻"},
    {u"bing", u"并", u"並"}, {u"qie", u"且", u"且"},
};

// The character of the first row of the table whose syllable is the one
// given (compared as it is: the caller normalises it), in the variant asked
// for: the traditional form where the row has one, else the simplified one.
// Empty when no row has the syllable.
std::u16string syllable_table_char(std::span<const TkxSyllableChar> table, std::u16string_view syllable,
                                   bool traditional);

}  // namespace kx
