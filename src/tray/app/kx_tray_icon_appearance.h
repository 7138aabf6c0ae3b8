#pragma once
// How the notification-area icon looks for the current panel: the program's
// own icon on a light panel, the brand mark on a rounded light plate on a dark
// one (or, without a panel theme, when the button face is dark), at the
// panel's small-icon size. The theme rebuilds the plated icon only when the
// wanted look changed.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kx_drawing.h"

namespace kx {

struct TkxTrayIconAppearance {
  bool backplate = false;
  std::int32_t icon_size = 16;
  friend bool operator==(const TkxTrayIconAppearance&, const TkxTrayIconAppearance&) = default;
};

inline constexpr TkxColor kx_tray_backplate_color = 0xCCE5EB;

// light_theme: 1 light panel, 0 dark panel, anything else unknown.
bool wants_icon_backplate(std::int32_t light_theme, bool high_contrast, TkxColor button_face);
std::int32_t clamp_tray_icon_size(std::int32_t size);
// The small-icon size for a panel DPI: the system's answer for that DPI when
// it has one (size_for_dpi > 0), else 16 scaled; the plain system size
// without a panel DPI; always 16..128.
std::int32_t tray_icon_size(std::int32_t system_small_icon, std::int32_t panel_dpi, std::int32_t size_for_dpi);

// The mark drawn at twice the size on the plate and reduced to size x size;
// none when the mark is missing or empty.
std::unique_ptr<IkxImage> render_backplate_icon(IkxDrawingBackend& backend, const IkxImage* mark, std::int32_t size);

class TkxTrayIconTheme {
 public:
  using TkxRenderer = std::function<std::unique_ptr<IkxImage>(std::int32_t size)>;
  // original: the program's icon (may be none); render: the plated icon.
  TkxTrayIconTheme(std::shared_ptr<const IkxImage> original, TkxRenderer render);

  // True when the icon was rebuilt (the caller shows icon() again).
  bool refresh(const TkxTrayIconAppearance& appearance);
  // The icon to show: the original, or the plated one; none before there is either.
  std::shared_ptr<const IkxImage> icon() const { return m_icon; }
  bool showing_backplate() const { return m_icon && m_icon != m_original; }
  const TkxTrayIconAppearance& appearance() const { return m_appearance; }
  bool ready() const { return m_ready; }

 private:
  std::shared_ptr<const IkxImage> m_original;
  std::shared_ptr<const IkxImage> m_icon;
  TkxRenderer m_render;
  TkxTrayIconAppearance m_appearance;
  bool m_ready = false;
};

}  // namespace kx
