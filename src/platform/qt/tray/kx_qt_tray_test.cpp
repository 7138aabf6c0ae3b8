/*
 * Drives the Qt tray views through their public functions and checks what comes out: applied
 * configs, widget texts, files and pixels. The settings tests start a form with begin, build the
 * window over it, work the controls by object name, and read results from the callback or the
 * widgets. The picture tests render at fixed sizes and compare colours. The last test puts a tray
 * host over real views, with a fake pipe client, and feeds it mouse events. The fixture supplies
 * the folders, drawing backend and fake dialogs, which outlive everything a test body creates.
 */
#include "platform/qt/tray/kx_qt_tray.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <gtest/gtest.h>

#include "common/kx_config.h"
#include "common/kx_log.h"
#include "platform/kx_file_ops.h"
#include "platform/qt/kx_qt_drawing.h"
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
  // A fatal failure in SetUp makes googletest skip the test body, so the tests can dereference
  // backend without checking it again.
  void SetUp() override {
    backend = make_qt_drawing_backend();
    ASSERT_TRUE(backend);
  }
  // Reading a saved PNG back through the same backend lets a test check pixels in a picture it
  // only got as a file.
  std::unique_ptr<IkxImage> load(const std::string& path) { return backend->load_png(path); }

  TrayFolders folders;
  std::unique_ptr<IkxDrawingBackend> backend;
  FakeDialogs dialogs;
};

// The real widgets drive the form: a choice, the Apply button, a failed
// check shown in a warning box, and the change mark on the Apply button.
TEST_F(QtTrayViews, SettingsWindowAppliesWhatTheWidgetsShow) {
  TkxSettingsForm form(dialogs);
  // Counts calls of on_apply, so the test can tell an accepted Apply or Ok from a refused one.
  int applies = 0;
  TkxEngineConfig applied;
  TkxSettingsCallbacks callbacks;
  callbacks.on_apply = [&](const TkxEngineConfig& c, const TkxLogConfig&, bool, std::int32_t) {
    ++applies;
    applied = c;
  };
  form.begin(default_engine_config(), default_log_config(), true, 0, callbacks);
  TkxQtSettingsWindow window(form, dialogs, *backend);
  window.show();
  // Nothing has changed since begin, so there is nothing to apply. The choice below enables the
  // button and a successful Apply disables it again.
  EXPECT_FALSE(window.enabled("Apply"));
  EXPECT_EQ(window.text_of("InputScheme"), u"全拼");
  // Controls are chosen by list index, so the order of the entries matters: index 2 has to arrive
  // in the config as pis_xiaohe_shuangpin.
  ASSERT_TRUE(window.choose_item("InputScheme", 2));
  EXPECT_TRUE(window.enabled("Apply"));
  ASSERT_TRUE(window.click("Apply"));
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(applied.pinyin_input_scheme, pis_xiaohe_shuangpin);
  EXPECT_FALSE(window.enabled("Apply"));

  // Wubi mixed input switches traditional input back, in the widgets too.
  ASSERT_TRUE(window.choose_item("InputMode", 1));
  // Index 8 is the Wubi mixed entry, as applied.wubi_mixed confirms at the end. Choosing it also
  // changes InputMode, which was set just before, and enables WubiContextOrder.
  ASSERT_TRUE(window.choose_item("InputScheme", 8));
  EXPECT_EQ(window.text_of("InputMode"), u"简体中文输入");
  EXPECT_TRUE(window.enabled("WubiContextOrder"));

  ASSERT_TRUE(window.set_checked("SettingsLoggingEnabled", true));
  // 63 and 64 lie on either side of the lower limit. With 63, Ok shows the warning and leaves the
  // window open; with 64 it applies and closes.
  ASSERT_TRUE(window.set_text("SettingsLogMaxSize", u"63"));
  ASSERT_TRUE(window.click("Ok"));
  EXPECT_FALSE(window.closed());
  EXPECT_EQ(dialogs.last_text(), u"日志大小上限不能小于 64。");
  ASSERT_TRUE(window.set_text("SettingsLogMaxSize", u"64"));
  ASSERT_TRUE(window.click("Ok"));
  EXPECT_TRUE(window.closed());
  // One call came from Apply and one from the second Ok; the refused Ok must not have reached the
  // callback.
  EXPECT_EQ(applies, 2);
  EXPECT_TRUE(applied.wubi_mixed);
}

