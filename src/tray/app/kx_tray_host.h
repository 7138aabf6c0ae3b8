#pragma once
// The tray program's main logic: it follows the engine host's input state
// through the pipe (polls paced by activity, early wake-ups on the two
// activity events and their delays), shows it in the notification-area icon,
// its menu and the floating status widget, switches the state from the menu
// and the widget, watches the configuration file for changes made by other
// processes, and runs the settings window. Everything runs on the program's
// main thread; time comes from the injected clock, the desktop through
// IkxTrayView, the host through the pipe client.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "platform/kx_clock.h"
#include "platform/kx_geometry.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/kx_status_widget_appearance.h"
#include "tray/app/kx_status_widget_policy.h"
#include "tray/app/kx_tray_menu.h"
#include "ipc/kx_ipc_client.h"
#include "ipc/kx_ipc_health.h"

namespace kx {

enum TkxTrayIconKind : std::uint8_t { tik_simplified, tik_traditional, tik_english };

inline constexpr char16_t kx_product_display_name[] = u"Virelune IME－雾笺输入法";
inline constexpr char16_t kx_product_web_address[] = u"https://virelune-ime.github.io/";

// What the tray program shows and asks of the desktop.
class IkxTrayView {
 public:
  virtual ~IkxTrayView() = default;
  // ---- notification area ----
  virtual void set_tray_icon(TkxTrayIconKind kind) = 0;
  virtual void set_tray_hint(const std::u16string& hint) = 0;
  // Makes sure the panel shows the icon; false when it could not.
  virtual bool republish_tray_icon() = 0;
  // The panel that shows the icon (a new value after a restart of the
  // panel); 0 when there is none.
  virtual std::uintptr_t taskbar_window() = 0;
  virtual void refresh_tray_theme() = 0;
  // The menu's items changed (captions, checks, enabled states).
  virtual void menu_changed() = 0;
  // ---- status widget ----
  virtual void show_status_widget(TkxPoint origin) = 0;  // without activation, on top
  virtual void raise_status_widget() = 0;
  virtual void hide_status_widget() = 0;
  virtual bool status_widget_visible() const = 0;
  virtual TkxPoint status_widget_origin() const = 0;
  virtual void move_status_widget(TkxPoint origin) = 0;
  virtual std::int32_t status_widget_width() const = 0;
  virtual std::int32_t status_widget_height() const = 0;
  virtual void set_status_widget_alpha(std::int32_t alpha) = 0;
  virtual void set_status_widget_texts(const TkxStatusWidgetTexts& texts) = 0;
  // Rescales the widget for the DPI of its monitor.
  virtual void apply_status_widget_metrics() = 0;
  virtual void hide_status_hint() = 0;
  virtual bool left_button_down() const = 0;
  virtual void release_mouse_capture() = 0;
  virtual std::vector<TkxMonitorArea> monitors() const = 0;
  virtual TkxRect primary_work_area() const = 0;
  // ---- the rest ----
  virtual IkxSettingsDialogs& dialogs() = 0;
  // Runs the settings window modally over the form.
  virtual void run_settings_dialog(TkxSettingsForm& form) = 0;
  // Queues an open-settings request for the main loop.
  virtual void post_open_settings() = 0;
  virtual void post_metrics_refresh() = 0;
  virtual bool bring_tray_to_foreground() = 0;
  virtual std::int32_t tray_dpi() const = 0;
  // The rectangle around every monitor, and whether the session is remote.
  virtual TkxRect virtual_screen() const = 0;
  virtual bool remote_session() const { return false; }
  virtual void quit() = 0;
};

struct TkxTrayHostOptions {
  std::u16string config_path;  // empty: default_config_path()
  // A fresh identity of this tray program; empty means no request is sent.
  std::u16string session_id;
  std::u16string version;  // "%d.%d.%d", or empty
};

class TkxTrayHost {
 public:
  TkxTrayHost(IkxTrayView& view, TkxTrayPopupMenu& menu, TkxIpcClient* client, IkxClock& clock,
              TkxTrayHostOptions options);
  TkxTrayHost(const TkxTrayHost&) = delete;
  TkxTrayHost& operator=(const TkxTrayHost&) = delete;

  // Builds the menu, reads the configuration and the widget placement.
  void start();

  // ---- events of the main loop ----
  void on_timer();  // every 120 ms
  void on_activation_event();
  // The settings window gained (true) or lost the focus while it is open.
  void on_settings_window_activation(bool active);
  void on_deactivation_event();
  void on_open_settings_request();
  void on_metrics_refresh();
  void on_desktop_settings_changed() { m_last_tray_theme_check_tick = 0; }
  void request_status_metrics_refresh();
  void on_tray_icon_right_click(TkxPoint cursor);
  void show_tray_menu_at_cursor(TkxPoint cursor);
  void on_tray_menu_closed();

