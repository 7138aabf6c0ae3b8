// Pages drawn by the Qt backend, compared with committed images. A pixel
// counts as different when a channel is off by more than 48; up to 2% of
// the pixels may differ (glyph edges follow the font rasteriser). With
// KX_UPDATE_SNAPSHOTS=1 the images are written instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "candidate_window/kx_candidate_window.h"
#include "candidate_window/kx_mode_hint_window.h"
#include "candidate_window/testing/kx_window_candidates.h"
#include "platform/kx_clock.h"
#include "platform/qt/kx_qt_drawing.h"

namespace kx {
namespace {

// The name goes into the path unchanged, so tests that pass the same name are held against one
// image; page_scheme0_144dpi is shared that way below. KX_TEST_DATA_DIR has to be defined by the
// build.
std::string snapshot_path(const std::string& name) {
  return std::string(KX_TEST_DATA_DIR) + "/candidate_window/" + name + ".png";
}

// An unset variable gives null, which must be ruled out before a std::string is built from it.
// Just the exact value 1 switches to writing; 0 or true leave the comparison on.
bool updating() {
  const char* value = std::getenv("KX_UPDATE_SNAPSHOTS");
  return value && std::string(value) == "1";
}

// The ASSERT macros return from this helper alone, so the calling test runs on after a failure
// here. In update mode nothing is compared, so such a run says nothing about whether the drawing
// changed.
void expect_matches_snapshot(IkxDrawingBackend& backend, const IkxImage& image, const std::string& name) {
  const std::string path = snapshot_path(name);
  if (updating()) {
    ASSERT_TRUE(image.save_png(path)) << path;
    return;
  }
  std::unique_ptr<IkxImage> expected = backend.load_png(path);
  ASSERT_NE(expected, nullptr) << "missing " << path << " (KX_UPDATE_SNAPSHOTS=1 writes it)";
  // Equal sizes are required first because the loop reads both images at the coordinates of the
  // new one; a smaller expected image would be read outside its bounds.
  ASSERT_EQ(image.width(), expected->width()) << name;
  ASSERT_EQ(image.height(), expected->height()) << name;
  std::int64_t different = 0;
  for (std::int32_t y = 0; y < image.height(); ++y) {
    for (std::int32_t x = 0; x < image.width(); ++x) {
      const std::uint32_t a = image.pixel(x, y), b = expected->pixel(x, y);
      // Walks the four 8-bit channels, the alpha in the top byte included. The break counts a
      // pixel once however many of its channels are off.
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 48 || d < -48) {
          ++different;
          break;
        }
      }
    }
  }
  // Dividing by 50 gives the 2%, rounded down: a 33 x 32 badge has 1056 pixels, so 21 may differ.
  // The cast comes first so that the product is formed in 64 bits.
  const std::int64_t allowed = static_cast<std::int64_t>(image.width()) * image.height() / 50;
  EXPECT_LE(different, allowed) << name << ": " << different << " pixels differ";
}

using testing::cand;

class CandidateWindowSnapshot : public ::testing::TestWithParam<std::tuple<std::int32_t, std::int32_t>> {};

TEST_P(CandidateWindowSnapshot, PageMatchesItsImage) {
  const auto [scheme, dpi] = GetParam();
  std::unique_ptr<IkxDrawingBackend> backend = make_qt_drawing_backend();
  ASSERT_NE(backend, nullptr);
  TkxCandidateWindow window(*backend);
  // The footer's brand: the shipped mark and a fixed version text.
  window.m_brand_mark_source = brand_mark_at_size;
  window.m_brand_text = u"(v1.2.3)";
  window.apply_appearance(u"", 12, scheme, false);
  // With a width of 0 the page must come out as wide as the shown window of the DPI test, since
  // both are held against page_scheme0_144dpi and the sizes must be equal.
  window.prepare_preview(dpi, 0);
  TkxCandidateWindowContent content;
  content.candidates = {cand(u"你好"), cand(u"拟好", cs_user), cand(u"你")};
  content.preedit_text = u"nihaoi";  // the last letter flagged
  content.selection_keys = u"123456789";
  content.selected_index = 0;
  content.one_key_completion.text = u"你好世界";
  content.one_key_completion.source = okcs_base_exact;
  window.update_candidates(content);
  std::unique_ptr<IkxImage> image = window.render();
  ASSERT_NE(image, nullptr);
  expect_matches_snapshot(*backend, *image, "page_scheme" + std::to_string(scheme) + "_" + std::to_string(dpi) + "dpi");
}

