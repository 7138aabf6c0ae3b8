/*
 * Converts settings between their typed values and the text stored in the configuration file,
 * using constant tables and no other state. Going to text gives one canonical name; coming from
 * text trims, ignores ASCII case and turns unknown input into a fallback instead of an error. The
 * scheme table is searched by value, but the fuzzy-rule and colour tables are indexed by number,
 * so their order is part of the format. The remaining functions bring numbers into range and test
 * or filter characters, which lets callers pass raw values.
 */
#include "common/kx_config_keys.h"

#include "common/kx_text.h"

namespace kx {

namespace {

// A row holds at most five names. A full row, like the last one below, has no closing nullptr, and
// the array bound ends the search there.
struct TkxSchemeNames {
  TkxPinyinInputScheme scheme;
  const char16_t* names[5];  // canonical name first; nullptr ends the row
};

constexpr TkxSchemeNames kSchemeNames[] = {
    {pis_full_pinyin, {u"full-pinyin", nullptr}},
    {pis_microsoft_shuangpin, {u"microsoft-shuangpin", u"microsoft", u"mspy", nullptr}},
    {pis_xiaohe_shuangpin, {u"xiaohe-shuangpin", u"xiaohe", u"flypy", nullptr}},
    {pis_ziranma_shuangpin, {u"ziranma-shuangpin", u"ziranma", u"zrm", nullptr}},
    {pis_sogou_shuangpin, {u"sogou-shuangpin", u"sogou", u"sgpy", nullptr}},
    {pis_ziguang_shuangpin, {u"ziguang-shuangpin", u"ziguang", u"zgpy", nullptr}},
    {pis_pinyinjiajia_shuangpin, {u"pinyinjiajia-shuangpin", u"pinyinjiajia", u"pyjj-shuangpin", u"pyjj", nullptr}},
    {pis_zhinengabc_shuangpin,
     {u"zhinengabc-shuangpin", u"zhinengabc", u"znabc-shuangpin", u"znabc", u"abc-shuangpin"}},
};

// The position is the enumerator's value and the bit tested in a rule set, so entries must keep
// the order of the enum.
constexpr const char16_t* kFuzzyRuleNames[kx_fuzzy_rule_count] = {
    u"z-zh", u"c-ch", u"s-sh", u"l-n", u"f-h", u"r-l", u"an-ang", u"en-eng", u"in-ing", u"ian-iang", u"uan-uang"};

// Files may hold the position instead of the name ("3" is clear-blue), so reordering would change
// what such files mean.
constexpr const char16_t* kColorSchemeNames[kx_color_scheme_count] = {u"clear-white", u"moon-white", u"celadon",
                                                                      u"clear-blue",  u"pine-ink",   u"indigo-night"};

// The four ranges are printable ASCII without the space, digits and letters.
bool is_ascii_punctuation(char16_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

}  // namespace

std::u16string pinyin_scheme_to_text(TkxPinyinInputScheme scheme) {
  for (const auto& row : kSchemeNames)
    if (row.scheme == scheme) return row.names[0];
  return u"full-pinyin";
}

TkxPinyinInputScheme pinyin_scheme_from_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  for (const auto& row : kSchemeNames)
    for (const char16_t* name : row.names) {
      if (!name) break;
      if (same_text_ascii_ci(t, name)) return row.scheme;
    }
  // An unknown name cannot be told apart from a stored full-pinyin; a caller that needs to know
  // must compare the text itself.
  return pis_full_pinyin;
}

std::u16string fuzzy_rule_to_text(TkxFuzzyPinyinRule rule) {
  if (rule >= kx_fuzzy_rule_count) return {};
  return kFuzzyRuleNames[rule];
}

bool fuzzy_rule_from_text(std::u16string_view text, TkxFuzzyPinyinRule& rule) {
  const std::u16string t = ascii_lower(trim_view(text));
  for (int i = 0; i < kx_fuzzy_rule_count; ++i)
    if (t == kFuzzyRuleNames[i]) {
      rule = static_cast<TkxFuzzyPinyinRule>(i);
      return true;
    }
  // On failure the output still becomes rule 0, which is a real rule (z-zh), so callers must go by
  // the return value.
  rule = static_cast<TkxFuzzyPinyinRule>(0);
  return false;
}

std::u16string fuzzy_rules_to_text(TkxFuzzyPinyinRules rules) {
  std::u16string r;
  // Going by rule number makes the output order independent of the order in which the rules were
  // added.
  for (int i = 0; i < kx_fuzzy_rule_count; ++i) {
    if (!rules.contains(static_cast<TkxFuzzyPinyinRule>(i))) continue;
    if (!r.empty()) r += u',';
    r += kFuzzyRuleNames[i];
  }
  return r;
}

TkxFuzzyPinyinRules fuzzy_rules_from_text(std::u16string_view text) {
  TkxFuzzyPinyinRules rules;
  std::size_t start = 0;
  // The loop runs one step past the end, where the end acts as a last separator and closes the
  // final part. "an-ang;;Z-ZH, foo" splits into "an-ang", an empty part, "Z-ZH" and " foo"; the
  // empty and the unknown part are skipped.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u',' && text[i] != u';') continue;
    const std::u16string_view part = text.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;
    TkxFuzzyPinyinRule rule;
    if (fuzzy_rule_from_text(part, rule)) rules.include(rule);
  }
  return rules;
}

