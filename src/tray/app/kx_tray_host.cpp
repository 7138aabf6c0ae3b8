/*
 * Keeps a tray icon, its menu and a floating status widget in step with the engine host and the
 * configuration file. on_timer drives the inward path: it polls the host over IPC, compares the
 * file's write time and settles delayed profile changes, and the values read land in
 * m_engine_config, from which refresh_tray_state updates the display. User actions go the other
 * way, changing m_engine_config first and then the file or the host, and polling afterwards. start
 * has to run before the other calls, since it builds the menu whose item indexes they use. While
 * menu_tracking() holds, timer work and polling are skipped, and on_tray_menu_closed makes them
 * due again.
 */
#include "tray/app/kx_tray_host.h"

#include <algorithm>
#include <climits>

#include "common/kx_config.h"
#include "common/kx_config_paths.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_process.h"
#include "common/kx_logger.h"

namespace kx {

namespace {

constexpr std::uint64_t kThemeCheckMs = 3000;
constexpr std::uint64_t kDeactivationDelayMs = 360;
constexpr std::uint64_t kActivationDelayMs = 180;
constexpr std::uint64_t kConfigCheckMs = 1500;
constexpr std::uint64_t kVariantPollMs = 320;
constexpr std::int32_t kInactiveAfterFailures = 7;

// A tick of 0 means "due now", which is why other methods zero a tick field to force a check at
// the next timer call. Otherwise a tick of 1000 with an interval of 320 is due from 1320 on.
bool due(std::uint64_t tick, std::uint64_t now, std::uint64_t interval) { return tick == 0 || now - tick >= interval; }

// Code 13 is also what report_ipc_health substitutes when the client has recorded no error.
// Unlisted codes are not lost, because the caller logs the number beside this text.
std::u16string pipe_error_text(std::uint32_t error) {
  switch (error) {
    case 2: return u"the engine host's pipe is absent";
    case 13: return u"unusable reply";
    case 109: return u"the pipe was closed";
    case 231: return u"all pipe instances are busy";
    case 1460: return u"the request timed out";
    default: return u"pipe error";
  }
}

}  // namespace

// The client may be null; the code that talks to the host tests for it. The default configurations
// give the object usable values until start loads the file, and they remain in use if that load
// fails.
TkxTrayHost::TkxTrayHost(IkxTrayView& view, TkxTrayPopupMenu& menu, TkxIpcClient* client, IkxClock& clock,
                         TkxTrayHostOptions options)
    : m_view(view), m_menu(menu), m_client(client), m_clock(clock) {
  m_config_path = options.config_path.empty() ? default_config_path() : options.config_path;
  m_session_id = std::move(options.session_id);
  m_product_version = std::move(options.version);
  m_engine_config = default_engine_config();
  m_log_config = default_log_config();
  m_host_ipc_health.reset();
}

// The order matters: load_config and read_status_widget_placement write to menu items by index, so
// the menu is built first. The "ready" line follows load_config because the log settings come from
// there.
void TkxTrayHost::start() {
  build_tray_menu();
  m_view.set_tray_icon(tik_simplified);
  m_tray_hint = u"Virelune IME (中文)";
  m_view.set_tray_hint(m_tray_hint);
  m_view.refresh_tray_theme();
  if (m_view.republish_tray_icon()) m_tray_taskbar_window = m_view.taskbar_window();
  load_config();
  log_tray_event(u"ready version=" + m_product_version);
  read_status_widget_placement();
}

// ---- menu ----

std::u16string TkxTrayHost::version_menu_caption() const {
  return u"版本：" + (trim_view(m_product_version).empty() ? std::u16string(u"未知") : m_product_version);
}

// The stored indexes stay valid only as long as no item is inserted or removed in front of them.
// The callbacks capture this, so the menu must not fire them after the host object is gone.
void TkxTrayHost::build_tray_menu() {
  m_menu.m_items.clear();
  auto add = [this](std::u16string caption, std::function<void()> click) {
    TkxTrayMenuItem item;
    item.caption = std::move(caption);
    item.on_click = std::move(click);
    if (item.separator()) item.enabled = false;
    // Takes the result of add_item as the new item count, so the first item after the clear gets
    // index 0.
    return m_menu.add_item(std::move(item)) - 1;
  };
  m_item_input_mode = add(u"输入模式：中文", [this] { toggle_input_mode(); });
  m_item_dictionary_variant = add(u"词库：简体中文", [this] { toggle_dictionary_variant(); });
  m_item_full_width = add(u"全角模式", [this] { toggle_full_width(); });
  m_item_punct_mode = add(u"中文标点", [this] { toggle_punctuation(); });
  m_item_status_widget = add(u"显示状态浮窗", [this] { toggle_status_widget_item(); });
  m_menu.m_items[m_item_full_width].checkable = true;
  m_menu.m_items[m_item_punct_mode].checkable = true;
  m_menu.m_items[m_item_status_widget].checkable = true;
  m_menu.m_items[m_item_status_widget].checked = true;
  add(u"-", nullptr);
  m_item_open_config = add(u"设置...", [this] { open_settings_item(); });
  m_item_reload = add(u"重新加载配置", [this] { reload_config_item(); });
  add(u"-", nullptr);
  std::u16string host = kx_product_web_address;
  // Shows the address without its scheme and without one trailing slash; the click still opens the
  // full constant.
  if (const std::size_t at = host.find(u"://"); at != std::u16string::npos) host = host.substr(at + 3);
  if (!host.empty() && host.back() == u'/') host.pop_back();
  m_item_website = add(host, [this] { m_view.dialogs().open_with_shell(kx_product_web_address); });
  add(u"-", nullptr);
  m_item_version = add(version_menu_caption(), nullptr);
  m_menu.m_items[m_item_version].enabled = false;
  add(u"-", nullptr);
  m_item_exit = add(u"退出", [this] { exit_item(); });
  m_menu.m_on_popup = [this] { m_view.hide_status_hint(); };
  m_menu.m_on_closed = [this] { on_tray_menu_closed(); };
  m_menu.m_on_trace = [this](const std::u16string& line) { log_tray_event(line); };
  m_view.menu_changed();
}

void TkxTrayHost::on_tray_icon_right_click(TkxPoint cursor) { m_menu.popup(cursor.x, cursor.y); }

void TkxTrayHost::show_tray_menu_at_cursor(TkxPoint cursor) { m_menu.popup_over_application(cursor.x, cursor.y); }

// Timer work stood still while the menu was open, so the zeroed ticks make the state poll, the
// style refresh and the config check due at the next timer call. A settings request that arrived
// meanwhile is posted through the view, with its flag cleared first so that it is served once.
void TkxTrayHost::on_tray_menu_closed() {
  m_last_state_poll_tick = 0;
  m_last_style_refresh_tick = 0;
  m_last_config_poll_tick = 0;
  request_status_metrics_refresh();
  if (m_open_settings_pending) {
    m_open_settings_pending = false;
    m_view.post_open_settings();
  }
}

// ---- events ----

void TkxTrayHost::on_settings_window_activation(bool active) {
  if (!m_settings_dialog_open || m_settings_window_active == active) return;
  m_settings_window_active = active;
  update_status_widget_visibility();
}

// Records the activation as pending; on_timer confirms it after 180 ms. The two pending flags
// exclude each other, so the later event wins: a deactivation at 1000 followed by an activation at
// 1100 leaves just the activation, confirmed from 1280 on. The widget need not wait for that,
// since the visibility rule accepts the pending flag.
void TkxTrayHost::on_activation_event() {
  m_profile_event_seen = true;
  m_profile_inactive_pending = false;
  m_last_profile_inactive_tick = 0;
  m_profile_active_pending = true;
  m_last_profile_activate_tick = m_clock.now_ms();
  m_last_variant_poll_tick = 0;
  update_status_widget_visibility();
}

// The flags are set before the poll because the poll can itself update the visibility and must
// find the new state. The last call is still needed, as a poll that finds no change updates
// nothing. on_timer polls once more after 360 ms.
void TkxTrayHost::on_deactivation_event() {
  m_profile_event_seen = true;
  m_profile_active_pending = false;
  m_last_profile_activate_tick = 0;
  m_profile_inactive_pending = true;
  m_last_profile_inactive_tick = m_clock.now_ms();
  m_profile_active = false;
  m_last_variant_poll_tick = 0;
  m_last_state_poll_tick = 0;
  poll_engine_state();
  update_status_widget_visibility();
}

// With the menu open the request is just remembered; several requests collapse into one flag,
// which on_tray_menu_closed serves.
void TkxTrayHost::on_open_settings_request() {
  if (menu_tracking())
    m_open_settings_pending = true;
  else
    show_settings_dialog();
}

// The flag stays set until on_metrics_refresh runs, so repeated requests lead to a single posted
// refresh.
void TkxTrayHost::request_status_metrics_refresh() {
  if (m_status_metrics_refresh_pending) return;
  m_status_metrics_refresh_pending = true;
  m_view.post_metrics_refresh();
}

// The flag is cleared even when the menu blocks the work, otherwise later requests would be
// swallowed. In that case the zeroed tick leaves the refresh to on_timer.
void TkxTrayHost::on_metrics_refresh() {
  m_status_metrics_refresh_pending = false;
  if (menu_tracking()) {
    m_last_style_refresh_tick = 0;
    return;
  }
  m_view.apply_status_widget_metrics();
  remember_status_widget_origin();
  m_last_style_refresh_tick = m_clock.now_ms();
}

void TkxTrayHost::on_timer() {
  if (menu_tracking()) return;
  const std::uint64_t now = m_clock.now_ms();
  if (due(m_last_tray_theme_check_tick, now, kThemeCheckMs)) {
    // A different taskbar window means the icon has to be published again, for instance after the
    // shell restarted. If publishing fails, 0 is stored, which differs from a real window, so the
    // next check three seconds later tries again.
    m_view.refresh_tray_theme();
    if (m_view.taskbar_window() != m_tray_taskbar_window)
      m_tray_taskbar_window = m_view.republish_tray_icon() ? m_view.taskbar_window() : 0;
    m_last_tray_theme_check_tick = now;
  }
  // The zeroed variant tick makes this poll ask for the variant as well, and the zeroed state tick
  // makes the regular poll further down due in the same call.
  if (m_profile_inactive_pending && now - m_last_profile_inactive_tick >= kDeactivationDelayMs) {
    m_profile_inactive_pending = false;
    m_last_profile_inactive_tick = 0;
    m_last_variant_poll_tick = 0;
    m_last_state_poll_tick = 0;
    poll_engine_state();
    m_profile_active = false;
    update_status_widget_visibility();
  }
  // m_profile_active is set before the poll on purpose: with the pending flag already cleared, an
  // "inactive" answer from the host sets it back to false. Setting it after the poll would
  // override the host's answer.
  if (m_profile_active_pending && now - m_last_profile_activate_tick >= kActivationDelayMs) {
    m_profile_active_pending = false;
    m_profile_inactive_pending = false;
    m_profile_active = true;
    m_last_profile_inactive_tick = 0;
    m_last_state_poll_tick = 0;
    poll_engine_state();
    update_status_widget_visibility();
  }
  // Polling speed follows what the user can see: 120 ms while the widget is visible or a profile
  // change is pending, 320 ms while the engine is active without the widget, 900 ms when idle.
  std::uint64_t style_interval = 3000;
  std::uint64_t poll_interval = 900;
  if (m_profile_active_pending || m_profile_inactive_pending || m_view.status_widget_visible()) {
    style_interval = 1500;
    poll_interval = 120;
  } else if (m_engine_active) {
    style_interval = 1500;
    poll_interval = 320;
  }
  if (due(m_last_style_refresh_tick, now, style_interval)) {
    if (m_view.status_widget_visible()) m_view.apply_status_widget_metrics();
    m_last_style_refresh_tick = now;
  }
  if (due(m_last_config_poll_tick, now, kConfigCheckMs)) {
    // Compares for inequality, not for a newer time, so a file replaced by an older copy is loaded
    // too.
    if (config_write_time() != m_last_write_time) load_config();
    m_last_config_poll_tick = now;
  }
  if (due(m_last_state_poll_tick, now, poll_interval)) {
    poll_engine_state();
    m_last_state_poll_tick = now;
  }
}

// ---- the host's state ----

void TkxTrayHost::poll_engine_state() {
  if (menu_tracking() || !have_client()) return;
  bool active = false;
  if (!m_client->get_active(m_session_id, active)) {
    report_ipc_health(false);
    if (m_active_sync_fail_count < INT_MAX) ++m_active_sync_fail_count;
    // The count was raised just above, so with a limit of 7 the eighth failed poll in a row is the
    // first to mark the engine inactive. One successful get_active starts the count again at 0.
    if (m_engine_active && m_active_sync_fail_count > kInactiveAfterFailures) {
      m_engine_active = false;
      update_status_widget_visibility();
    }
    return;
  }
  report_ipc_health(true);
  m_active_sync_fail_count = 0;
  // During the activation delay an "inactive" answer does not clear the profile flag, because the
  // host may not have caught up yet. on_timer polls again when the delay is over.
  if (!active && !m_profile_active_pending) m_profile_active = false;
  if (active != m_engine_active) {
    m_engine_active = active;
    update_status_widget_visibility();
  }
  if (!m_engine_active) return;
  TkxInputMode mode = im_chinese;
  bool full_width = false;
  bool punctuation = true;
  if (!m_client->get_state(m_session_id, mode, full_width, punctuation)) return;
  TkxDictionaryVariant variant = m_engine_config.dictionary_variant;
  const std::uint64_t now = m_clock.now_ms();
  // The variant is asked for less often than the rest. With polls at 1000, 1120, 1240 and 1360, it
  // is requested at 1000 and 1360; in between, and after a failed request, the stored value stands
  // in and so does not count as a change.
  if (due(m_last_variant_poll_tick, now, kVariantPollMs)) {
    TkxDictionaryVariant asked = variant;
    if (m_client->get_dictionary_variant(m_session_id, asked)) variant = asked;
    m_last_variant_poll_tick = now;
  }
  if (mode != m_engine_config.input_mode || full_width != m_engine_config.full_width_mode ||
      punctuation != m_engine_config.punctuation_full_width || variant != m_engine_config.dictionary_variant) {
    // The host's values go into the copy in memory without saving the configuration, unlike in the
    // toggle methods.
    m_engine_config.input_mode = mode;
    m_engine_config.full_width_mode = full_width;
    m_engine_config.punctuation_full_width = punctuation;
    m_engine_config.dictionary_variant = variant;
    refresh_tray_state();
  }
}

// Feeds each poll result to m_host_ipc_health, which decides what is worth a line; results without
// one of the three events end at the default case.
void TkxTrayHost::report_ipc_health(bool succeeded) {
  std::uint32_t error = 0;
  if (!succeeded) {
    error = m_client ? m_client->last_error() : 0;
    if (error == 0) error = 13;
  }
  TkxIpcHealthReport report;
  m_host_ipc_health.record_result(report, succeeded, error, m_clock.now_ms());
  std::u16string line;
  switch (report.event) {
    case ihe_recovered:
      line = u"Tray host IPC recovered after " + int_to_text(report.failures) + u" failed polls in " +
             int_to_text(std::int64_t(report.duration_ms)) + u" ms (last err=" + int_to_text(report.error) + u")";
      break;
    case ihe_failure:
    case ihe_still_failing:
      line = u"Tray host IPC failed err=" + int_to_text(report.error) + u" (" + pipe_error_text(report.error) +
             u") failures=" + int_to_text(report.failures) + u" outage_ms=" +
             int_to_text(std::int64_t(report.duration_ms)) + u" widget_active=" + int_to_text(m_engine_active ? 1 : 0);
      break;
    default: return;
  }
  // The line is collected here even when logging is disabled, since write_log then returns without
  // writing.
  m_health_lines.push_back(line);
  write_log(ll_warn, line);
}

// A logger is created for each line from the current m_log_config, so a changed path, size limit
// or level applies to the next line. Levels other than ll_warn are written as info.
void TkxTrayHost::write_log(TkxLogLevel level, const std::u16string& line) {
  if (!m_log_config.enabled) return;
  TkxLogger logger(m_log_config.log_path, m_log_config.max_size_kb);
  logger.set_level(m_log_config.level);
  if (level == ll_warn)
    logger.warn(line);
  else
    logger.info(line);
}

void TkxTrayHost::log_tray_event(const std::u16string& text) {
  // write_log tests this as well; testing here avoids asking the view for screen and session
  // details that would be thrown away.
  if (!m_log_config.enabled) return;
  const TkxRect screen = m_view.virtual_screen();
  write_log(ll_info, u"Tray menu " + text + u" pid=" + int_to_text(current_process_id()) + u" session=" +
                         int_to_text(current_session_id()) + u" remote=" +
                         int_to_text(m_view.remote_session() ? 1 : 0) + u" dpi=" + int_to_text(m_view.tray_dpi()) +
                         u" screen=" + int_to_text(screen.width()) + u"x" + int_to_text(screen.height()));
}

void TkxTrayHost::refresh_tray_state() {
  if (menu_tracking()) return;
  const TkxEngineConfig& c = m_engine_config;
  const bool english = c.input_mode == im_english;
  // Tells whether the icon would look different. English has one icon for both scripts, so a
  // variant change in English mode does not count; on the way back to Chinese the mode difference
  // triggers the update and the right script is chosen then.
  const bool change = !m_tray_state_inited || c.input_mode != m_last_tray_mode ||
                      (!english && c.dictionary_variant != m_last_tray_variant);
  const std::u16string word = english ? u"英文" : u"中文";
  auto& items = m_menu.m_items;
  if (m_item_input_mode >= 0) items[m_item_input_mode].caption = english ? u"输入模式：英文" : u"输入模式：中文";
  m_tray_hint = u"Virelune IME (" + word + u")";
  if (change) {
    m_view.set_tray_icon(english ? tik_english : (c.traditional_script() ? tik_traditional : tik_simplified));
    m_view.set_tray_hint(m_tray_hint);
    m_tray_taskbar_window = m_view.republish_tray_icon() ? m_view.taskbar_window() : 0;
    m_last_tray_mode = c.input_mode;
    m_last_tray_variant = c.dictionary_variant;
    m_tray_state_inited = true;
  } else {
    m_view.set_tray_hint(m_tray_hint);
  }
  if (m_item_dictionary_variant >= 0) {
    items[m_item_dictionary_variant].caption = c.traditional_script() ? u"词库：繁体中文" : u"词库：简体中文";
    items[m_item_dictionary_variant].enabled = !c.wubi_mixed;
  }
  if (m_item_full_width >= 0) items[m_item_full_width].checked = c.full_width_mode;
  // English mode shows the item unchecked while the stored punctuation setting is kept, so the
  // check mark returns with Chinese mode.
  if (m_item_punct_mode >= 0) items[m_item_punct_mode].checked = !english && c.punctuation_full_width;
  if (m_item_version >= 0) items[m_item_version].caption = version_menu_caption();
  m_view.menu_changed();
  refresh_status_widget_texts();
  update_status_widget_visibility();
}

// ---- configuration ----

std::int64_t TkxTrayHost::config_write_time() const {
  // A file that cannot be stat'ed counts as changed (-1 never matches a read time).
  if (!file_exists(u8(m_config_path))) return 0;
  return file_mtime_ms(u8(m_config_path)).value_or(-1);
}

void TkxTrayHost::load_config() {
  try {
    TkxConfigManager manager(m_config_path, clmRequired);
    m_engine_config = manager.load_engine_config();
    m_log_config = manager.load_log_config();
  } catch (const std::exception& e) {
    // The lock timed out (the host holds it too long): keep the copy and try
    // again at the next check.
    write_log(ll_warn, u"Tray host config load failed: " + u16(e.what()));
    return;
  }
  // The mode stored in the file is not used: a load starts in Chinese, and poll_engine_state then
  // brings in the live mode of an active session.
  m_engine_config.input_mode = im_chinese;
  m_last_write_time = config_write_time();
  refresh_tray_state();
}

void TkxTrayHost::save_config() {
  try {
    TkxConfigManager manager(m_config_path, clmRequired);
    manager.save_engine_config(m_engine_config);
    manager.save_log_config(m_log_config);
  } catch (const std::exception& e) {
    write_log(ll_warn, u"Tray host config save failed: " + u16(e.what()));
  }
  // Takes over the time of our own write. Otherwise the next check would load the file again, and
  // load_config would set the input mode back to Chinese.
  m_last_write_time = config_write_time();
  refresh_tray_state();
}

// Carries mode, width and punctuation only; the dictionary variant reaches the host through
// set_dictionary_variant or through a config reload.
void TkxTrayHost::push_state_to_host() {
  if (!have_client()) return;
  m_client->set_state(m_session_id, m_engine_config.input_mode, m_engine_config.full_width_mode,
                      m_engine_config.punctuation_full_width, u"tray_ui");
}

void TkxTrayHost::request_config_reload() {
  if (have_client()) m_client->reload_config(m_session_id);
}

// ---- actions ----

void TkxTrayHost::toggle_input_mode() {
  m_engine_config.input_mode = m_engine_config.input_mode == im_english ? im_chinese : im_english;
  save_config();
  push_state_to_host();
  poll_engine_state();
}

void TkxTrayHost::toggle_full_width() {
  m_engine_config.full_width_mode = !m_engine_config.full_width_mode;
  save_config();
  push_state_to_host();
  poll_engine_state();
}

void TkxTrayHost::toggle_punctuation() {
  m_engine_config.punctuation_full_width = !m_engine_config.punctuation_full_width;
  save_config();
  push_state_to_host();
  poll_engine_state();
}

void TkxTrayHost::toggle_dictionary_variant() {
  if (m_engine_config.wubi_mixed) return;
  m_engine_config.dictionary_variant = m_engine_config.traditional_script() ? dv_simplified : dv_traditional;
  refresh_tray_state();
  // The host normally takes the new variant directly. If there is no client or the call fails, the
  // choice is saved to the file and the host is asked to reload it.
  if (!have_client() || !m_client->set_dictionary_variant(m_session_id, m_engine_config.dictionary_variant)) {
    save_config();
    request_config_reload();
  }
  poll_engine_state();
}

// The result of the foreground call is just logged; the dialog opens either way.
void TkxTrayHost::open_settings_item() {
  const bool ok = m_view.bring_tray_to_foreground();
  log_tray_event(std::u16string(u"foreground for the dialog set=") + (ok ? u"1" : u"0"));
  show_settings_dialog();
}

// After a successful load the mode pushed to the host is Chinese, because load_config sets it so.
// If the load fails, the previous values are pushed.
void TkxTrayHost::reload_config_item() {
  load_config();
  request_config_reload();
  push_state_to_host();
  poll_engine_state();
}

void TkxTrayHost::exit_item() {
  write_status_widget_placement();
  m_view.quit();
}

// The dialog works on copies, and the live settings change through on_apply. run_settings_dialog
// must not return before the dialog is closed, because the form is a local object and the cleanup
// below follows at once.
void TkxTrayHost::show_settings_dialog() {
  if (m_settings_dialog_open) return;
  TkxEngineConfig config = m_engine_config;
  TkxLogConfig log = m_log_config;
  bool visible = m_menu.m_items[m_item_status_widget].checked;
  std::int32_t transparency = m_status_widget_transparency;
  m_view.hide_status_hint();
  // Both flags are set before the visibility update, which therefore hides the widget until a
  // preview asks for it and leaves its saved position alone.
  m_settings_dialog_open = true;
  m_settings_window_active = true;
  update_status_widget_visibility();
  TkxSettingsCallbacks callbacks;
  callbacks.on_apply = [this](const TkxEngineConfig& c, const TkxLogConfig& l, bool v, std::int32_t t) {
    apply_settings(c, l, v, t);
  };
  callbacks.on_clear_user_dictionary = [this] {
    return have_client() && m_client->clear_user_dictionary(m_session_id);
  };
  callbacks.on_preview_status_widget = [this](std::int32_t t, bool active) { preview_status_widget(t, active); };
  // The outputs are zeroed before the client test, so without a client the form gets 0 together
  // with false instead of leftover values. The callbacks below do the same.
  callbacks.on_import_user_words = [this](const std::u16string& path, std::int32_t& entries, std::int32_t& imported) {
    entries = 0;
    imported = 0;
    return have_client() && m_client->import_user_words(m_session_id, path, entries, imported);
  };
  callbacks.on_export_user_words = [this](const std::u16string& path, std::int32_t& exported) {
    exported = 0;
    return have_client() && m_client->export_user_words(m_session_id, path, exported);
  };
  callbacks.on_forget_user_words = [this](const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
    removed = 0;
    return have_client() && m_client->forget_user_words(m_session_id, entries, removed);
  };
  callbacks.on_list_penalties = [this](std::vector<TkxCandidatePenaltyEntry>& entries) {
    entries.clear();
    return have_client() && m_client->list_candidate_penalties(m_session_id, entries);
  };
  callbacks.on_remove_penalties = [this](const std::vector<TkxCandidatePenaltyEntry>& entries, std::int32_t& removed) {
    removed = 0;
    return have_client() && m_client->remove_candidate_penalties(m_session_id, entries, removed);
  };
  // Has to run after an exception too: if m_settings_dialog_open stayed true, later dialogs, drags
  // and widget clicks would be refused. Applying the stored transparency undoes a preview that was
  // not applied.
  auto after = [this] {
    m_status_widget_preview = false;
    m_settings_dialog_open = false;
    apply_status_widget_transparency(m_status_widget_transparency);
    m_last_state_poll_tick = 0;
    poll_engine_state();
    update_status_widget_visibility();
  };
  try {
    TkxSettingsForm form(m_view.dialogs());
    form.begin(config, log, visible, transparency, std::move(callbacks));
    m_view.run_settings_dialog(form);
    form.finish(config, log, visible, transparency);
  } catch (...) {
    after();
    throw;
  }
  after();
}

// The file is saved before the host is asked to reload it. The check mark is set before
// write_status_widget_placement, which reads the visible flag from the menu item.
void TkxTrayHost::apply_settings(const TkxEngineConfig& config, const TkxLogConfig& log_config, bool visible,
                                 std::int32_t transparency) {
  m_engine_config = config;
  m_log_config = log_config;
  m_status_widget_transparency = clamp_status_widget_transparency(transparency);
  apply_status_widget_transparency(m_status_widget_transparency);
  save_config();
  m_menu.m_items[m_item_status_widget].checked = visible;
  m_view.menu_changed();
  update_status_widget_visibility();
  write_status_widget_placement();
  request_config_reload();
  push_state_to_host();
  poll_engine_state();
}

// ---- the status widget ----

void TkxTrayHost::apply_status_widget_transparency(std::int32_t percent) {
  m_view.set_status_widget_alpha(status_widget_alpha(percent));
}

void TkxTrayHost::read_status_widget_placement() {
  const std::int32_t w = m_view.status_widget_width();
  const std::int32_t h = m_view.status_widget_height();
  TkxStatusWidgetPlacement placement;
  // The default origin is filled in before reading, so it stands if the reader leaves it
  // untouched.
  placement.origin = default_status_widget_origin(m_view.primary_work_area(), w, h);
  kx::read_status_widget_placement(m_config_path, placement);
  m_status_widget_transparency = placement.transparency;
  apply_status_widget_transparency(placement.transparency);
  TkxPoint origin = placement.origin;
  bool moved = ensure_status_widget_on_screen(origin, w, h, m_view.monitors(), m_view.primary_work_area());
  m_view.move_status_widget(origin);
  m_view.apply_status_widget_metrics();
  // The position is checked a second time because applying the metrics can change the widget's
  // size, and the first check used the old one. A correction made by either check is written back
  // to the file.
  if (ensure_status_widget_on_screen(origin, m_view.status_widget_width(), m_view.status_widget_height(),
                                     m_view.monitors(), m_view.primary_work_area())) {
    moved = true;
    m_view.move_status_widget(origin);
  }
  m_status_saved_origin = origin;
  m_menu.m_items[m_item_status_widget].checked = placement.visible;
  m_view.menu_changed();
  if (moved) write_status_widget_placement();
  update_status_widget_visibility();
  refresh_status_widget_texts();
}

// Stores the user's wish from the check mark, not whether the widget happens to be on screen. The
// origin comes from m_status_saved_origin, so callers must remember a moved widget's position
// first.
void TkxTrayHost::write_status_widget_placement() {
  TkxStatusWidgetPlacement placement;
  placement.visible =
      m_item_status_widget >= 0 ? m_menu.m_items[m_item_status_widget].checked : m_view.status_widget_visible();
  placement.origin = m_status_saved_origin;
  placement.transparency = m_status_widget_transparency;
  // Keeps our own write from looking like a foreign edit without hiding a real one. If the
  // recorded and actual times are both 100 and the write makes it 200, 200 is recorded. If the
  // file already stood at 150, 100 is kept and the next check loads the file.
  const bool up_to_date = config_write_time() == m_last_write_time;
  if (kx::write_status_widget_placement(m_config_path, placement) && up_to_date)
    m_last_write_time = config_write_time();
}

void TkxTrayHost::remember_status_widget_origin() { m_status_saved_origin = m_view.status_widget_origin(); }

void TkxTrayHost::refresh_status_widget_texts() {
  m_view.set_status_widget_texts(status_widget_texts(m_engine_config));
}

// Shows or hides the widget from the current flags, so callers set their flags first and then call
// this. It can be repeated freely: a visible widget is just raised again.
void TkxTrayHost::update_status_widget_visibility() {
  if (menu_tracking() || m_item_status_widget < 0) return;
  // Ends a drag whose button release did not arrive; otherwise the drag rule below would keep the
  // widget on screen.
  if (m_status_dragging && !m_view.left_button_down()) end_drag_without_click();
  const bool wanted = m_menu.m_items[m_item_status_widget].checked;
  // A pending deactivation hides the widget at once, without waiting for the 360 ms, while a
  // pending activation already allows it.
  bool show =
      wanted && m_engine_active && (m_profile_active || m_profile_active_pending) && !m_profile_inactive_pending;
  // During a drag the check mark alone decides, so the widget does not vanish under the cursor
  // when the engine becomes inactive.
  if (m_status_dragging) show = wanted;
  // Over the settings window the widget shows only for its preview; while the
  // user works in another window it follows the typing as usual.
  if (m_settings_dialog_open && (m_settings_window_active || m_status_widget_preview)) show = m_status_widget_preview;
  if (show) {
    if (!m_view.status_widget_visible()) {
      // The metrics are applied before showing and again afterwards, when the widget stands at its
      // saved position.
      m_view.apply_status_widget_metrics();
      m_view.show_status_widget(m_status_saved_origin);
      m_view.apply_status_widget_metrics();
    }
    m_view.raise_status_widget();
    return;
  }
  m_view.hide_status_hint();
  if (m_view.status_widget_visible()) {
    // The position is read before hiding. With the settings dialog open it is neither remembered
    // nor written, so a preview leaves the saved placement as it was.
    if (!m_settings_dialog_open) {
      remember_status_widget_origin();
      write_status_widget_placement();
    }
    m_view.hide_status_widget();
  }
}

// Drops the drag without saving a position or firing a click. The drag flag is cleared before the
// capture is released, so a reaction to the release finds no drag in progress.
void TkxTrayHost::end_drag_without_click() {
  m_status_dragging = false;
  m_view.release_mouse_capture();
  m_status_drag_moved = false;
  m_status_drag_source = -1;
}

void TkxTrayHost::begin_status_drag(std::int32_t item, TkxPoint cursor) {
  if (m_settings_dialog_open) return;
  m_view.hide_status_hint();
  m_status_dragging = true;
  m_status_drag_moved = false;
  m_status_drag_source = item;
  m_status_drag_cursor_origin = cursor;
  m_status_drag_form_origin = m_view.status_widget_origin();
}

// Computes the position from the two origins stored at the start, not from the last move, so
// skipped mouse moves cause no drift. A widget at (500,300) grabbed at (510,310) goes to (520,295)
// when the cursor is at (530,305). The moved flag stays set once raised, so returning to the start
// is still a drag.
void TkxTrayHost::track_status_drag(TkxPoint cursor) {
  if (!m_status_dragging) return;
  if (status_drag_moved(m_status_drag_cursor_origin, cursor)) m_status_drag_moved = true;
  m_view.move_status_widget({m_status_drag_form_origin.x + cursor.x - m_status_drag_cursor_origin.x,
                             m_status_drag_form_origin.y + cursor.y - m_status_drag_cursor_origin.y});
}

// The release point is tracked first, as it may be what turns the press into a drag. A click
// counts only if the cursor did not move far enough and is still inside.
void TkxTrayHost::end_status_drag(TkxPoint cursor, bool cursor_inside) {
  if (m_status_dragging) {
    track_status_drag(cursor);
    m_status_dragging = false;
    m_view.release_mouse_capture();
    remember_status_widget_origin();
    write_status_widget_placement();
    if (!m_status_drag_moved && cursor_inside) status_widget_click(m_status_drag_source);
  }
  m_status_drag_moved = false;
  m_status_drag_source = -1;
}

void TkxTrayHost::status_widget_click(std::int32_t item) {
  if (m_settings_dialog_open || !status_widget_item_clickable(m_engine_config, item)) return;
  switch (item) {
    case swi_input_mode: toggle_input_mode(); break;
    case swi_dictionary_variant: toggle_dictionary_variant(); break;
    case swi_full_width: toggle_full_width(); break;
    case swi_punctuation: toggle_punctuation(); break;
    default: break;
  }
}

// Closing the widget equals unticking its menu item. The position is remembered before hiding, and
// the write comes last so that it includes the cleared check mark.
void TkxTrayHost::on_status_form_close() {
  m_view.hide_status_hint();
  if (m_status_dragging) end_drag_without_click();
  remember_status_widget_origin();
  m_view.hide_status_widget();
  m_menu.m_items[m_item_status_widget].checked = false;
  m_view.menu_changed();
  write_status_widget_placement();
}

// A preview is accepted only while the settings dialog is open. Its transparency goes to the view
// but not into m_status_widget_transparency, so ending the preview restores the stored value.
void TkxTrayHost::preview_status_widget(std::int32_t transparency, bool active) {
  m_status_widget_preview = active && m_settings_dialog_open;
  apply_status_widget_transparency(m_status_widget_preview ? transparency : m_status_widget_transparency);
  update_status_widget_visibility();
}

void TkxTrayHost::toggle_status_widget_item() {
  TkxTrayMenuItem& item = m_menu.m_items[m_item_status_widget];
  item.checked = !item.checked;
  m_view.menu_changed();
  // The position is taken while the widget is still on screen, since the next call may hide it.
  // The final write is needed even then, because the new check mark must be saved when the
  // visibility did not change.
  if (m_view.status_widget_visible()) remember_status_widget_origin();
  update_status_widget_visibility();
  write_status_widget_placement();
}

}  // namespace kx
