#pragma once
// Whether the desktop is light or dark, as its toolkit settings say: the
// text of GTK's settings.ini, which the input-mode button and the tray icon
// both follow (and read again while running, so a change of theme reaches
// them).
#include <cstdint>
#include <string_view>

namespace kx {

// The light setting (-1 unknown, 0 dark, 1 light) from the dark-theme
// preference or a theme name ending in "-dark", high contrast from a
// high-contrast theme name, and the face colour (0xRRGGBB) of that theme.
struct TkxDesktopTheme {
  std::int32_t light_setting = -1;
  bool high_contrast = false;
  std::uint32_t button_face = 0xF0F0F0;
  friend bool operator==(const TkxDesktopTheme&, const TkxDesktopTheme&) = default;
};
TkxDesktopTheme parse_desktop_theme(std::u16string_view settings_text);
// Reads $XDG_CONFIG_HOME/gtk-3.0/settings.ini (else ~/.config/...); a
// missing file says nothing (the defaults).
TkxDesktopTheme read_desktop_theme();

}  // namespace kx
