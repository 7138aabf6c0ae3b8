#pragma once
// The fuzzy rule table: the two spellings each rule treats as one.
#include <array>
#include <string_view>

#include "common/kx_types.h"

namespace kx {

// Two spellings that a rule treats as the same: whole initials or whole finals.
struct TkxFuzzyRulePair {
  TkxFuzzyPinyinRule rule;
  std::u16string_view left_value;
  std::u16string_view right_value;
  bool initial_rule;
};

// One record per rule, in rule order.
extern const std::array<TkxFuzzyRulePair, kx_fuzzy_rule_count> fuzzy_rule_pairs;

}  // namespace kx