  // ---- actions ----
  void toggle_input_mode();
  void toggle_dictionary_variant();
  void toggle_full_width();
  void toggle_punctuation();
  void toggle_status_widget_item();
  void open_settings_item();
  void reload_config_item();
  void exit_item();
  void show_settings_dialog();
  void apply_settings(const TkxEngineConfig& config, const TkxLogConfig& log_config, bool visible,
                      std::int32_t transparency);
  void poll_engine_state();
  bool menu_tracking() const { return m_menu.tracking(); }

  // ---- the status widget ----
  void begin_status_drag(std::int32_t item, TkxPoint cursor);
  void track_status_drag(TkxPoint cursor);
  // cursor_inside: the cursor still lies on the item the drag began on.
  void end_status_drag(TkxPoint cursor, bool cursor_inside);
  void status_widget_click(std::int32_t item);
  void status_settings_button_click() { m_view.post_open_settings(); }
  void on_status_form_close();
  void preview_status_widget(std::int32_t transparency, bool active);
  void update_status_widget_visibility();
  void refresh_status_widget_texts();
  void write_status_widget_placement();
  void log_tray_event(const std::u16string& text);

  // The menu item numbers (indexes into the menu's items).
  std::int32_t m_item_input_mode = -1, m_item_dictionary_variant = -1, m_item_full_width = -1, m_item_punct_mode = -1,
               m_item_status_widget = -1, m_item_open_config = -1, m_item_reload = -1, m_item_website = -1,
               m_item_version = -1, m_item_exit = -1;

  // ---- state (read by tests) ----
  std::u16string m_config_path;
  std::int64_t m_last_write_time = 0;
  TkxEngineConfig m_engine_config;
  TkxLogConfig m_log_config;
  std::u16string m_session_id;
  std::u16string m_product_version;
  std::uintptr_t m_tray_taskbar_window = 0;
  TkxInputMode m_last_tray_mode = im_chinese;
  TkxDictionaryVariant m_last_tray_variant = dv_simplified;
  bool m_tray_state_inited = false;
  std::u16string m_tray_hint;
  bool m_settings_dialog_open = false;
  // The settings window has the focus (only while it is open).
  bool m_settings_window_active = false;
  std::int32_t m_status_widget_transparency = 0;
  bool m_status_widget_preview = false;
  bool m_engine_active = false;
  bool m_profile_active = false;
  bool m_profile_active_pending = false;
  bool m_profile_inactive_pending = false;
  bool m_profile_event_seen = false;
  std::int32_t m_active_sync_fail_count = 0;
  TkxIpcHealth m_host_ipc_health;
  std::uint64_t m_last_tray_theme_check_tick = 0;
  std::uint64_t m_last_state_poll_tick = 0;
  std::uint64_t m_last_variant_poll_tick = 0;
  std::uint64_t m_last_config_poll_tick = 0;
  std::uint64_t m_last_style_refresh_tick = 0;
  std::uint64_t m_last_profile_activate_tick = 0;
  std::uint64_t m_last_profile_inactive_tick = 0;
  bool m_open_settings_pending = false;
  bool m_status_metrics_refresh_pending = false;
  // status widget
  bool m_status_dragging = false;
  bool m_status_drag_moved = false;
  TkxPoint m_status_drag_cursor_origin;
  TkxPoint m_status_drag_form_origin;
  TkxPoint m_status_saved_origin;
  std::int32_t m_status_drag_source = -1;
  // The outage lines of the host's polls, also kept here for tests.
  std::vector<std::u16string> m_health_lines;

 private:
  void build_tray_menu();
  void refresh_tray_state();
  void load_config();
  void save_config();
  void push_state_to_host();
  void request_config_reload();
  void report_ipc_health(bool succeeded);
  void read_status_widget_placement();
  void remember_status_widget_origin();
  void apply_status_widget_transparency(std::int32_t percent);
  void end_drag_without_click();
  std::int64_t config_write_time() const;
  bool have_client() const { return m_client && !m_session_id.empty(); }
  void write_log(TkxLogLevel level, const std::u16string& line);
  std::u16string version_menu_caption() const;

  IkxTrayView& m_view;
  TkxTrayPopupMenu& m_menu;
  TkxIpcClient* m_client;
  IkxClock& m_clock;
};

}  // namespace kx
