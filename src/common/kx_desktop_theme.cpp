/*
 * Derives a light or dark setting and high contrast colours from the text of GTK's settings.ini.
 * read_desktop_theme finds and reads the file, and parse_desktop_theme judges its text, so the
 * rules can be used without a file.
 */
#include "common/kx_desktop_theme.h"

#include "common/kx_ini_file.h"
#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"

namespace kx {

TkxDesktopTheme parse_desktop_theme(std::u16string_view settings_text) {
  TkxDesktopTheme theme;
  const TkxIniFile ini(u"", settings_text);
  const std::u16string theme_name = ascii_lower(trim_view(ini.read_string(u"Settings", u"gtk-theme-name", u"")));
  // A name such as "HighContrastInverse" gives a black face; without "inverse" it is white.
  if (theme_name.find(u"highcontrast") != std::u16string::npos) {
    theme.high_contrast = true;
    theme.button_face = theme_name.find(u"inverse") != std::u16string::npos ? 0x000000 : 0xFFFFFF;
  }
  // The length test keeps a bare "-dark" from counting as a theme name.
  if (theme_name.size() > 5 && theme_name.ends_with(u"-dark")) theme.light_setting = 0;
  const std::u16string prefer_dark =
      ascii_lower(trim_view(ini.read_string(u"Settings", u"gtk-application-prefer-dark-theme", u"")));
  // A true preference means dark whatever the name. A false one means light only while the setting
  // is still -1, so "Adwaita-dark" stays dark.
  if (prefer_dark == u"1" || prefer_dark == u"true")
    theme.light_setting = 0;
  else if ((prefer_dark == u"0" || prefer_dark == u"false") && theme.light_setting < 0)
    theme.light_setting = 1;
  return theme;
}

TkxDesktopTheme read_desktop_theme() {
  std::string config = get_env("XDG_CONFIG_HOME").value_or("");
  // An empty variable counts as unset.
  if (config.empty()) {
    const std::string home = get_env("HOME").value_or("");
    if (home.empty()) return {};
    config = join_path(home, ".config");
  }
  const std::optional<std::string> text = read_file_bytes(join_path(config, "gtk-3.0/settings.ini"));
  return text ? parse_desktop_theme(u16(*text)) : TkxDesktopTheme{};
}

}  // namespace kx
