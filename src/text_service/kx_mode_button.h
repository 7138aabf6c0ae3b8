#pragma once
// The input-mode button of the desktop's input-method panel: its text,
// tooltip and icon for each input mode, and whether the panel is light or
// dark, which picks the icon drawn for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What the desktop's toolkit settings (the text of GTK's settings.ini) say:
// the light setting (-1 unknown, 0 dark, 1 light) from the dark-theme
// preference or a theme name ending in "-dark", high contrast from a
// high-contrast theme name, and the face colour of that theme.
struct TkxDesktopTheme {
  std::int32_t light_setting = -1;
  bool high_contrast = false;
  std::uint32_t button_face = 0xF0F0F0;
};
TkxDesktopTheme parse_desktop_theme(std::u16string_view settings_text);
// Reads $XDG_CONFIG_HOME/gtk-3.0/settings.ini (else ~/.config/...) and
// decides; a missing file gives the light default.
bool desktop_uses_light_theme();

}  // namespace kx
