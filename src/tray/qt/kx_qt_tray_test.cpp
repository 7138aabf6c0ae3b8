/*
 * Drives the tray's Qt code through real widgets and compares what they show with the form or tray
 * host behind them. The fixture supplies a drawing backend, folders and fake dialogs. A settings
 * test begins a form, builds a window on it, works the controls by object name, then reads the
 * outcome from the window, the form or the apply callback. Drawing tests check single pixels or
 * count pixels of a colour. Host tests move time with a manual clock and call the timer by hand.
 * Menu tests arm a polling timer before the call that shows the menu, because that call returns
 * only once the menu has closed.
 */
#include "engine/core/kx_engine_state.h"
#include "tray/qt/kx_qt_tray.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "common/kx_config.h"
#include "common/kx_log.h"
#include "platform/kx_file_ops.h"
#include "platform/qt/kx_qt_drawing.h"
#include "tray/qt/kx_qt_tray_internal.h"
#include "common/kx_config_paths.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/kx_status_widget_appearance.h"
#include "tray/app/kx_tray_host.h"
#include "tray/app/kx_tray_menu.h"
#include "tray/app/kx_status_widget_policy.h"
#include "tray/app/kx_tray_icon_appearance.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::FakeDialogs;
using tray_testing::TrayFolders;

class QtTrayViews : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can dereference the
  // backend without checking it again.
  void SetUp() override {
    backend = make_qt_drawing_backend();
    ASSERT_TRUE(backend);
  }
  // Reads a grabbed or saved PNG back through the backend under test. Callers assert the result
  // before they read pixels from it.
  std::unique_ptr<IkxImage> load(const std::string& path) { return backend->load_png(path); }

  // Declared first, so it is built before the backend and the dialogs and destroyed after them.
  // Views and hosts are locals of the test bodies, so they are gone before any fixture member.
  TrayFolders folders;
  std::unique_ptr<IkxDrawingBackend> backend;
  FakeDialogs dialogs;
};

// The real widgets drive the form: a choice, the Apply button, a failed
// check shown in a warning box, and the change mark on the Apply button.
TEST_F(QtTrayViews, SettingsWindowAppliesWhatTheWidgetsShow) {
  TkxSettingsForm form(dialogs);
  int applies = 0;
  TkxEngineConfig applied;
  TkxSettingsCallbacks callbacks;
  // Counts the calls and keeps a copy of the last configuration, so the test can tell a refused OK
  // (the count stays) from an accepted one (the count rises).
  callbacks.on_apply = [&](const TkxEngineConfig& c, const TkxLogConfig&, bool, std::int32_t) {
    ++applies;
    applied = c;
  };
  // The form must be begun before the window is built on it, as the window's first texts and
  // button states are read right after show().
  form.begin(default_engine_config(), default_log_config(), true, 0, callbacks);
  TkxQtSettingsWindow window(form, dialogs, *backend);
  window.show();
  EXPECT_FALSE(window.enabled("Apply"));
  EXPECT_EQ(window.text_of("InputScheme"), u"全拼");
  // Choosing an item only marks the form as changed. The configuration reaches the callback with
  // the click on Apply, which also clears the mark and disables the button again.
  ASSERT_TRUE(window.choose_item("InputScheme", 2));
  EXPECT_TRUE(window.enabled("Apply"));
  ASSERT_TRUE(window.click("Apply"));
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(applied.pinyin_input_scheme, pis_xiaohe_shuangpin);
  EXPECT_FALSE(window.enabled("Apply"));

  // Wubi mixed input switches traditional input back, in the widgets too.
  ASSERT_TRUE(window.choose_item("InputMode", 1));
  // Item 8 is the mixed Wubi scheme. Choosing it puts the InputMode box back from item 1 to
  // simplified Chinese and enables the WubiContextOrder control.
  ASSERT_TRUE(window.choose_item("InputScheme", 8));
  EXPECT_EQ(window.text_of("InputMode"), u"简体中文输入");
  EXPECT_TRUE(window.enabled("WubiContextOrder"));

  ASSERT_TRUE(window.set_checked("SettingsLoggingEnabled", true));
  // 63 is one below the smallest size accepted, so OK shows the warning and leaves the window
  // open. With 64 the same click applies and closes. The callback has then run twice in all, once
  // for Apply and once for this OK.
  ASSERT_TRUE(window.set_text("SettingsLogMaxSize", u"63"));
  ASSERT_TRUE(window.click("Ok"));
  EXPECT_FALSE(window.closed());
  EXPECT_EQ(dialogs.last_text(), u"日志大小上限不能小于 64。");
  ASSERT_TRUE(window.set_text("SettingsLogMaxSize", u"64"));
  ASSERT_TRUE(window.click("Ok"));
  EXPECT_TRUE(window.closed());
  EXPECT_EQ(applies, 2);
  // The scheme was chosen after the first Apply, so only the accepted OK can have delivered it.
  EXPECT_TRUE(applied.wubi_mixed);
}

