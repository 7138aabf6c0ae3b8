#pragma once

#include <string>
#include <vector>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"

namespace kx::testing {

// A list of texts as one line for a failure message: [你好][你].
inline std::string show(const std::vector<std::u16string>& texts) {
  std::string s;
  for (const auto& t : texts) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    s += "[" + u8(t) + "]";
    KX_GCC12_BOGUS_RESTRICT_END
  }
  return s;
}

}  // namespace kx::testing
