/*
 * Normalizes a syllable, turns away three that must have no head character, and looks the rest up
 * in a constant table for the configured script.
 */
#include "engine/spans/kx_spans_head_chars.h"

#include <iterator>

#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/kit/kx_kit_syllable_char.h"

namespace kx {

namespace {

// Each row gives the syllable, then its simplified and its traditional character. Adding a row
// changes common_head_syllable_count, which the test pins to 17.
constexpr TkxSyllableChar kHeadChars[] = {
    {u"dan", u"但", u"但"}, {u"sui", u"虽", u"雖"}, {u"wo", u"我", u"我"},  {u"ni", u"你", u"你"},
    {u"he", u"和", u"和"},  {u"qu", u"去", u"去"},  {u"shi", u"是", u"是"}, {u"yi", u"一", u"一"},
    {u"ye", u"也", u"也"},  {u"hui", u"会", u"會"}, {u"ba", u"把", u"把"},  {u"de", u"的", u"的"},
    {u"zai", u"在", u"在"}, {u"zhe", u"这", u"這"}, {u"que", u"却", u"卻"}, {u"bing", u"并", u"並"},
    {u"qie", u"且", u"且"},
};

}  // namespace

std::u16string common_head_syllable_char(const TkxEngineConfig& mode, std::u16string_view syllable) {
  const std::u16string key = normalize_lookup_key(syllable);
  // ta, qing and bei are typed for too many words to have a fixed head.
  if (key == u"ta" || key == u"qing" || key == u"bei") return {};
  // A syllable without a row, the empty one included, gives an empty text.
  return syllable_table_char(kHeadChars, key, mode.traditional_script());
}

std::int32_t common_head_syllable_count() { return static_cast<std::int32_t>(std::size(kHeadChars)); }

}  // namespace kx
