/*
 * Chooses between the program's plain icon and a plated one for the current panel, works out the
 * icon's size and draws the plate. The caller turns the panel's theme and DPI into an appearance
 * and passes it to refresh(), which calls the renderer only when the look changed and falls back
 * to the original icon when nothing was rendered.
 */
#include "tray/app/kx_tray_icon_appearance.h"

#include <algorithm>

namespace kx {

bool wants_icon_backplate(std::int32_t light_theme, bool high_contrast, TkxColor button_face) {
  if (!high_contrast && (light_theme == 0 || light_theme == 1)) return light_theme == 0;
  // The weights add up to 1000, so the limit is a brightness of 128: grey 127 gives 127000 and
  // gets the plate, grey 128 does not.
  const std::int64_t luma = std::int64_t(color_red(button_face)) * 299 + std::int64_t(color_green(button_face)) * 587 +
                            std::int64_t(color_blue(button_face)) * 114;
  return luma < 128000;
}

std::int32_t clamp_tray_icon_size(std::int32_t size) { return std::clamp(size, 16, 128); }

std::int32_t tray_icon_size(std::int32_t system_small_icon, std::int32_t panel_dpi, std::int32_t size_for_dpi) {
  std::int32_t size = system_small_icon;
  // Adding 48, half of 96, rounds to the nearest pixel: 100 DPI gives 1648 / 96 = 17.
  if (panel_dpi > 0) size = size_for_dpi > 0 ? size_for_dpi : (16 * panel_dpi + 48) / 96;
  return clamp_tray_icon_size(size);
}

std::unique_ptr<IkxImage> render_backplate_icon(IkxDrawingBackend& backend, const IkxImage* mark, std::int32_t size) {
  if (!mark || mark->width() <= 0 || mark->height() <= 0 || size <= 0) return nullptr;
  const std::int32_t n = 2 * size;
  std::unique_ptr<IkxImage> big = backend.make_image(n, n);
  if (!big) return nullptr;
  IkxCanvas& canvas = big->canvas();
  canvas.clear_transparent();
  const double d = std::max(7.0, 0.28 * n);
  canvas.rounded_path(0, 0, n, n, d / 2, kx_tray_backplate_color, kx_tray_backplate_color);
  // The smaller ratio keeps the whole mark inside: 64 x 32 on a 32 pixel plate becomes 32 x 16,
  // placed 8 pixels down.
  const double s = std::min(double(n) / mark->width(), double(n) / mark->height());
  const double w = mark->width() * s;
  const double h = mark->height() * s;
  const auto left = std::int32_t((n - w) / 2);
  const auto top = std::int32_t((n - h) / 2);
  canvas.draw_image(*mark, {left, top, left + std::int32_t(w), top + std::int32_t(h)});
  std::unique_ptr<IkxImage> small = backend.make_image(size, size);
  if (!small) return nullptr;
  small->canvas().clear_transparent();
  small->canvas().draw_image(*big, {0, 0, size, size});
  return small;
}

TkxTrayIconTheme::TkxTrayIconTheme(std::shared_ptr<const IkxImage> original, TkxRenderer render)
    : m_original(std::move(original)), m_icon(m_original), m_render(std::move(render)) {}

bool TkxTrayIconTheme::refresh(const TkxTrayIconAppearance& appearance) {
  // Limited before the comparison, so requests for 8 and 16 count as the same look.
  const std::int32_t size = clamp_tray_icon_size(appearance.icon_size);
  if (m_ready && appearance.backplate == m_appearance.backplate && size == m_appearance.icon_size) return false;
  std::shared_ptr<const IkxImage> rendered;
  if (appearance.backplate && m_original && m_render) rendered = m_render(size);
  // showing_backplate() compares these pointers, so a failed rendering correctly counts as no
  // plate.
  m_icon = rendered ? rendered : m_original;
  m_appearance = {appearance.backplate, size};
  m_ready = true;
  return true;
}

}  // namespace kx