// The frame: the navigation bar of 176 on the left, the button bar of 60
// under the pages with 确定 取消 应用 from the right and 恢复默认 on the
// left, the web link at the bar's foot; Enter presses OK, Esc Cancel.
TEST_F(QtTrayViews, SettingsFrameGeometryAndKeys) {
  TkxSettingsForm form(dialogs);
  form.begin(default_engine_config(), default_log_config(), true, 0, {});
  TkxQtSettingsWindow window(form, dialogs, *backend, u"1.2.3");
  window.show();
  EXPECT_EQ(window.text_of("SettingsNavigation"), u"设置 · v1.2.3");
  const TkxRect nav = window.geometry_of("SettingsNavigation");
  const TkxRect client = window.geometry_of("");
  // The bar runs the full client height, so the button bar starts at x 176 and not at the window's
  // edge.
  EXPECT_EQ(nav, (TkxRect{0, 0, 176, client.height()}));
  // 780 by 280 is the smallest client area that fit_settings_window gives at 96 dpi. The window
  // may be larger, so the checks below are worked out from the actual client size.
  EXPECT_GE(client.width(), 780);
  EXPECT_GE(client.height(), 280);
  const TkxRect apply = window.geometry_of("Apply");
  const TkxRect cancel = window.geometry_of("Cancel");
  const TkxRect ok = window.geometry_of("Ok");
  const TkxRect reset = window.geometry_of("Reset");
  // A button is 84 by 30, 24 in from the right edge and 15 down in the bar of 60. In a client 780
  // wide, Apply spans x 672 to 756, Cancel must end at 662, and OK ends 10 before Cancel starts.
  EXPECT_EQ(apply, (TkxRect{client.width() - 24 - 84, client.height() - 60 + 15, client.width() - 24,
                            client.height() - 60 + 45}));
  EXPECT_EQ(cancel.right, apply.left - 10);
  EXPECT_EQ(ok.right, cancel.left - 10);
  EXPECT_EQ(ok.width(), 84);
  EXPECT_EQ(ok.top, apply.top);
  // Reset is wider, 96, and is placed from the navigation bar instead of the right edge: x 200 to
  // 296, on the same line as the other three.
  EXPECT_EQ(reset, (TkxRect{176 + 24, apply.top, 176 + 24 + 96, apply.bottom}));
  // The link: the host name where it fits in the bar less 36, else 官网.
  const TkxRect link = window.geometry_of("SettingsWebsiteLink");
  EXPECT_EQ(link.left, 24);
  EXPECT_EQ(link.bottom, client.height() - 22);
  const std::u16string shown = window.text_of("SettingsWebsiteLink");
  // Two outcomes pass: the host name, if the link is at most 140 wide, or the short text at any
  // width. Which one appears depends on the font that is installed.
  EXPECT_TRUE(shown == u"virelune-ime.github.io" ? link.width() <= 176 - 36 : shown == u"官网") << u8(shown);

  const std::string png = ::testing::TempDir() + "settings_frame.png";
  ASSERT_TRUE(window.grab_png(png));
  std::unique_ptr<IkxImage> image = load(png);
  ASSERT_TRUE(image);
  // The mask drops the alpha byte, so only the colour is compared. The button samples lie 6 in
  // from the left edge at half of the height of 30, on the button's fill.
  EXPECT_EQ(image->pixel(4, client.height() / 2) & 0xFFFFFF, 0xEDF1F6u);          // the bar
  EXPECT_EQ(image->pixel(176 + 4, client.height() - 60) & 0xFFFFFF, 0xE0E4EBu);   // the bar's edge
  EXPECT_EQ(image->pixel(176 + 4, client.height() - 30) & 0xFFFFFF, 0xFFFFFFu);   // the button bar
  EXPECT_EQ(image->pixel(ok.left + 6, ok.top + 15) & 0xFFFFFF, 0x3276FFu);        // 确定 is primary
  EXPECT_EQ(image->pixel(apply.left + 6, apply.top + 15) & 0xFFFFFF, 0xFAFBFCu);  // 应用 disabled

  EXPECT_FALSE(window.closed());
  // The last argument is the Ctrl key. This has to come before the plain Enter, which closes the
  // window and would leave nothing to test.
  ASSERT_TRUE(window.press_key("", TkxQtSettingsWindow::key_enter, true));  // Ctrl+Enter does nothing
  EXPECT_FALSE(window.closed());
  ASSERT_TRUE(window.press_key("", TkxQtSettingsWindow::key_enter, false));
  EXPECT_TRUE(window.closed());

  // Esc needs a form and a window of its own, since Enter has closed the first. This window gets
  // no version text, so its heading is the bare title.
  TkxSettingsForm second(dialogs);
  second.begin(default_engine_config(), default_log_config(), true, 0, {});
  TkxQtSettingsWindow other(second, dialogs, *backend);
  other.show();
  EXPECT_EQ(other.text_of("SettingsNavigation"), u"设置");
  ASSERT_TRUE(other.press_key("", TkxQtSettingsWindow::key_escape, false));
  EXPECT_TRUE(other.closed());
}

