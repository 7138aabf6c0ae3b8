/*
 * Exercises the drawing backend through its interface: popups with their window properties and
 * mouse input, pixels drawn on images, text measuring, PNG files, brand images and monitor
 * queries. Each test gets a fresh backend from the fixture and reaches popups, images and the
 * measurer through it. Drawing is checked by reading pixels back as 0xAARRGGBB, while the canvas
 * takes colours as 0xRRGGBB. Several expectations rest on the machine: an offscreen screen, an
 * installed Chinese font and no X server.
 */
#include "platform/qt/kx_qt_drawing.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace kx {
namespace {

// Alpha sits in the top byte: 0xFF102030 gives 255 here and 0x102030 from rgb_of.
std::uint32_t alpha_of(std::uint32_t argb) { return argb >> 24; }
std::uint32_t rgb_of(std::uint32_t argb) { return argb & 0xFFFFFF; }

class QtDrawing : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests use m_backend without
  // checking it again.
  void SetUp() override {
    m_backend = make_qt_drawing_backend();
    ASSERT_NE(m_backend, nullptr);
  }
  std::unique_ptr<IkxDrawingBackend> m_backend;
};

TEST_F(QtDrawing, PopupsAreFramelessToolWindowsThatNeverTakeTheFocus) {
  QLineEdit editor;
  editor.show();
  editor.activateWindow();
  editor.setFocus();
  // Runs the queued show and activation events, so that the editor holds the focus before a popup
  // appears.
  qt_process_events();
  auto popup = m_backend->make_popup(pk_candidates);
  auto badge = m_backend->make_popup(pk_click_through);
  TkxQtPopupTraits traits;
  ASSERT_TRUE(qt_popup_traits(*popup, traits));
  EXPECT_TRUE(traits.frameless);
  EXPECT_TRUE(traits.tool);
  EXPECT_TRUE(traits.stays_on_top);
  EXPECT_TRUE(traits.no_focus);
  EXPECT_TRUE(traits.show_without_activating);
  EXPECT_FALSE(traits.click_through);
  // The same struct is filled again, now from the click-through popup.
  ASSERT_TRUE(qt_popup_traits(*badge, traits));
  EXPECT_TRUE(traits.click_through);

  auto image = m_backend->make_image(40, 20);
  image->canvas().fill_rect({0, 0, 40, 20}, 0x336699);
  popup->present(*image, {300, 200}, 255);
  popup->show();
  qt_process_events();
  EXPECT_TRUE(popup->visible());
  // The position given to present is the top left corner; right and bottom are exclusive, so 300 +
  // 40 = 340 and 200 + 20 = 220.
  EXPECT_EQ(popup->screen_rect(), (TkxRect{300, 200, 340, 220}));
  // Checked after the popup's own show events have run, since a focus change would only come with
  // them.
  EXPECT_EQ(QApplication::focusWidget(), &editor);
  popup->hide();
  EXPECT_FALSE(popup->visible());
}

TEST_F(QtDrawing, MouseInputReachesThePopupsHandler) {
  auto popup = m_backend->make_popup(pk_candidates);
  auto image = m_backend->make_image(40, 20);
  popup->present(*image, {10, 10}, 255);
  popup->show();
  std::vector<TkxMouseEvent> events;
  popup->m_on_mouse = [&](const TkxMouseEvent& e) { events.push_back(e); };
  ASSERT_TRUE(qt_send_mouse_event(*popup, {mb_left, ma_press, {12, 7}}));
  ASSERT_TRUE(qt_send_mouse_event(*popup, {mb_left, ma_release, {12, 7}}));
  // A release without a press before it must be delivered as well.
  ASSERT_TRUE(qt_send_mouse_event(*popup, {mb_right, ma_release, {3, 4}}));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].action, ma_press);
  EXPECT_EQ(events[1].action, ma_release);
  EXPECT_EQ(events[1].point, (TkxPoint{12, 7}));
  EXPECT_EQ(events[2].button, mb_right);
}

