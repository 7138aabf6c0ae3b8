/*
 * Cuts the note at whichever of the two markers comes first and keeps the tail; a note with
 * neither marker yields empty text.
 */
#include "common/kx_timing_note.h"

#include <algorithm>
#include <string_view>

namespace kx {

std::u16string lookup_timing_without_typed_text(const std::u16string& perf_info) {
  std::size_t from = std::u16string::npos;
  for (std::u16string_view item : {std::u16string_view(u"syll="), std::u16string_view(u"perf=[")})
    from = std::min(from, perf_info.find(item));
  return from == std::u16string::npos ? std::u16string() : perf_info.substr(from);
}

}  // namespace kx
