#pragma once
// The rows of the small character tables the passes keep: a character in
// each dictionary variant, and by syllable, the syllable in lower-case pinyin
// with its character in each variant. A table may leave the traditional form
// empty where it is the simplified one.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kx {

struct TkxSyllableChar {
  std::u16string_view syllable;
  std::u16string_view simplified;
  std::u16string_view traditional;
};

// A character (or a short word) of a small table in each dictionary variant;
// an empty traditional form is the simplified one.
struct TkxVariantChar {
  std::u16string_view simplified;
  std::u16string_view traditional;
};

// The character's form in the variant asked for.
constexpr std::u16string_view variant_form(const TkxVariantChar& c, bool traditional) {
  return traditional && !c.traditional.empty() ? c.traditional : c.simplified;
}

// The place nouns that end a place name (家, 楼, 县 …).
inline constexpr std::array<TkxVariantChar, 26> kx_place_noun_chars = {{
    {u"家", u""}, {u"店", u""},   {u"屋", u""},   {u"楼", u"樓"}, {u"城", u""},   {u"村", u""}, {u"县", u"縣"},
    {u"市", u""}, {u"校", u""},   {u"院", u""},   {u"厂", u"廠"}, {u"馆", u"館"}, {u"站", u""}, {u"局", u""},
    {u"所", u""}, {u"园", u"園"}, {u"区", u"區"}, {u"圈", u""},   {u"路", u""},   {u"街", u""}, {u"门", u"門"},
    {u"室", u""}, {u"房", u""},   {u"厅", u"廳"}, {u"场", u"場"}, {u"司", u""},
}};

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
