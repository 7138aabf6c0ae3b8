#pragma once
// The drawing layer of the program's own windows (candidate window, input-mode
// badge): a text measurer, a canvas over a 32-bit image, and a popup window
// that shows an image without ever taking the keyboard focus.
//
// Two backends implement it: a recording one with a deterministic measurer
// (kx_recording_canvas.h), used by tests and when no display exists, and the
// Qt one (platform/qt/kx_qt_drawing.h). Nothing here names a toolkit.
//
// Colours are 24-bit 0xRRGGBB. Images hold premultiplied ARGB pixels.
// Fonts are given by their character height in pixels as a negative number
// (the size of the em without the line gap), the way a point size turns into
// pixels at a DPI.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kx_geometry.h"

namespace kx {

using TkxColor = std::uint32_t;  // 0xRRGGBB

constexpr std::uint8_t color_red(TkxColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
constexpr std::uint8_t color_green(TkxColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t color_blue(TkxColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr TkxColor make_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

struct TkxFont {
  std::u16string family;
  std::int32_t height = -16;  // negative: character height in pixels
  friend bool operator==(const TkxFont&, const TkxFont&) = default;
};

// Text layout flags. Text is always one line, vertically centred in its
// rectangle, with no prefix (&) processing.
enum TkxTextFlag : std::uint32_t {
  tf_left = 0,
  tf_right = 1u << 0,         // right aligned
  tf_end_ellipsis = 1u << 1,  // "..." replaces what does not fit
  tf_antialiased = 1u << 2,   // smoothed glyphs (the badge); else the backend's plain text
};

class IkxTextMeasurer {
 public:
  virtual ~IkxTextMeasurer() = default;
  // Advance width of the text in the font.
  virtual std::int32_t text_width(const TkxFont& font, std::u16string_view text) = 0;
  // Height of a line of the text (ascent plus descent).
  virtual std::int32_t text_height(const TkxFont& font, std::u16string_view text) = 0;
  // True when the font itself has a glyph for every character (an empty text
  // has all of them); false when any is missing or the question fails.
  virtual bool has_glyphs(const TkxFont& font, std::u16string_view text) = 0;
  // The family is installed (ASCII case ignored); an empty name never is.
  virtual bool font_installed(std::u16string_view family) = 0;
  // The family the system draws Chinese text in when nothing else is asked.
  virtual std::u16string default_family() = 0;
  // Widths of the text's first 1, 2, ... UTF-16 units.
  std::vector<std::int32_t> partial_extents(const TkxFont& font, std::u16string_view text);
};

class IkxImage;

// Draws into one image. Cells, frames and lines are aliased (whole pixels);
// the rounded path is antialiased. The clip starts as the whole image.
class IkxCanvas : public IkxTextMeasurer {
 public:
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;
  // Every pixel transparent.
  virtual void clear_transparent() = 0;
  virtual void fill_rect(const TkxRect& rect, TkxColor color) = 0;
  // One-pixel hollow rectangle along the inside of rect.
  virtual void frame_rect(const TkxRect& rect, TkxColor color) = 0;
  // One-pixel line from (x1, y1) up to, not including, (x2, y2).
  virtual void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TkxColor color) = 0;
  // Aliased rounded rectangle; corner is the diameter of the corner ellipse.
  virtual void round_rect(const TkxRect& rect, std::int32_t corner, TkxColor fill, TkxColor outline) = 0;
  // Antialiased rounded rectangle path with corner arcs of the radius, over
  // the rectangle (x, y, w, h) in fractional pixels, filled and then outlined
  // with a one-pixel pen.
  virtual void rounded_path(double x, double y, double w, double h, double radius, TkxColor fill, TkxColor outline) = 0;
  virtual void draw_text(std::u16string_view text, const TkxRect& rect, std::uint32_t flags, const TkxFont& font,
                         TkxColor color) = 0;
  // The image scaled into rect with smooth filtering, alpha composited.
  virtual void draw_image(const IkxImage& image, const TkxRect& rect) = 0;
  // Clipping: save_clip pushes the current clip; exclude_clip removes the
  // rectangles from it; intersect_clip limits it to the rectangle;
  // restore_clip pops the last saved one.
  virtual void save_clip() = 0;
  virtual void exclude_clip(const std::vector<TkxRect>& rects) = 0;
  virtual void intersect_clip(const TkxRect& rect) = 0;
  virtual void restore_clip() = 0;
};

// A canvas that measures text with its backend's measurer.
class TkxMeasuringCanvas : public IkxCanvas {
 public:
  explicit TkxMeasuringCanvas(IkxTextMeasurer& measurer) : m_measurer(measurer) {}

  std::int32_t text_width(const TkxFont& font, std::u16string_view text) final {
    return m_measurer.text_width(font, text);
  }
  std::int32_t text_height(const TkxFont& font, std::u16string_view text) final {
    return m_measurer.text_height(font, text);
  }
  bool has_glyphs(const TkxFont& font, std::u16string_view text) final { return m_measurer.has_glyphs(font, text); }
  bool font_installed(std::u16string_view family) final { return m_measurer.font_installed(family); }
  std::u16string default_family() final { return m_measurer.default_family(); }

 private:
  IkxTextMeasurer& m_measurer;
};

class IkxImage {
 public:
  virtual ~IkxImage() = default;
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;
  // One canvas per image; it ends its drawing when the image is read.
  virtual IkxCanvas& canvas() = 0;
  // Premultiplied 0xAARRGGBB; 0 outside the image.
  virtual std::uint32_t pixel(std::int32_t x, std::int32_t y) const = 0;
  virtual bool save_png(const std::string& path) const = 0;
};

enum TkxMouseButton : std::uint8_t { mb_left, mb_right };
enum TkxMouseAction : std::uint8_t { ma_press, ma_release };

struct TkxMouseEvent {
  TkxMouseButton button = mb_left;
  TkxMouseAction action = ma_press;
  TkxPoint point;  // in window pixels
};

// A borderless, topmost tool window that never takes the focus. It shows
// the last image presented, at the image's size.
class IkxPopupWindow {
 public:
  virtual ~IkxPopupWindow() = default;
  // Shows the image at the screen position, with the constant alpha (0..255)
  // applied over the image's own alpha. Does not change visibility.
  virtual void present(const IkxImage& image, TkxPoint position, std::uint8_t alpha) = 0;
  // Shown without being activated.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  // Screen rectangle of the window.
  virtual TkxRect screen_rect() const = 0;
  // Raised by the window's mouse input (the click-through badge raises none).
  std::function<void(const TkxMouseEvent&)> m_on_mouse;
  // Raised with the window's new DPI when its screen's DPI changes or the
  // window moves to a screen of another DPI (0 when the DPI cannot be read).
  std::function<void(std::int32_t dpi)> m_on_dpi_change;
};

enum TkxPopupKind : std::uint8_t {
  pk_candidates,    // takes mouse clicks
  pk_click_through  // mouse input goes to the window below
};

// The program's own pictures: its icon, and the brand mark drawn in the
// candidate window's footer, the input-mode badge and the tray's plate.
enum TkxBrandImage : std::uint8_t { bi_program_icon, bi_brand_mark };

class IkxDrawingBackend {
 public:
  virtual ~IkxDrawingBackend() = default;
  virtual IkxTextMeasurer& measurer() = 0;
  // A transparent image; at least 1 x 1.
  virtual std::unique_ptr<IkxImage> make_image(std::int32_t width, std::int32_t height) = 0;
  // Decodes a PNG; none when it cannot.
  virtual std::unique_ptr<IkxImage> load_png(const std::string& path) = 0;
  // One of the pictures the backend ships; none by default.
  virtual std::unique_ptr<IkxImage> load_brand_image(TkxBrandImage which) {
    (void)which;
    return nullptr;
  }
  virtual std::unique_ptr<IkxPopupWindow> make_popup(TkxPopupKind kind) = 0;
  // The work area of the monitor nearest the point; false when unknown.
  virtual bool work_area_at(TkxPoint point, TkxRect& work_area) = 0;
  // The DPI of the monitor nearest the point; 0 when unknown.
  virtual std::int32_t dpi_at(TkxPoint point) = 0;
  // The union of all monitors; false when unknown.
  virtual bool virtual_screen(TkxRect& screen) {
    screen = {};
    return false;
  }
  // Presses and releases Space for the application with the focus; false
  // when this desktop cannot inject keys.
  virtual bool send_space_key() = 0;
  // A short name for the log ("qt", "text").
  virtual std::u16string name() const = 0;
};

}  // namespace kx
