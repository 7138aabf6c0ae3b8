/*
 * Turns a scheme number into the colours the candidate window draws with. A constant table holds
 * the chosen colours; the build function clamps the number, copies one row and then blends two
 * more colours out of the copied ones. The completion colour is picked later from a finished
 * theme, so it follows whichever scheme built it.
 */
#include "candidate_window/kx_candidate_theme.h"

namespace kx {

namespace {

struct TkxSchemeRow {
  const char16_t* name;
  TkxColor background, border, text, muted, weight, user, lm_compound, selected_background, selected_border,
      selected_text, selected_user, selected_lm_compound, selected_weight;
};

// The position of a row is its scheme number, and the values of a row fill TkxSchemeRow in
// declaration order. The colours share one type, so two swapped columns would still compile.
constexpr TkxSchemeRow kSchemes[kx_candidate_color_scheme_count] = {
    {u"晴白", 0xFCFDFF, 0xD6DFEC, 0x181818, 0x627080, 0x707A86, 0x2E7D32, 0x1D65C1, 0xE8F0FE, 0xADC6EB, 0x141414,
     0x1B5E20, 0x174F9A, 0x4C5662},
    {u"月白", 0xF8F5EE, 0xE0D8CA, 0x242B30, 0x706A60, 0x787268, 0x478053, 0x2768A8, 0xEAE1D2, 0xCCBEA9, 0x1E2226,
     0x2F6C3C, 0x1D568F, 0x5F584E},
    {u"青瓷", 0xEBF4EF, 0xBED6CC, 0x1E3A32, 0x577069, 0x586F69, 0x236C46, 0x176F9F, 0xD3E7DE, 0x97BEB0, 0x163029,
     0x195B39, 0x105B84, 0x435D57},
    {u"晴蓝", 0xE7F3F9, 0xB8D3E1, 0x1B3648, 0x567487, 0x5A7688, 0x237074, 0x1469A8, 0xD5E8F1, 0x8BB8CF, 0x142D3E,
     0x185E62, 0x0E5489, 0x415E70},
    {u"松墨", 0x192120, 0x475852, 0xE5EBE4, 0xA0AEA6, 0x93A199, 0x85D898, 0x70BDEB, 0x364B45, 0x5E8074, 0xF4F8F2,
     0xB3EABF, 0x9CD6F4, 0xBBC8C1},
    {u"靛夜", 0x1A2238, 0x435074, 0xE8EDF8, 0xA6B0CC, 0x97A3C2, 0x89D4BE, 0x79BFFF, 0x304167, 0x5A71AA, 0xF6F9FF,
     0xB0EBDA, 0xABD8FF, 0xBEC9E5},
};

}  // namespace

std::int32_t clamp_color_scheme(std::int32_t index) {
  return index >= 0 && index < kx_candidate_color_scheme_count ? index : 0;
}

// p is a percentage from 0 (c1) to 100 (c2), and the 50 rounds to the nearest value. Red 0xFC and
// 0xE8 at 40: (252 * 60 + 232 * 40 + 50) / 100 = 244, which is 0xF4.
TkxColor blend_color(TkxColor c1, TkxColor c2, std::int32_t p) {
  auto channel = [p](std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::int32_t>(a) * (100 - p) + static_cast<std::int32_t>(b) * p + 50) / 100;
  };
  return make_color(static_cast<std::uint32_t>(channel(color_red(c1), color_red(c2))),
                    static_cast<std::uint32_t>(channel(color_green(c1), color_green(c2))),
                    static_cast<std::uint32_t>(channel(color_blue(c1), color_blue(c2))));
}

TkxCandidateColorTheme build_candidate_color_theme(std::int32_t index) {
  const TkxSchemeRow& row = kSchemes[clamp_color_scheme(index)];
  TkxCandidateColorTheme theme;
  theme.name = row.name;
  theme.background_color = row.background;
  theme.border_color = row.border;
  theme.text_color = row.text;
  theme.muted_text_color = row.muted;
  theme.weight_text_color = row.weight;
  theme.user_text_color = row.user;
  theme.lm_compound_text_color = row.lm_compound;
  theme.selected_background_color = row.selected_background;
  theme.selected_border_color = row.selected_border;
  theme.selected_text_color = row.selected_text;
  theme.selected_user_text_color = row.selected_user;
  theme.selected_lm_compound_text_color = row.selected_lm_compound;
  theme.selected_weight_text_color = row.selected_weight;
  // Both blends read fields of the theme itself, so they must come after the copies above.
  theme.active_row_background_color = blend_color(theme.background_color, theme.selected_background_color, 40);
  theme.active_row_indicator_color = blend_color(theme.selected_border_color, theme.text_color, 25);
  return theme;
}

// A source that is not listed falls to text_color without any warning, so a new dictionary or
// model source has to be added here.
TkxColor TkxCandidateColorTheme::completion_text_color(TkxOneKeyCompletionSource source) const {
  switch (source) {
    case okcs_user_exact:
    case okcs_base_exact:
    case okcs_transition:
    case okcs_long_transition:
    case okcs_long_neural:
    case okcs_document_copy:
    case okcs_wubi:
    case okcs_typed_memory:
    case okcs_syllable_completion: return lm_compound_text_color;
    default: return text_color;
  }
}

}  // namespace kx