// Rectangles must have hard edges that end exactly on their bounds, while the rounded path must
// blend at its corners.
TEST_F(QtDrawing, CellsAreAliasedAndTheBadgePathIsAntialiased) {
  auto image = m_backend->make_image(40, 30);
  IkxCanvas& canvas = image->canvas();
  canvas.clear_transparent();
  canvas.fill_rect({2, 2, 10, 10}, 0xFF0000);
  canvas.frame_rect({12, 0, 20, 8}, 0x00FF00);
  // The half-pixel origin puts the edges on pixel centres: 20.5 + 19 = 39.5 and 0.5 + 29 = 29.5,
  // inside the 40 by 30 image.
  canvas.rounded_path(20.5, 0.5, 19, 29, 6, 0x0000FF, 0x0000FF);
  EXPECT_EQ(image->pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(image->pixel(9, 9), 0xFFFF0000u);
  // Right and bottom are excluded: the fill to 10 ends at pixel 9, and the frame to 20 by 8 ends
  // at pixel 19, 7.
  EXPECT_EQ(image->pixel(10, 10), 0u);
  EXPECT_EQ(image->pixel(12, 0), 0xFF00FF00u);
  EXPECT_EQ(image->pixel(19, 7), 0xFF00FF00u);
  EXPECT_EQ(image->pixel(15, 4), 0u);  // hollow
  EXPECT_EQ(image->pixel(30, 15), 0xFF0000FFu);
  // The corner is smoothed: some pixel there is neither empty nor opaque.
  bool partial = false;
  // With radius 6 the curve crosses these 4 by 4 pixels at the path's top left corner. A path
  // drawn without smoothing would leave only alpha 0 and 255 there.
  for (int x = 20; x < 24; ++x)
    for (int y = 0; y < 4; ++y) {
      const std::uint32_t a = alpha_of(image->pixel(x, y));
      if (a > 0 && a < 255) partial = true;
    }
  EXPECT_TRUE(partial);
}

// The same text is drawn twice at the same place, black outside the span and red inside it, so
// each half must show one colour only.
TEST_F(QtDrawing, ExcludedAndIntersectedClipsSplitOneTextIntoTwoColours) {
  IkxTextMeasurer& m = m_backend->measurer();
  const TkxFont font{m.default_family(), -16};
  auto image = m_backend->make_image(120, 24);
  IkxCanvas& canvas = image->canvas();
  canvas.fill_rect({0, 0, 120, 24}, 0xFFFFFF);
  const TkxRect rect{0, 0, 120, 24};
  const TkxRect span{60, 0, 120, 24};
  canvas.save_clip();
  canvas.exclude_clip({span});
  canvas.draw_text(u"WWWWWWWWWW", rect, tf_left, font, 0x000000);
  // Without this restore the span would still be excluded, and intersecting with it would leave
  // nothing to draw the red text on.
  canvas.restore_clip();
  canvas.save_clip();
  canvas.intersect_clip(span);
  canvas.draw_text(u"WWWWWWWWWW", rect, tf_left, font, 0xFF0000);
  canvas.restore_clip();
  bool dark_left = false, red_left = false, dark_right = false, red_right = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) {
      const std::uint32_t c = rgb_of(image->pixel(x, y));
      const bool dark = c == 0x000000;
      // Allows for smoothed glyph edges: 0xFF2020 still counts as red, 0xFF8080 does not. Dark
      // asks for pure black, so the greys at the edges of black text count as neither.
      const bool red = (c >> 16) > 0xC0 && (c & 0xFFFF) < 0x4040;
      (x < 60 ? dark_left : dark_right) |= dark;
      (x < 60 ? red_left : red_right) |= red;
    }
  EXPECT_TRUE(dark_left);
  EXPECT_FALSE(red_left);
  EXPECT_TRUE(red_right);
  EXPECT_FALSE(dark_right);
}

TEST_F(QtDrawing, MeasuresTheChineseFontAndAnswersGlyphCoverage) {
  IkxTextMeasurer& m = m_backend->measurer();
  const std::u16string family = m.default_family();
  ASSERT_TRUE(m.font_installed(family));
  // The lower-case spelling must be found too: letter case does not matter in a family name.
  EXPECT_TRUE(m.font_installed(u"wenquanyi micro hei"));
  EXPECT_FALSE(m.font_installed(u"No Such Family"));
  EXPECT_FALSE(m.font_installed(u""));
  const TkxFont font{family, -16};
  EXPECT_TRUE(m.has_glyphs(font, u"你好"));
  EXPECT_TRUE(m.has_glyphs(font, u""));
  // Two characters, each one em wide at size 16, make 32 pixels; the bounds allow 2 either way.
  EXPECT_GE(m.text_width(font, u"你好"), 30);
  EXPECT_LE(m.text_width(font, u"你好"), 34);
  EXPECT_GE(m.text_height(font, u"Hg国"), 16);
  // One extent for each of the two characters.
  EXPECT_EQ(m.partial_extents(font, u"你好").size(), 2u);
  // A family that is not installed covers nothing, even a plain letter; the answer must not come
  // from a substitute font.
  EXPECT_FALSE(m.has_glyphs({u"No Such Family", -16}, u"a"));
  // This font need not be installed, so its checks run only where it is.
  if (m.font_installed(u"DejaVu Sans")) {
    EXPECT_TRUE(m.has_glyphs({u"DejaVu Sans", -16}, u"abc"));
    EXPECT_FALSE(m.has_glyphs({u"DejaVu Sans", -16}, u"你"));
  }
}

