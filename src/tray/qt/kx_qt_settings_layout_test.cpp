// The settings pages' rows at their pixel places, and the whole window scaled
// when its screen's DPI changes (injected: the offscreen screen keeps 96).
#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "candidate_window/kx_dpi_scale.h"
#include "common/kx_config.h"
#include "common/kx_log.h"
#include "platform/qt/kx_qt_drawing.h"
#include "tray/qt/kx_qt_settings_window.h"
#include "tray/qt/kx_qt_tray_internal.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

// Opens the settings window on a form filled with default settings and compares the places of its
// controls with the numbers of the layout. Tests ask the window for rectangles by control name;
// in_card() makes them relative to a card, so a row's expected place does not depend on where the
// card stands. Heights that follow the font are computed by text_height() and check_height(), not
// written down. The tests change the window through choose_item() or handle_dpi_change(), then
// measure again. Some also save a picture and read it back through the drawing backend, to confirm
// that painting agrees with the geometry.
class SettingsPageLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = make_qt_drawing_backend();
    ASSERT_TRUE(backend);
    // The form gets its values before the window is built on it.
    form.begin(default_engine_config(), default_log_config(), true, 0, {});
    window = std::make_unique<TkxQtSettingsWindow>(form, dialogs, *backend);
    window->show();
  }
  // The window was built on the form, the dialogs and the backend, so it goes while all three
  // still exist.
  void TearDown() override { window.reset(); }

  // A control's rectangle in the pixels of the card it stands on.
  TkxRect in_card(const std::string& name, const std::string& card) const {
    // Both rectangles are in the window's coordinates. Taking the card's left and top from all
    // four edges moves the control's rectangle without changing its size.
    const TkxRect c = window->geometry_of(card);
    const TkxRect r = window->geometry_of(name);
    return {r.left - c.left, r.top - c.top, r.right - c.left, r.bottom - c.top};
  }
  // Measured, not given, because a scroll bar can make a page's cards narrower.
  std::int32_t card_width(const std::string& card) const { return window->geometry_of(card).width(); }
  // The window's text: 9 points at the DPI, in pixels.
  static std::int32_t text_height(std::int32_t dpi) {
    QFont font(qs(qt_installed_font_family(u"Microsoft YaHei UI")));
    // A point is 4/3 pixel at 96 dpi, so 9 points are 36 / 3 = 12 pixels. Scaling the 36 before
    // dividing keeps the thirds until the end: at 144 dpi, 54 / 3 = 18.
    font.setPixelSize(std::max(1, scale_for_dpi(9 * 4, dpi) / 3));
    return QFontMetrics(font).height();
  }
  static std::int32_t check_height(std::int32_t dpi) {
    // The larger of a fixed height and the text's height plus 10. At 96 dpi a text 12 high gives
    // 24, while one 16 high gives 26.
    return std::max(scale_for_dpi(24, dpi), text_height(dpi) + scale_for_dpi(10, dpi));
  }

  // Declared before the form, whose initialiser takes it; members are set up in the order of their
  // declaration.
  tray_testing::FakeDialogs dialogs;
  std::unique_ptr<IkxDrawingBackend> backend;
  TkxSettingsForm form{dialogs};
  std::unique_ptr<TkxQtSettingsWindow> window;
};

