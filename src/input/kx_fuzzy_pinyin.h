#pragma once
// Fuzzy rewrites of full-pinyin syllables and queries (z/zh, l/n, an/ang ...):
// one cost point per rule applied, cheapest rewrites first. Pure functions.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"

namespace kx {

struct TkxFuzzyPinyinSyllableVariant {
  std::u16string original_text;  // the syllable, trimmed and lower-cased
  std::u16string text;           // the rewritten syllable
  std::int32_t cost = 0;         // rules applied: 0 to 2
  TkxFuzzyPinyinRules rules;
};

struct TkxFuzzyPinyinQueryVariant {
  std::u16string original_text;  // the query, trimmed and lower-cased
  std::u16string text;           // the rewritten query (apostrophes kept)
  std::int32_t syllable_count = 0;
  std::int32_t cost = 0;      // sum of the syllable costs
  TkxFuzzyPinyinRules rules;  // union of the rules applied
};

// Divides a trimmed, lower-cased syllable into initial (zh/ch/sh or one
// consonant letter, none for zero-initial syllables) and final. True when the
// final is not empty.
bool split_syllable_initial(std::u16string_view syllable, std::u16string& initial, std::u16string& final_text);

// Every valid syllable the enabled rules reach from the syllable (at most one
// initial and one final rule), sorted by cost, then text. The unchanged
// syllable (cost 0) is included only when include_original is set.
std::vector<TkxFuzzyPinyinSyllableVariant> fuzzy_syllable_variants(std::u16string_view syllable,
                                                                   TkxFuzzyPinyinRules rules, bool include_original);

// The cheapest rewrites of the query that differ from it, cheapest first
// (ties alphabetically), at most max_variants, each costing at most max_cost.
// Empty for an empty query or rule set, non-positive bounds, a query with a
// leading, trailing or doubled apostrophe, or more than max_syllables pieces.
std::vector<TkxFuzzyPinyinQueryVariant> kx_build_fuzzy_query_variants(std::u16string_view query,
                                                                      TkxFuzzyPinyinRules rules, std::int32_t max_cost,
                                                                      std::int32_t max_variants,
                                                                      std::int32_t max_syllables);

}  // namespace kx
