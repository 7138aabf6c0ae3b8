/*
 * Runs one popup menu from opening to the chosen item's command. Both public entries go through
 * run_popup, which notifies the owner, tracks the menu through the derived class, drops the
 * tracking flag and only then runs the item and the closed notice. popup_over_application wraps
 * this and hands the foreground back at the end, whether the run returned or threw.
 */
#include "tray/app/kx_tray_menu.h"

#include <cstdio>

#include "common/kx_text.h"

namespace kx {

std::u16string trace_window_text(std::uintptr_t window) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(window));
  return u16(buffer);
}

namespace {

std::u16string point_text(std::int32_t x, std::int32_t y) { return u"x=" + int_to_text(x) + u" y=" + int_to_text(y); }

}  // namespace

// The size after the push is the new item's index plus 1, so the result is its command id.
std::int32_t TkxTrayPopupMenu::add_item(TkxTrayMenuItem item) {
  m_items.push_back(std::move(item));
  return std::int32_t(m_items.size());
}

void TkxTrayPopupMenu::popup(std::int32_t x, std::int32_t y) { run_popup(x, y, false); }

void TkxTrayPopupMenu::popup_over_application(std::int32_t x, std::int32_t y) {
  if (m_tracking) return;
  const std::uintptr_t previous = foreground_window();
  auto give_back = [&] {
    // Only a foreground still held by the menu's owner is returned. If the item's command or the
    // user brought up another window meanwhile, that one keeps it.
    if (previous != 0 && previous != m_popup_owner && is_window(previous) && foreground_window() == m_popup_owner) {
      const bool ok = bring_to_foreground(previous);
      trace(u"foreground back window=" + trace_window_text(previous) + u" returned=" + int_to_text(ok ? 1 : 0));
    }
  };
  try {
    run_popup(x, y, true);
  } catch (...) {
    give_back();
    throw;
  }
  give_back();
}

void TkxTrayPopupMenu::run_popup(std::int32_t x, std::int32_t y, bool over_application) {
  if (m_tracking || m_popup_owner == 0 || !is_window(m_popup_owner)) return;
  m_tracking = true;
  std::int32_t command = 0;
  try {
    try {
      if (m_on_popup) m_on_popup();
      const std::uintptr_t capture = capture_window();
      trace(u"begin " + point_text(x, y) + u" capture=" + trace_window_text(capture));
      if (capture != 0) release_capture();
      move_owner(x, y);
      command = over_application ? track_over_application(x, y) : track_in_foreground(x, y);
    } catch (...) {
      m_tracking = false;
      post_null_to_owner();
      throw;
    }
    // Cleared before the item runs, so a command may open the menu again and tracking() is already
    // false inside it.
    m_tracking = false;
    post_null_to_owner();
    trace(u"close command=" + int_to_text(command));
    // The id is checked against the items as they are after tracking. With four items, 0 and 99
    // fail the range test, and a disabled, hidden or separator item is dropped without a dispatch.
    const bool usable = command > 0 && command <= std::int32_t(m_items.size()) && m_items[command - 1].enabled &&
                        m_items[command - 1].visible && !m_items[command - 1].separator();
    if (usable) {
      TkxTrayMenuItem& item = m_items[command - 1];
      trace(u"dispatch command=" + int_to_text(command) + u" caption=" + item.caption);
      if (item.on_click) item.on_click();
      trace(u"complete command=" + int_to_text(command));
    }
  } catch (...) {
    if (m_on_closed) m_on_closed();
    throw;
  }
  if (m_on_closed) m_on_closed();
}

std::int32_t TkxTrayPopupMenu::track_in_foreground(std::int32_t x, std::int32_t y) {
  const bool ok = bring_to_foreground(m_popup_owner);
  trace(u"open " + point_text(x, y) + u" foreground_set=" + int_to_text(ok ? 1 : 0) + u" owner=" +
        trace_window_text(m_popup_owner) + u" foreground=" + trace_window_text(foreground_window()));
  return track_popup(x, y);
}

std::int32_t TkxTrayPopupMenu::track_over_application(std::int32_t x, std::int32_t y) {
  std::uint32_t error = 0;
  if (!install_outside_close(error)) {
    trace(u"no hooks err=" + int_to_text(error));
    return track_in_foreground(x, y);
  }
  // Its destructor removes the outside close even when track_popup throws. The fallback above
  // returns before this point, so nothing is removed that was not installed.
  struct Remove {
    TkxTrayPopupMenu* menu;
    ~Remove() { menu->remove_outside_close(); }
  } remove{this};
  trace(u"open over application " + point_text(x, y) + u" owner=" + trace_window_text(m_popup_owner) + u" foreground=" +
        trace_window_text(foreground_window()));
  return track_popup(x, y);
}

}  // namespace kx