TEST_F(QtDrawing, InstalledFontsDrawWhatSomeFontCovers) {
  // The test machine's Chinese font covers 国; no font draws a private
  // character of plane 16, nor a text holding one.
  EXPECT_TRUE(installed_fonts_draw(u"国"));
  EXPECT_TRUE(installed_fonts_draw(u"中国a."));
  EXPECT_TRUE(installed_fonts_draw(u""));
  // This character takes two UTF-16 units, 0xDBFF and 0xDFFD, so the lookup has to treat the pair
  // as one character.
  EXPECT_FALSE(installed_fonts_draw(u"\U0010FFFD"));
  EXPECT_FALSE(installed_fonts_draw(u"国\U0010FFFD"));
}

TEST_F(QtDrawing, ImagesRoundTripThroughPng) {
  auto image = m_backend->make_image(8, 8);
  // Fills columns 0 to 3 only; the untouched right half shows below that transparency survives the
  // file.
  image->canvas().fill_rect({0, 0, 4, 8}, 0x102030);
  const std::string path = ::testing::TempDir() + "kx_qt_drawing_round_trip.png";
  ASSERT_TRUE(image->save_png(path));
  auto loaded = m_backend->load_png(path);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width(), 8);
  EXPECT_EQ(loaded->pixel(1, 1), 0xFF102030u);
  EXPECT_EQ(loaded->pixel(6, 1), 0u);
  EXPECT_EQ(m_backend->load_png(path + ".missing"), nullptr);
  std::remove(path.c_str());
}

TEST_F(QtDrawing, ShipsTheProgramIconAndTheBrandMark) {
  auto icon = m_backend->load_brand_image(bi_program_icon);
  auto mark = m_backend->load_brand_image(bi_brand_mark);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(icon->width(), 256);
  EXPECT_EQ(icon->height(), 256);
  EXPECT_EQ(mark->width(), 128);
  // The icon is an opaque blue square with rounded, transparent corners; the
  // mark is drawn on transparent.
  EXPECT_EQ(alpha_of(icon->pixel(0, 0)), 0u);
  EXPECT_EQ(icon->pixel(128, 10), 0xFF3276FFu);
  EXPECT_EQ(alpha_of(mark->pixel(2, 2)), 0u);
  std::int32_t opaque = 0;
  for (std::int32_t y = 0; y < mark->height(); ++y)
    for (std::int32_t x = 0; x < mark->width(); ++x) opaque += alpha_of(mark->pixel(x, y)) == 255;
  // More than 1638 of the pixels must be fully opaque, so an empty or nearly empty mark fails.
  EXPECT_GT(opaque, 128 * 128 / 10);
}

TEST_F(QtDrawing, MonitorQueriesAnswer) {
  TkxRect work;
  ASSERT_TRUE(m_backend->work_area_at({10, 10}, work));
  EXPECT_FALSE(work.empty());
  EXPECT_GT(m_backend->dpi_at({10, 10}), 0);
  // One offscreen screen: the screens' union is that screen, the work area
  // within it.
  TkxRect screens;
  ASSERT_TRUE(m_backend->virtual_screen(screens));
  EXPECT_FALSE(screens.empty());
  EXPECT_TRUE(screens.contains({work.left, work.top}));
  // Right and bottom are exclusive, so the last pixel inside is one less.
  EXPECT_TRUE(screens.contains({work.right - 1, work.bottom - 1}));
  // No X server to type into.
  EXPECT_FALSE(m_backend->send_space_key());
  EXPECT_EQ(m_backend->name(), u"qt");
}

}  // namespace
}  // namespace kx