// Every page shows its cards on the window colour beside the bar, and the
// key caps of 按键 show the chosen keys.
TEST_F(QtTrayViews, EveryPageIsDrawnWithItsCards) {
  TkxSettingsForm form(dialogs);
  form.begin(default_engine_config(), default_log_config(), true, 0, {});
  TkxQtSettingsWindow window(form, dialogs, *backend);
  window.show();
  // Choosing a row in the navigation list must also move the form's active page, so the row
  // numbers and the page constants have to stay in the same order.
  for (int page = 0; page < sp_page_count; ++page) {
    ASSERT_TRUE(window.choose_item("SettingsNavigation", page));
    EXPECT_EQ(form.m_active_page, page);
    const std::string png = ::testing::TempDir() + "settings_page" + std::to_string(page) + ".png";
    ASSERT_TRUE(window.grab_png(png));
    std::unique_ptr<IkxImage> image = load(png);
    ASSERT_TRUE(image);
    // Cards start 24 right of the navigation bar, at x 200. The three samples lie on one row: 184
    // is the window colour outside the card, 208 the white inside, and 200 the one column of the
    // edge.
    EXPECT_EQ(image->pixel(176 + 8, 40) & 0xFFFFFF, 0xF3F5F8u) << page;       // beside the first card
    EXPECT_EQ(image->pixel(176 + 24 + 8, 40) & 0xFFFFFF, 0xFFFFFFu) << page;  // inside it
    EXPECT_EQ(image->pixel(176 + 24, 40) & 0xFFFFFF, 0xE0E4EBu) << page;      // its edge
  }
  ASSERT_TRUE(window.choose_item("SettingsNavigation", sp_keys));
  EXPECT_EQ(window.text_of("KeyCap0"), form.m_panel_candidate_page_previous_key);
  EXPECT_EQ(window.text_of("KeyCap1"), form.m_panel_candidate_page_next_key);
  // Without this check, two empty strings would also satisfy the comparison of the second key cap.
  EXPECT_FALSE(form.m_panel_candidate_page_next_key.empty());
}

// Checks the pure size and position arithmetic on a table, with no window shown. The wanted client
// size is raised to the minimum and cut to the work area less the window's chrome and a margin on
// both sides. The frame is then moved just far enough to lie inside that margin.
TEST(SettingsWindowFit, StaysInsideTheWorkAreaAndKeepsItsMinimum) {
  struct Case {
    const char* what;
    std::int32_t wanted_w, wanted_h, dpi;
    TkxRect work;
    std::int32_t chrome_w, chrome_h;
    TkxPoint origin;
    std::int32_t w, h;
    TkxPoint at;
  };
  // In the second row the height is cut to 728 - 30 - 16 = 682. With its chrome the frame is 712
  // high, so it fits only from y 8 and ends at 720, 8 above the bottom. The last row scales the
  // minimum by 144 / 96: 780 by 280 becomes 1170 by 420.
  const Case cases[] = {
      {"small content on a large monitor", 600, 200, 96, {0, 0, 2560, 1400}, 2, 30, {900, 400}, 780, 280, {900, 400}},
      {"tall content on 1366 x 768", 820, 1200, 96, {0, 0, 1366, 728}, 2, 30, {300, 100}, 820, 728 - 30 - 16, {300, 8}},
      {"wide content moved left", 1500, 600, 96, {0, 0, 1366, 728}, 2, 30, {200, 50}, 1366 - 2 - 16, 600, {8, 50}},
      {"off the left and top edges", 800, 500, 96, {100, 50, 1466, 818}, 0, 0, {0, 0}, 800, 500, {108, 58}},
      {"minimum at 144 dpi", 600, 200, 144, {0, 0, 3840, 2100}, 0, 0, {20, 20}, 1170, 420, {20, 20}},
  };
  for (const Case& c : cases) {
    const TkxSettingsWindowFit fit =
        fit_settings_window(c.wanted_w, c.wanted_h, c.dpi, c.work, c.chrome_w, c.chrome_h, c.origin);
    EXPECT_EQ(fit.client_width, c.w) << c.what;
    EXPECT_EQ(fit.client_height, c.h) << c.what;
    EXPECT_EQ(fit.frame_origin, c.at) << c.what;
    // The margin scales with the dpi: 8 at 96 and 12 at 144. The frame's outer size is the client
    // size plus the chrome, so the chrome is added before comparing with the right and bottom
    // edges.
    const std::int32_t m = c.dpi * 8 / 96;
    EXPECT_GE(fit.frame_origin.x, c.work.left + m) << c.what;
    EXPECT_LE(fit.frame_origin.x + fit.client_width + c.chrome_w, c.work.right - m) << c.what;
    EXPECT_LE(fit.frame_origin.y + fit.client_height + c.chrome_h, c.work.bottom - m) << c.what;
  }
}

