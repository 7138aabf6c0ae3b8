/*
 * Each drawing or clip call on the canvas appends one TkxDrawOp to m_ops in call order; nothing is
 * painted, and recorded clips do not alter later ops. A popup's present() copies that list out of
 * the image, so it keeps the state of that moment. The backend hands its one measurer to the
 * images it makes, while its popups enter themselves in m_popups and leave on destruction. That
 * destructor writes to the registry, so popups must be gone before the backend is.
 */
#include "platform/kx_recording_canvas.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Folds only A to Z; any other code unit must match exactly, so accented letters stay
// case-sensitive.
bool same_ascii_ci(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

TkxDrawOp make_op(TkxDrawOpKind kind, const TkxRect& rect = {}, TkxColor color = 0, TkxColor outline = 0,
                  std::int32_t corner = 0) {
  TkxDrawOp op;
  op.kind = kind;
  op.rect = rect;
  op.color = color;
  op.outline = outline;
  op.corner = corner;
  return op;
}

}  // namespace

// The first family is added here so that default_family() can call front() without an empty check.
TkxRecordingMeasurer::TkxRecordingMeasurer() { m_families.push_back(u"Recording Sans"); }

// A name that differs only in case counts as installed and keeps its first spelling. The
// Latin-only mark is added either way and is not taken back by a later call without it.
void TkxRecordingMeasurer::install_family(const std::u16string& family, bool latin_only) {
  if (!font_installed(family)) m_families.push_back(family);
  if (latin_only) m_latin_only.insert(family);
}

// The sign of the height is ignored and 0 becomes 1, so -16 and 16 both give 16 and text_height is
// at least 1.
std::int32_t TkxRecordingMeasurer::char_height(const TkxFont& font) {
  return std::max(1, font.height < 0 ? -font.height : font.height);
}

std::int32_t TkxRecordingMeasurer::text_width(const TkxFont& font, std::u16string_view text) {
  const std::int32_t h = char_height(font);
  std::int32_t width = 0;
  for (char16_t c : text) {
    // Rounds up for odd heights: h = 13 gives 7, h = 16 gives 8. The high half of a surrogate pair
    // falls to the last branch and carries the full width h, so the low half adds nothing.
    if (c < 0x80)
      width += (h + 1) / 2;
    else if (c >= 0xDC00 && c <= 0xDFFF)
      width += 0;
    else
      width += h;
  }
  return width;
}

std::int32_t TkxRecordingMeasurer::text_height(const TkxFont& font, std::u16string_view) {
  return char_height(font) * 5 / 4;
}

// An unknown family has no glyphs, even for empty text. The Latin-only names may be spelled
// differently from the installed ones, hence the comparison without case.
bool TkxRecordingMeasurer::has_glyphs(const TkxFont& font, std::u16string_view text) {
  if (!font_installed(font.family)) return false;
  for (const std::u16string& family : m_latin_only) {
    if (!same_ascii_ci(family, font.family)) continue;
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
  }
  return true;
}

bool TkxRecordingMeasurer::font_installed(std::u16string_view family) {
  if (family.empty()) return false;
  return std::any_of(m_families.begin(), m_families.end(),
                     [&](const std::u16string& f) { return same_ascii_ci(f, family); });
}

void TkxRecordingCanvas::clear_transparent() { m_ops.push_back(make_op(dok_clear)); }

void TkxRecordingCanvas::fill_rect(const TkxRect& rect, TkxColor color) {
  m_ops.push_back(make_op(dok_fill, rect, color));
}

void TkxRecordingCanvas::frame_rect(const TkxRect& rect, TkxColor color) {
  m_ops.push_back(make_op(dok_frame, rect, color));
}

void TkxRecordingCanvas::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TkxColor color) {
  m_ops.push_back(make_op(dok_line, {x1, y1, x2, y2}, color));
}

void TkxRecordingCanvas::round_rect(const TkxRect& rect, std::int32_t corner, TkxColor fill, TkxColor outline) {
  m_ops.push_back(make_op(dok_round_rect, rect, fill, outline, corner));
}