TEST_F(QtTrayViews, SettingsWindowPreviewShowsTheSamplePage) {
  TkxSettingsForm form(dialogs);
  form.begin(default_engine_config(), default_log_config(), true, 0, {});
  TkxQtSettingsWindow window(form, dialogs, *backend);
  window.show();
  // The page constant doubles as the index in the navigation list, so the two orders have to
  // agree.
  ASSERT_TRUE(window.choose_item("SettingsNavigation", sp_appearance));
  EXPECT_EQ(form.m_active_page, sp_appearance);
  // The slider holds a position, not a size: position 9 stands for font size 16.
  ASSERT_TRUE(window.set_slider("CandidateFontSize", 9));
  EXPECT_EQ(form.selected_font_size(), 16);
  const std::string preview = ::testing::TempDir() + "settings_preview.png";
  ASSERT_TRUE(window.grab_preview_png(preview));
  std::unique_ptr<IkxImage> image = load(preview);
  ASSERT_TRUE(image);
  // The rounded frame's fill, and somewhere the candidate window's own pixels.
  bool other = false;
  // Samples every second pixel from x = 30 to the middle, and both loops stop at the first hit.
  // The mask drops alpha, so only the colour is compared with the three excluded ones.
  for (int y = 0; y < image->height() && !other; y += 2)
    for (int x = 30; x < image->width() / 2 && !other; x += 2) {
      const std::uint32_t p = image->pixel(x, y) & 0xFFFFFF;
      other = p != 0xF3F5F8 && p != 0xFFFFFF && p != 0xE0E4EB;
    }
  EXPECT_TRUE(other);
  EXPECT_TRUE(window.grab_png(::testing::TempDir() + "settings_appearance.png"));
}

TEST_F(QtTrayViews, StatusWidgetStripInBothModes) {
  TkxEngineConfig c = default_engine_config();
  std::unique_ptr<IkxImage> chinese = render_status_widget(*backend, status_widget_texts(c), 96);
  c.input_mode = im_english;
  std::unique_ptr<IkxImage> english = render_status_widget(*backend, status_widget_texts(c), 96);
  ASSERT_EQ(chinese->width(), 286);
  ASSERT_EQ(chinese->height(), 40);
  // pixel answers alpha in the top byte, then red, green and blue, so these values also require
  // the strip to be opaque here.
  EXPECT_EQ(chinese->pixel(0, 0), 0xFFBEC4CCu);  // frame
  EXPECT_EQ(chinese->pixel(5, 20), 0xFFE2E7EDu);  // panel
  chinese->save_png(::testing::TempDir() + "status_widget_chinese.png");
  english->save_png(::testing::TempDir() + "status_widget_english.png");
  // Each comparison adds 0 or 1. More than 20 of the 286 x 40 = 11440 pixels must differ, so the
  // mode has to be visible in the strip.
  int differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 286; ++x) differing += chinese->pixel(x, y) != english->pixel(x, y);
  EXPECT_GT(differing, 20);
  // The strip scales with the dpi: 144 / 96 = 1.5, and 286 x 1.5 = 429.
  EXPECT_EQ(render_status_widget(*backend, status_widget_texts(c), 144)->width(), 429);
}