// The program loads no Qt translations: its boxes name their buttons.
TEST_F(QtTrayViews, MessageBoxesAnswerInChinese) {
  auto question = make_qt_message_box(mi_question, u"雾笺输入法 - 设置", u"要恢复吗？", true);
  ASSERT_TRUE(question->button(QMessageBox::Yes));
  EXPECT_EQ(question->button(QMessageBox::Yes)->text(), QStringLiteral("是"));
  EXPECT_EQ(question->button(QMessageBox::No)->text(), QStringLiteral("否"));
  // No is the default, so pressing Enter at once does not confirm the question. The cast is there
  // because defaultButton() returns a QPushButton and button() a QAbstractButton.
  EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()), question->button(QMessageBox::No));
  EXPECT_EQ(question->icon(), QMessageBox::Question);
  auto warning = make_qt_message_box(mi_warning, u"雾笺输入法 - 设置", u"日志大小上限不能小于 64。", false);
  ASSERT_TRUE(warning->button(QMessageBox::Ok));
  EXPECT_EQ(warning->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(warning->icon(), QMessageBox::Warning);
}

// Builds the save and the open dialog from one request without running them, and reads back the
// settings that depend on the mode. The filter pairs of name and pattern must arrive in Qt's own
// form, with the pattern in brackets after the name.
TEST_F(QtTrayViews, FileDialogsSpeakChinese) {
  TkxFileDialogRequest request;
  request.title = u"导出自定义短语";
  request.filter = u"JSON 文件|*.json|所有文件|*.*";
  request.default_extension = u"json";
  request.file_name = u"custom_phrases.json";
  request.initial_folder = u16(folders.file(""));
  auto save = make_qt_file_dialog(request, true);
  EXPECT_EQ(save->labelText(QFileDialog::Accept), QStringLiteral("保存"));
  EXPECT_EQ(save->labelText(QFileDialog::Reject), QStringLiteral("取消"));
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save->defaultSuffix(), QStringLiteral("json"));
  EXPECT_EQ(save->nameFilters().front(), QStringLiteral("JSON 文件 (*.json)"));
  auto open = make_qt_file_dialog(request, false);
  EXPECT_EQ(open->labelText(QFileDialog::Accept), QStringLiteral("打开"));
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
}

// A configured font that is not installed is drawn with an installed
// Chinese one; an installed one is kept.
TEST_F(QtTrayViews, MissingFontsFallBackToAnInstalledChineseFont) {
  // The result depends on the machine: the configured family itself where it is installed, else a
  // substitute. The checks therefore ask for properties of the family, namely that it is installed
  // and has the needed characters, and not for a fixed name.
  const std::u16string family = qt_installed_font_family(u"Microsoft YaHei UI");
  ASSERT_FALSE(family.empty());
  EXPECT_TRUE(backend->measurer().font_installed(family)) << u8(family);
  EXPECT_TRUE(backend->measurer().has_glyphs({family, -16}, u"雾笺输入法")) << u8(family);
  EXPECT_EQ(backend->measurer().default_family(), family);
  // Only where fontconfig names a Chinese family can the exact choice be checked.
  if (!fontconfig_chinese_family().empty()) {
    EXPECT_EQ(family, fontconfig_chinese_family());
  }
  if (backend->measurer().font_installed(u"DejaVu Sans")) {
    EXPECT_EQ(qt_installed_font_family(u"DejaVu Sans"), u"DejaVu Sans");
  }
}