std::int32_t normalize_color_scheme(std::int32_t index) {
  return index >= 0 && index < kx_color_scheme_count ? index : 0;
}

std::u16string color_scheme_to_text(std::int32_t index) { return kColorSchemeNames[normalize_color_scheme(index)]; }

std::int32_t color_scheme_from_text(std::u16string_view text, std::int32_t default_index) {
  const std::u16string t = trim(text);
  if (t.empty()) return normalize_color_scheme(default_index);
  std::int32_t n = 0;
  // Numbers are tried before names, and an out-of-range number gives 0, not the caller's default:
  // "9" with default 3 gives 0, while an unknown name with default 2 gives 2.
  if (try_parse_int(t, n)) return normalize_color_scheme(n);
  for (int i = 0; i < kx_color_scheme_count; ++i)
    if (same_text_ascii_ci(t, kColorSchemeNames[i])) return i;
  return normalize_color_scheme(default_index);
}

std::u16string dictionary_variant_to_text(TkxDictionaryVariant variant) {
  return variant == dv_traditional ? u"traditional" : u"simplified";
}

TkxDictionaryVariant dictionary_variant_from_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  if (same_text_ascii_ci(t, u"traditional") || same_text_ascii_ci(t, u"tc")) return dv_traditional;
  return dv_simplified;
}

std::int32_t clamp_candidate_font_size(std::int32_t size) { return size < 7 ? 7 : (size > 18 ? 18 : size); }

// Unlike the font size, a value out of range does not go to the nearest limit: 2 becomes 9, not 3.
std::int32_t normalize_candidate_page_size(std::int32_t size) { return size >= 3 && size <= 9 ? size : 9; }

std::u16string normalize_ascii_symbols(std::u16string_view text) {
  std::u16string r;
  for (char16_t c : text)
    if (is_ascii_punctuation(c) && r.find(c) == std::u16string::npos) r += c;
  return r;
}

// Looks for three traces of a lost character: U+FFFD itself, its three UTF-8 bytes each read as
// one character, and the question mark. A real name with a question mark is therefore reported
// too.
bool has_mojibake(std::u16string_view text) {
  return text.find(u'\uFFFD') != std::u16string_view::npos ||
         text.find(u"\u00EF\u00BF\u00BD") != std::u16string_view::npos || text.find(u'?') != std::u16string_view::npos;
}

bool is_sane_font_name(std::u16string_view text) {
  if (trim_view(text).empty()) return false;
  for (char16_t c : text) {
    // Accepts printable ASCII and the ideograph blocks 3400-9FFF and F900-FAFF. Accented letters,
    // control characters and surrogate halves make the name fail.
    const bool ok = (c >= 0x20 && c <= 0x7E) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
    if (!ok) return false;
  }
  return true;
}

// Control characters pass and DEL (0x7F) does not; an empty text gives true.
bool is_ascii_text(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0x7E) return false;
  return true;
}

}  // namespace kx
