/*
 * Checks when the tray icon gets a light plate behind the mark, which size it is drawn at, and how
 * the theme object switches between the program's icon and a rendered one. The first two tests
 * call plain functions with fixed inputs. The fixture tests draw with the Qt backend: SetUp makes
 * a mark of 40 by 20 pixels, and the tests turn it into square icons and read pixels or compare
 * pointers.
 */
#include "tray/app/kx_tray_icon_appearance.h"

#include <gtest/gtest.h>

#include "platform/qt/kx_qt_drawing.h"

namespace kx {
namespace {

// A panel value of 0 asks for the plate and 1 refuses it, but high contrast or another value
// leaves the choice to the face colour. There a dark face gets the plate: 0x7F7F7F gives 127 *
// 1000, which is below 128000.
TEST(TrayIconAppearance, BackplateFollowsThePanelThemeThenTheButtonFace) {
  struct Case {
    std::int32_t light;
    bool high_contrast;
    TkxColor face;
    bool plate;
  } cases[] = {
      {0, false, 0xFFFFFF, true},   {1, false, 0x000000, false}, {0, true, 0xFFFFFF, false},
      {1, true, 0x000000, true},    {2, false, 0x202020, true},  {-1, false, 0xF0F0F0, false},
      {-1, false, 0x808080, false},  // 128 * 1000 is not below 128000
      {-1, false, 0x7F7F7F, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wants_icon_backplate(c.light, c.high_contrast, c.face), c.plate) << c.light << " " << c.face;
}

TEST(TrayIconAppearance, IconSizeForThePanelDpi) {
  EXPECT_EQ(tray_icon_size(16, 0, 0), 16);
  EXPECT_EQ(tray_icon_size(16, 144, 24), 24);
  EXPECT_EQ(tray_icon_size(16, 288, 0), 48);
  // 16 * 960 / 96 would be 160, so the upper bound of 128 applies; the base of 8 below is raised
  // to 16.
  EXPECT_EQ(tray_icon_size(16, 960, 0), 128);
  EXPECT_EQ(tray_icon_size(8, 0, 0), 16);
}

class Backplate : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = make_qt_drawing_backend();
    ASSERT_TRUE(backend);
    mark = backend->make_image(40, 20);
    mark->canvas().clear_transparent();
    mark->canvas().fill_rect({0, 0, 40, 20}, 0x1E90FF);
  }
  std::unique_ptr<IkxDrawingBackend> backend;
  std::unique_ptr<IkxImage> mark;
};

TEST_F(Backplate, MarkIsCentredOnARoundedLightPlate) {
  const std::unique_ptr<IkxImage> icon = render_backplate_icon(*backend, mark.get(), 32);
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->width(), 32);
  EXPECT_EQ(icon->pixel(0, 0) >> 24, 0u);      // rounded corner
  EXPECT_EQ(icon->pixel(16, 2), 0xFFCCE5EBu);  // plate above the mark
  const std::uint32_t centre = icon->pixel(16, 16);
  EXPECT_EQ(centre, 0xFF1E90FFu);  // the mark
  icon->save_png(::testing::TempDir() + "tray_backplate_dark.png");
  EXPECT_FALSE(render_backplate_icon(*backend, nullptr, 32));
}

TEST_F(Backplate, ThemeRebuildsOnlyWhenTheLookChanges) {
  std::shared_ptr<const IkxImage> program_icon = backend->make_image(16, 16);
  int renders = 0;
  TkxTrayIconTheme theme(program_icon, [&](std::int32_t size) -> std::unique_ptr<IkxImage> {
    ++renders;
    return render_backplate_icon(*backend, mark.get(), size);
  });
  EXPECT_EQ(theme.icon(), program_icon);  // before the first refresh
  EXPECT_TRUE(theme.refresh({true, 24}));
  EXPECT_TRUE(theme.showing_backplate());
  EXPECT_EQ(theme.icon()->width(), 24);
  EXPECT_FALSE(theme.refresh({true, 24}));
  EXPECT_EQ(renders, 1);
  // A light panel brings back the program's icon unchanged.
  EXPECT_TRUE(theme.refresh({false, 24}));
  EXPECT_EQ(theme.icon(), program_icon);
  EXPECT_TRUE(theme.refresh({true, 500}));
  EXPECT_EQ(theme.appearance().icon_size, 128);
  // A failed render keeps the program's icon.
  TkxTrayIconTheme failing(program_icon, [](std::int32_t) { return nullptr; });
  // The refresh still reports a change, since the look asked for is new even though no image came
  // of it.
  EXPECT_TRUE(failing.refresh({true, 16}));
  EXPECT_EQ(failing.icon(), program_icon);
}

}  // namespace
}  // namespace kx