// Every page's cards stand 24 from the page's sides, the first 20 from its
// top and each next one 14 below the one before; their rows are at the
// places of the 96-dpi layout (labels at 20, controls from 150).
TEST_F(SettingsPageLayout, EveryRowStandsAtItsPlaceAt96Dpi) {
  // The numbers below are pixels at 96 dpi, so at another scale the rest would fail without
  // telling anything.
  ASSERT_EQ(window->dpi(), 96);
  const TkxRect client = window->geometry_of("");
  // The navigation bar takes the left 176 pixels; the page has the rest.
  const std::int32_t page_width = client.width() - 176;
  for (int page = 0; page < sp_page_count; ++page) {
    ASSERT_TRUE(window->choose_item("SettingsNavigation", page));
    std::int32_t top = 20;
    // The advanced page's cards have names of their own, the other pages' cards are numbered. The
    // empty string ends this list.
    static const char* const kAdvancedCards[] = {"SettingsUserDictionaryGroup", "SettingsLoggingGroup",
                                                 "SettingsConfigToolsGroup", ""};
    for (int card = 0;; ++card) {
      // Limiting the index to 3 keeps it on the closing empty entry.
      const std::string name = page == sp_advanced ? std::string(kAdvancedCards[std::min(card, 3)])
                                                   : "SettingsCard" + std::to_string(page) + "." + std::to_string(card);
      const TkxRect r = name.empty() ? TkxRect{} : window->geometry_of(name);
      // An empty rectangle ends the page's cards. The loop has no count to go by, so the check
      // below makes sure that a page has at least one card.
      if (r.empty()) {
        EXPECT_GT(card, 0) << page;
        break;
      }
      EXPECT_EQ(r.left, 176 + 24) << name;
      EXPECT_EQ(r.top, top) << name;
      EXPECT_LE(r.width(), page_width - 48) << name;
      EXPECT_GE(r.width(), page_width - 48 - 20) << name << ": less only a scroll bar";
      // Continues from the measured bottom, so this loop checks the gaps between cards and not
      // their heights.
      top = r.bottom + 14;
    }
  }

  const std::int32_t check = check_height(96);
  struct Row {
    const char* control;
    const char* card;
    TkxRect at;  // in the card; a right or bottom of 0 is checked apart
  };
  // The names are kept in variables because the rows below store their c_str() pointers, which
  // stay valid as long as the strings live unchanged.
  const std::string general = "SettingsCard0.0", punctuation = "SettingsCard0.1";
  const std::int32_t gw = card_width(general);
  const std::string look = "SettingsCard1.0", status = "SettingsCard1.1";
  const std::int32_t lw = card_width(look);
  const std::string fuzzy = "SettingsCard2.0";
  const std::int32_t fw = card_width(fuzzy);
  const std::string keys = "SettingsCard3.0", completion = "SettingsCard3.1";
  const std::int32_t kw = card_width(completion);
  const std::string logging = "SettingsLoggingGroup";
  const std::int32_t aw = card_width(logging);
  // Controls start at 150. One that shares a row begins 18 after its neighbour, as
  // WubiContextOrder does at 150 + 172 + 18 = 340. Those that fill the row end 20 before the
  // card's edge, so their right side comes from the measured card width.
  const Row rows[] = {
      {"InputMode", general.c_str(), {150, 48, 150 + 172, 0}},
      {"InputScheme", general.c_str(), {150, 86, 150 + 172, 0}},
      {"WubiContextOrder", general.c_str(), {150 + 172 + 18, 86, gw - 20, 86 + check}},
      {"FullWidthMode", general.c_str(), {150, 124, gw - 20, 124 + check}},
      {"AutoEnglish", general.c_str(), {150, 156, gw - 20, 156 + check}},
      {"PunctuationMode", punctuation.c_str(), {150, 48, 150 + 96, 0}},
      {"DecimalPeriodAfterDigit", punctuation.c_str(), {150 + 96 + 18, 48, gw - 20, 48 + check}},
      {"PunctuationAsciiSymbols", punctuation.c_str(), {150, 86, gw - 20, 0}},
      {"PunctuationMarkdownPreset", punctuation.c_str(), {150, 124, 150 + 128, 124 + 26}},
      {"PunctuationStandardPreset", punctuation.c_str(), {150 + 128 + 10, 124, 150 + 128 + 10 + 104, 124 + 26}},
      {"CandidateFont", look.c_str(), {150, 48, 150 + 260, 0}},
      {"CandidatePageSize", look.c_str(), {150, 144, 150 + 132, 0}},
      {"CandidateAtInputStart", look.c_str(), {150, 182, lw - 20, 182 + check}},
      {"CandidateColorScheme", look.c_str(), {150, 220, 150 + 260, 0}},
      {"CandidatePreview", look.c_str(), {150, 258, lw - 20, 258 + 152}},
      {"ShowStatusWidget", status.c_str(), {150, 48, 150 + 130, 48 + check}},
      {"InputModeHint", status.c_str(), {150, 80, lw - 20, 80 + check}},
      {"FuzzyPinyinEnabled", fuzzy.c_str(), {20, 18, fw - 20, 18 + check}},
      {"CandidatePageKeys", keys.c_str(), {150, 48, 150 + 160, 0}},
      {"OneKeyCompletionKey", completion.c_str(), {150, 48, 150 + 160, 0}},
      {"TabMemory", completion.c_str(), {150 + 160 + 18, 48, kw - 20, 48 + check}},
      {"SettingsDebugMode", logging.c_str(), {150, 48, aw - 20, 48 + check}},
      {"SettingsLogBrowse", logging.c_str(), {aw - 80, 0, aw - 20, 0}},
      {"SettingsLogPath", logging.c_str(), {150, 0, aw - 88, 0}},
      {"SettingsLogMaxSize", logging.c_str(), {aw - 100, 0, aw - 20, 0}},
      {"SettingsOpenConfigFolder", "SettingsConfigToolsGroup", {20, 48, 20 + 104, 48 + 26}},
  };
  for (const Row& row : rows) {
    const TkxRect r = in_card(row.control, row.card);
    // Stops at a control that has no rectangle, since the offsets worked out from it would mean
    // nothing.
    ASSERT_FALSE(window->geometry_of(row.control).empty()) << row.control;
    EXPECT_EQ(r.left, row.at.left) << row.control;
    // A top of 0 is left out too, as for the log path row. Left and right are compared for all
    // rows.
    if (row.at.top) {
      EXPECT_EQ(r.top, row.at.top) << row.control;
    }
    EXPECT_EQ(r.right, row.at.right) << row.control;
    if (row.at.bottom) {
      EXPECT_EQ(r.bottom, row.at.bottom) << row.control;
    }
  }

  // The preview's card ends 18 below it; the status card follows 14 lower.
  EXPECT_EQ(window->geometry_of(look).bottom, window->geometry_of("CandidatePreview").bottom + 18);
  // The transparency track ends 64 before its card's edge, its value after it.
  EXPECT_EQ(in_card("StatusWidgetTransparency", status).right, lw - 64);
  EXPECT_EQ(in_card("StatusWidgetTransparencyValue", status).left, lw - 64 + 4);
  // The fuzzy rules: three columns of (width - 40) / 3 from 20, rows of 32
  // from 84.
  const std::int32_t column = (fw - 40) / 3;
  // Rules fill the rows from left to right, three to a row. Rule 10 is in column 10 % 3 = 1 and
  // row 10 / 3 = 3, so its top is 84 + 96 = 180.
  for (int i = 0; i < 11; ++i) {
    const TkxRect r = in_card("FuzzyRule" + std::to_string(i), fuzzy);
    EXPECT_EQ(r, (TkxRect{20 + column * (i % 3), 18 + 66 + 32 * (i / 3), 20 + column * (i % 3) + column,
                          18 + 66 + 32 * (i / 3) + check}))
        << i;
  }
  // Shortcut rows 38 apart; the three columns at 20, 150 and 306.
  const std::string shortcuts = "SettingsCard4.0";
  // The first row's top is taken from the window; the test fixes the spacing from there on.
  const std::int32_t first = in_card("ShortcutEnabled0", shortcuts).top;
  for (int r = 0; r < 5; ++r) {
    const std::string n = std::to_string(r);
    EXPECT_EQ(in_card("ShortcutEnabled" + n, shortcuts), (TkxRect{20, first + 38 * r, 140, first + 38 * r + check}))
        << r;
    EXPECT_EQ(in_card("ShortcutModifiers" + n, shortcuts).left, 150) << r;
    EXPECT_EQ(in_card("ShortcutModifiers" + n, shortcuts).width(), 140) << r;
    EXPECT_EQ(in_card("ShortcutKey" + n, shortcuts).left, 306) << r;
    EXPECT_EQ(in_card("ShortcutKey" + n, shortcuts).width(), 150) << r;
    EXPECT_EQ(in_card("ShortcutModifiers" + n, shortcuts).top, first + 38 * r) << r;
  }
  // The phrase grid, its six buttons 10 below it and the notice 38 below them.
  const std::string phrases = "SettingsCard5.0";
  const TkxRect grid = in_card("CustomPhraseGrid", phrases);
  EXPECT_EQ(grid.left, 20);
  EXPECT_EQ(grid.right, card_width(phrases) - 20);
  EXPECT_EQ(grid.height(), 200);
  // Buttons are 70 wide at steps of 80 and 26 high, so the last one runs from 420 to 490.
  for (int n = 0; n < 6; ++n)
    EXPECT_EQ(in_card("CustomPhraseAction" + std::to_string(n), phrases),
              (TkxRect{20 + 80 * n, grid.bottom + 10, 20 + 80 * n + 70, grid.bottom + 36}))
        << n;
  EXPECT_EQ(in_card("CustomPhraseNotice", phrases).top, grid.bottom + 10 + 38);
  // The key caps start 20 right of their box, on its middle.
  const TkxRect box = in_card("CandidatePageKeys", keys);
  const TkxRect cap = in_card("KeyCap0", keys);
  EXPECT_GE(cap.left, box.right + 20 + 40 + 8);
  EXPECT_EQ(cap.height(), 24);
  // Compares twice the middles, which avoids halves. A difference of 1 is half a pixel and is
  // allowed, because an odd and an even height cannot share an exact middle: 48 to 72 gives 120,
  // 48 to 73 gives 121.
  EXPECT_LE(std::abs((cap.top + cap.bottom) - (box.top + box.bottom)), 1);
  // The select-character row stands 14 below the note of the row above it.
  EXPECT_EQ(in_card("SelectCharacterKeys", keys).top, in_card("SelectCharacterKeysNote", keys).top - 30);

  // Drawn where it is placed: the second card's edge and the Markdown
  // button's subtle fill.
  ASSERT_TRUE(window->choose_item("SettingsNavigation", sp_general));
  const std::string png = ::testing::TempDir() + "settings_rows_general.png";
  ASSERT_TRUE(window->grab_png(png));
  std::unique_ptr<IkxImage> image = backend->load_png(png);
  ASSERT_TRUE(image);
  const TkxRect second = window->geometry_of(punctuation);
  // 40 pixels in from the left keeps the sample away from the card's rounded corner. The next one,
  // 7 above, is in the middle of the 14 pixel gap between the cards and must show the window
  // colour.
  EXPECT_EQ(image->pixel(second.left + 40, second.top) & 0xFFFFFF, 0xE0E4EBu);
  EXPECT_EQ(image->pixel(second.left + 40, second.top - 7) & 0xFFFFFF, 0xF3F5F8u);
  const TkxRect markdown = window->geometry_of("PunctuationMarkdownPreset");
  // Half of the button's height of 26 and 4 in from its left side, to land on the fill and miss
  // the border.
  EXPECT_EQ(image->pixel(markdown.left + 4, markdown.top + 13) & 0xFFFFFF, 0xF5F7FAu);
}

