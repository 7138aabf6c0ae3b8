#pragma once
// The recording drawing backend: a canvas that keeps a display list instead
// of pixels, a measurer whose widths follow from the font height alone, and
// popups that remember what they were shown. Tests read the lists back; the
// host draws with it when the machine has no display.
//
// Measures, for a font of character height h pixels: a character below
// U+0080 is (h + 1) / 2 wide, a low surrogate 0, any other character h; a
// line is h * 5 / 4 high (rounded down) whatever its text.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kx_drawing.h"

namespace kx {

class TkxRecordingMeasurer : public IkxTextMeasurer {
 public:
  // Installed families; the first is the default family. Every family has
  // every glyph unless registered as Latin-only (glyphs below U+0080 only).
  TkxRecordingMeasurer();
  void install_family(const std::u16string& family, bool latin_only = false);

  std::int32_t text_width(const TkxFont& font, std::u16string_view text) override;
  std::int32_t text_height(const TkxFont& font, std::u16string_view text) override;
  bool has_glyphs(const TkxFont& font, std::u16string_view text) override;
  bool font_installed(std::u16string_view family) override;
  std::u16string default_family() override { return m_families.front(); }

  static std::int32_t char_height(const TkxFont& font);

 private:
  std::vector<std::u16string> m_families;
  std::set<std::u16string> m_latin_only;
};

enum TkxDrawOpKind : std::uint8_t {
  dok_clear,
  dok_fill,
  dok_frame,
  dok_line,
  dok_round_rect,
  dok_rounded_path,
  dok_text,
  dok_image,
  dok_save_clip,
  dok_exclude_clip,
  dok_intersect_clip,
  dok_restore_clip
};

struct TkxDrawOp {
  TkxDrawOpKind kind = dok_fill;
  TkxRect rect;                // line: (x1, y1, x2, y2); rounded path: rounded outwards
  std::vector<TkxRect> rects;  // excluded rectangles
  TkxColor color = 0;          // fill or text colour
  TkxColor outline = 0;
  std::int32_t corner = 0;
  std::u16string text;
  TkxFont font;
  std::uint32_t flags = 0;
  double path[5] = {0, 0, 0, 0, 0};  // x, y, w, h, radius of a rounded path
};

class TkxRecordingCanvas final : public TkxMeasuringCanvas {
 public:
  TkxRecordingCanvas(TkxRecordingMeasurer& measurer, std::int32_t width, std::int32_t height)
      : TkxMeasuringCanvas(measurer), m_width(width), m_height(height) {}

  std::int32_t width() const override { return m_width; }
  std::int32_t height() const override { return m_height; }
  void clear_transparent() override;
  void fill_rect(const TkxRect& rect, TkxColor color) override;
  void frame_rect(const TkxRect& rect, TkxColor color) override;
  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TkxColor color) override;
  void round_rect(const TkxRect& rect, std::int32_t corner, TkxColor fill, TkxColor outline) override;
  void rounded_path(double x, double y, double w, double h, double radius, TkxColor fill, TkxColor outline) override;
  void draw_text(std::u16string_view text, const TkxRect& rect, std::uint32_t flags, const TkxFont& font,
                 TkxColor color) override;
  void draw_image(const IkxImage& image, const TkxRect& rect) override;
  void save_clip() override;
  void exclude_clip(const std::vector<TkxRect>& rects) override;
  void intersect_clip(const TkxRect& rect) override;
  void restore_clip() override;

  std::vector<TkxDrawOp> m_ops;

 private:
  std::int32_t m_width;
  std::int32_t m_height;
};

class TkxRecordingImage final : public IkxImage {
 public:
  TkxRecordingImage(TkxRecordingMeasurer& measurer, std::int32_t width, std::int32_t height)
      : m_canvas(measurer, width, height) {}
  std::int32_t width() const override { return m_canvas.width(); }
  std::int32_t height() const override { return m_canvas.height(); }
  IkxCanvas& canvas() override { return m_canvas; }
  std::uint32_t pixel(std::int32_t, std::int32_t) const override { return 0; }
  bool save_png(const std::string&) const override { return false; }
  const std::vector<TkxDrawOp>& ops() const { return m_canvas.m_ops; }

 private:
  TkxRecordingCanvas m_canvas;
};

class TkxRecordingPopup final : public IkxPopupWindow {
 public:
  struct TkxPresent {
    TkxPoint position;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t alpha = 0;
    std::vector<TkxDrawOp> ops;  // the image's display list at that time
  };
  TkxRecordingPopup(TkxPopupKind kind, std::vector<TkxRecordingPopup*>* registry);
  ~TkxRecordingPopup() override;
  TkxRecordingPopup(const TkxRecordingPopup&) = delete;
  TkxRecordingPopup& operator=(const TkxRecordingPopup&) = delete;
  void present(const IkxImage& image, TkxPoint position, std::uint8_t alpha) override;
  void show() override {
    m_visible = true;
    ++m_show_count;
  }
  void hide() override { m_visible = false; }
  bool visible() const override { return m_visible; }
  TkxRect screen_rect() const override { return m_rect; }

  TkxPopupKind m_kind;
  bool m_visible = false;
  std::int32_t m_show_count = 0;
  TkxRect m_rect;
  // The recent presents (the oldest go first beyond 32).
  std::vector<TkxPresent> m_presents;

 private:
  std::vector<TkxRecordingPopup*>* m_registry;
};

class TkxRecordingDrawingBackend final : public IkxDrawingBackend {
 public:
  TkxRecordingDrawingBackend();
  IkxTextMeasurer& measurer() override { return m_measurer; }
  std::unique_ptr<IkxImage> make_image(std::int32_t width, std::int32_t height) override;
  std::unique_ptr<IkxImage> load_png(const std::string&) override { return nullptr; }
  std::unique_ptr<IkxPopupWindow> make_popup(TkxPopupKind kind) override;
  bool work_area_at(TkxPoint point, TkxRect& work_area) override;
  std::int32_t dpi_at(TkxPoint point) override;
  bool send_space_key() override {
    ++m_space_keys;
    return m_can_send_keys;
  }
  std::u16string name() const override { return u"text"; }

  TkxRecordingMeasurer m_measurer;
  // One work area for every point; empty: unknown.
  TkxRect m_work_area{0, 0, 1920, 1080};
  // Monitors of their own DPI: a point inside a rectangle has its DPI; every
  // other point m_default_dpi.
  struct TkxMonitor {
    TkxRect rect;
    std::int32_t dpi = 96;
  };
  std::vector<TkxMonitor> m_monitors;
  std::int32_t m_default_dpi = 96;
  bool m_can_send_keys = false;
  std::int32_t m_space_keys = 0;
  // The live popups, in order of making (owned by their callers).
  std::vector<TkxRecordingPopup*> m_popups;
};

}  // namespace kx