void TkxRecordingCanvas::rounded_path(double x, double y, double w, double h, double radius, TkxColor fill,
                                      TkxColor outline) {
  TkxDrawOp op = make_op(dok_rounded_path, {}, fill, outline);
  // Floor on the near edges and ceil on the far ones make the integer rectangle cover the whole
  // path: x = 1.5 with w = 4 gives 1 to 6. The exact values stay in path.
  op.rect = {static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y)),
             static_cast<std::int32_t>(std::ceil(x + w)), static_cast<std::int32_t>(std::ceil(y + h))};
  op.path[0] = x;
  op.path[1] = y;
  op.path[2] = w;
  op.path[3] = h;
  op.path[4] = radius;
  m_ops.push_back(op);
}

void TkxRecordingCanvas::draw_text(std::u16string_view text, const TkxRect& rect, std::uint32_t flags,
                                   const TkxFont& font, TkxColor color) {
  TkxDrawOp op = make_op(dok_text, rect, color);
  // The view may point at text that dies after the call, so the op keeps its own copy.
  op.text = std::u16string(text);
  op.font = font;
  op.flags = flags;
  m_ops.push_back(std::move(op));
}

void TkxRecordingCanvas::draw_image(const IkxImage&, const TkxRect& rect) { m_ops.push_back(make_op(dok_image, rect)); }

void TkxRecordingCanvas::save_clip() { m_ops.push_back(make_op(dok_save_clip)); }

void TkxRecordingCanvas::exclude_clip(const std::vector<TkxRect>& rects) {
  TkxDrawOp op = make_op(dok_exclude_clip);
  op.rects = rects;
  m_ops.push_back(std::move(op));
}

void TkxRecordingCanvas::intersect_clip(const TkxRect& rect) { m_ops.push_back(make_op(dok_intersect_clip, rect)); }

void TkxRecordingCanvas::restore_clip() { m_ops.push_back(make_op(dok_restore_clip)); }

TkxRecordingPopup::TkxRecordingPopup(TkxPopupKind kind, std::vector<TkxRecordingPopup*>* registry)
    : m_kind(kind), m_registry(registry) {
  if (m_registry) m_registry->push_back(this);
}

// Removes the raw pointer that the constructor added, so the registry holds no destroyed popup.
TkxRecordingPopup::~TkxRecordingPopup() {
  if (m_registry) std::erase(*m_registry, this);
}

void TkxRecordingPopup::present(const IkxImage& image, TkxPoint position, std::uint8_t alpha) {
  TkxPresent p;
  p.position = position;
  p.width = image.width();
  p.height = image.height();
  p.alpha = alpha;
  // Images of another type are still recorded with position, size and alpha, but with an empty op
  // list.
  if (const auto* recorded = dynamic_cast<const TkxRecordingImage*>(&image)) p.ops = recorded->ops();
  // Makes room before adding, so the 33rd present drops the first and the list stays at 32.
  if (m_presents.size() >= 32) m_presents.erase(m_presents.begin());
  m_presents.push_back(std::move(p));
  m_rect = {position.x, position.y, position.x + image.width(), position.y + image.height()};
}

TkxRecordingDrawingBackend::TkxRecordingDrawingBackend() = default;

std::unique_ptr<IkxImage> TkxRecordingDrawingBackend::make_image(std::int32_t width, std::int32_t height) {
  // Sizes of zero or less become 1, so an image has at least one pixel each way.
  return std::make_unique<TkxRecordingImage>(m_measurer, std::max(width, 1), std::max(height, 1));
}

std::unique_ptr<IkxPopupWindow> TkxRecordingDrawingBackend::make_popup(TkxPopupKind kind) {
  return std::make_unique<TkxRecordingPopup>(kind, &m_popups);
}

bool TkxRecordingDrawingBackend::work_area_at(TkxPoint, TkxRect& work_area) {
  // On failure work_area is left as the caller passed it.
  if (m_work_area.empty()) return false;
  work_area = m_work_area;
  return true;
}

std::int32_t TkxRecordingDrawingBackend::dpi_at(TkxPoint point) {
  // Where rectangles overlap, the monitor listed first decides.
  for (const TkxMonitor& monitor : m_monitors)
    if (monitor.rect.contains(point)) return monitor.dpi;
  return m_default_dpi;
}

}  // namespace kx
