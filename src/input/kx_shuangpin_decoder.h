#pragma once
// Double-pinyin (shuangpin) decoding: every syllable is typed with at most two
// keys, one for the initial and one for the final. Each of the seven layouts
// gets a table from key code to syllable, built once on first use and
// read-only afterwards, so any thread may decode without locks.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/kx_types.h"

namespace kx {

// One typed key pair, or a lone key.
struct TkxShuangpinDecodedUnit {
  std::u16string pinyin;               // the decoded syllable, or the expansion of an unknown code
  std::u16string raw_text;             // the keys as typed, case kept
  std::int32_t raw_start = 0;          // 1-based position of the first key in the raw text
  std::int32_t raw_length = 0;         // 1 or 2
  bool complete = false;               // the code is in the layout's table
  bool force_boundary_before = false;  // an apostrophe stood before this unit
};

struct TkxShuangpinDecodeResult {
  std::u16string raw_text;        // the input, unchanged
  std::u16string canonical_text;  // decoded pinyin, apostrophes where a parse would cut otherwise
  std::u16string compact_pinyin;  // decoded pinyin of all units, no separators
  std::vector<TkxShuangpinDecodedUnit> units;
  bool valid = false;            // a layout was given and no key pair was unknown
  bool has_pending_key = false;  // some unit is a single key
};

using TkxShuangpinCodeTable = std::unordered_map<std::u16string, std::u16string>;

// True for the seven layouts (ordinals 1 to 7).
bool is_shuangpin_scheme(TkxPinyinInputScheme scheme);

// The main code of a syllable under one layout (the Sogou one spells as the
// Microsoft one). Callers pass syllables of shuangpin_syllables().
std::u16string microsoft_shuangpin_code(std::u16string_view syllable);
std::u16string xiaohe_shuangpin_code(std::u16string_view syllable);
std::u16string ziranma_shuangpin_code(std::u16string_view syllable);
std::u16string sogou_shuangpin_code(std::u16string_view syllable);
std::u16string ziguang_shuangpin_code(std::u16string_view syllable);
std::u16string pinyinjiajia_shuangpin_code(std::u16string_view syllable);
std::u16string zhinengabc_shuangpin_code(std::u16string_view syllable);

// Every code of the syllable under the layout, main code first, then the
// alternatives; each once, lower case. The syllable is trimmed and
// lower-cased first. Empty for an empty syllable or a non-layout scheme.
std::vector<std::u16string> shuangpin_codes_for_syllable(TkxPinyinInputScheme scheme, std::u16string_view syllable);

// The decoder's 415 syllables in ordinal order ("a" .. "zuo").
const std::vector<std::u16string>& shuangpin_syllables();
std::vector<std::u16string> pinyin_syllable_list();

// The layout's code table; an empty table for a scheme that is no layout.
const TkxShuangpinCodeTable& shuangpin_code_table(TkxPinyinInputScheme scheme);

// Appends the lower-cased text unless the list holds it in any case; an
// empty text is ignored.
void add_unique_text(std::vector<std::u16string>& list, std::u16string_view text);

// The initial a lone first key stands for: the layout's zh, ch or sh key
// gives "zh", "ch" or "sh"; any other key gives the key itself.
std::u16string shuangpin_retroflex_key(TkxPinyinInputScheme scheme, char16_t key);

TkxShuangpinDecodeResult decode_shuangpin(TkxPinyinInputScheme scheme, std::u16string_view raw);

// Raw keys from unit `index` on: the whole raw text for index 0 or less, an
// empty text past the last unit. Keeps the keys a partial commit left over.
std::u16string decoded_raw_tail(const TkxShuangpinDecodeResult& result, int index);

// A double-pinyin layout whose ing key is the semicolon (Microsoft, Sogou,
// Ziguang): the semicolon is one of its letters.
bool scheme_spells_with_semicolon(TkxPinyinInputScheme scheme);
// True when a semicolon typed now would be the second key of a pair in such
// a layout.
bool semicolon_is_shuangpin_key(TkxPinyinInputScheme scheme, std::u16string_view raw);

}  // namespace kx
