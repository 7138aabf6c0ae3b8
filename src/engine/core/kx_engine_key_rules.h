#pragma once
// The key rules of process_key (kx_engine_keys.cpp): a keystroke goes through
// one table of named rules in order (shortcuts, modified keys, English mode,
// quick and address input, letters, page choices, completion, paging,
// punctuation, the named keys), and the first rule that decides the key
// answers whether it was handled.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// process_key that also names the rule that decided the key.
bool process_key_by_rule(TkxEngineState& e, std::uint16_t key_code, const TkxKeyState& key_state,
                         std::string_view& rule);
// The key rules' names, in their order.
std::vector<std::string_view> key_rule_names();

}  // namespace kx