// Sets the font slider, grabs the preview and looks for pixels that can only come from the sample
// candidate window drawn in it.
TEST_F(QtTrayViews, SettingsWindowPreviewShowsTheSamplePage) {
  TkxSettingsForm form(dialogs);
  form.begin(default_engine_config(), default_log_config(), true, 0, {});
  TkxQtSettingsWindow window(form, dialogs, *backend);
  window.show();
  ASSERT_TRUE(window.choose_item("SettingsNavigation", sp_appearance));
  EXPECT_EQ(form.m_active_page, sp_appearance);
  // The slider works with positions, not font sizes: position 9 stands for size 16.
  ASSERT_TRUE(window.set_slider("CandidateFontSize", 9));
  EXPECT_EQ(form.selected_font_size(), 16);
  const std::string preview = ::testing::TempDir() + "settings_preview.png";
  ASSERT_TRUE(window.grab_preview_png(preview));
  std::unique_ptr<IkxImage> image = load(preview);
  ASSERT_TRUE(image);
  // The rounded frame's fill, and somewhere the candidate window's own pixels.
  bool other = false;
  // Scans every second pixel, from x 30 to the middle, for a colour that is none of the window's,
  // the card's or the card edge's. One such pixel is enough, and it ends both loops.
  for (int y = 0; y < image->height() && !other; y += 2)
    for (int x = 30; x < image->width() / 2 && !other; x += 2) {
      const std::uint32_t p = image->pixel(x, y) & 0xFFFFFF;
      other = p != 0xF3F5F8 && p != 0xFFFFFF && p != 0xE0E4EB;
    }
  EXPECT_TRUE(other);
  EXPECT_TRUE(window.grab_png(::testing::TempDir() + "settings_appearance.png"));
}

// Renders the strip straight to images for Chinese and English input, without a tray view. The two
// must differ in more than 20 pixels, which shows that the mode label changes with the
// configuration.
TEST_F(QtTrayViews, StatusWidgetStripInBothModes) {
  TkxEngineConfig c = default_engine_config();
  std::unique_ptr<IkxImage> chinese = render_status_widget(*backend, status_widget_texts(c), 96);
  c.input_mode = im_english;
  std::unique_ptr<IkxImage> english = render_status_widget(*backend, status_widget_texts(c), 96);
  ASSERT_EQ(chinese->width(), 286);
  ASSERT_EQ(chinese->height(), 40);
  EXPECT_EQ(chinese->pixel(0, 0), 0xFFBEC4CCu);   // frame
  EXPECT_EQ(chinese->pixel(5, 20), 0xFFE2E7EDu);  // panel
  chinese->save_png(::testing::TempDir() + "status_widget_chinese.png");
  english->save_png(::testing::TempDir() + "status_widget_english.png");
  int differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 286; ++x) differing += chinese->pixel(x, y) != english->pixel(x, y);
  EXPECT_GT(differing, 20);
  // At 144 dpi the width is (286 * 144 + 48) / 96 = 429 in whole numbers.
  EXPECT_EQ(render_status_widget(*backend, status_widget_texts(c), 144)->width(), 429);
}

