/*
 * Supplies the button's texts and icon names from the input mode, and decides between light and
 * dark from the desktop theme. The strings depend on the arguments alone; only
 * desktop_uses_light_theme consults the desktop.
 */
#include "text_service/kx_mode_button.h"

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
  // The weights add up to 1000, so a grey of 128 lands exactly on the limit and counts as light.
  return 299 * r + 587 * g + 114 * b >= 128000;
}

bool desktop_uses_light_theme() {
  const TkxDesktopTheme theme = read_desktop_theme();
  return theme_is_light(theme.light_setting, theme.high_contrast, theme.button_face);
}

}  // namespace kx
