#include "engine/models/kx_char_lm.h"

namespace kx {

std::int32_t count_char_lm_units(std::u16string_view text) {
  std::int32_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      i += 2;
    } else {
      i += 1;
    }
    ++count;
  }
  return count;
}

}  // namespace kx
