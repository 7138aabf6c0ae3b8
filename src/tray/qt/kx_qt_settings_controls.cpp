/*
 * Draws and runs the settings window's flat controls entirely in code, taking sizes from the DPI
 * that control_dpi finds and colours from fixed tables. Pressable controls share one path: mouse
 * and focus events change the hot and pressed flags, update() schedules a repaint, and a release
 * inside the control calls activate(), which ends in the owner's on_click. The navigation bar
 * holds no selection of its own: it reads the current index from the page control it was given, so
 * set_pages must come before selecting or hit testing has any effect. Free helpers at the top do
 * the shared drawing.
 */
#include "tray/qt/kx_qt_settings_controls.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtCore/QVariant>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

#include "candidate_window/kx_dpi_scale.h"

namespace kx {

namespace {

// Splits a 0xRRGGBB number into its channels: 0x3276FF gives red 0x32, green 0x76 and blue 0xFF,
// the same blue as kx_settings_accent.
QColor rgb(std::uint32_t v) { return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

constexpr char kIconFont[] = "Segoe MDL2 Assets";
constexpr char kSymbolFont[] = "Segoe UI Symbol";

// A rounded rectangle whose corner ellipse is corner x corner, its 1-pixel
// pen inside the rectangle.
void round_rect(QPainter& p, const QRectF& r, double corner, const QColor& fill, const QColor& border,
                double pen = 1.0) {
  // The painter's state is restored at the end, so a caller's pen, font and brush survive, and the
  // colours set here never leak into its next text.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(border, pen));
  p.setBrush(fill);
  const double half = pen / 2.0;
  // A pen is centred on its path, so the path moves in by half a pen and the radius shrinks with
  // it. Corner 10 with a 1-pixel pen gives radius 4.5, and with a 2-pixel pen 4. The floor at 0
  // covers corners smaller than the pen.
  const double radius = std::max(0.0, corner / 2.0 - half);
  p.drawRoundedRect(r.adjusted(half, half, -half, -half), radius, radius);
  p.restore();
}

// The colour a control's own background shows: its card's white, else the
// window background.
QColor parent_color(const QWidget& w) {
  // Only the direct parent counts: a control nested deeper inside a card gets the window
  // background. The white must stay equal to TkxSectionCard::color(), or the corners around a
  // child would show.
  if (dynamic_cast<const TkxSectionCard*>(w.parentWidget())) return QColor(0xFF, 0xFF, 0xFF);
  return kx_settings_background;
}

QFont pixel_font(const QFont& base, int pixels, bool bold = false) {
  QFont f = base;
  // Qt rejects a pixel size of zero or less, so tiny scaled sizes are raised to 1.
  f.setPixelSize(std::max(1, pixels));
  f.setBold(bold);
  return f;
}

bool family_installed(const char* family) {
  // Each call walks the whole family list again; a caller that needs the answer often has to keep
  // it, as icon_font_installed() does.
  for (const QString& f : QFontDatabase::families())
    if (f.compare(QLatin1String(family), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

std::int32_t control_dpi(const QWidget& widget) {
  // A window that scales itself (the settings window) names the DPI its
  // controls are laid out for.
  const QVariant scaled = widget.window() ? widget.window()->property(kx_window_dpi_property) : QVariant();
  // A property that is missing, zero, negative or not a number falls through to the widget's own
  // DPI.
  if (scaled.isValid() && scaled.toInt() > 0) return scaled.toInt();
  int dpi = widget.logicalDpiX();
  if (dpi <= 0 && widget.parentWidget()) dpi = widget.parentWidget()->logicalDpiX();
  if (dpi <= 0 && QGuiApplication::primaryScreen())
    dpi = int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
  // The value can still be zero or less here if no source gave a positive one; effective_dpi has
  // the last word on it.
  return effective_dpi(dpi);
}

void draw_focus_ring(QPainter& painter, const QRectF& rect, double corner) {
  painter.save();
  // Antialiasing is off so that the one-pixel dots stay crisp instead of blurring into a grey
  // line.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(rgb(0x8492A6), 1, Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const double radius = corner / 2.0;
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.restore();
}

// ---- the pressable control ----

void TkxPressableControl::enterEvent(QEnterEvent*) {
  m_hot = true;
  update();
}

void TkxPressableControl::leaveEvent(QEvent*) {
  m_hot = false;
  update();
}

void TkxPressableControl::focusInEvent(QFocusEvent*) { update(); }

void TkxPressableControl::focusOutEvent(QFocusEvent*) {
  // Losing the focus cancels the press: mouseReleaseEvent then finds m_pressed false and does not
  // activate.
  m_pressed = false;
  update();
}

void TkxPressableControl::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) update();
  QWidget::changeEvent(e);
}

void TkxPressableControl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // setFocus would move the focus even under Qt::NoFocus, so the policy is tested first; a control
  // that takes no focus leaves it where it was.
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  m_pressed = true;
  update();
}

void TkxPressableControl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The flag is copied and cleared before activate() runs, so a handler already sees pressed() as
  // false. Qt sends the release to the widget that took the press even when the pointer has left
  // it, hence the rect test: dragging out before letting go cancels the click.
  const bool was_pressed = m_pressed;
  m_pressed = false;
  update();
  if (was_pressed && rect().contains(e->position().toPoint()) && isEnabled()) activate();
}

// ---- the button ----

TkxButtonColors modern_button_colors(TkxModernButtonKind kind, bool enabled, bool hot, bool pressed,
                                     const QColor& ghost) {
  // normal, hot, pressed, disabled: fill, border, text.
  static constexpr std::uint32_t kTable[3][4][3] = {
      {{0x3276FF, 0x3276FF, 0xFFFFFF},
       {0x2368F5, 0x2368F5, 0xFFFFFF},
       {0x1C5DE0, 0x1C5DE0, 0xFFFFFF},
       {0xCAD8F1, 0xCAD8F1, 0xF4F7FD}},
      {{0xFFFFFF, 0xD0D7E2, 0x303742},
       {0xF4F8FF, 0x789FE8, 0x2050A8},
       {0xE8F0FE, 0x5C88DB, 0x18489C},
       {0xFAFBFC, 0xE4E8EE, 0xBABFC6}},
      {{0xF5F7FA, 0xDCE1E8, 0x464E5A},
       {0xECF1F9, 0xC8D2E0, 0x464E5A},
       {0xE2E8F2, 0xB8C3D3, 0x464E5A},
       {0xF8F9FB, 0xE6EAEF, 0xB4BAC2}},
  };
  static constexpr std::uint32_t kGhostText[4] = {0x464E5A, 0x2050A8, 0x18489C, 0xB4BAC2};
  // Disabled wins over pressed, and pressed over hot: a button that is both hot and pressed gives
  // state 2. The numbers are the column order of both tables.
  const int state = !enabled ? 3 : pressed ? 2 : hot ? 1 : 0;
  // Ghost must return here because kTable has rows only for the three kinds before it. Fill and
  // border are both the given background, so only the caption shows.
  if (kind == mbkGhost) return {ghost, ghost, rgb(kGhostText[state])};
  // The enum value is the row, so the order of TkxModernButtonKind must match the table. A hot
  // mbkSecondary reads kTable[1][1]: fill 0xF4F8FF, border 0x789FE8, text 0x2050A8.
  const auto& c = kTable[kind][state];
  return {rgb(c[0]), rgb(c[1]), rgb(c[2])};
}

TkxModernButton::TkxModernButton(QWidget* parent) : TkxPressableControl(parent) {
  // Until set_ghost_background is called, a ghost button blends with the application palette's
  // button colour.
  m_ghost_background_color = QApplication::palette().color(QPalette::Button);
  resize(80, 26);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover, false);
}

void TkxModernButton::set_caption(const QString& caption) {
  // An unchanged value returns early, so repeated calls cause no repaint; the other setters work
  // the same way.
  if (caption == m_caption) return;
  m_caption = caption;
  update();
}

void TkxModernButton::set_kind(TkxModernButtonKind kind) {
  if (kind == m_kind) return;
  m_kind = kind;
  update();
}

void TkxModernButton::set_default(bool value) {
  if (value == m_default_button) return;
  m_default_button = value;
  update();
}

void TkxModernButton::set_focusable(bool value) {
  if (value == m_focusable) return;
  m_focusable = value;
  // Changing the policy does not take away a focus the button already has; paintEvent also tests
  // m_focusable, so the ring goes at once.
  setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
  update();
}

void TkxModernButton::set_ghost_background(const QColor& color) {
  if (color == m_ghost_background_color) return;
  m_ghost_background_color = color;
  // The colour is kept for any kind but shows only on a ghost button; a later set_kind repaints
  // with it.
  if (m_kind == mbkGhost) update();
}

void TkxModernButton::click() {
  // Calling an empty std::function would throw, so a button without a handler does nothing.
  if (on_click) on_click();
}

void TkxModernButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TkxButtonColors c = modern_button_colors(m_kind, isEnabled(), m_hot, m_pressed, m_ghost_background_color);
  // An enabled default button is marked by a border twice as thick; round_rect keeps the extra
  // width inside the rectangle.
  const double pen = m_default_button && isEnabled() ? 2.0 : 1.0;
  round_rect(p, QRectF(rect()), 10, c.fill, c.border, pen);
  p.setPen(c.text);
  p.setFont(font());
  // The caption drops by one pixel while pressed, which is the only movement the button shows.
  p.drawText(rect().translated(0, m_pressed ? 1 : 0), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
  if (m_focusable && hasFocus() && isEnabled()) draw_focus_ring(p, QRectF(rect().adjusted(4, 4, -4, -4)), 6);
}

void TkxModernButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // The press only shows the pressed look; the click waits for the release. Auto-repeats are
    // accepted but ignored, so a held key gives one click.
    if (!e->isAutoRepeat()) {
      m_pressed = true;
      update();
    }
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TkxModernButton::keyReleaseEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
    e->accept();
    if (!isEnabled()) return;
    // As with the mouse, the pressed look ends before the handler runs.
    m_pressed = false;
    update();
    click();
    return;
  }
  QWidget::keyReleaseEvent(e);
}

