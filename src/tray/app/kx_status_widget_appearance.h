#pragma once
// The floating status widget's stored settings and geometry: its
// transparency, its [ui] placement in the configuration file, the rule that
// keeps it on a monitor, and what separates a click from a drag.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kx_geometry.h"

namespace kx {

class TkxIniFile;

inline constexpr char16_t kx_ui_section[] = u"ui";
inline constexpr std::int32_t kx_status_widget_width = 286;  // at 96 dpi
inline constexpr std::int32_t kx_status_widget_height = 40;
inline constexpr std::int32_t kx_status_widget_margin = 12;

// 0..90 percent.
std::int32_t clamp_status_widget_transparency(std::int32_t percent);
// The window's constant alpha: 255 at 0 %, 26 at 90 %.
std::int32_t status_widget_alpha(std::int32_t percent);
// [ui] status_widget_transparency, trimmed and clamped; 0 when missing or not a number.
std::int32_t read_status_widget_transparency(const TkxIniFile* ini);
void write_status_widget_transparency(TkxIniFile& ini, std::int32_t percent);

struct TkxStatusWidgetPlacement {
  bool visible = true;
  TkxPoint origin;
  std::int32_t transparency = 0;
  friend bool operator==(const TkxStatusWidgetPlacement&, const TkxStatusWidgetPlacement&) = default;
};

// Reads the [ui] values over the defaults in placement. The file is opened
// read-only: an unreadable file is reported (false) and left where it is.
// False too when the file does not exist; placement then keeps its defaults.
bool read_status_widget_placement(const std::u16string& config_path, TkxStatusWidgetPlacement& placement);
// Rewrites the [ui] section, keeping every other line of the file. The
// configuration lock is taken when it is free (the host may be writing);
// a file that cannot be read is not touched. False when nothing was written.
bool write_status_widget_placement(const std::u16string& config_path, const TkxStatusWidgetPlacement& placement);

// The default origin: the widget's size plus the margin inside the bottom
// right corner of the work area.
TkxPoint default_status_widget_origin(const TkxRect& work_area, std::int32_t width, std::int32_t height);

struct TkxMonitorArea {
  TkxRect work_area;
  bool primary = false;
};
// Moves origin so that a width x height widget lies on the monitor it
// overlaps most; a widget on no monitor goes to the primary work area's bottom
// right corner (fallback_work_area without a primary monitor). The left and
// top edges win over the right and bottom ones. True when the point changed.
bool ensure_status_widget_on_screen(TkxPoint& origin, std::int32_t width, std::int32_t height,
                                    const std::vector<TkxMonitorArea>& monitors, const TkxRect& fallback_work_area);

// A press and release count as a drag once the cursor moved more than one
// pixel on either axis.
bool status_drag_moved(TkxPoint press, TkxPoint now);

}  // namespace kx