// A note that takes another line pushes its card's rows below it and the
// following card down by the same height.
TEST_F(SettingsPageLayout, ALongerNoteMovesTheRowsBelowIt) {
  ASSERT_TRUE(window->choose_item("SettingsNavigation", sp_keys));
  const std::string keys = "SettingsCard3.0";
  // Places before the change, to be compared with those after it and again once it is undone.
  const TkxRect second_before = in_card("SecondThirdCandidateKeys", keys);
  const TkxRect completion_before = window->geometry_of("SettingsCard3.1");
  const TkxRect note_before = in_card("SelectCharacterKeysNote", keys);
  // The semicolon pair's remark makes the page note longer.
  ASSERT_TRUE(window->choose_item("CandidatePageKeys", 3));
  ASSERT_EQ(window->text_of("CandidatePageKeys"), u"分号单引号");
  // How far the rows move depends on the font's line height, so the shift is measured on one row
  // and then expected of the others.
  const std::int32_t d = in_card("SecondThirdCandidateKeys", keys).top - second_before.top;
  // Without this, a layout that did not move at all would pass the comparisons below with d = 0.
  EXPECT_GT(d, 0);
  EXPECT_EQ(in_card("SelectCharacterKeysNote", keys).top, note_before.top + d);
  EXPECT_EQ(window->geometry_of("SettingsCard3.1").top, completion_before.top + d);
  // Going back must restore the exact places; shifts may not add up from one choice to the next.
  ASSERT_TRUE(window->choose_item("CandidatePageKeys", 0));
  EXPECT_EQ(in_card("SecondThirdCandidateKeys", keys), second_before);
  EXPECT_EQ(window->geometry_of("SettingsCard3.1"), completion_before);
}

