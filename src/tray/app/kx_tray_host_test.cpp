/*
 * Drives one TkxTrayHost through fake desktop, menu and pipe objects and checks what it shows,
 * sends and stores. Nothing runs in the background: time moves when a test advances the manual
 * clock, and the host sees it at the next on_timer or direct call. Modal work is scripted through
 * callbacks, so code in while_open or in_dialog runs while the host is still inside the menu or
 * the settings window. The configuration is a real file, so a test that needs special settings
 * writes them before start(), and saved values are checked by reading the file again.
 */
#include "engine/core/kx_engine_state.h"
#include "tray/app/kx_tray_host.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/kx_config.h"
#include "common/kx_config_file.h"
#include "common/kx_ini_file.h"
#include "platform/kx_file_ops.h"
#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::FakeMenu;
using tray_testing::FakePipeClient;
using tray_testing::FakeTrayView;
using tray_testing::TrayFolders;

class TrayHost : public ::testing::Test {
 protected:
  TrayHost() {
    config_path = u16(folders.file("appdata/VireluneIme/virelune_ime.ini"));
    std::filesystem::create_directories(folders.file("appdata/VireluneIme"));
  }
  // With with_session false the host gets an empty session id and therefore sends no requests at
  // all.
  void start(bool with_session = true) {
    menu.m_popup_owner = 0x42;
    host = std::make_unique<TkxTrayHost>(view, menu, &client, clock,
                                         TkxTrayHostOptions{config_path, with_session ? u"{S}" : u"", u"1.2.3"});
    host->start();
  }
  // Runs the 120 ms timer for the span.
  void run_for(std::uint64_t ms) {
    // The span is rounded up to whole ticks: 240 runs two, 5000 runs 42 and so covers 5040 ms.
    for (std::uint64_t t = 0; t < ms; t += 120) {
      clock.advance(120);
      host->on_timer();
    }
  }
  // Makes the widget wanted and shown: host active, input method active.
  void make_widget_shown() {
    client.active = true;
    host->on_activation_event();
    // Two ticks are 240 ms, enough to pass the 180 ms activation delay.
    run_for(240);
    ASSERT_TRUE(view.widget_visible);
  }
  // Opens the file anew on each call, so a check sees what the host has saved up to that moment.
  TkxIniFile ini() const { return TkxIniFile::open_utf8(config_path); }

  TrayFolders folders;
  std::u16string config_path;
  TkxManualClock clock{5000};
  FakeTrayView view;
  FakeMenu menu;
  FakePipeClient client;
  // Declared last so that it is destroyed first; the host keeps references to the view, menu,
  // client and clock above.
  std::unique_ptr<TkxTrayHost> host;
};

TEST_F(TrayHost, StartBuildsTheMenuAndShowsTheChineseState) {
  start();
  ASSERT_EQ(menu.m_items.size(), 14u);
  EXPECT_EQ(menu.m_items[host->m_item_version].caption, u"版本：1.2.3");
  EXPECT_FALSE(menu.m_items[host->m_item_version].enabled);
  EXPECT_EQ(menu.m_items[host->m_item_input_mode].caption, u"输入模式：中文");
  EXPECT_TRUE(menu.m_items[host->m_item_status_widget].checked);
  EXPECT_EQ(view.hint, u"Virelune IME (中文)");
  EXPECT_EQ(view.texts.mode, u"中");
  EXPECT_FALSE(view.widget_visible);  // the host has not reported activity yet
}

TEST_F(TrayHost, EighthFailedPollHidesTheWidgetAndASuccessBringsItBack) {
  start();
  make_widget_shown();
  client.host_up = false;
  // Seven failures in a row are tolerated, so a short outage of the host does not make the widget
  // flicker. The eighth clears m_engine_active and hides it.
  for (int i = 1; i <= 7; ++i) {
    host->poll_engine_state();
    EXPECT_TRUE(view.widget_visible) << i;
  }
  host->poll_engine_state();
  EXPECT_FALSE(view.widget_visible);
  EXPECT_FALSE(host->m_engine_active);
  client.host_up = true;
  host->on_activation_event();
  host->poll_engine_state();
  EXPECT_TRUE(view.widget_visible);
  // One line when the outage began and one when it ended.
  ASSERT_EQ(host->m_health_lines.size(), 2u);
  EXPECT_TRUE(starts_with(host->m_health_lines[0], u"Tray host IPC failed err=2 ("));
  EXPECT_TRUE(starts_with(host->m_health_lines[1], u"Tray host IPC recovered after 8 failed polls in "));
}