// Light panel: the program's own icon; dark panel: the mark on its plate.
TEST_F(QtTrayViews, TrayIconInLightAndDarkPanels) {
  std::shared_ptr<IkxImage> program_icon = backend->make_image(16, 16);
  program_icon->canvas().fill_rect({0, 0, 16, 16}, 0x1E90FF);
  std::shared_ptr<IkxImage> mark = backend->make_image(32, 32);
  mark->canvas().clear_transparent();
  // The mark leaves a transparent border of 4 on each side, so the plate can be told from the mark
  // in the finished icon.
  mark->canvas().fill_rect({4, 4, 28, 28}, 0x8338EC);
  TkxTrayIconTheme theme(program_icon,
                         [&](std::int32_t size) { return render_backplate_icon(*backend, mark.get(), size); });
  ASSERT_TRUE(theme.refresh({wants_icon_backplate(1, false, 0xF0F0F0), 16}));
  EXPECT_EQ(theme.icon()->pixel(0, 0), 0xFF1E90FFu);
  theme.icon()->save_png(::testing::TempDir() + "tray_icon_light.png");
  ASSERT_TRUE(theme.refresh({wants_icon_backplate(0, false, 0xF0F0F0), 32}));
  // In the plated icon the corner is fully transparent because the plate is rounded, the middle of
  // the top edge shows the plate, and the centre shows the mark above it.
  EXPECT_EQ(theme.icon()->pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(theme.icon()->pixel(16, 1), 0xFFCCE5EBu);
  EXPECT_EQ(theme.icon()->pixel(16, 16), 0xFF8338ECu);
  theme.icon()->save_png(::testing::TempDir() + "tray_icon_dark.png");
}

// The real view: the shipped program icon on a light palette, the shipped
// mark on its plate when the palette's buttons are dark, and back.
TEST_F(QtTrayViews, TrayIconFollowsThePalettesButtonColour) {
  // The palette belongs to the whole application, so the old one is kept and put back at the end
  // for the tests that follow.
  const QPalette saved = QGuiApplication::palette();
  auto count_near = [](const IkxImage& image, TkxColor wanted) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const std::uint32_t p = image.pixel(x, y);
        // Half-transparent edge pixels are skipped, since their colour is mixed. The rest count
        // when the squared distance to the wanted colour is below 36: a difference of 5 in one
        // channel counts, 6 does not.
        if ((p >> 24) != 255) continue;
        const int dr = int((p >> 16) & 0xFF) - int(color_red(wanted));
        const int dg = int((p >> 8) & 0xFF) - int(color_green(wanted));
        const int db = int(p & 0xFF) - int(color_blue(wanted));
        n += dr * dr + dg * dg + db * db < 6 * 6;
      }
    return n;
  };
  QPalette light = saved;
  light.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
  QGuiApplication::setPalette(light);
  EXPECT_FALSE(current_tray_icon_appearance().backplate);
  std::unique_ptr<IkxTrayView> view = make_qt_tray_view(*backend, std::make_unique<FakeDialogs>(), u"1.0.0");
  // The view picks up a palette change when refresh_tray_theme() runs, so each setPalette() here
  // is followed by one before the icon is read.
  view->refresh_tray_theme();
  std::unique_ptr<IkxImage> icon = qt_tray_icon_picture(*view, *backend, 32);
  ASSERT_TRUE(icon);
  EXPECT_GT(count_near(*icon, 0x3276FF), 200);
  EXPECT_EQ(count_near(*icon, kx_tray_backplate_color), 0);
  // Every mode shows the same icon.
  view->set_tray_icon(tik_english);
  EXPECT_GT(count_near(*qt_tray_icon_picture(*view, *backend, 32), 0x3276FF), 200);

  QPalette dark = saved;
  dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
  QGuiApplication::setPalette(dark);
  EXPECT_TRUE(current_tray_icon_appearance().backplate);
  view->refresh_tray_theme();
  icon = qt_tray_icon_picture(*view, *backend, 32);
  ASSERT_TRUE(icon);
  icon->save_png(::testing::TempDir() + "tray_icon_themed_dark.png");
  EXPECT_GT(count_near(*icon, kx_tray_backplate_color), 100);
  // The light icon has more than 200 pixels of this blue, so staying below 200 shows that it was
  // replaced and not just given a plate.
  EXPECT_LT(count_near(*icon, 0x3276FF), 200);

  QGuiApplication::setPalette(light);
  view->refresh_tray_theme();
  EXPECT_EQ(count_near(*qt_tray_icon_picture(*view, *backend, 32), kx_tray_backplate_color), 0);
  QGuiApplication::setPalette(saved);
}

// Runs the host over a real tray view and changes the desktop's theme file while it runs. The
// manual clock makes the periodic check due, so the test never waits.
TEST_F(QtTrayViews, TheTrayIconFollowsADesktopThemeChangedWhileRunning) {
  const QPalette saved = QGuiApplication::palette();
  QPalette light = saved;
  light.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
  QGuiApplication::setPalette(light);
  TkxManualClock clock;
  tray_testing::FakePipeClient client;
  std::unique_ptr<IkxTrayView> view = make_qt_tray_view(*backend, std::make_unique<FakeDialogs>(), u"1.0.0");
  std::unique_ptr<TkxTrayPopupMenu> menu = make_qt_tray_menu();
  // The host takes references to the view, the menu, the client and the clock. They are declared
  // before it and so are destroyed after it.
  TkxTrayHost host(*view, *menu, &client, clock, TkxTrayHostOptions{{}, u"{S}", u"1.0.0"});
  attach_qt_tray_view(*view, host);
  host.start();
  host.on_timer();
  EXPECT_FALSE(current_tray_icon_appearance().backplate);
  // Compares exact colours, and more than 100 of the 1024 pixels must match. A missing picture
  // counts as not plated.
  const auto plated = [&] {
    std::unique_ptr<IkxImage> icon = qt_tray_icon_picture(*view, *backend, 32);
    if (!icon) return false;
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const std::uint32_t p = icon->pixel(x, y);
        n += (p >> 24) == 255 && (p & 0xFFFFFF) == kx_tray_backplate_color;
      }
    return n > 100;
  };
  EXPECT_FALSE(plated());
  // The desktop turns dark (the palette, as Qt 6.4 keeps it, does not), and
  // light again: each change shows at the next check.
  const std::string settings = folders.file("home/.config/gtk-3.0/settings.ini");
  std::filesystem::create_directories(folders.file("home/.config/gtk-3.0"));
  // The stream is a temporary that closes at the end of the statement, so the whole file is on
  // disk before the timer call reads it.
  std::ofstream(settings) << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  // Moving the clock alone changes nothing. The on_timer() call after it does the check, and 3000
  // is enough for one to be due.
  clock.advance(3000);
  host.on_timer();
  EXPECT_TRUE(plated());
  std::ofstream(settings) << "[Settings]\ngtk-application-prefer-dark-theme=0\n";
  clock.advance(3000);
  host.on_timer();
  EXPECT_FALSE(plated());
  QGuiApplication::setPalette(saved);
}