// ---- the check box ----

TkxModernCheckBox::TkxModernCheckBox(QWidget* parent) : TkxPressableControl(parent) {
  resize(516, 24);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void TkxModernCheckBox::set_caption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  update();
}

void TkxModernCheckBox::set_checked(bool checked) {
  if (checked == m_checked) return;
  m_checked = checked;
  update();
}

void TkxModernCheckBox::set_color(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

void TkxModernCheckBox::toggle() {
  // The state flips before on_click, so a handler reading checked() gets the new value. No
  // update() is needed here: the mouse path has already scheduled a repaint, which runs later with
  // the new state, and keyPressEvent schedules its own.
  m_checked = !m_checked;
  if (on_click) on_click();
}

void TkxModernCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::int32_t dpi = control_dpi(*this);
  p.fillRect(rect(), m_color);
  // Width of the column holding the box glyph: at least 16 pixels plus a gap, so 22 when nothing
  // is scaled.
  const int w = std::max(scale_for_dpi(16, dpi), 16) + scale_for_dpi(6, dpi);
  QColor glyph, text;
  if (!isEnabled()) {
    glyph = text = rgb(0xABB0B8);
  } else {
    text = rgb(0x2C323B);
    if (m_checked)
      glyph = m_pressed ? rgb(0x1C5DE0) : m_hot ? rgb(0x2368F5) : rgb(0x3276FF);
    else
      glyph = m_pressed ? rgb(0x547ACC) : m_hot ? rgb(0x5A81D4) : rgb(0x707A88);
  }
  QFont symbol = pixel_font(font(), scale_for_dpi(18, dpi));
  // Without the symbol font the glyph is drawn in the control's own family, leaving Qt to find a
  // substitute for the character.
  if (family_installed(kSymbolFont)) symbol.setFamily(QLatin1String(kSymbolFont));
  p.setFont(symbol);
  p.setPen(glyph);
  p.drawText(QRect(0, 0, w, height()), Qt::AlignCenter | Qt::TextSingleLine,
             m_checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"));
  p.setFont(font());
  p.setPen(text);
  const int left = w + scale_for_dpi(4, dpi);
  p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             m_caption);
  if (hasFocus() && isEnabled()) {
    const int d2 = scale_for_dpi(2, dpi);
    // The ring surrounds the caption, not the box. Unscaled, a 516 by 24 control gets it from (24,
    // 2) to (514, 22).
    draw_focus_ring(p, QRectF(QPointF(w + d2, d2), QPointF(width() - d2, height() - d2)), scale_for_dpi(4, dpi));
  }
}