// Schemes 0 and 5 at 96 and 144 dpi make four cases, each with its own image, such as
// page_scheme5_96dpi.png.
INSTANTIATE_TEST_SUITE_P(TwoThemesTwoDpis, CandidateWindowSnapshot,
                         ::testing::Combine(::testing::Values(0, 5), ::testing::Values(96, 144)));

// A shown window whose screen goes from 96 to 144 dpi (injected: the
// offscreen screen keeps its DPI) is drawn again as the page at 144 dpi.
TEST(CandidateWindowDpiChange, TheShownWindowIsRedrawnAtItsScreensNewDpi) {
  std::unique_ptr<IkxDrawingBackend> backend = make_qt_drawing_backend();
  ASSERT_NE(backend, nullptr);
  TkxCandidateWindow window(*backend);
  window.m_brand_mark_source = brand_mark_at_size;
  window.m_brand_text = u"(v1.2.3)";
  window.apply_appearance(u"", 12, 0, false);
  TkxCandidateWindowContent content;
  content.candidates = {cand(u"你好"), cand(u"拟好", cs_user), cand(u"你")};
  content.preedit_text = u"nihaoi";
  content.selection_keys = u"123456789";
  content.selected_index = 0;
  content.one_key_completion.text = u"你好世界";
  content.one_key_completion.source = okcs_base_exact;
  // The content repeats that of PageMatchesItsImage because the result is compared with the same
  // image; a change to one needs the same change to the other.
  window.update_candidates(content);
  window.show_at(40, 40, false, 0);
  qt_process_events();
  ASSERT_NE(window.popup_window(), nullptr);
  ASSERT_TRUE(window.visible());
  const TkxRect before = window.popup_window()->screen_rect();
  ASSERT_TRUE(qt_send_dpi_change(*window.popup_window(), 144));
  qt_process_events();
  EXPECT_EQ(window.m_current_dpi, 144);
  const TkxRect after = window.popup_window()->screen_rect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.width(), window.client_width());
  EXPECT_EQ(after.height(), window.client_height());
  // The DPI grows by a half, but text widths need not scale exactly, so the check asks for more
  // than a quarter.
  EXPECT_GT(after.width(), before.width() * 5 / 4);
  std::unique_ptr<IkxImage> image = window.render();
  ASSERT_NE(image, nullptr);
  expect_matches_snapshot(*backend, *image, "page_scheme0_144dpi");
  window.hide_window();
}

TEST(ModeHintSnapshot, BadgeMatchesItsImage) {
  std::unique_ptr<IkxDrawingBackend> backend = make_qt_drawing_backend();
  ASSERT_NE(backend, nullptr);
  TkxManualClock clock;
  TkxModeHintWindow window(*backend, clock, nullptr);
  window.show_hint({100, 300}, 20, im_english, 3, 800);
  // The pixel checks below rely on this size: in a badge 33 wide, column 16 is the middle one,
  // away from the rounded corners even at row 2.
  ASSERT_EQ(window.m_width, 33);
  ASSERT_EQ(window.m_height, 32);
  ASSERT_NE(window.surface(), nullptr);
  expect_matches_snapshot(*backend, *window.surface(), "badge_english_scheme3_96dpi");
  // Transparent outside the rounded corners, opaque inside.
  EXPECT_EQ(window.surface()->pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(window.surface()->pixel(16, 2) >> 24, 255u);
  window.dismiss();
}

}  // namespace
}  // namespace kx
