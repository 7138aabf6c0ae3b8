#pragma once
// The six colour schemes of the candidate window, its preedit highlight and
// the input-mode badge. Colours are 0xRRGGBB.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "platform/kx_drawing.h"

namespace kx {

inline constexpr std::int32_t kx_candidate_color_scheme_count = 6;

struct TkxCandidateColorTheme {
  std::u16string name;
  TkxColor background_color = 0;
  TkxColor border_color = 0;
  TkxColor text_color = 0;
  TkxColor muted_text_color = 0;
  TkxColor weight_text_color = 0;
  TkxColor user_text_color = 0;
  TkxColor lm_compound_text_color = 0;
  TkxColor selected_background_color = 0;
  TkxColor selected_border_color = 0;
  TkxColor active_row_background_color = 0;  // computed
  TkxColor active_row_indicator_color = 0;   // computed
  TkxColor selected_text_color = 0;
  TkxColor selected_user_text_color = 0;
  TkxColor selected_lm_compound_text_color = 0;
  TkxColor selected_weight_text_color = 0;

  // lm_compound_text_color for completions the dictionary or a model made,
  // text_color for none, the exact-tail fallback, custom phrases, addresses.
  TkxColor completion_text_color(TkxOneKeyCompletionSource source) const;
  friend bool operator==(const TkxCandidateColorTheme&, const TkxCandidateColorTheme&) = default;
};

// The index when it is 0..5, else 0 (晴白).
std::int32_t clamp_color_scheme(std::int32_t index);
TkxCandidateColorTheme build_candidate_color_theme(std::int32_t index);
// Per channel (c1 * (100 - p) + c2 * p + 50) / 100.
TkxColor blend_color(TkxColor c1, TkxColor c2, std::int32_t p);

}  // namespace kx
