/*
 * Rewrites typed pinyin into the other spellings that the enabled fuzzy rules allow, each with a
 * cost and the rules it used. A syllable is split into initial and final, matching rules offer a
 * replacement for either part, and the combinations that form real syllables become its variants.
 * For a whole query the parser supplies the pieces, and a beam search joins their variants from
 * left to right, dropping what is too costly. Both levels order by cost and then by text, and
 * nothing is kept between calls.
 */
#include "input/kx_fuzzy_pinyin.h"

#include <algorithm>
#include <unordered_set>

#include "common/kx_text.h"
#include "input/kx_fuzzy_pinyin_tables.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// One spelling choice for the initial or the final of a syllable.
struct TkxSpellingChoice {
  std::u16string text;
  // 0 for the typed spelling, 1 for a replacement, so a syllable with both parts replaced costs 2.
  std::int32_t cost = 0;
  TkxFuzzyPinyinRules rules;
};

// A partial rewrite of a query while its pieces are walked.
struct TkxQueryBuildState {
  std::u16string text;
  std::int32_t cost = 0;
  TkxFuzzyPinyinRules rules;
};

TkxFuzzyPinyinRules rules_union(TkxFuzzyPinyinRules a, TkxFuzzyPinyinRules b) {
  // The or of two 16-bit values is an int, which the braces would refuse to narrow without the
  // cast.
  return TkxFuzzyPinyinRules{static_cast<std::uint16_t>(a.bits | b.bits)};
}

// Ordinal order of the ASCII-lower-cased texts.
bool text_less_ci(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = ascii_lower_char(a[i]);
    const char16_t y = ascii_lower_char(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

template <typename T>
void sort_by_cost_then_text(std::vector<T>& items) {
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    return text_less_ci(a.text, b.text);
  });
}

// Adds the other spelling of a matching rule pair as a cost-1 choice.
void add_rule_choice(std::vector<TkxSpellingChoice>& choices, std::u16string_view part, const TkxFuzzyRulePair& pair) {
  std::u16string_view other;
  // A pair works in both directions: with z and zh as its values, a typed z offers zh and a typed
  // zh offers z.
  if (same_text_ascii_ci(part, pair.left_value)) {
    other = pair.right_value;
  } else if (same_text_ascii_ci(part, pair.right_value)) {
    other = pair.left_value;
  } else {
    return;
  }
  TkxSpellingChoice choice{std::u16string(other), 1, {}};
  choice.rules.include(pair.rule);
  choices.push_back(std::move(choice));
}

}  // namespace

bool split_syllable_initial(std::u16string_view syllable, std::u16string& initial, std::u16string& final_text) {
  const std::u16string s = ascii_lower(trim_view(syllable));
  initial.clear();
  final_text = s;
  if (s.empty()) return false;
  // The two-letter initials have to be tried first, or zhong would split into z and hong.
  if (starts_with(s, u"zh") || starts_with(s, u"ch") || starts_with(s, u"sh")) {
    initial = s.substr(0, 2);
    final_text = s.substr(2);
  } else if (s.size() > 1 && std::u16string_view(u"bpmfdtnlgkhjqxrzcsyw").find(s[0]) != std::u16string_view::npos) {
    // A single letter stays in the final with an empty initial, so "n" succeeds, whereas "zh"
    // leaves no final and returns false. Both outputs are filled in either case.
    initial = s.substr(0, 1);
    final_text = s.substr(1);
  }
  return !final_text.empty();
}