void TkxModernCheckBox::keyPressEvent(QKeyEvent* e) {
  // Space acts on the key press, unlike the button, which waits for the release. Other keys go to
  // QWidget, which passes them on to the parent.
  if (e->key() == Qt::Key_Space && isEnabled()) {
    toggle();
    update();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---- the page control ----

TkxFlatPageControl::TkxFlatPageControl(QWidget* parent) : QStackedWidget(parent) { setFrameShape(QFrame::NoFrame); }

int TkxFlatPageControl::add_page(QWidget* page, const QString& caption) {
  // Captions are matched to pages by position alone, so pages have to be added through this method
  // and in order; a plain addWidget would shift the captions of later pages.
  m_captions << caption;
  return addWidget(page);
}

QString TkxFlatPageControl::caption(int index) const {
  return index >= 0 && index < m_captions.size() ? m_captions[index] : QString();
}

void TkxFlatPageControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kx_settings_background);
}

// ---- the navigation bar ----

TkxNavBar::TkxNavBar(QWidget* parent) : QWidget(parent) {
  // This attribute promises Qt that paintEvent covers every pixel, which its first fillRect does;
  // without that fill, old content could show through.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Tracking delivers mouse moves with no button held, which the hot item depends on.
  setMouseTracking(true);
}

void TkxNavBar::set_pages(TkxFlatPageControl* pages) {
  // The bar neither owns the page control nor watches for its destruction: the caller must keep it
  // alive while the bar can paint or take input, or pass null first.
  m_pages = pages;
  update();
}