// A move to a 144-dpi screen scales the frame, the text and every row; back
// at 96 every control is where it was.
TEST_F(SettingsPageLayout, ADpiChangeRescalesTheWindowAndEveryRow) {
  // The names come from several pages, and no page is chosen before measuring, so controls on
  // pages that are not showing must have up-to-date places too.
  static const char* const kNames[] = {"SettingsNavigation",
                                       "Apply",
                                       "Ok",
                                       "Cancel",
                                       "Reset",
                                       "SettingsWebsiteLink",
                                       "SettingsCard0.0",
                                       "SettingsCard0.1",
                                       "InputMode",
                                       "InputScheme",
                                       "WubiContextOrder",
                                       "FullWidthMode",
                                       "AutoEnglish",
                                       "PunctuationAsciiSymbols",
                                       "PunctuationMarkdownPreset",
                                       "CandidateFont",
                                       "CandidateFontSize",
                                       "CandidatePreview",
                                       "ShowStatusWidget",
                                       "StatusWidgetTransparency",
                                       "FuzzyRule10",
                                       "KeyCap0",
                                       "KeyCap1",
                                       "TabMemory",
                                       "ShortcutKey4",
                                       "CustomPhraseGrid",
                                       "CustomPhraseAction5",
                                       "SettingsLogPath",
                                       "SettingsLogBrowse",
                                       "SettingsOpenConfigFile"};
  std::map<std::string, TkxRect> at_96;
  for (const char* name : kNames) at_96[name] = window->geometry_of(name);
  const TkxRect client_96 = window->geometry_of("");

  // Called directly with the new value, as the screen itself does not change.
  window->handle_dpi_change(144);
  ASSERT_EQ(window->dpi(), 144);
  const TkxRect client = window->geometry_of("");
  // The bar is 176 * 1.5 = 264 wide and keeps the full height of the client area.
  EXPECT_EQ(window->geometry_of("SettingsNavigation"), (TkxRect{0, 0, 264, client.height()}));
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const std::int32_t work_width = screen->availableGeometry().width();
  // 780 at 144 dpi, inside the work area less 12 on both sides and the frame.
  EXPECT_LE(client.width(), std::min(1170, work_width - 2 * 12));
  EXPECT_GE(client.width(), std::min(1170, work_width - 2 * 12 - 8));
  // Placed from the bottom right corner, because the client size depends on the screen. The button
  // is 126 by 45 pixels, which is 84 by 30 at 96 dpi.
  EXPECT_EQ(window->geometry_of("Apply"), (TkxRect{client.width() - 36 - 126, client.height() - 90 + 23,
                                                   client.width() - 36, client.height() - 90 + 68}));
  EXPECT_EQ(window->geometry_of("Reset").width(), 144);
  // Both come from the 96 dpi places: (176 + 24) * 1.5 = 300 for the left, and 20 * 1.5 = 30 for
  // the top.
  EXPECT_EQ(window->geometry_of("SettingsCard0.0").left, 264 + 36);
  EXPECT_EQ(window->geometry_of("SettingsCard0.0").top, 30);
  const TkxRect mode = in_card("InputMode", "SettingsCard0.0");
  // 150, 48 and 172 from the 96 dpi row, each times 1.5.
  EXPECT_EQ(mode.left, 225);
  EXPECT_EQ(mode.top, 72);
  EXPECT_EQ(mode.width(), 258);
  // Worked out again from the font at 144 dpi, because a font's height in pixels need not grow by
  // exactly 1.5.
  EXPECT_EQ(in_card("FullWidthMode", "SettingsCard0.0").height(), check_height(144));
  EXPECT_GT(check_height(144), check_height(96));
  EXPECT_EQ(in_card("PunctuationMarkdownPreset", "SettingsCard0.1").height(), 39);
  EXPECT_EQ(window->geometry_of("CandidatePreview").height(), 228);
  EXPECT_EQ(window->geometry_of("CustomPhraseGrid").height(), 300);
  EXPECT_EQ(window->geometry_of("KeyCap0").height(), 36);
  // A lower bound, 30 * 1.5, since a cap may be wider to fit its text.
  EXPECT_GE(window->geometry_of("KeyCap0").width(), 45);
  EXPECT_EQ(in_card("SettingsOpenConfigFolder", "SettingsConfigToolsGroup"), (TkxRect{30, 72, 30 + 156, 72 + 39}));
  const TkxRect link = window->geometry_of("SettingsWebsiteLink");
  EXPECT_EQ(link.left, 36);
  EXPECT_EQ(link.bottom, client.height() - 33);

  // The painted controls follow: the bar's selected item at the 144-dpi
  // pitch, the card's edge at its new place.
  const std::string png = ::testing::TempDir() + "settings_144dpi.png";
  ASSERT_TRUE(window->grab_png(png));
  std::unique_ptr<IkxImage> image = backend->load_png(png);
  ASSERT_TRUE(image);
  // On the top edge of the first card, 40 in from its left side. The next sample is in the 36
  // pixel margin between the bar and the card, where the window colour shows.
  EXPECT_EQ(image->pixel(264 + 36 + 40, 30) & 0xFFFFFF, 0xE0E4EBu);
  EXPECT_EQ(image->pixel(264 + 20, 30 + 20) & 0xFFFFFF, 0xF3F5F8u);
  // The first navigation item (selected, white) from 132 to 189.
  EXPECT_EQ(image->pixel(230, 132 + 28) & 0xFFFFFF, 0xFFFFFFu);
  // Three pixels above the item the bar's own background must show, so the white has not spread
  // past the item's scaled top.
  EXPECT_EQ(image->pixel(230, 132 - 3) & 0xFFFFFF, 0xEDF1F6u);

  window->handle_dpi_change(96);
  EXPECT_EQ(window->dpi(), 96);
  EXPECT_EQ(window->geometry_of(""), client_96);
  // Requires exact equality. Scaling the current pixels back would not give this reliably, as
  // rounded values do not return: 15 becomes 22.5, stored as 23, and 23 / 1.5 is not 15.
  for (const char* name : kNames) EXPECT_EQ(window->geometry_of(name), at_96[name]) << name;
  // Unknown: the window's screen is asked (96 offscreen).
  window->handle_dpi_change(144);
  window->handle_dpi_change(0);
  EXPECT_EQ(window->dpi(), 96);
  EXPECT_EQ(window->geometry_of("InputMode"), at_96["InputMode"]);
}

}  // namespace
}  // namespace kx
