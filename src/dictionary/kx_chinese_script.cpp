/*
 * Conversion runs through a replaceable function pointer kept in an atomic, so it can be swapped
 * while other threads convert. script_convert loads it once for both the measuring and the writing
 * call, so one conversion never mixes two services. The built-in service walks UTF-16 units, joins
 * surrogate pairs into code points and finds each by binary search, which relies on tables sorted
 * by source character.
 */
#include "dictionary/kx_chinese_script.h"

#include <algorithm>
#include <atomic>

#include "dictionary/kx_chinese_script_tables.h"
#include "common/kx_surrogates.h"

namespace kx {

namespace {

std::atomic<TkxScriptMapFunction> g_map_function{&table_script_map};

char32_t map_code_point(char32_t cp, bool to_traditional) {
  const TkxScriptCharPair* first =
      to_traditional ? kx_simplified_to_traditional_pairs : kx_traditional_to_simplified_pairs;
  const TkxScriptCharPair* last =
      first + (to_traditional ? kx_simplified_to_traditional_pair_count : kx_traditional_to_simplified_pair_count);
  const TkxScriptCharPair* it =
      std::lower_bound(first, last, cp, [](const TkxScriptCharPair& p, char32_t v) { return p.from < v; });
  // lower_bound may stop at the end or at a larger key; both mean no mapping, so the character
  // stays.
  return (it != last && it->from == cp) ? it->to : cp;
}

}  // namespace

int table_script_map(bool to_traditional, const char16_t* source, int source_length, char16_t* dest,
                     int dest_capacity) {
  if (source == nullptr || source_length <= 0) return 0;
  // Every pair keeps the UTF-16 length, so the result is as long as the source.
  if (dest == nullptr) return source_length;
  if (dest_capacity < source_length) return 0;
  int i = 0;
  while (i < source_length) {
    const char16_t c = source[i];
    if (is_high_surrogate(c) && i + 1 < source_length && is_low_surrogate(source[i + 1])) {
      const char32_t cp = code_point_of_pair(c, source[i + 1]);
      // The offset must fit 20 bits, so a pair may only map to another pair: U+2A23C leaves
      // 0x1A23C, giving 0xD868 and 0xDE3C.
      const char32_t mapped = map_code_point(cp, to_traditional) - 0x10000;
      dest[i] = static_cast<char16_t>(0xD800 + (mapped >> 10));
      dest[i + 1] = static_cast<char16_t>(0xDC00 + (mapped & 0x3FF));
      i += 2;
    } else {
      // A lone surrogate has no pair in the tables and stays as it is.
      dest[i] = static_cast<char16_t>(map_code_point(c, to_traditional));
      ++i;
    }
  }
  return source_length;
}

void set_script_map_function(TkxScriptMapFunction function) {
  g_map_function.store(function != nullptr ? function : &table_script_map);
}

std::u16string script_convert(std::u16string_view text, TkxDictionaryVariant variant) {
  std::u16string result(text);
  if (text.empty()) return result;
  const bool to_traditional = variant == dv_traditional;
  const TkxScriptMapFunction map = g_map_function.load();
  const int source_length = static_cast<int>(text.size());
  const int needed = map(to_traditional, text.data(), source_length, nullptr, 0);
  if (needed <= 0) return result;
  std::u16string converted(static_cast<std::size_t>(needed), u'\0');
  const int written = map(to_traditional, text.data(), source_length, converted.data(), needed);
  // Writing 1 unit of 2 announced would leave a trailing null in the result, so the input is
  // returned instead.
  if (written != needed) return result;
  return converted;
}

}  // namespace kx
