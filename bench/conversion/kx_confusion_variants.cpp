/*
 * Builds the wrong readings of a clause by swapping one function word, or one two-character span,
 * for a homophone. The entry point walks the positions once and asks two helpers at each, so
 * variants come out in clause order, function words before numerals at the same position. Each
 * variant is a changed copy of the whole clause, as long as the original.
 */
#include "conversion/kx_confusion_variants.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace kx {
namespace {

struct TkxSyllableGroup {
  std::u16string_view syllable;
  std::u16string_view chars;
};

constexpr TkxSyllableGroup kFunctionWords[] = {
    {u"na", u"哪那"}, {u"zai", u"再在"}, {u"de", u"的地得"}, {u"ta", u"他她它"}};

// The numerals a syllable spells, the ones before a time or measure word.
constexpr TkxSyllableGroup kNumerals[] = {{u"yi", u"一"},  {u"er", u"二"},   {u"liang", u"两"}, {u"san", u"三"},
                                          {u"si", u"四"},  {u"wu", u"五"},   {u"liu", u"六"},   {u"qi", u"七"},
                                          {u"ba", u"八"},  {u"jiu", u"九"},  {u"shi", u"十"},   {u"ji", u"几"},
                                          {u"bai", u"百"}, {u"qian", u"千"}, {u"ban", u"半"}};

const TkxSyllableGroup* group_of(std::span<const TkxSyllableGroup> groups, const std::u16string& syllable) {
  for (const TkxSyllableGroup& g : groups)
    if (g.syllable == syllable) return &g;
  return nullptr;
}

void add_function_word_variants(const std::u16string& text, std::size_t i, const std::u16string& syllable,
                                std::vector<TkxConfusionVariant>& out) {
  const TkxSyllableGroup* g = group_of(kFunctionWords, syllable);
  // The syllable and the character must both match: 那 read as nei has no group here and yields
  // nothing.
  if (!g || g->chars.find(text[i]) == std::u16string_view::npos) return;
  for (char16_t c : g->chars) {
    if (c == text[i]) continue;
    std::u16string v = text;
    v[i] = c;
    out.push_back({TkxConfusionKind::function_word, syllable + u' ' + text[i] + u'/' + c, std::move(v)});
  }
}

void add_numeral_variants(const std::u16string& text, std::size_t i, const std::vector<std::u16string>& syllables,
                          const TkxSpanWordsOf& span_words, std::vector<TkxConfusionVariant>& out) {
  const TkxSyllableGroup* g = group_of(kNumerals, syllables[i]);
  // A numeral needs a following character to form a span, so the last position never gives a
  // variant.
  if (!g || i + 1 >= text.size()) return;
  const char16_t numeral = g->chars.front();
  const std::u16string own = text.substr(i, 2);
  const std::vector<std::u16string> words = span_words(syllables[i] + syllables[i + 1]);
  if (text[i] == numeral) {
    for (const std::u16string& w : words) {
      // The words come heaviest first, so the first one that passes wins and at most one variant
      // is added. For 七点 with 起点, 七点, 气垫 that is 起点.
      if (w.size() != 2 || w == own || w.front() == numeral) continue;
      std::u16string v = text;
      v.replace(i, 2, w);
      out.push_back({TkxConfusionKind::numeral_read_as_word, u"numeral", std::move(v)});
      return;
    }
    return;
  }
  std::u16string v = text;
  v[i] = numeral;
  const auto listed = [&](const std::u16string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  // Both readings must be listed words. 起点 gives 七点, but 气垫 would give 七垫, which the fixture of
  // the tests does not list, so it is dropped.
  if (!listed(own) || !listed(v.substr(i, 2))) return;
  out.push_back({TkxConfusionKind::word_read_as_numeral, u"numeral", std::move(v)});
}

}  // namespace

std::vector<TkxConfusionVariant> confusion_variants(const std::u16string& text,
                                                    const std::vector<std::u16string>& syllables,
                                                    const TkxSpanWordsOf& span_words) {
  std::vector<TkxConfusionVariant> out;
  // The helpers index the syllables by character position, so unequal lengths must stop here.
  if (text.empty() || text.size() != syllables.size()) return out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    add_function_word_variants(text, i, syllables[i], out);
    add_numeral_variants(text, i, syllables, span_words, out);
  }
  return out;
}

const char* confusion_kind_name(TkxConfusionKind kind) {
  switch (kind) {
    case TkxConfusionKind::function_word: return "function word";
    case TkxConfusionKind::numeral_read_as_word: return "numeral as word";
    case TkxConfusionKind::word_read_as_numeral: break;
  }
  return "word as numeral";
}

}  // namespace kx