// The size depends on the screen, so only its range is checked: 16 to 128, both included.
TEST_F(QtTrayViews, TrayIconSizeFollowsTheScreen) {
  const TkxTrayIconAppearance a = current_tray_icon_appearance();
  EXPECT_GE(a.icon_size, 16);
  EXPECT_LE(a.icon_size, 128);
}

// Follows one phrase from typing in the grid to the applied configuration, back into the refilled
// grid, and out to an exported file. Codes lose their outer spaces and become lower case on the
// way.
TEST_F(QtTrayViews, CustomPhraseGridEditsReachTheForm) {
  TkxSettingsForm form(dialogs);
  TkxEngineConfig applied;
  TkxSettingsCallbacks callbacks;
  callbacks.on_apply = [&](const TkxEngineConfig& c, const TkxLogConfig&, bool, std::int32_t) { applied = c; };
  TkxEngineConfig config = default_engine_config();
  config.custom_phrases = {{u"aa", u"一"}};
  form.begin(config, default_log_config(), true, 0, callbacks);
  TkxQtSettingsWindow window(form, dialogs, *backend);
  window.show();
  ASSERT_TRUE(window.choose_item("SettingsNavigation", sp_custom_phrases));
  EXPECT_FALSE(window.enabled("Reset"));
  // One phrase gives two rows, because the grid keeps an empty row at the end for typing.
  ASSERT_EQ(window.row_count("CustomPhraseGrid"), 2);
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 1, 0, u" DZ "));
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 1, 1, u"地址"));
  EXPECT_TRUE(window.enabled("Apply"));
  // Row 1 still holds the untrimmed capitals, yet the notice names dz as repeated, so codes are
  // compared in their tidied form.
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 0, 0, u"dz"));
  EXPECT_EQ(window.text_of("CustomPhraseNotice"), u"快捷码“dz”重复：一键补全区只显示列表中的第一条。");
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 0, 0, u"aa"));
  ASSERT_TRUE(window.click("CustomPhraseAction0"));  // a new row after the filled last one
  EXPECT_EQ(window.row_count("CustomPhraseGrid"), 3);
  ASSERT_TRUE(window.click("Apply"));
  // The grid has three rows but only two phrases are applied: the empty row is left out.
  ASSERT_EQ(applied.custom_phrases.size(), 2u);
  EXPECT_EQ(applied.custom_phrases[1], (TkxCustomPhrase{u"dz", u"地址"}));
  EXPECT_EQ(window.cell_text("CustomPhraseGrid", 1, 0), u"dz");  // refilled in lower case
  EXPECT_EQ(window.row_count("CustomPhraseGrid"), 3);            // and the empty row again
  dialogs.save_path = u16(folders.file("out.json"));
  ASSERT_TRUE(window.click("CustomPhraseAction5"));
  EXPECT_EQ(read_file_bytes(folders.file("out.json")).value_or(""),
            "\xEF\xBB\xBF[[\"aa\",\"\\u4E00\"],[\"dz\",\"\\u5730\\u5740\"]]");
}

// The tray host over the real Qt views (offscreen): the widget shows with
// activity, a click on an item toggles it, a drag moves and saves the strip.
TEST_F(QtTrayViews, StatusWidgetClicksAndDragsReachTheTrayHost) {
  TkxManualClock clock;
  tray_testing::FakePipeClient client;
  std::unique_ptr<IkxTrayView> view = make_qt_tray_view(*backend, std::make_unique<FakeDialogs>(), u"1.0.0");
  std::unique_ptr<TkxTrayPopupMenu> menu = make_qt_tray_menu();
  TkxTrayHost host(*view, *menu, &client, clock, TkxTrayHostOptions{{}, u"{S}", u"1.0.0"});
  attach_qt_tray_view(*view, host);
  host.start();
  EXPECT_FALSE(view->status_widget_visible());
  // Activation and one poll of the engine state together bring the strip up. Starting the host
  // alone leaves it hidden.
  host.on_activation_event();
  host.poll_engine_state();
  ASSERT_TRUE(view->status_widget_visible());
  EXPECT_EQ(view->status_widget_width(), 286);

  // Full width sits at x 160..184 of the strip; a one-pixel jitter is a click.
  ASSERT_TRUE(qt_status_widget_mouse(*view, true, {170, 20}));
  ASSERT_TRUE(qt_status_widget_mouse(*view, false, {171, 20}));
  EXPECT_TRUE(host.m_engine_config.full_width_mode);
  EXPECT_TRUE(client.full_width);

  // A drag from the mode label moves the strip and toggles nothing.
  const TkxPoint before = view->status_widget_origin();
  ASSERT_TRUE(qt_status_widget_mouse(*view, true, {50, 20}));
  // The pointer moves by 6 and 3, past what counts as a click, so the origin shifts by exactly
  // that much and the mode under the press stays Chinese. The new origin must also be in the
  // configuration file.
  ASSERT_TRUE(qt_status_widget_mouse(*view, false, {56, 23}));
  EXPECT_EQ(host.m_engine_config.input_mode, im_chinese);
  EXPECT_EQ(view->status_widget_origin(), (TkxPoint{before.x + 6, before.y + 3}));
  TkxStatusWidgetPlacement saved;
  ASSERT_TRUE(read_status_widget_placement(default_config_path(), saved));
  EXPECT_EQ(saved.origin, view->status_widget_origin());

  // The scheme badge is no button.
  client.requests.clear();
  ASSERT_TRUE(qt_status_widget_mouse(*view, true, {130, 20}));
  ASSERT_TRUE(qt_status_widget_mouse(*view, false, {130, 20}));
  EXPECT_TRUE(client.actions().empty());
  host.on_deactivation_event();
  EXPECT_FALSE(view->status_widget_visible());
}

