#pragma once
// The tray program's popup menu: one tracking at a time, trace lines for the
// log, the chosen item's command run by the menu itself, and exactly one
// closed notice for every tracking that started. How the menu is shown, who
// holds the foreground and how outside clicks close it belong to the
// desktop: a view derives from the menu and implements the tracking calls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

struct TkxTrayMenuItem {
  std::u16string caption;  // "-" is a separator line
  bool enabled = true;
  bool visible = true;
  bool checkable = false;
  bool checked = false;
  std::function<void()> on_click;
  bool separator() const { return caption == u"-"; }
};

// "%016X" of a window handle.
std::u16string trace_window_text(std::uintptr_t window);

class TkxTrayPopupMenu {
 public:
  virtual ~TkxTrayPopupMenu() = default;

  // The item's command id is its index + 1.
  std::vector<TkxTrayMenuItem> m_items;
  std::uintptr_t m_popup_owner = 0;
  std::function<void()> m_on_popup;  // before the menu shows: the owner updates the items
  std::function<void()> m_on_closed;
  std::function<void(const std::u16string&)> m_on_trace;

  // Opened from the notification area: the tray program may take the foreground.
  void popup(std::int32_t x, std::int32_t y);
  // Opened over another application: the foreground goes back to it.
  void popup_over_application(std::int32_t x, std::int32_t y);
  bool tracking() const { return m_tracking; }
  std::int32_t add_item(TkxTrayMenuItem item);

 protected:
  // Shows the menu at the point until an item is chosen or the menu is
  // dismissed; the chosen command id, 0 when dismissed.
  virtual std::int32_t track_popup(std::int32_t x, std::int32_t y) = 0;
  virtual std::uintptr_t foreground_window() = 0;
  virtual bool bring_to_foreground(std::uintptr_t window) = 0;
  virtual bool is_window(std::uintptr_t window) { return window != 0; }
  virtual std::uintptr_t capture_window() { return 0; }
  virtual void release_capture() {}
  virtual void move_owner(std::int32_t x, std::int32_t y) {
    (void)x;
    (void)y;
  }
  // What closes a menu over an application on an outside click or any key;
  // false with the error when it cannot be had.
  virtual bool install_outside_close(std::uint32_t& error) {
    error = 50;  // not supported
    return false;
  }
  virtual void remove_outside_close() {}
  virtual void post_null_to_owner() {}

 private:
  void run_popup(std::int32_t x, std::int32_t y, bool over_application);
  std::int32_t track_in_foreground(std::int32_t x, std::int32_t y);
  std::int32_t track_over_application(std::int32_t x, std::int32_t y);
  void trace(const std::u16string& line) {
    if (m_on_trace) m_on_trace(line);
  }

  bool m_tracking = false;
};

}  // namespace kx