TEST_F(TrayHost, ActivationCancelledWithinItsDelayNeverCountsAsActive) {
  start();
  client.active = true;
  // The host already reports activity before the event arrives, which lets the widget show while
  // the activation is still pending.
  host->poll_engine_state();
  host->on_activation_event();
  EXPECT_TRUE(view.widget_visible);  // shown at once while pending
  // 100 ms is inside the 180 ms delay, so the deactivation below meets an activation that has not
  // taken effect and cancels it.
  clock.advance(100);
  host->on_timer();
  host->on_deactivation_event();
  EXPECT_FALSE(view.widget_visible);
  // Ten ticks are 1200 ms, well past both delays, so a cancelled activation that was still queued
  // would show up here.
  for (int i = 0; i < 10; ++i) {
    clock.advance(120);
    host->on_timer();
    EXPECT_FALSE(host->m_profile_active);
  }
  EXPECT_FALSE(view.widget_visible);
  EXPECT_FALSE(host->m_profile_inactive_pending);  // applied after its 360 ms
}

TEST_F(TrayHost, ActivationTakesEffectAfterItsDelay) {
  start();
  client.active = true;
  host->on_activation_event();
  // Pins the delay to the millisecond: at 179 ms the activation is still pending, at exactly 180
  // ms it counts.
  clock.advance(179);
  host->on_timer();
  EXPECT_FALSE(host->m_profile_active);
  clock.advance(1);
  host->on_timer();
  EXPECT_TRUE(host->m_profile_active);
  EXPECT_TRUE(view.widget_visible);
}

TEST_F(TrayHost, PollPaceFollowsActivityAndTheWidget) {
  start();
  client.active = false;
  run_for(1200);
  client.requests.clear();
  // Seven ticks are only 840 ms, so an idle poll falls on every eighth. The 80 ticks here hold ten
  // polls wherever the previous run left the rhythm.
  run_for(9600);
  // Every 900 ms while idle, on the timer's 120 ms grain: 960 ms apart.
  EXPECT_EQ(client.count(u"GET_ACTIVE"), 10);

  make_widget_shown();
  client.requests.clear();
  run_for(1200);
  EXPECT_EQ(client.count(u"GET_ACTIVE"), 10);  // every 120 ms while shown
}

TEST_F(TrayHost, SettingsRequestWhileTheMenuIsOpenWaitsForItToClose) {
  start();
  // Runs inside on_tray_icon_right_click, while the menu is still up. The settings window must not
  // open over it, so the request is only remembered in m_open_settings_pending.
  menu.while_open = [&] {
    host->on_open_settings_request();
    EXPECT_EQ(view.dialogs_run, 0);
    host->on_timer();  // the timer does nothing while the menu is open
  };
  host->on_tray_icon_right_click({5, 5});
  // Closing the menu turns the remembered request into one posted message and clears the flag. The
  // fake only counts the post, so the test delivers it by hand below.
  EXPECT_EQ(view.open_settings_posts, 1);
  EXPECT_FALSE(host->m_open_settings_pending);
  host->on_open_settings_request();  // the posted request arrives
  EXPECT_EQ(view.dialogs_run, 1);
}

TEST_F(TrayHost, SecondSettingsRequestWhileTheDialogRunsDoesNothing) {
  start();
  // The second request arrives from within the running window, as it would from a nested message
  // loop. m_settings_dialog_open turns it away and is cleared once the window returns.
  view.in_dialog = [&](TkxSettingsForm&) { host->on_open_settings_request(); };
  host->on_open_settings_request();
  EXPECT_EQ(view.dialogs_run, 1);
  EXPECT_FALSE(host->m_settings_dialog_open);
}

TEST_F(TrayHost, AnOutsideChangeOfTheFileIsReadWithinTheCheckInterval) {
  start();
  client.active = true;
  client.english = true;
  // The poll changes the mode in memory only; the file keeps Chinese, which is how the reload can
  // be recognised at the end.
  host->poll_engine_state();
  EXPECT_EQ(host->m_engine_config.input_mode, im_english);
  client.active = false;  // so that no poll brings the mode back at once
  host->poll_engine_state();
  {
    TkxConfigManager other(config_path, clmRequired);
    TkxEngineConfig c = other.load_engine_config();
    c.candidate_page_size = 5;
    other.save_engine_config(c);
  }
  // Make the change visible to a coarse file clock.
  std::filesystem::last_write_time(u8(config_path),
                                   std::filesystem::last_write_time(u8(config_path)) + std::chrono::seconds(2));
  // 13 ticks. The reload replaces the whole configuration in memory, so the polled English mode
  // gives way to the file's Chinese along with the new page size.
  run_for(1560);
  EXPECT_EQ(host->m_engine_config.candidate_page_size, 5);
  EXPECT_EQ(host->m_engine_config.input_mode, im_chinese);
}