std::vector<TkxFuzzyPinyinSyllableVariant> fuzzy_syllable_variants(std::u16string_view syllable,
                                                                   TkxFuzzyPinyinRules rules, bool include_original) {
  std::vector<TkxFuzzyPinyinSyllableVariant> out;
  const std::u16string s = ascii_lower(trim_view(syllable));
  std::u16string initial;
  std::u16string final_text;
  if (rules.empty() || !split_syllable_initial(s, initial, final_text)) return out;

  std::vector<TkxSpellingChoice> initials{{initial, 0, {}}};
  std::vector<TkxSpellingChoice> finals{{final_text, 0, {}}};
  for (const TkxFuzzyRulePair& pair : fuzzy_rule_pairs) {
    if (!rules.contains(pair.rule)) continue;
    // Rules are matched against the typed part, never against a choice added earlier, so
    // replacements don't chain.
    add_rule_choice(pair.initial_rule ? initials : finals, pair.initial_rule ? initial : final_text, pair);
  }

  for (const TkxSpellingChoice& ini : initials) {
    for (const TkxSpellingChoice& fin : finals) {
      if (!include_original && ini.cost == 0 && fin.cost == 0) continue;
      std::u16string text = ini.text + fin.text;
      // Swapping parts freely can produce combinations that are no syllable. The typed spelling
      // has to pass this test too, even with include_original.
      if (!is_pinyin_syllable(text)) continue;
      const std::int32_t cost = ini.cost + fin.cost;
      const TkxFuzzyPinyinRules used = rules_union(ini.rules, fin.rules);
      auto same = std::find_if(out.begin(), out.end(), [&](const TkxFuzzyPinyinSyllableVariant& v) {
        return same_text_ascii_ci(v.text, text);
      });
      if (same != out.end()) {
        // Two routes can reach the same spelling. The cheaper one wins, and at equal cost the
        // first stays, so the order of the rule pairs decides which rules are reported.
        if (cost < same->cost) {
          same->cost = cost;
          same->rules = used;
        }
        continue;
      }
      out.push_back({s, std::move(text), cost, used});
    }
  }
  sort_by_cost_then_text(out);
  return out;
}

std::vector<TkxFuzzyPinyinQueryVariant> kx_build_fuzzy_query_variants(std::u16string_view query,
                                                                      TkxFuzzyPinyinRules rules, std::int32_t max_cost,
                                                                      std::int32_t max_variants,
                                                                      std::int32_t max_syllables) {
  std::vector<TkxFuzzyPinyinQueryVariant> out;
  const std::u16string q = ascii_lower(trim_view(query));
  // A max_cost of 0 would admit only the unchanged query, which is never returned.
  if (q.empty() || rules.empty() || max_cost <= 0 || max_variants <= 0 || max_syllables <= 0) return out;
  if (q.front() == u'\'' || q.back() == u'\'' || q.find(u"''") != std::u16string::npos) return out;

  const TkxPinyinParser parser;
  const TkxPinyinParseResult pieces = parser.parse(q);
  // A query with too many pieces gives no variants at all rather than being cut short.
  if (pieces.empty() || pieces.size() > static_cast<std::size_t>(max_syllables)) return out;

  // The beam keeps the unchanged query (cost 0, sorted first) besides the
  // max_variants cheapest rewrites.
  const std::size_t beam = static_cast<std::size_t>(max_variants) + 1;
  // Starts with one empty state of cost 0; with none, the loops below would have nothing to
  // extend.
  std::vector<TkxQueryBuildState> states{{}};
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const TkxPinyinSyllable& piece = pieces[p];
    std::vector<TkxFuzzyPinyinSyllableVariant> variants = fuzzy_syllable_variants(piece.text, rules, true);
    // A piece without variants, such as an unfinished syllable, is carried over as typed so that
    // the other pieces can still vary.
    if (variants.empty()) variants.push_back({piece.text, piece.text, 0, {}});
    // A gap between two pieces marks a typed apostrophe. In xi'an, xi ends at 2 and an starts at
    // 3, so the mark is written again; otherwise the text would become xian, which also reads as
    // one syllable.
    const bool typed_boundary = p > 0 && pieces[p - 1].start_index + pieces[p - 1].length < piece.start_index;

    std::vector<TkxQueryBuildState> next;
    std::unordered_set<std::u16string> seen;
    for (const TkxQueryBuildState& state : states) {
      for (const TkxFuzzyPinyinSyllableVariant& v : variants) {
        const std::int32_t cost = state.cost + v.cost;
        // Costs only grow from piece to piece, so a state over the limit can never come back under
        // it.
        if (cost > max_cost) continue;
        std::u16string text = state.text;
        if (typed_boundary) text += u'\'';
        text += v.text;
        if (!seen.insert(ascii_lower(text)).second) continue;
        next.push_back({std::move(text), cost, rules_union(state.rules, v.rules)});
      }
    }
    // Sorting before the cut makes the dearest states the ones that drop out.
    sort_by_cost_then_text(next);
    if (next.size() > beam) next.resize(beam);
    states = std::move(next);
  }

  for (const TkxQueryBuildState& state : states) {
    if (state.cost == 0) continue;
    // The beam has one place more than max_variants, so this limit takes effect when no state of
    // cost 0 fills that place.
    if (out.size() >= static_cast<std::size_t>(max_variants)) break;
    out.push_back({q, state.text, static_cast<std::int32_t>(pieces.size()), state.cost, state.rules});
  }
  return out;
}

}  // namespace kx
