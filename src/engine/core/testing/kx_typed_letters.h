#pragma once
// Lower-case letters typed into an engine, key by key, as plain key presses.
#include <cstdint>
#include <string_view>

#include "common/kx_types.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"

namespace kx::testing {

// Types lower-case letters into the engine, key by key.
inline void type_letters(TkxEngine& engine, std::u16string_view letters) {
  for (char16_t c : letters) engine.process_key(static_cast<std::uint16_t>(c - u'a' + VK_A), TkxKeyState{});
}

// Types the letters into the engine and answers its candidates.
inline TkxCandidateList typed_candidates(TkxEngine& engine, std::u16string_view letters) {
  type_letters(engine, letters);
  return engine.get_candidates();
}

}  // namespace kx::testing