void TkxNavBar::set_glyphs(const QString& glyphs) {
  if (glyphs == m_glyphs) return;
  m_glyphs = glyphs;
  update();
}

void TkxNavBar::set_title(const QString& title) {
  if (title == m_title) return;
  m_title = title;
  update();
}

void TkxNavBar::set_subtitle(const QString& subtitle) {
  if (subtitle == m_subtitle) return;
  m_subtitle = subtitle;
  update();
}

int TkxNavBar::selected() const { return m_pages ? m_pages->currentIndex() : -1; }

void TkxNavBar::select(int index) {
  // Index -1 is ignored too, so mousePressEvent can pass on item_at's result for a click between
  // items.
  if (!m_pages || index < 0 || index >= m_pages->count() || index == m_pages->currentIndex()) return;
  // The page changes before on_change runs, so the handler can read the new page from selected().
  m_pages->setCurrentIndex(index);
  update();
  if (on_change) on_change();
}

QRect TkxNavBar::item_rect_at(int index, int client_width, std::int32_t dpi) {
  // Items are 38 high at a pitch of 42, leaving a gap of 4. Both edges are scaled from their full
  // unscaled offset, so rounding does not add up down the list. Unscaled, index 1 in a bar 200
  // wide spans x 12 to 187 and y 130 to 167; the -1 is there because QRect's corner points are
  // inclusive.
  const int top = scale_for_dpi(88 + index * 42, dpi);
  return QRect(QPoint(scale_for_dpi(12, dpi), top),
               QPoint(client_width - scale_for_dpi(12, dpi) - 1, scale_for_dpi(88 + index * 42 + 38, dpi) - 1));
}

QRect TkxNavBar::item_rect(int index) const { return item_rect_at(index, width(), control_dpi(*this)); }

int TkxNavBar::item_at(QPoint p) const {
  if (!m_pages) return -1;
  for (int i = 0; i < m_pages->count(); ++i)
    if (item_rect(i).contains(p)) return i;
  return -1;
}

bool TkxNavBar::icon_font_installed() {
  // The static is filled on the first call and kept for the life of the process, so a font
  // installed later goes unnoticed. The first call needs a running QGuiApplication for the font
  // database.
  static const bool installed = family_installed(kIconFont);
  return installed;
}

void TkxNavBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::int32_t dpi = control_dpi(*this);
  // This is a corner size, not a radius: round_rect and draw_focus_ring halve it.
  const int r = scale_for_dpi(10, dpi);
  p.fillRect(rect(), rgb(0xEDF1F6));
  p.setPen(rgb(0xDEE3EA));
  p.drawLine(width() - 1, 0, width() - 1, height());
  p.setFont(pixel_font(font(), scale_for_dpi(18, dpi), true));
  p.setPen(rgb(0x20252D));
  const int text_left = scale_for_dpi(24, dpi);
  p.drawText(QRect(text_left, scale_for_dpi(22, dpi), width() - text_left, scale_for_dpi(26, dpi)),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
  p.setFont(pixel_font(font(), scale_for_dpi(12, dpi)));
  p.setPen(rgb(0x687282));
  p.drawText(QRect(text_left, scale_for_dpi(50, dpi), width() - text_left, scale_for_dpi(18, dpi)),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_subtitle);
  // Without pages the bar still shows its background, right edge, title and subtitle.
  if (!m_pages) return;
  for (int i = 0; i < m_pages->count(); ++i) {
    const QRect R = item_rect(i);
    const bool is_selected = i == m_pages->currentIndex();
    if (is_selected) {
      round_rect(p, QRectF(R.left(), R.top(), R.width(), R.height()), r, Qt::white, rgb(0xDEE3EA));
      // The accent bar is 3 wide and stops 11 short of the item's top and bottom. The +1 turns
      // QRect's inclusive bottom into a true edge: unscaled, item 0 spans y 88 to 126, so the bar
      // runs from 99 to 115.
      const QRectF bar(QPointF(R.left() + scale_for_dpi(1, dpi), R.top() + scale_for_dpi(11, dpi)),
                       QPointF(R.left() + scale_for_dpi(4, dpi), R.bottom() + 1 - scale_for_dpi(11, dpi)));
      round_rect(p, bar, scale_for_dpi(3, dpi), kx_settings_accent, kx_settings_accent);
    } else if (i == m_hot) {
      round_rect(p, QRectF(R.left(), R.top(), R.width(), R.height()), r, rgb(0xE2E8F0), rgb(0xE2E8F0));
    }
    // Used when the page has no glyph; both glyph branches move the caption further right to clear
    // the glyph box.
    int caption_left = R.left() + scale_for_dpi(16, dpi);
    const QColor glyph_color = is_selected ? kx_settings_accent : rgb(0x687282);
    const QRectF glyph_box(QPointF(R.left() + scale_for_dpi(12, dpi), R.top()),
                           QPointF(R.left() + scale_for_dpi(40, dpi), R.bottom() + 1));
    if (icon_font_installed() && i < m_glyphs.size()) {
      p.setFont(pixel_font(QFont(QLatin1String(kIconFont)), scale_for_dpi(16, dpi)));
      p.setPen(glyph_color);
      p.drawText(glyph_box, Qt::AlignCenter | Qt::TextSingleLine, m_glyphs.mid(i, 1));
      caption_left = R.left() + scale_for_dpi(48, dpi);
    } else if (i < m_glyphs.size()) {
      // Without the icon font the same places get glyphs drawn here.
      const double s = scale_for_dpi(16, dpi);
      const QPointF c = glyph_box.center();
      // Here the character in m_glyphs only says that the item has a glyph; the page index chooses
      // the picture.
      draw_navigation_glyph(p, i, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), glyph_color);
      caption_left = R.left() + scale_for_dpi(48, dpi);
    }
    QFont caption = pixel_font(font(), scale_for_dpi(13, dpi), is_selected);
    p.setFont(caption);
    p.setPen(is_selected ? rgb(0x20252D) : rgb(0x3C4450));
    const QRect text(QPoint(caption_left, R.top()), QPoint(R.right(), R.bottom()));
    // The text is measured with the font that draws it: the selected item's bold caption is wider
    // and may be cut short sooner than the normal one.
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(caption).elidedText(m_pages->caption(i), Qt::ElideRight, text.width()));
    // Only the selected item can carry the ring, since the arrow keys move the selection itself
    // and there is no separate focused item.
    if (is_selected && hasFocus()) {
      const int d = scale_for_dpi(3, dpi);
      draw_focus_ring(p, QRectF(R.adjusted(d, d, -d + 1, -d + 1)), r);
    }
  }
}

void TkxNavBar::set_hot(int index) {
  // Mouse moves arrive in quick succession; the bar repaints only when the item under the pointer
  // changes.
  if (index == m_hot) return;
  m_hot = index;
  update();
}

