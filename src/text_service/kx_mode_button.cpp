#include "text_service/kx_mode_button.h"

#include "common/kx_ini_file.h"
#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"

namespace kx {

std::string mode_button_text(TkxInputMode mode) { return mode == im_english ? "英" : "中"; }

std::string mode_button_tooltip(TkxInputMode mode) {
  return mode == im_english ? "英文模式，单击切换到中文" : "中文模式，单击切换到英文";
}

std::string mode_button_icon_name(TkxInputMode mode, bool light) {
  return std::string(mode == im_english ? "virelune-ime-mode-en-" : "virelune-ime-mode-zh-") +
         (light ? "light" : "dark");
}

bool theme_is_light(std::int32_t light_setting, bool high_contrast, std::uint32_t button_face) {
  if (!high_contrast && (light_setting == 0 || light_setting == 1)) return light_setting == 1;
  const std::uint32_t r = (button_face >> 16) & 0xFF, g = (button_face >> 8) & 0xFF, b = button_face & 0xFF;
  return 299 * r + 587 * g + 114 * b >= 128000;
}

TkxDesktopTheme parse_desktop_theme(std::u16string_view settings_text) {
  TkxDesktopTheme theme;
  const TkxIniFile ini(u"", settings_text);
  const std::u16string theme_name = ascii_lower(trim_view(ini.read_string(u"Settings", u"gtk-theme-name", u"")));
  if (theme_name.find(u"highcontrast") != std::u16string::npos) {
    theme.high_contrast = true;
    theme.button_face = theme_name.find(u"inverse") != std::u16string::npos ? 0x000000 : 0xFFFFFF;
  }
  if (theme_name.size() > 5 && theme_name.ends_with(u"-dark")) theme.light_setting = 0;
  const std::u16string prefer_dark =
      ascii_lower(trim_view(ini.read_string(u"Settings", u"gtk-application-prefer-dark-theme", u"")));
  if (prefer_dark == u"1" || prefer_dark == u"true") theme.light_setting = 0;
  else if ((prefer_dark == u"0" || prefer_dark == u"false") && theme.light_setting < 0) theme.light_setting = 1;
  return theme;
}

bool desktop_uses_light_theme() {
  std::string config = get_env("XDG_CONFIG_HOME").value_or("");
  if (config.empty()) {
    const std::string home = get_env("HOME").value_or("");
    if (home.empty()) return theme_is_light(-1, false, TkxDesktopTheme{}.button_face);
    config = join_path(home, ".config");
  }
  const std::optional<std::string> text = read_file_bytes(join_path(config, "gtk-3.0/settings.ini"));
  const TkxDesktopTheme theme = parse_desktop_theme(text ? u16(*text) : std::u16string());
  return theme_is_light(theme.light_setting, theme.high_contrast, theme.button_face);
}

}  // namespace kx
