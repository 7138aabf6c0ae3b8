#pragma once
// The per-lookup maps of the learned query-choice helpers, kept in the build
// context's pass memos (the reset starts them empty at every lookup).
#include <cstdint>
#include <string>
#include <unordered_map>

namespace kx {

struct TkxLearnedChoiceMemo {
  // Normalized key -> the learned choice text, or a single U+0000 marking a
  // key without a usable choice.
  std::unordered_map<std::u16string, std::u16string> learned_choice_text_by_key;
  std::unordered_map<std::u16string, std::int32_t> learned_choice_bonus_by_key;
  // Normalized key, U+0001, trimmed text -> learned_query_choice_bonus.
  std::unordered_map<std::u16string, std::int32_t> learned_choice_pair_bonus;
  // Normalized key, U+0001, trimmed text -> learned_choice_overridden.
  std::unordered_map<std::u16string, bool> choice_override_verdicts;
};

}  // namespace kx