// Once a menu shows (over an application: once it holds the pointer), act on
// it; act must close it.
void when_tray_menu_shows(std::function<void(QMenu&)> act) {
  auto* poll = new QTimer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Runs every 10 ms inside the event loop of the call that shows the menu. It waits until a menu
  // is visible and either holds the pointer or is the active popup.
  QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
    QMenu* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) shown = m;
    // The pointer grab comes right after the menu shows.
    if (shown && QWidget::mouseGrabber() != shown && !QApplication::activePopupWidget() &&
        std::chrono::steady_clock::now() < deadline)
      shown = nullptr;
    if (!shown && std::chrono::steady_clock::now() < deadline) return;
    // Stopped before act runs, so the timer cannot fire again while act is at work. deleteLater()
    // leaves the timer, and the functor it owns, alive until this call has returned.
    poll->stop();
    poll->deleteLater();
    if (shown)
      act(*shown);
    else
      ADD_FAILURE() << "no menu showed";
  });
  poll->start(10);
}

// Sends the events straight to the menu, at a point in the menu's own coordinates, which may lie
// outside it. The release reports no button held, as Qt expects once the left one is up.
void press_tray_menu(QMenu& menu, QPoint at, bool release) {
  const QPoint global = menu.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&menu, &press);
  if (!release) return;
  QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&menu, &up);
}

// Over an application (a right click in the candidate window) the menu must
// not take the keyboard: the application would lose its focus, and its
// composition with it. From the notification area it is a popup that keys
// reach.
TEST_F(QtTrayViews, AMenuOverAnApplicationLeavesTheKeyboardThereAndClosesOnAClick) {
  std::unique_ptr<TkxTrayPopupMenu> menu = make_qt_tray_menu();
  menu->m_popup_owner = 1;
  int chosen = 0;
  TkxTrayMenuItem item;
  item.caption = u"设置";
  item.on_click = [&] { ++chosen; };
  menu->add_item(item);

  // Both start at the value that fails the checks below, so a menu that never showed cannot pass.
  bool took_keyboard = true, grabbed_pointer = false;
  when_tray_menu_shows([&](QMenu& shown) {
    took_keyboard = QApplication::activePopupWidget() != nullptr || QApplication::focusWidget() == &shown;
    grabbed_pointer = QWidget::mouseGrabber() == &shown;
    press_tray_menu(shown, QPoint(-20, -20), false);  // outside
  });
  menu->popup_over_application(100, 100);
  EXPECT_FALSE(took_keyboard);
  EXPECT_TRUE(grabbed_pointer);
  EXPECT_EQ(chosen, 0);
  // Closing must also give the pointer back, or later clicks would still go to the hidden menu.
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  when_tray_menu_shows([&](QMenu& shown) {
    ASSERT_FALSE(shown.actions().isEmpty());
    press_tray_menu(shown, shown.actionGeometry(shown.actions().front()).center(), true);
  });
  menu->popup_over_application(100, 100);
  EXPECT_EQ(chosen, 1);

  bool popup = false;
  when_tray_menu_shows([&](QMenu& shown) {
    popup = QApplication::activePopupWidget() == &shown;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&shown, &escape);
  });
  // The ordinary popup is the counterpart: it is the active popup and Esc closes it. The count
  // stays at 1, so closing that way chooses nothing.
  menu->popup(100, 100);
  EXPECT_TRUE(popup);
  EXPECT_EQ(chosen, 1);
}

}  // namespace
}  // namespace kx