void TkxNavBar::mouseMoveEvent(QMouseEvent* e) {
  const int index = item_at(e->position().toPoint());
  set_hot(index);
  setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TkxNavBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  select(item_at(e->position().toPoint()));
}

void TkxNavBar::leaveEvent(QEvent*) { set_hot(-1); }

void TkxNavBar::keyPressEvent(QKeyEvent* e) {
  if (!m_pages || m_pages->count() == 0) {
    QWidget::keyPressEvent(e);
    return;
  }
  const int last = m_pages->count() - 1;
  // With no current page the index is -1, which counts as the first page here.
  const int now = std::max(m_pages->currentIndex(), 0);
  switch (e->key()) {
    case Qt::Key_End: select(last); break;
    case Qt::Key_Home: select(0); break;
    case Qt::Key_Left:
    // Movement stops at both ends instead of wrapping: on page 0, Up asks for page 0 again and
    // select ignores it.
    case Qt::Key_Up: select(std::max(now - 1, 0)); break;
    case Qt::Key_Right:
    case Qt::Key_Down: select(std::min(now + 1, last)); break;
    default: QWidget::keyPressEvent(e); return;
  }
  // The key counts as handled even when the page stays the same, so it does not travel on to the
  // parent.
  e->accept();
}

void TkxNavBar::focusInEvent(QFocusEvent*) { update(); }
void TkxNavBar::focusOutEvent(QFocusEvent*) { update(); }

void draw_navigation_glyph(QPainter& p, int page, const QRectF& b, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // Shapes are laid out on a 16-unit grid scaled by the box's width alone, so the box should be
  // square. A box 24 wide makes one unit 1.5 pixels.
  const double u = b.width() / 16.0;
  QPen pen(color, std::max(1.0, 1.4 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto at = [&](double x, double y) { return QPointF(b.left() + x * u, b.top() + y * u); };
  // Pictures are tied to page positions, so reordering the pages means reordering these cases. Any
  // index without a case of its own gets the sliders.
  switch (page) {
    case 0: {  // general: a gear
      const QPointF c = at(8, 8);
      // Eight teeth, 45 degrees apart, run from radius 5 to 7, just outside the 4.5 rim. For k = 1
      // the tooth goes from about (11.5, 11.5) to (12.9, 12.9) in grid units.
      for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4;
        p.drawLine(QPointF(c.x() + 5 * u * std::cos(a), c.y() + 5 * u * std::sin(a)),
                   QPointF(c.x() + 7 * u * std::cos(a), c.y() + 7 * u * std::sin(a)));
      }
      p.drawEllipse(c, 4.5 * u, 4.5 * u);
      p.drawEllipse(c, 1.8 * u, 1.8 * u);
      break;
    }
    case 1: {  // appearance: a palette with three dots
      p.drawEllipse(at(8, 8), 6.5 * u, 6.5 * u);
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      p.drawEllipse(at(5, 6), 1.2 * u, 1.2 * u);
      p.drawEllipse(at(9, 4.5), 1.2 * u, 1.2 * u);
      p.drawEllipse(at(11.5, 8), 1.2 * u, 1.2 * u);
      break;
    }
    case 2: {  // fuzzy pinyin: two waves, one sound like another
      for (double y : {5.5, 10.5}) {
        QPainterPath wave(at(1.5, y));
        wave.cubicTo(at(4.5, y - 3), at(6.5, y + 3), at(8, y));
        // The first control point mirrors the previous curve's last one about (8, y), so the two
        // halves join without a kink.
        wave.cubicTo(at(9.5, y - 3), at(11.5, y + 3), at(14.5, y));
        p.drawPath(wave);
      }
      break;
    }
    case 3: {  // keys: a keyboard
      p.drawRoundedRect(QRectF(at(1, 3.5), at(15, 12.5)), 1.5 * u, 1.5 * u);
      // From here the shapes are filled without an outline; a pen would thicken the small keys
      // until they ran together.
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      for (double x : {4.0, 7.0, 10.0, 13.0})
        for (double y : {6.3, 8.6}) p.drawRect(QRectF(at(x - 0.8, y - 0.6), at(x + 0.8, y + 0.6)));
      p.drawRect(QRectF(at(5, 10.3), at(11, 11.2)));
      break;
    }
    case 4: {  // shortcuts: a lightning bolt
      QPolygonF bolt;
      // The outline is symmetric under a half turn about (8, 8), and drawPolygon closes it from
      // the last point to the first.
      bolt << at(9.5, 1) << at(3.5, 9) << at(7.5, 9) << at(6.5, 15) << at(12.5, 7) << at(8.5, 7);
      p.drawPolygon(bolt);
      break;
    }
    case 5: {  // custom phrases: a speech bubble with lines
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(at(1.5, 2), at(14.5, 11)), 2 * u, 2 * u);
      p.drawPath(bubble);
      p.drawLine(at(4.5, 11), at(3.5, 14.5));
      p.drawLine(at(3.5, 14.5), at(7.5, 11));
      p.drawLine(at(4.5, 5.3), at(11.5, 5.3));
      p.drawLine(at(4.5, 7.8), at(9.5, 7.8));
      break;
    }
    default: {  // advanced: three sliders
      for (int k = 0; k < 3; ++k) {
        // The tracks lie at y 3.5, 8 and 12.5, with the knobs at x 10.5, 5 and 8.5.
        const double y = 3.5 + 4.5 * k;
        p.drawLine(at(1.5, y), at(14.5, y));
        const double x = k == 0 ? 10.5 : k == 1 ? 5 : 8.5;
        p.save();
        p.setBrush(color);
        p.drawEllipse(at(x, y), 1.7 * u, 1.7 * u);
        p.restore();
      }
      break;
    }
  }
  p.restore();
}

