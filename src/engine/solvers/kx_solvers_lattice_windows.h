#pragma once
// Exact-window evidence of the segment-path lattice: a strong exact word over
// two to four syllables rewards a segment that is that word and penalises a
// segment that cuts into it with other characters.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

struct TkxLatticeWindow {
  std::u16string text;
  std::int32_t weight = 0;
  std::int32_t rank = 0;  // 1-based index in the lookup list
  bool found = false;
};

// Looked up once per run; a window without a strong-enough word is
// remembered with weight -1.
TkxLatticeWindow exact_window_top(TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t len);
bool is_strong_window(std::int32_t len, std::int32_t weight, std::int32_t rank);
std::int32_t exact_window_evidence(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                   const std::u16string& text);

}  // namespace kx
