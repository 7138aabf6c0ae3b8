/*
 * Covers the button's strings, the light or dark decision, the parsing of toolkit settings and the
 * lookup of the settings file. The tests go from pure functions to the full path through a
 * temporary folder and a replaced environment. That last test changes the current environment,
 * which it must put back before it ends.
 */
#include "text_service/kx_mode_button.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

// The tooltip names the current mode first and then the one a click switches to, so the two texts
// mirror each other.
TEST(ModeButton, TextTooltipAndIconFollowTheMode) {
  EXPECT_EQ(mode_button_text(im_chinese), "中");
  EXPECT_EQ(mode_button_text(im_english), "英");
  EXPECT_EQ(mode_button_tooltip(im_chinese), "中文模式，单击切换到英文");
  EXPECT_EQ(mode_button_tooltip(im_english), "英文模式，单击切换到中文");
  EXPECT_EQ(mode_button_icon_name(im_chinese, true), "virelune-ime-mode-zh-light");
  EXPECT_EQ(mode_button_icon_name(im_chinese, false), "virelune-ime-mode-zh-dark");
  EXPECT_EQ(mode_button_icon_name(im_english, true), "virelune-ime-mode-en-light");
  EXPECT_EQ(mode_button_icon_name(im_english, false), "virelune-ime-mode-en-dark");
}

// Each grey's sum is 1000 times its level: 0x7F gives 127000, just under the limit, and 0x20 gives
// 32000.
TEST(ModeButton, TheSettingDecidesUnlessHighContrastThenTheButtonFace) {
  const struct {
    std::int32_t setting;
    bool high_contrast;
    std::uint32_t face;
    bool light;
  } cases[] = {
      {1, false, 0x000000, true},   // the setting wins over a black face
      {0, false, 0xFFFFFF, false},  // and over a white one
      {1, true, 0x000000, false},   // high contrast: the face decides
      {0, true, 0xFFFFFF, true},
      {-1, false, 0xF0F0F0, true},  // no setting: the face
      {-1, false, 0x202020, false},
      {7, false, 0x202020, false},  // a value other than 0 or 1 is no setting
      // 299 * 128 + 587 * 128 + 114 * 128 = 128000: the boundary is light.
      {-1, false, 0x808080, true},
      {-1, false, 0x7F7F7F, false},
      {-1, false, 0x00DB00, true},   // green alone: 587 * 219 = 128553
      {-1, false, 0x00DA00, false},  // 587 * 218 = 127966
  };
  for (const auto& c : cases)
    EXPECT_EQ(theme_is_light(c.setting, c.high_contrast, c.face), c.light)
        << c.setting << " " << c.high_contrast << " " << std::hex << c.face;
}

// A theme name ending in -dark gives setting 0 even when the dark preference is false. Under high
// contrast the setting is still parsed but the button face decides, so the two high contrast rows
// end up opposite to their settings. Keys outside the [Settings] section have no effect.
TEST(ModeButton, TheDesktopThemeComesFromTheToolkitSettings) {
  const struct {
    const char16_t* text;
    std::int32_t setting;
    bool high_contrast;
    bool light;
  } cases[] = {
      {u"", -1, false, true},
      {u"[Settings]\ngtk-application-prefer-dark-theme=1\n", 0, false, false},
      {u"[Settings]\ngtk-application-prefer-dark-theme = true\n", 0, false, false},
      {u"[Settings]\ngtk-application-prefer-dark-theme=0\n", 1, false, true},
      {u"[Settings]\ngtk-theme-name=Adwaita-dark\n", 0, false, false},
      {u"[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-application-prefer-dark-theme=false\n", 0, false, false},
      {u"[Settings]\ngtk-theme-name=Adwaita\n", -1, false, true},
      {u"[Settings]\ngtk-theme-name=HighContrastInverse\ngtk-application-prefer-dark-theme=0\n", 1, true, false},
      {u"[Settings]\ngtk-theme-name=HighContrast\ngtk-application-prefer-dark-theme=1\n", 0, true, true},
      {u"[Other]\ngtk-application-prefer-dark-theme=1\n", -1, false, true},
  };
  for (const auto& c : cases) {
    const TkxDesktopTheme theme = parse_desktop_theme(c.text);
    EXPECT_EQ(theme.light_setting, c.setting) << u8(c.text);
    EXPECT_EQ(theme.high_contrast, c.high_contrast) << u8(c.text);
    EXPECT_EQ(theme_is_light(theme.light_setting, theme.high_contrast, theme.button_face), c.light) << u8(c.text);
  }
}

TEST(ModeButton, TheDesktopsSettingsFileIsReadFromTheConfigurationFolder) {
  TkxTempFolder folder("kx_mode_button");
  TkxMapEnvironment env;
  env.values["XDG_CONFIG_HOME"] = folder.path();
  // The test goes on editing env after this call, and the later lookups see those edits without it
  // being set again.
  set_current_environment(&env);
  EXPECT_TRUE(desktop_uses_light_theme());  // no file: light
  std::filesystem::create_directories(folder.path() + "/gtk-3.0");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next read. The folder has to exist first, as a stream does not create it.
  std::ofstream(folder.path() + "/gtk-3.0/settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  EXPECT_FALSE(desktop_uses_light_theme());
  // Without the folder variable, the one under the home folder.
  env.values.erase("XDG_CONFIG_HOME");
  env.values["HOME"] = folder.path() + "/home";
  std::filesystem::create_directories(folder.path() + "/home/.config/gtk-3.0");
  // Only the theme name marks this file as dark, so the result also shows that the name is
  // honoured on this path.
  std::ofstream(folder.path() + "/home/.config/gtk-3.0/settings.ini") << "[Settings]\ngtk-theme-name=Yaru-dark\n";
  EXPECT_FALSE(desktop_uses_light_theme());
  // env is a local object, so it must stop being the current environment before it is destroyed.
  set_current_environment(nullptr);
}

}  // namespace
}  // namespace kx