TEST_F(TrayHost, ANewPanelGetsTheIconAgainWithinThreeSeconds) {
  start();
  // Lets the host settle on the first panel, so that only the change of the window value below can
  // cause another republish.
  run_for(240);
  const int before = view.republishes;
  view.taskbar = 0x200;
  run_for(3000);
  // Exactly one more over 25 ticks: once the new panel is remembered, the icon is not published
  // again.
  EXPECT_EQ(view.republishes, before + 1);
  EXPECT_EQ(host->m_tray_taskbar_window, 0x200u);
}

TEST_F(TrayHost, TogglesWriteTheFileAndTellTheHost) {
  start();
  client.requests.clear();
  host->toggle_full_width();
  EXPECT_EQ(client.actions(), (std::vector<std::u16string>{u"SET_STATE"}));
  EXPECT_TRUE(client.full_width);
  // The state is both saved and sent, so it survives a restart and takes effect at once.
  EXPECT_TRUE(TkxConfigManager(config_path, clmReadOnly).load_engine_config().full_width_mode);

  client.requests.clear();
  host->toggle_dictionary_variant();
  EXPECT_EQ(client.actions(), (std::vector<std::u16string>{u"SET_VARIANT"}));
  EXPECT_TRUE(client.traditional);
  // An accepted variant is not written by the tray: the host now runs traditional while the file
  // still says simplified.
  EXPECT_EQ(TkxConfigManager(config_path, clmReadOnly).load_engine_config().dictionary_variant, dv_simplified);

  // A refused variant falls back to the file and a reload.
  client.refuse_variant = true;
  client.requests.clear();
  // The previous toggle left traditional, so this one asks for simplified. When the host refuses,
  // the tray saves that value itself and has the host reload the file.
  host->toggle_dictionary_variant();
  EXPECT_EQ(client.actions(), (std::vector<std::u16string>{u"SET_VARIANT", u"RELOAD_CONFIG"}));
  EXPECT_EQ(TkxConfigManager(config_path, clmReadOnly).load_engine_config().dictionary_variant, dv_simplified);

  // Wubi mixed input has no variant toggle.
  host->m_engine_config.wubi_mixed = true;
  client.requests.clear();
  host->toggle_dictionary_variant();
  EXPECT_TRUE(client.actions().empty());
}

TEST_F(TrayHost, AppliedSettingsAreSavedAndReloadedByTheHost) {
  start();
  client.requests.clear();
  view.in_dialog = [&](TkxSettingsForm& form) {
    form.m_combo_candidate_page_size.index = 2;  // 5 items
    form.m_track_status_widget_transparency = 30;
    // The fields were set directly, without the form's change handlers, so the form is marked as
    // changed by hand before OK.
    form.mark_dirty();
    EXPECT_TRUE(form.on_ok_click());
  };
  host->show_settings_dialog();
  EXPECT_EQ(TkxConfigManager(config_path, clmReadOnly).load_engine_config().candidate_page_size, 5);
  EXPECT_EQ(ini().read_integer(u"ui", u"status_widget_transparency", -1), 30);
  const std::vector<std::u16string> actions = client.actions();
  // Stops before the indexing below could run past the end. The order matters: the host reloads
  // the saved file first and then receives the current state.
  ASSERT_GE(actions.size(), 2u);
  EXPECT_EQ(actions[0], u"RELOAD_CONFIG");
  EXPECT_EQ(actions[1], u"SET_STATE");
  EXPECT_EQ(view.alpha, status_widget_alpha(30));
}

