/*
 * Draws into Qt images in memory, shows them in popup windows that take no focus, and answers
 * questions about fonts and screens. make_qt_drawing_backend first makes sure of a QApplication;
 * the backend then makes images, each owning its pixels and the canvas that paints on them. A
 * caller draws through the canvas and hands the image to a popup's present, which ends the
 * painting and gives the widget the pixels to show. Mouse presses and DPI changes travel back
 * through the popup's handlers. Windows and events belong on the application object's thread, as
 * Qt requires.
 */
#include "platform/qt/kx_qt_drawing.h"
#include "platform/kx_dynamic_library.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

namespace kx {

namespace {

// The family Chinese text falls back to when the configured one lacks it.
constexpr char16_t kPreferredFamily[] = u"WenQuanYi Micro Hei";

// Passes the length along, because a view need not end in a zero.
QString qstr(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

QColor qcolor(TkxColor c) { return QColor(color_red(c), color_green(c), color_blue(c)); }

// Goes by width and height, because QRect::right() names the last pixel inside while a TkxRect's
// right edge lies one past it.
QRect qrect(const TkxRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// Null until ensure_application has found or made the application; it is not deleted afterwards.
QApplication* g_app = nullptr;

// Must succeed before fonts, screens or widgets are touched. An application that already exists is
// adopted if it is a QApplication; a plain QCoreApplication cannot carry widgets and gives false.
// The scaling variable is set before the constructor because Qt reads it while starting, and a
// value already in the environment is left alone.
bool ensure_application() {
  if (g_app) return true;
  if (QCoreApplication::instance()) {
    g_app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return g_app != nullptr;
  }
  // The windows scale their metrics to the monitor's DPI themselves.
  if (!std::getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // QApplication keeps references to argc and argv, so they have to live as long as it does.
  static int argc = 1;
  static char name[] = "virelune_ime";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process: the application object must outlast every
  // widget, and the host's windows are made and dropped at any time.
  g_app = new QApplication(argc, argv);
  // Otherwise closing the last popup could make Qt quit the application.
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

// Measures text for the canvases and for callers of the backend. The caches fill on demand, so
// even a plain query changes the object.
class TkxQtMeasurer final : public IkxTextMeasurer {
 public:
  static QFont qfont(const TkxFont& font) {
    QFont f(qstr(font.family));
    // Qt refuses pixel sizes below 1, and the sign of the height is dropped: -16 and 16 both give
    // 16 pixels.
    f.setPixelSize(std::max(1, std::abs(font.height)));
    return f;
  }

  // A window lays out and draws the same few fonts and, key after key, much
  // the same candidate texts: the fonts, their glyph tables and the widths
  // measured are kept (the widths up to a bound, then measured afresh).
  std::int32_t text_width(const TkxFont& font, std::u16string_view text) override {
    std::u16string key = font_key(font);
    // The separator keeps the size and the text apart; without it size 1 with "6x" and size 16
    // with "x" would share one key.
    key.push_back(u'\x1f');
    key.append(text);
    if (auto found = m_widths.find(key); found != m_widths.end()) return found->second;
    const std::int32_t width = QFontMetrics(cached_font(font)).horizontalAdvance(qstr(text));
    // The whole table is dropped before the insertion, so it holds at most kMaxKeptWidths entries
    // and no order of use has to be kept.
    if (m_widths.size() >= kMaxKeptWidths) m_widths.clear();
    m_widths.emplace(std::move(key), width);
    return width;
  }
  std::int32_t text_height(const TkxFont& font, std::u16string_view) override {
    return QFontMetrics(cached_font(font)).height();
  }
  bool has_glyphs(const TkxFont& font, std::u16string_view text) override {
    if (text.empty()) return true;
    // Qt quietly puts another font in place of a missing family, and that font's glyphs would then
    // be reported as this one's.
    if (!font_installed(font.family)) return false;
    // A raw font is a single physical font without Qt's fallback to others, so the answer concerns
    // this family alone.
    const QRawFont& raw = cached_raw_font(font);
    if (!raw.isValid()) return false;
    const QString s = qstr(text);
    // toUcs4 joins surrogate pairs, so a character above U+FFFF is looked up as one code point.
    for (char32_t c : s.toUcs4())
      if (!raw.supportsCharacter(c)) return false;
    return true;
  }
  bool font_installed(std::u16string_view family) override {
    if (family.empty()) return false;
    const QString name = qstr(family);
    // Keyed by the name in lower case, to match the comparison below. A negative answer is kept
    // too, for the life of the measurer.
    auto found = m_installed.find(name.toLower());
    if (found != m_installed.end()) return found->second;
    bool installed = false;
    for (const QString& f : QFontDatabase::families())
      if (f.compare(name, Qt::CaseInsensitive) == 0) installed = true;
    m_installed[name.toLower()] = installed;
    return installed;
  }
  // Chinese text's family: fontconfig's choice for Chinese, else a known
  // small one, else the desktop's.
  std::u16string default_family() override {
    // An empty string means that no family has been chosen yet; once found, the choice is kept.
    if (!m_default_family.empty()) return m_default_family;
    std::u16string family = fontconfig_chinese_family();
    if (family.empty() && font_installed(kPreferredFamily)) family = kPreferredFamily;
    if (family.empty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdU16String();
    m_default_family = family;
    return family;
  }

 private:
  static constexpr std::size_t kMaxKeptWidths = 8192;
  // Uses the same size rule as qfont, so heights that lead to the same font share one entry.
  static std::u16string font_key(const TkxFont& font) {
    std::u16string key = font.family;
    key.push_back(u'\x1f');
    for (const char digit : std::to_string(std::max(1, std::abs(font.height))))
      key.push_back(static_cast<char16_t>(digit));
    return key;
  }
  // The returned reference stays good while other fonts are added, since a std::map does not move
  // its elements.
  const QFont& cached_font(const TkxFont& font) {
    const std::u16string key = font_key(font);
    auto found = m_fonts.find(key);
    if (found == m_fonts.end()) found = m_fonts.emplace(key, qfont(font)).first;
    return found->second;
  }
  const QRawFont& cached_raw_font(const TkxFont& font) {
    const std::u16string key = font_key(font);
    auto found = m_raw_fonts.find(key);
    if (found == m_raw_fonts.end()) found = m_raw_fonts.emplace(key, QRawFont::fromFont(cached_font(font))).first;
    return found->second;
  }

  std::map<QString, bool> m_installed;
  std::u16string m_default_family;
  std::map<std::u16string, QFont> m_fonts;
  std::map<std::u16string, QRawFont> m_raw_fonts;
  std::unordered_map<std::u16string, std::int32_t> m_widths;
};

// The same test as the measurer's font_installed but without its cache, for the functions that
// have no measurer at hand.
bool qt_family_installed(const QString& name) {
  for (const QString& f : QFontDatabase::families())
    if (f.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

class TkxQtImage;

// Paints on an image it does not own. The painter begins with the first drawing call and runs
// until end(); a later call starts it afresh on the same pixels.
class TkxQtCanvas final : public TkxMeasuringCanvas {
 public:
  TkxQtCanvas(TkxQtMeasurer& measurer, QImage& image) : TkxMeasuringCanvas(measurer), m_image(image) {}
  ~TkxQtCanvas() override { end(); }

  QPainter& painter() {
    // A newly begun painter has default settings, so the hints are set here again. Clip and saved
    // states are gone as well, so a save_clip and its restore_clip belong to one run of the
    // painter.
    if (!m_painter.isActive()) {
      m_painter.begin(&m_image);
      m_painter.setRenderHint(QPainter::Antialiasing, false);
      m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    }
    return m_painter;
  }
  void end() {
    if (m_painter.isActive()) m_painter.end();
  }

  std::int32_t width() const override { return m_image.width(); }
  std::int32_t height() const override { return m_image.height(); }

  void clear_transparent() override {
    QPainter& p = painter();
    p.save();
    // Source mode overwrites the pixels. In the usual blending mode a transparent fill would
    // change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(m_image.rect(), Qt::transparent);
    p.restore();
  }
  void fill_rect(const TkxRect& rect, TkxColor color) override {
    if (!rect.empty()) painter().fillRect(qrect(rect), qcolor(color));
  }
  void frame_rect(const TkxRect& rect, TkxColor color) override {
    if (rect.empty()) return;
    QPainter& p = painter();
    p.setPen(QPen(qcolor(color), 1));
    p.setBrush(Qt::NoBrush);
    // A pen one pixel wide covers one more column and row than the size given: for 10 by 5 the
    // call passes 9 by 4 and the frame fills exactly 10 by 5.
    p.drawRect(rect.left, rect.top, rect.width() - 1, rect.height() - 1);
  }
  void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TkxColor color) override {
    QPainter& p = painter();
    p.setPen(QPen(qcolor(color), 1));
    // The end point is not drawn.
    const std::int32_t dx = x2 > x1 ? -1 : (x2 < x1 ? 1 : 0);
    const std::int32_t dy = y2 > y1 ? -1 : (y2 < y1 ? 1 : 0);
    // Each end coordinate is pulled back one pixel towards the start: (2,5) to (10,5) is drawn up
    // to (9,5).
    p.drawLine(x1, y1, x2 + dx, y2 + dy);
  }
  void round_rect(const TkxRect& rect, std::int32_t corner, TkxColor fill, TkxColor outline) override {
    if (rect.empty()) return;
    QPainter& p = painter();
    p.setPen(QPen(qcolor(outline), 1));
    p.setBrush(qcolor(fill));
    // corner is the full width of the corner's ellipse, so 8 means a radius of 4.
    const double r = corner / 2.0;
    p.drawRoundedRect(QRectF(rect.left, rect.top, rect.width() - 1, rect.height() - 1), r, r);
  }
  void rounded_path(double x, double y, double w, double h, double radius, TkxColor fill, TkxColor outline) override {
    QPainter& p = painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // arcTo takes the box around the whole circle, hence twice the radius. Angles are in degrees
    // with 0 at three o'clock and grow counter-clockwise, so the path starts at the left edge and
    // turns clockwise through four quarter arcs. arcTo adds the straight edges between them, and
    // closing the path adds the left one.
    const double d = 2 * radius;
    QPainterPath path;
    path.arcMoveTo(x, y, d, d, 180);
    path.arcTo(x, y, d, d, 180, -90);
    path.arcTo(x + w - d, y, d, d, 90, -90);
    path.arcTo(x + w - d, y + h - d, d, d, 0, -90);
    path.arcTo(x, y + h - d, d, d, 270, -90);
    path.closeSubpath();
    p.fillPath(path, qcolor(fill));
    p.strokePath(path, QPen(qcolor(outline), 1));
    p.restore();
  }
  void draw_text(std::u16string_view text, const TkxRect& rect, std::uint32_t flags, const TkxFont& font,
                 TkxColor color) override {
    if (text.empty() || rect.empty()) return;
    QPainter& p = painter();
    // A font of its own, so the style set below does not reach the measurer's cached fonts.
    QFont f = TkxQtMeasurer::qfont(font);
    if (flags & tf_antialiased) f.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(f);
    p.setPen(qcolor(color));
    QString s = qstr(text);
    // Shortens the text with the metrics of the very font that draws it; text that fits stays
    // whole.
    if (flags & tf_end_ellipsis) s = QFontMetrics(f).elidedText(s, Qt::ElideRight, rect.width());
    const int align = Qt::AlignVCenter | Qt::TextSingleLine | ((flags & tf_right) ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(qrect(rect), align, s);
  }
  void draw_image(const IkxImage& image, const TkxRect& rect) override;
  // Saves the painter's full state, so restore_clip brings back pen, brush and font along with the
  // clip.
  void save_clip() override { painter().save(); }
  void exclude_clip(const std::vector<TkxRect>& rects) override {
    QPainter& p = painter();
    // Without a clip the painter has no region to subtract from, so the whole image serves as the
    // start. The result replaces the old clip, which it already takes into account.
    QRegion region = p.hasClipping() ? p.clipRegion() : QRegion(m_image.rect());
    for (const TkxRect& r : rects) region = region.subtracted(QRegion(qrect(r)));
    p.setClipRegion(region);
  }
  void intersect_clip(const TkxRect& rect) override { painter().setClipRect(qrect(rect), Qt::IntersectClip); }
  void restore_clip() override {
    // Asks m_painter directly: painter() would begin a new run, in which nothing has been saved.
    if (m_painter.isActive()) m_painter.restore();
  }

 private:
  QImage& m_image;
  QPainter m_painter;
};

// Owns the pixels and their canvas. The canvas holds a reference to m_image, so the object has to
// stay where it was built.
class TkxQtImage final : public IkxImage {
 public:
  TkxQtImage(TkxQtMeasurer& measurer, QImage image) : m_image(std::move(image)), m_canvas(measurer, m_image) {}
  std::int32_t width() const override { return m_image.width(); }
  std::int32_t height() const override { return m_image.height(); }
  IkxCanvas& canvas() override { return m_canvas; }
  std::uint32_t pixel(std::int32_t x, std::int32_t y) const override {
    const QImage& image = finished();
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
    // Reading a row as QRgb relies on the 32-bit premultiplied format that make_image and load_png
    // both supply. Half-transparent pure red therefore reads as 0x80800000.
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
  }
  bool save_png(const std::string& path) const override { return finished().save(QString::fromStdString(path), "PNG"); }
  // The pixels, with the canvas's drawing ended.
  const QImage& finished() const {
    // Readers are const, yet the painter must be finished before the pixels are read, saved or
    // shared. The next drawing call simply begins a new one.
    const_cast<TkxQtCanvas&>(m_canvas).end();
    return m_image;
  }

 private:
  // Declared before m_canvas, so the canvas is destroyed first and ends its painter while the
  // image still exists.
  QImage m_image;
  TkxQtCanvas m_canvas;
};

// Stands outside the class because it needs the complete TkxQtImage, which itself contains a
// canvas. The picture is scaled to fill rect; images of another kind are ignored. The source must
// be a different image from the one drawn on, since finished() ends the source's painter.
void TkxQtCanvas::draw_image(const IkxImage& image, const TkxRect& rect) {
  const auto* qt_image = dynamic_cast<const TkxQtImage*>(&image);
  if (!qt_image || rect.empty()) return;
  QPainter& p = painter();
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(qrect(rect), qt_image->finished());
  p.restore();
}

// A top-level window that paints a finished image and passes clicks to its owner. For the
// click-through kind both a window flag and a widget attribute are set: the first concerns the
// window system, the second Qt's own delivery of mouse events.
class TkxQtPopupWidget final : public QWidget {
 public:
  TkxQtPopupWidget(IkxPopupWindow& owner, bool click_through)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                             Qt::WindowStaysOnTopHint | (click_through ? Qt::WindowTransparentForInput : Qt::Widget)),
        m_owner(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (click_through) setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void set_image(const QImage& image, std::uint8_t alpha) {
    // A QImage copy shares its pixels until one side changes them, so this is cheap and later
    // drawing on the source does not alter what the window shows. update() asks for a repaint,
    // which comes with the event loop.
    m_image = image;
    m_alpha = alpha;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Clears what the previous picture left before blending the new one. The alpha scales the
    // whole picture: 255 leaves it as it is, 51 gives an opacity of 0.2.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / 255.0);
    p.drawImage(0, 0, m_image);
  }
  void mousePressEvent(QMouseEvent* event) override { forward(event, ma_press); }
  void mouseReleaseEvent(QMouseEvent* event) override { forward(event, ma_release); }

 private:
  void forward(QMouseEvent* event, TkxMouseAction action) {
    // Accepted before any check, so buttons that are not reported do not travel further either.
    event->accept();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    if (!m_owner.m_on_mouse) return;
    // The position is relative to the window's top left corner, which is also where the image
    // begins.
    const QPoint p = event->position().toPoint();
    m_owner.m_on_mouse({event->button() == Qt::LeftButton ? mb_left : mb_right, action, {p.x(), p.y()}});
  }

  IkxPopupWindow& m_owner;
  QImage m_image;
  std::uint8_t m_alpha = 255;
};

// Joins the popup interface to a widget it holds as a member, so the reference to the owner inside
// the widget stays valid for the widget's whole life.
class TkxQtPopup final : public IkxPopupWindow {
 public:
  explicit TkxQtPopup(TkxPopupKind kind) : m_kind(kind), m_widget(*this, kind == pk_click_through) {
    // The window's name on the desktop, as window lists and tools show it.
    m_widget.setWindowTitle(kind == pk_candidates ? QStringLiteral("VireluneImeCandidates")
                                                  : QStringLiteral("VireluneImeModeHint"));
  }

  void present(const IkxImage& image, TkxPoint position, std::uint8_t alpha) override {
    // An image of another kind leaves position and picture as they were. Presenting does not show
    // the window; show() does that.
    const auto* qt_image = dynamic_cast<const TkxQtImage*>(&image);
    if (!qt_image) return;
    const QImage& pixels = qt_image->finished();
    m_widget.setGeometry(position.x, position.y, pixels.width(), pixels.height());
    m_widget.set_image(pixels, alpha);
  }
  void show() override {
    m_widget.show();
    // Comes after show(), because the native window that carries the screen signals need not exist
    // earlier.
    watch_screen();
    // The offscreen platform of the tests has no stacking order.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) m_widget.raise();
  }
  void hide() override { m_widget.hide(); }
  bool visible() const override { return m_widget.isVisible(); }
  TkxRect screen_rect() const override {
    const QRect g = m_widget.geometry();
    // The right and bottom edges lie one past the last pixel: left 100 and width 50 give 150,
    // where QRect::right() would say 149.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }

  TkxQtPopupWidget& widget() { return m_widget; }
  TkxPopupKind kind() const { return m_kind; }
  void notify_dpi(std::int32_t dpi) {
    if (m_on_dpi_change) m_on_dpi_change(dpi);
  }

 private:
  // Rounds to whole dots per inch, so 95.8 becomes 96; 0 stands for no screen.
  static std::int32_t dpi_of(const QScreen* screen) {
    return screen ? static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInchX())) : 0;
  }
  // The window's screen: a move to another one, and a new DPI of the one it
  // is on, tell the owner the DPI the window now has.
  void watch_screen() {
    QWindow* window = m_widget.windowHandle();
    // show() comes here on each call. Without this check repeated shows would add connections, and
    // one move would be reported several times.
    if (!window || m_watched_window == window) return;
    m_watched_window = window;
    // With m_widget as the context the connection ends with the widget, so the captured this is
    // not used after the popup is gone.
    QObject::connect(window, &QWindow::screenChanged, &m_widget, [this](QScreen* screen) {
      follow_screen(screen);
      notify_dpi(dpi_of(screen));
    });
    // Starts with the present screen without a report; the owner hears of later changes.
    follow_screen(window->screen());
  }
  void follow_screen(QScreen* screen) {
    // Leaves the old screen first, so a DPI change there no longer counts for this window.
    QObject::disconnect(m_screen_dpi_connection);
    if (!screen) return;
    m_screen_dpi_connection = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &m_widget,
                                               [this, screen](qreal) { notify_dpi(dpi_of(screen)); });
  }

  TkxPopupKind m_kind;
  TkxQtPopupWidget m_widget;
  QWindow* m_watched_window = nullptr;
  QMetaObject::Connection m_screen_dpi_connection;
};

// Space pressed and released for the window with the X input focus of the
// display Qt talks to.
bool x11_send_space_key() {
  // The display pointer exists with Qt's xcb platform; elsewhere the key is refused here.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return send_space_key_through_xtest(x11 ? x11->display() : nullptr);
}

}  // namespace

// libXtst is loaded when first needed, so a desktop without it only loses
// the key.
bool send_space_key_through_xtest(void* x_display) {
  auto* display = static_cast<Display*>(x_display);
  if (!display) return false;
  using TkxKeysymToKeycode = unsigned char (*)(Display*, unsigned long);
  using TkxFakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);
  using TkxFlush = int (*)(Display*);
  // Static, so the libraries are loaded at the first call with a display and the handles are kept.
  static const TkxLibraryHandle xlib = load_dynamic_library("libX11.so.6");
  static const TkxLibraryHandle xtest = load_dynamic_library("libXtst.so.6");
  const auto keysym_to_keycode = reinterpret_cast<TkxKeysymToKeycode>(find_library_symbol(xlib, "XKeysymToKeycode"));
  const auto flush = reinterpret_cast<TkxFlush>(find_library_symbol(xlib, "XFlush"));
  const auto fake_key = reinterpret_cast<TkxFakeKeyEvent>(find_library_symbol(xtest, "XTestFakeKeyEvent"));
  if (!keysym_to_keycode || !flush || !fake_key) return false;
  constexpr unsigned long kXkSpace = 0x20;
  // XTest works with key codes, which depend on the keyboard map; 0 means that no key produces a
  // space.
  const unsigned char keycode = keysym_to_keycode(display, kXkSpace);
  if (keycode == 0) return false;
  // 1 is the press and 0 the release; the release is sent only if the press was accepted.
  const bool sent = fake_key(display, keycode, 1, 0) != 0 && fake_key(display, keycode, 0, 0) != 0;
  // Xlib collects requests in a buffer, so without the flush the key could wait there until some
  // later request.
  flush(display);
  return sent;
}

namespace {

// Hands out images and popups and answers screen questions. Its images are all made with its one
// measurer, so they share the kept fonts and widths.
class TkxQtDrawingBackend final : public IkxDrawingBackend {
 public:
  IkxTextMeasurer& measurer() override { return m_measurer; }
  std::unique_ptr<IkxImage> make_image(std::int32_t width, std::int32_t height) override {
    // A QImage without width or height is null, so sizes below 1 become 1. A null result then
    // means that the image could not be made, and the caller gets nullptr.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    // The pixels of a new QImage are uninitialised.
    image.fill(Qt::transparent);
    return std::make_unique<TkxQtImage>(m_measurer, std::move(image));
  }
  std::unique_ptr<IkxImage> load_png(const std::string& path) override {
    QImage image(QString::fromStdString(path), "PNG");
    if (image.isNull()) return nullptr;
    // Brings files of other pixel formats to the one that pixel() reads.
    return std::make_unique<TkxQtImage>(m_measurer, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  // The pictures are Qt resources of this library (resources/, made by
  // tools/brand_images).
  std::unique_ptr<IkxImage> load_brand_image(TkxBrandImage which) override {
    return load_png(which == bi_program_icon ? ":/virelune/virelune_icon.png" : ":/virelune/brand_mark.png");
  }
  std::unique_ptr<IkxPopupWindow> make_popup(TkxPopupKind kind) override { return std::make_unique<TkxQtPopup>(kind); }
  bool work_area_at(TkxPoint point, TkxRect& work_area) override {
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    // A point outside the screens falls back to the primary one. When false is returned, work_area
    // is left untouched.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // The available part leaves out panels and docks where the desktop reports them.
    const QRect g = screen->availableGeometry();
    if (g.isEmpty()) return false;
    work_area = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
  }
  std::int32_t dpi_at(TkxPoint point) override {
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInchX()));
  }
  bool virtual_screen(TkxRect& screen) override {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return false;
    // Spans the screens of the whole desktop, so left and top can be negative when one lies left
    // of or above the primary.
    const QRect g = primary->virtualGeometry();
    if (g.isEmpty()) return false;
    screen = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
  }
  // On X11 through the XTest extension; a Wayland desktop lets no program
  // type into another one.
  bool send_space_key() override { return x11_send_space_key(); }
  std::u16string name() const override { return u"qt"; }

 private:
  TkxQtMeasurer m_measurer;
};

}  // namespace

bool installed_fonts_draw(std::u16string_view text) {
  // One set of every installed font's characters, read once; without any
  // font list nothing is refused.
  static FcCharSet* const covered = []() -> FcCharSet* {
    if (!FcInit()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    // Asks for the character sets alone; the empty pattern matches any font.
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    FcCharSet* all = nullptr;
    if (fonts && fonts->nfont > 0) {
      all = FcCharSetCreate();
      for (int i = 0; i < fonts->nfont; ++i) {
        FcCharSet* chars = nullptr;
        // chars still belongs to the font's pattern, so it is merged into the own set and not
        // destroyed here.
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars)
          FcCharSetMerge(all, chars, nullptr);
      }
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return all;
  }();
  if (!covered) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Joins a surrogate pair before the lookup: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. A lone surrogate is looked up as it stands.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (!FcCharSetHasChar(covered, static_cast<FcChar32>(c))) return false;
  }
  return true;
}

std::u16string fontconfig_chinese_family() {
  // Qt's font classes need the application. The check stands outside the static, so a failed start
  // is not remembered as an empty choice.
  if (!ensure_application()) return {};
  static const std::u16string chosen = [] {
    std::u16string out;
    if (!FcInit()) return out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (!pattern) return out;
    // fontconfig expects both substitutions before a match: the first applies the configured
    // rules, the second fills in what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family) {
      // family points into match, so the name is copied out before match is destroyed below.
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
      QFont font(name);
      font.setPixelSize(16);
      const QRawFont raw = QRawFont::fromFont(font);
      // fontconfig answers with its best match even without any Chinese font.
      if (qt_family_installed(name) && raw.isValid() && raw.supportsCharacter(U'\u4F60') &&
          raw.supportsCharacter(U'\u96FE'))
        out = name.toStdU16String();
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return out;
  }();
  return chosen;
}

std::u16string qt_installed_font_family(std::u16string_view wanted) {
  // Without an application the fonts cannot be checked, so the wanted name goes back as it is.
  // Otherwise the first that is found wins: the wanted family, fontconfig's Chinese choice, the
  // preferred family, the desktop's font.
  if (!ensure_application()) return std::u16string(wanted);
  if (!wanted.empty() && qt_family_installed(qstr(wanted))) return std::u16string(wanted);
  const std::u16string chinese = fontconfig_chinese_family();
  if (!chinese.empty()) return chinese;
  if (qt_family_installed(qstr(kPreferredFamily))) return kPreferredFamily;
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdU16String();
}

std::unique_ptr<IkxDrawingBackend> make_qt_drawing_backend() {
  if (!ensure_application()) return nullptr;
  // Without a screen there is nowhere to show a popup, so the caller gets no backend.
  if (!QGuiApplication::primaryScreen()) return nullptr;
  return std::make_unique<TkxQtDrawingBackend>();
}

void qt_process_events() {
  // Handles the events that are waiting and returns; before an application exists it does nothing.
  if (g_app) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool qt_send_mouse_event(IkxPopupWindow& popup, const TkxMouseEvent& event) {
  auto* qt_popup = dynamic_cast<TkxQtPopup*>(&popup);
  if (!qt_popup) return false;
  QWidget& widget = qt_popup->widget();
  const QPointF local(event.point.x, event.point.y);
  const QPointF global = widget.mapToGlobal(local);
  // A button other than mb_left is sent as the right one.
  const Qt::MouseButton button = event.button == mb_left ? Qt::LeftButton : Qt::RightButton;
  const bool press = event.action == ma_press;
  // The second button argument is the state after the event: a press holds the button down, a
  // release no longer does.
  QMouseEvent qt_event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, global, button,
                       press ? button : Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers at once, so the popup's mouse handler has run when this returns.
  QCoreApplication::sendEvent(&widget, &qt_event);
  return true;
}

bool qt_send_dpi_change(IkxPopupWindow& popup, std::int32_t dpi) {
  auto* qt_popup = dynamic_cast<TkxQtPopup*>(&popup);
  if (!qt_popup) return false;
  // Takes the same way as a real screen change, without one happening.
  qt_popup->notify_dpi(dpi);
  return true;
}

bool qt_popup_traits(IkxPopupWindow& popup, TkxQtPopupTraits& traits) {
  auto* qt_popup = dynamic_cast<TkxQtPopup*>(&popup);
  if (!qt_popup) return false;
  const QWidget& w = qt_popup->widget();
  const Qt::WindowFlags flags = w.windowFlags();
  traits.frameless = flags.testFlag(Qt::FramelessWindowHint);
  // Window types are values that share bits, so the type is masked out and compared as a whole;
  // testing for a single flag could match another type.
  traits.tool = (flags & Qt::WindowType_Mask) == Qt::ToolTip || (flags & Qt::WindowType_Mask) == Qt::Tool;
  traits.stays_on_top = flags.testFlag(Qt::WindowStaysOnTopHint);
  traits.no_focus = flags.testFlag(Qt::WindowDoesNotAcceptFocus) && w.focusPolicy() == Qt::NoFocus;
  traits.show_without_activating = w.testAttribute(Qt::WA_ShowWithoutActivating);
  // Both halves of click-through must be set, as the widget's constructor does.
  traits.click_through =
      flags.testFlag(Qt::WindowTransparentForInput) && w.testAttribute(Qt::WA_TransparentForMouseEvents);
  return true;
}

}  // namespace kx
