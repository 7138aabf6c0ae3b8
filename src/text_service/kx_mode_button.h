#pragma once
// The input-mode button of the desktop's input-method panel: its text,
// tooltip and icon for each input mode, and whether the panel is light or
// dark, which picks the icon drawn for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/kx_desktop_theme.h"
#include "common/kx_types.h"

namespace kx {

// "中" in Chinese mode, "英" in English mode.
std::string mode_button_text(TkxInputMode mode);
std::string mode_button_tooltip(TkxInputMode mode);
// The icon's name in the icon theme: "virelune-ime-mode-zh-" or
// "virelune-ime-mode-en-", then "light" (for a light panel) or "dark".
std::string mode_button_icon_name(TkxInputMode mode, bool light);

// Without high contrast, a setting of 0 (dark) or 1 (light) decides;
// otherwise the button face colour (0xRRGGBB) does: light when 299 red +
// 587 green + 114 blue is at least 128000.
bool theme_is_light(std::int32_t light_setting, bool high_contrast, std::uint32_t button_face);

// The desktop's toolkit settings (common/kx_desktop_theme) decide; none
// gives the light default.
bool desktop_uses_light_theme();

}  // namespace kx