TEST_F(TrayHost, DialogWordToolsGoThroughThePipe) {
  start();
  view.in_dialog = [&](TkxSettingsForm& form) {
    // Answers the confirmation question with yes; the last text is then the message about the
    // result.
    view.dialog_answers.answers = {true};
    form.clear_user_dictionary();
  };
  host->show_settings_dialog();
  EXPECT_EQ(client.count(u"CLEAR_USER_DICTIONARY"), 1);
  EXPECT_EQ(view.dialog_answers.last_text(), u"用户词库已清空，并已立即生效。");
  // Without a session id nothing is sent and the action fails.
  TkxTrayHost quiet(view, menu, &client, clock, TkxTrayHostOptions{config_path, u"", u""});
  quiet.start();
  client.requests.clear();
  view.in_dialog = [&](TkxSettingsForm& form) {
    view.dialog_answers.answers = {true};
    form.clear_user_dictionary();
  };
  quiet.show_settings_dialog();
  EXPECT_TRUE(client.requests.empty());
  EXPECT_EQ(view.dialog_answers.last_text(), u"清空用户词库失败，请稍后重试。");
}

TEST_F(TrayHost, WidgetPreviewsOnlyWhileTheDialogAsks) {
  start();
  make_widget_shown();
  view.in_dialog = [&](TkxSettingsForm& form) {
    EXPECT_FALSE(view.widget_visible);
    form.set_visible(true);
    form.select_page(sp_appearance);
    EXPECT_TRUE(view.widget_visible);
    form.m_track_status_widget_transparency = 90;
    form.on_transparency_change();
    // 26 of 255 is about a tenth opaque, the counterpart of 90 percent transparency.
    EXPECT_EQ(view.alpha, 26);
    form.on_cancel_click();
  };
  host->show_settings_dialog();
  EXPECT_EQ(view.alpha, 255);  // the saved transparency again
  EXPECT_TRUE(view.widget_visible);
}

// The settings window is an ordinary window here: the user may leave it open
// and type elsewhere; the widget then serves the typing as usual.
TEST_F(TrayHost, WidgetComesBackForTypingElsewhereWhileTheDialogIsOpen) {
  start();
  make_widget_shown();
  view.in_dialog = [&](TkxSettingsForm& form) {
    form.set_visible(true);
    EXPECT_FALSE(view.widget_visible);  // hidden over the dialog
    // From here on the window is open without the focus, so the activation that follows is treated
    // like typing in another program.
    host->on_settings_window_activation(false);
    client.active = true;
    host->on_activation_event();
    run_for(240);
    EXPECT_TRUE(view.widget_visible);
    host->on_settings_window_activation(true);
    EXPECT_FALSE(view.widget_visible);
    // The preview still shows it on the 外观 page, focused or not.
    form.select_page(sp_appearance);
    EXPECT_TRUE(view.widget_visible);
    host->on_settings_window_activation(false);
    EXPECT_TRUE(view.widget_visible);
    // Leaving the page ends the preview, so the focus rule decides again and hides the widget when
    // the window becomes active.
    form.select_page(sp_general);
    host->on_settings_window_activation(true);
    EXPECT_FALSE(view.widget_visible);
    form.on_cancel_click();
  };
  host->show_settings_dialog();
  EXPECT_TRUE(view.widget_visible);
}

TEST_F(TrayHost, JitterIsAClickAndTwoPixelsADrag) {
  start();
  make_widget_shown();
  const TkxPoint start_origin = view.origin;
  host->begin_status_drag(swi_full_width, {100, 100});
  host->end_status_drag({101, 99}, true);
  EXPECT_TRUE(host->m_engine_config.full_width_mode);
  // One pixel on each axis still counts as a click, yet the widget follows the cursor by that
  // pixel.
  EXPECT_EQ(view.origin, (TkxPoint{start_origin.x + 1, start_origin.y - 1}));

  host->begin_status_drag(swi_full_width, {100, 100});
  host->track_status_drag({102, 100});
  host->end_status_drag({102, 100}, true);
  EXPECT_TRUE(host->m_engine_config.full_width_mode);  // no second toggle
  // The drag starts from the origin the click left behind: 1 + 2 = 3 to the right, with the y
  // offset still at -1. Ending a drag saves the place.
  EXPECT_EQ(ini().read_integer(u"ui", u"status_widget_x", -1), start_origin.x + 3);
  EXPECT_EQ(ini().read_integer(u"ui", u"status_widget_y", -1), start_origin.y - 1);
}

