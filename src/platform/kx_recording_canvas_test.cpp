/*
 * Checks the measuring rules with worked widths, the family lookup, and the path from a drawn op
 * through present() to the popup that the backend lists. The backend's public fields are set
 * directly to vary monitors and work area.
 */
#include "platform/kx_recording_canvas.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(RecordingMeasurer, WidthsFollowTheFontHeight) {
  TkxRecordingMeasurer m;
  const TkxFont font{m.default_family(), -16};
  // Height 16 makes each Latin letter (16 + 1) / 2 = 8 wide.
  EXPECT_EQ(m.text_width(font, u"Hg"), 16);
  EXPECT_EQ(m.text_width(font, u"你好"), 32);
  EXPECT_EQ(m.text_width(font, u"\U00020000"), 16);  // a surrogate pair is one character
  // An odd height rounds up: (13 + 1) / 2 = 7 for each of three letters.
  EXPECT_EQ(m.text_width({m.default_family(), -13}, u"Tab"), 21);
  EXPECT_EQ(m.text_height(font, u""), 20);
  // Extents add up from the left: 8, then 8 + 16, then 24 + 8.
  EXPECT_EQ(m.partial_extents(font, u"a你b"), (std::vector<std::int32_t>{8, 24, 32}));
}

TEST(RecordingMeasurer, FamiliesAndGlyphCoverage) {
  TkxRecordingMeasurer m;
  m.install_family(u"Latin Mono", true);
  EXPECT_TRUE(m.font_installed(u"latin mono"));
  EXPECT_FALSE(m.font_installed(u""));
  EXPECT_FALSE(m.font_installed(u"Other"));
  EXPECT_TRUE(m.has_glyphs({u"LATIN MONO", -16}, u"abc"));
  EXPECT_FALSE(m.has_glyphs({u"Latin Mono", -16}, u"a你"));
  EXPECT_TRUE(m.has_glyphs({m.default_family(), -16}, u"a你"));
  EXPECT_FALSE(m.has_glyphs({u"Other", -16}, u"a"));
}

TEST(RecordingBackend, PopupsRecordWhatTheyShowAndLeaveTheRegistryWhenFreed) {
  TkxRecordingDrawingBackend backend;
  {
    // The inner scope frees the popup before the registry is checked for being empty.
    auto popup = backend.make_popup(pk_candidates);
    ASSERT_EQ(backend.m_popups.size(), 1u);
    auto image = backend.make_image(30, 10);
    // Drawing has to come before present(), which copies the op list as it stands.
    image->canvas().fill_rect({0, 0, 30, 10}, 0x123456);
    popup->present(*image, {5, 6}, 200);
    popup->show();
    const TkxRecordingPopup& recorded = *backend.m_popups[0];
    EXPECT_TRUE(recorded.m_visible);
    // The far corner is position plus image size: 5 + 30 and 6 + 10.
    EXPECT_EQ(recorded.m_rect, (TkxRect{5, 6, 35, 16}));
    ASSERT_EQ(recorded.m_presents.size(), 1u);
    EXPECT_EQ(recorded.m_presents[0].alpha, 200);
    ASSERT_EQ(recorded.m_presents[0].ops.size(), 1u);
    EXPECT_EQ(recorded.m_presents[0].ops[0].color, 0x123456u);
  }
  EXPECT_TRUE(backend.m_popups.empty());
  backend.m_monitors.push_back({{100, 0, 200, 100}, 144});
  EXPECT_EQ(backend.dpi_at({150, 50}), 144);
  EXPECT_EQ(backend.dpi_at({50, 50}), 96);
  TkxRect work;
  EXPECT_TRUE(backend.work_area_at({0, 0}, work));
  // A default rectangle is empty, which the backend reports as an unknown work area.
  backend.m_work_area = {};
  EXPECT_FALSE(backend.work_area_at({0, 0}, work));
}

}  // namespace
}  // namespace kx