// ---- the section card ----

TkxSectionCard::TkxSectionCard(QWidget* parent) : QWidget(parent) {}

void TkxSectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::int32_t dpi = control_dpi(*this);
  // The rounded frame leaves the four corners uncovered, so they are first filled with what lies
  // behind the card.
  p.fillRect(rect(), parent_color(*this));
  round_rect(p, QRectF(rect()), scale_for_dpi(12, dpi), color(), rgb(0xE0E4EB));
}

// ---- the key cap ----

TkxKeyCap::TkxKeyCap(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(30, 24);
}

void TkxKeyCap::set_caption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  update();
}

bool TkxKeyCap::active() const { return isEnabled() && !m_caption.isEmpty() && m_caption != QStringLiteral("—"); }

int TkxKeyCap::wanted_width() const {
  const std::int32_t dpi = control_dpi(*this);
  // A caption of one character or none needs no measuring: the minimum width is meant to hold it.
  // The method only reports a width; resizing is up to the caller.
  if (m_caption.size() < 2) return scale_for_dpi(30, dpi);
  // Measured with font(), which paintEvent also uses for captions this long. Unscaled, a caption
  // 20 wide wants 38, while one 10 wide stays at 30.
  return std::max(scale_for_dpi(30, dpi), QFontMetrics(font()).horizontalAdvance(m_caption) + scale_for_dpi(18, dpi));
}

void TkxKeyCap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::int32_t dpi = control_dpi(*this);
  const int r = scale_for_dpi(8, dpi);
  p.fillRect(rect(), parent_color(*this));
  QRect text_rect = rect();
  if (active()) {
    // An active cap is drawn twice: a darker full-height shape, then a lighter face 2 shorter,
    // leaving a lip below like a raised key. The text area loses the same 2, which centres the
    // caption on the face.
    round_rect(p, QRectF(rect()), r, rgb(0xD6DCE5), rgb(0xC4CCD8));
    const int raise = scale_for_dpi(2, dpi);
    round_rect(p, QRectF(0, 0, width(), height() - raise), r, rgb(0xFBFCFD), rgb(0xC4CCD8));
    text_rect.setBottom(text_rect.bottom() - raise);
  } else {
    round_rect(p, QRectF(rect()), r, rgb(0xF6F7F9), rgb(0xE4E8EE));
  }
  QFont f = font();
  // Single characters get a larger bold font so that they fill the cap; longer captions keep the
  // widget's font.
  if (m_caption.size() <= 1) {
    f = pixel_font(font(), scale_for_dpi(15, dpi), true);
    if (family_installed("Segoe UI")) f.setFamily(QStringLiteral("Segoe UI"));
  }
  p.setFont(f);
  p.setPen(active() ? rgb(0x282E38) : rgb(0xB0B6C0));
  p.drawText(text_rect, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void TkxKeyCap::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

}  // namespace kx
