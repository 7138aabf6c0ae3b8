#include "tray/app/kx_status_widget_appearance.h"

#include <algorithm>
#include <cstdlib>

#include "common/kx_config.h"
#include "common/kx_config_file.h"
#include "common/kx_ini_file.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"

namespace kx {

std::int32_t clamp_status_widget_transparency(std::int32_t percent) { return std::clamp(percent, 0, 90); }

std::int32_t status_widget_alpha(std::int32_t percent) {
  return (25550 - 255 * clamp_status_widget_transparency(percent)) / 100;
}

std::int32_t read_status_widget_transparency(const TkxIniFile* ini) {
  const std::u16string text = trim(ini_read_string(ini, kx_ui_section, u"status_widget_transparency", u""));
  std::int32_t value = 0;
  if (!try_parse_int(text, value)) return 0;
  return clamp_status_widget_transparency(value);
}

void write_status_widget_transparency(TkxIniFile& ini, std::int32_t percent) {
  ini.write_integer(kx_ui_section, u"status_widget_transparency", clamp_status_widget_transparency(percent));
}

bool read_status_widget_placement(const std::u16string& config_path, TkxStatusWidgetPlacement& placement) {
  if (config_path.empty() || !file_exists(u8(config_path))) return false;
  std::unique_ptr<TkxIniFile> ini;
  try {
    // Read-only: the tray never sets the user's file aside because one read failed.
    TkxConfigManager reader(config_path, clmReadOnly);
    ini = open_config_for_read(reader);
  } catch (...) {
    return false;
  }
  if (!ini) return false;
  placement.transparency = read_status_widget_transparency(ini.get());
  placement.visible = ini_read_bool(ini.get(), kx_ui_section, u"status_widget_visible", placement.visible);
  placement.origin.x = ini_read_integer(ini.get(), kx_ui_section, u"status_widget_x", placement.origin.x);
  placement.origin.y = ini_read_integer(ini.get(), kx_ui_section, u"status_widget_y", placement.origin.y);
  return true;
}

bool write_status_widget_placement(const std::u16string& config_path, const TkxStatusWidgetPlacement& placement) {
  if (config_path.empty()) return false;
  try {
    // Best effort: when the host holds the lock the tray still writes rather
    // than wait on its main thread, as before; when the lock is free it keeps
    // the host from writing the file between this read and this save.
    TkxConfigManager lock(config_path, clmBestEffort);
    ensure_config_dir(lock);
    TkxIniFile ini = TkxIniFile::open_utf8(config_path);
    ini.erase_section(kx_ui_section);
    ini.write_bool(kx_ui_section, u"status_widget_visible", placement.visible);
    ini.write_integer(kx_ui_section, u"status_widget_x", placement.origin.x);
    ini.write_integer(kx_ui_section, u"status_widget_y", placement.origin.y);
    write_status_widget_transparency(ini, placement.transparency);
    return ini.save();
  } catch (...) {
    // An unreadable file is left alone: losing a widget position is better
    // than losing the user's settings.
    return false;
  }
}

TkxPoint default_status_widget_origin(const TkxRect& work_area, std::int32_t width, std::int32_t height) {
  return {work_area.right - width - kx_status_widget_margin, work_area.bottom - height - kx_status_widget_margin};
}

namespace {

std::int64_t overlap_area(const TkxRect& a, const TkxRect& b) {
  const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

}  // namespace

bool ensure_status_widget_on_screen(TkxPoint& origin, std::int32_t width, std::int32_t height,
                                    const std::vector<TkxMonitorArea>& monitors, const TkxRect& fallback_work_area) {
  const TkxPoint before = origin;
  const TkxRect widget{origin.x, origin.y, origin.x + width, origin.y + height};
  const TkxMonitorArea* best = nullptr;
  std::int64_t best_area = 0;
  for (const TkxMonitorArea& m : monitors) {
    const std::int64_t area = overlap_area(widget, m.work_area);
    if (area > best_area) {
      best_area = area;
      best = &m;
    }
  }
  TkxRect work;
  if (best) {
    work = best->work_area;
  } else {
    work = fallback_work_area;
    for (const TkxMonitorArea& m : monitors)
      if (m.primary) {
        work = m.work_area;
        break;
      }
    origin = default_status_widget_origin(work, width, height);
  }
  // The left and top edges win when the widget is larger than the area.
  origin.x = std::max(std::min(origin.x, work.right - width), work.left);
  origin.y = std::max(std::min(origin.y, work.bottom - height), work.top);
  return !(origin == before);
}

bool status_drag_moved(TkxPoint press, TkxPoint now) {
  return std::abs(now.x - press.x) > 1 || std::abs(now.y - press.y) > 1;
}

}  // namespace kx
