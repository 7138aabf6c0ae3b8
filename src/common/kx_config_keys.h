#pragma once
// Value codecs of the configuration file: the text forms of the pinyin
// scheme, fuzzy rules, colour scheme and dictionary variant, the clamps of the
// window settings, and the font-name sanity tests used by the migrations.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"

namespace kx {

inline constexpr std::int32_t kx_config_file_version = 16;
inline constexpr std::int32_t kx_config_font_size_version = 2;
inline constexpr char16_t kx_default_candidate_font_name[] = u"Microsoft YaHei UI";
inline constexpr int kx_color_scheme_count = 6;

std::u16string pinyin_scheme_to_text(TkxPinyinInputScheme scheme);
TkxPinyinInputScheme pinyin_scheme_from_text(std::u16string_view text);

std::u16string fuzzy_rule_to_text(TkxFuzzyPinyinRule rule);
bool fuzzy_rule_from_text(std::u16string_view text, TkxFuzzyPinyinRule& rule);
std::u16string fuzzy_rules_to_text(TkxFuzzyPinyinRules rules);
TkxFuzzyPinyinRules fuzzy_rules_from_text(std::u16string_view text);

std::u16string color_scheme_to_text(std::int32_t index);
std::int32_t color_scheme_from_text(std::u16string_view text, std::int32_t default_index);
std::int32_t normalize_color_scheme(std::int32_t index);

std::u16string dictionary_variant_to_text(TkxDictionaryVariant variant);
TkxDictionaryVariant dictionary_variant_from_text(std::u16string_view text);

std::int32_t clamp_candidate_font_size(std::int32_t size);
std::int32_t normalize_candidate_page_size(std::int32_t size);

std::u16string normalize_ascii_symbols(std::u16string_view text);
bool has_mojibake(std::u16string_view text);
bool is_sane_font_name(std::u16string_view text);
bool is_ascii_text(std::u16string_view text);

}  // namespace kx