// Light panel: the program's own icon; dark panel: the mark on its plate.
TEST_F(QtTrayViews, TrayIconInLightAndDarkPanels) {
  std::shared_ptr<IkxImage> program_icon = backend->make_image(16, 16);
  program_icon->canvas().fill_rect({0, 0, 16, 16}, 0x1E90FF);
  std::shared_ptr<IkxImage> mark = backend->make_image(32, 32);
  // The first four rows and columns stay transparent, so the plate can show through around the
  // mark.
  mark->canvas().clear_transparent();
  mark->canvas().fill_rect({4, 4, 28, 28}, 0x8338EC);
  // The callback uses mark and the backend by reference. Both are declared before the theme and so
  // outlive it.
  TkxTrayIconTheme theme(program_icon, [&](std::int32_t size) { return render_backplate_icon(*backend, mark.get(), size); });
  ASSERT_TRUE(theme.refresh({wants_icon_backplate(1, false, 0xF0F0F0), 16}));
  EXPECT_EQ(theme.icon()->pixel(0, 0), 0xFF1E90FFu);
  theme.icon()->save_png(::testing::TempDir() + "tray_icon_light.png");
  // Only the first argument of wants_icon_backplate differs from the call above; with the same
  // colour, 0 asks for the plate where 1 did not.
  ASSERT_TRUE(theme.refresh({wants_icon_backplate(0, false, 0xF0F0F0), 32}));
  // Three probes tell the layers apart: the corner lies outside the plate and is transparent, the
  // top middle shows the plate, and the centre shows the mark.
  EXPECT_EQ(theme.icon()->pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(theme.icon()->pixel(16, 1), 0xFFCCE5EBu);
  EXPECT_EQ(theme.icon()->pixel(16, 16), 0xFF8338ECu);
  theme.icon()->save_png(::testing::TempDir() + "tray_icon_dark.png");
}

// The real view: the shipped program icon on a light palette, the shipped
// mark on its plate when the palette's buttons are dark, and back.
TEST_F(QtTrayViews, TrayIconFollowsThePalettesButtonColour) {
  // The palette belongs to the whole application. The saved one is the base for both test
  // palettes, which change only the Button colour, and the last line puts it back.
  const QPalette saved = QGuiApplication::palette();
  // Counts opaque pixels whose colour lies less than 6 from the wanted one, by squared distance.
  // Differences of 3, 4 and 3 give 34 and count; 4, 4 and 2 give 36 and do not. Partly transparent
  // edge pixels are left out.
  auto count_near = [](const IkxImage& image, TkxColor wanted) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const std::uint32_t p = image.pixel(x, y);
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
  // The same view is used throughout, so this checks that a live icon changes over, not just that
  // a new view starts out right.
  view->refresh_tray_theme();
  icon = qt_tray_icon_picture(*view, *backend, 32);
  ASSERT_TRUE(icon);
  icon->save_png(::testing::TempDir() + "tray_icon_themed_dark.png");
  EXPECT_GT(count_near(*icon, kx_tray_backplate_color), 100);
  EXPECT_LT(count_near(*icon, 0x3276FF), 200);

  QGuiApplication::setPalette(light);
  view->refresh_tray_theme();
  EXPECT_EQ(count_near(*qt_tray_icon_picture(*view, *backend, 32), kx_tray_backplate_color), 0);
  QGuiApplication::setPalette(saved);
}

TEST_F(QtTrayViews, TrayIconSizeFollowsTheScreen) {
  const TkxTrayIconAppearance a = current_tray_icon_appearance();
  // The size depends on the screen the test runs on, so only its range can be checked.
  EXPECT_GE(a.icon_size, 16);
  EXPECT_LE(a.icon_size, 128);
}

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
  // One phrase gives two rows, because an empty row for typing follows the last phrase. The edits
  // below fill that row.
  ASSERT_EQ(window.row_count("CustomPhraseGrid"), 2);
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 1, 0, u" DZ "));
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 1, 1, u"地址"));
  EXPECT_TRUE(window.enabled("Apply"));
  // Row 1 was typed as " DZ ", so the duplicate check has to ignore case and outer spaces before
  // anything is applied. Row 0 then goes back to "aa", leaving two distinct codes to apply.
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 0, 0, u"dz"));
  EXPECT_EQ(window.text_of("CustomPhraseNotice"), u"快捷码“dz”重复：一键补全区只显示列表中的第一条。");
  ASSERT_TRUE(window.set_cell("CustomPhraseGrid", 0, 0, u"aa"));
  ASSERT_TRUE(window.click("CustomPhraseAction0"));  // a new row after the filled last one
  EXPECT_EQ(window.row_count("CustomPhraseGrid"), 3);
  ASSERT_TRUE(window.click("Apply"));
  // The grid has three rows at this point; the empty one must not become a phrase.
  ASSERT_EQ(applied.custom_phrases.size(), 2u);
  EXPECT_EQ(applied.custom_phrases[1], (TkxCustomPhrase{u"dz", u"地址"}));
  EXPECT_EQ(window.cell_text("CustomPhraseGrid", 1, 0), u"dz");  // refilled in lower case
  EXPECT_EQ(window.row_count("CustomPhraseGrid"), 3);             // and the empty row again
  // The fake dialogs answer the export's file question with this path, so it must be set before
  // the click.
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
  // The host works on the view, menu, client and clock it is given, so it is declared after them
  // and destroyed first.
  TkxTrayHost host(*view, *menu, &client, clock, TkxTrayHostOptions{{}, u"{S}", u"1.0.0"});
  attach_qt_tray_view(*view, host);
  host.start();
  EXPECT_FALSE(view->status_widget_visible());
  host.on_activation_event();
  host.poll_engine_state();
  ASSERT_TRUE(view->status_widget_visible());
  EXPECT_EQ(view->status_widget_width(), 286);

  // Full width sits at x 160..184 of the strip; a one-pixel jitter is a click.
  ASSERT_TRUE(qt_status_widget_mouse(*view, true, {170, 20}));
  ASSERT_TRUE(qt_status_widget_mouse(*view, false, {171, 20}));
  // The toggle has to show in the host's own config and also reach the client.
  EXPECT_TRUE(host.m_engine_config.full_width_mode);
  EXPECT_TRUE(client.full_width);

  // A drag from the mode label moves the strip and toggles nothing.
  const TkxPoint before = view->status_widget_origin();
  // Moving by (6, 3) counts as a drag, and the strip's origin shifts by the same amount.
  ASSERT_TRUE(qt_status_widget_mouse(*view, true, {50, 20}));
  ASSERT_TRUE(qt_status_widget_mouse(*view, false, {56, 23}));
  EXPECT_EQ(host.m_engine_config.input_mode, im_chinese);
  EXPECT_EQ(view->status_widget_origin(), (TkxPoint{before.x + 6, before.y + 3}));
  TkxStatusWidgetPlacement saved;
  // The placement is read back from the config file while the host still runs, so the release
  // itself must have saved it.
  ASSERT_TRUE(read_status_widget_placement(default_config_path(), saved));
  EXPECT_EQ(saved.origin, view->status_widget_origin());

  // The scheme badge is no button.
  client.requests.clear();
  ASSERT_TRUE(qt_status_widget_mouse(*view, true, {130, 20}));
  ASSERT_TRUE(qt_status_widget_mouse(*view, false, {130, 20}));
  EXPECT_TRUE(client.actions().empty());
  // Unlike showing the widget above, hiding it takes no further poll.
  host.on_deactivation_event();
  EXPECT_FALSE(view->status_widget_visible());
}

}  // namespace
}  // namespace kx