TEST_F(TrayHost, EnglishModeIgnoresVariantAndPunctuationClicks) {
  start();
  // Set directly in memory, so the clicks are judged by the host's own copy of the mode without a
  // poll.
  host->m_engine_config.input_mode = im_english;
  client.requests.clear();
  host->status_widget_click(swi_dictionary_variant);
  host->status_widget_click(swi_punctuation);
  host->status_widget_click(swi_pinyin_scheme);
  EXPECT_TRUE(client.actions().empty());
  // Full width also applies to English text, so this click still goes through.
  host->status_widget_click(swi_full_width);
  EXPECT_EQ(client.actions(), (std::vector<std::u16string>{u"SET_STATE"}));
}

TEST_F(TrayHost, PlacementOnARemovedMonitorMovesToThePrimaryCornerAndIsSaved) {
  {
    TkxIniFile file = TkxIniFile::open_utf8(config_path);
    // No monitor of the fake desktop reaches x = 3000, so the saved place cannot be used.
    file.write_integer(u"ui", u"status_widget_x", 3000);
    file.write_integer(u"ui", u"status_widget_y", 200);
    file.write_integer(u"ui", u"status_widget_transparency", 120);
    ASSERT_TRUE(file.save());
  }
  start();
  // The bottom right corner of the work area, 12 pixels in from both edges: x = 1622 and y = 988
  // for a widget of 286 x 40.
  EXPECT_EQ(host->m_status_saved_origin, (TkxPoint{1920 - 286 - 12, 1040 - 40 - 12}));
  EXPECT_EQ(ini().read_integer(u"ui", u"status_widget_x", -1), 1920 - 286 - 12);
  EXPECT_EQ(view.alpha, 26);
  // The stored 120 is limited to 90, so the widget can never become fully invisible.
  EXPECT_EQ(host->m_status_widget_transparency, 90);
}

TEST_F(TrayHost, MenuItemHidesTheWidgetAndSavesTheChoice) {
  start();
  make_widget_shown();
  // Commands are item indexes plus one, because 0 means that the menu closed without a choice.
  menu.command = host->m_item_status_widget + 1;
  host->on_tray_icon_right_click({1, 1});
  EXPECT_FALSE(view.widget_visible);
  EXPECT_FALSE(ini().read_bool(u"ui", u"status_widget_visible", true));
  host->on_status_form_close();
  EXPECT_FALSE(menu.m_items[host->m_item_status_widget].checked);
}

TEST_F(TrayHost, ExitSavesThePlacementAndQuits) {
  start();
  menu.command = host->m_item_exit + 1;
  host->on_tray_icon_right_click({1, 1});
  EXPECT_TRUE(view.quit_called);
  // The place is stored although the widget was never shown or moved in this run.
  EXPECT_TRUE(ini().value_exists(u"ui", u"status_widget_x"));
}

TEST_F(TrayHost, WithoutASessionIdNothingIsSent) {
  start(false);
  // Long enough for several idle polls, each of which would leave a request behind.
  run_for(5000);
  host->toggle_input_mode();
  EXPECT_TRUE(client.requests.empty());
  EXPECT_FALSE(view.widget_visible);
}

TEST_F(TrayHost, WithLoggingOnTheMenuTraceAndOutagesAreLogged) {
  const std::string log_path = folders.file("tray.log");
  {
    // Written before start(), which reads the logging settings together with the rest of the
    // configuration.
    TkxConfigManager m(config_path, clmRequired);
    TkxLogConfig log = m.load_log_config();
    log.enabled = true;
    log.level = ll_info;
    log.log_path = u16(log_path);
    m.save_log_config(log);
  }
  start();
  menu.command = 0;
  host->on_tray_icon_right_click({7, 8});
  client.host_up = false;
  // A single failed poll is enough for the warning; the log does not wait for the eighth failure
  // that hides the widget.
  host->poll_engine_state();
  const std::string text = read_file_bytes(log_path).value_or("");
  // The match stops at "pid=" because the process number differs from run to run.
  EXPECT_NE(text.find("[INFO] Tray menu ready version=1.2.3 pid="), std::string::npos) << text;
  EXPECT_NE(text.find("[INFO] Tray menu begin x=7 y=8 capture=0000000000000000 pid="), std::string::npos);
  EXPECT_NE(text.find(" dpi=96 screen=1920x1080"), std::string::npos);
  EXPECT_NE(text.find("[INFO] Tray menu close command=0 pid="), std::string::npos);
  EXPECT_NE(text.find("[WARN] Tray host IPC failed err=2 ("), std::string::npos);
}

}  // namespace
}  // namespace kx
