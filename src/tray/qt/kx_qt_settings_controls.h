#pragma once
// The settings window's own controls, painted whole in one flat light
// palette and scaled with the DPI of their window: the button, the check
// box, the navigation bar, the page control, the section card and the key
// cap. Used by the settings window, the learned-words window and the status
// widget's views (this folder only: the header names Qt types).
#include <QtGui/QColor>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QPainter;

namespace kx {

// The accent blue and the window background.
inline const QColor kx_settings_accent{0x32, 0x76, 0xFF};
inline const QColor kx_settings_background{0xF3, 0xF5, 0xF8};

// The control's DPI: the DPI its top-level window says it is scaled to (the
// integer property below), else its window's logical DPI, else its parent's,
// else the screen's; 96 when none is positive.
inline constexpr char kx_window_dpi_property[] = "kxScaledDpi";
std::int32_t control_dpi(const QWidget& widget);
// The dotted focus ring over a rectangle (corner size: the ellipse's size).
void draw_focus_ring(QPainter& painter, const QRectF& rect, double corner);

enum TkxModernButtonKind : std::uint8_t { mbkPrimary, mbkSecondary, mbkSubtle, mbkGhost };

// Fill, border and text of a button in a state.
struct TkxButtonColors {
  QColor fill, border, text;
};
TkxButtonColors modern_button_colors(TkxModernButtonKind kind, bool enabled, bool hot, bool pressed,
                                     const QColor& ghost);

// A control that follows the mouse over it (hot) and a press on it
// (pressed), repainting as they change, as its enabled state and font
// change, and as it takes or loses the focus (which ends a press).
class TkxPressableControl : public QWidget {
 public:
  using QWidget::QWidget;

  bool hot() const { return m_hot; }
  bool pressed() const { return m_pressed; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  // A left button's press takes the focus (unless the control takes none);
  // its release ends the press, and one over the enabled control acts.
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  virtual void activate() = 0;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void changeEvent(QEvent*) override;

  bool m_hot = false;
  bool m_pressed = false;
};

class TkxModernButton final : public TkxPressableControl {
 public:
  explicit TkxModernButton(QWidget* parent = nullptr);

  void set_caption(const QString& caption);
  const QString& caption() const { return m_caption; }
  void set_kind(TkxModernButtonKind kind);
  TkxModernButtonKind kind() const { return m_kind; }
  void set_default(bool value);
  bool is_default() const { return m_default_button; }
  void set_cancel(bool value) { m_cancel_button = value; }
  bool is_cancel() const { return m_cancel_button; }
  void set_focusable(bool value);
  void set_ghost_background(const QColor& color);

  // Runs the click handler (the caller checks the enabled state).
  void click();
  std::function<void()> on_click;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;

 private:
  void activate() override { click(); }

  TkxModernButtonKind m_kind = mbkSecondary;
  QString m_caption;
  bool m_default_button = false;
  bool m_cancel_button = false;
  bool m_focusable = true;
  QColor m_ghost_background_color;
};

class TkxModernCheckBox final : public TkxPressableControl {
 public:
  explicit TkxModernCheckBox(QWidget* parent = nullptr);

  void set_caption(const QString& caption);
  const QString& caption() const { return m_caption; }
  // Silent: never runs the click handler.
  void set_checked(bool checked);
  bool checked() const { return m_checked; }
  // The colour the box is filled with (its card's).
  void set_color(const QColor& color);

  // The user's toggle: flips and runs the click handler.
  std::function<void()> on_click;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void activate() override { toggle(); }
  void toggle();

  QString m_caption;
  bool m_checked = false;
  QColor m_color{0xFF, 0xFF, 0xFF};
};

// The pages without a sunken border; only the navigation bar moves between
// them. Each page has a caption.
class TkxFlatPageControl final : public QStackedWidget {
 public:
  explicit TkxFlatPageControl(QWidget* parent = nullptr);
  int add_page(QWidget* page, const QString& caption);
  QString caption(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList m_captions;
};

class TkxNavBar final : public QWidget {
 public:
  explicit TkxNavBar(QWidget* parent = nullptr);

  void set_pages(TkxFlatPageControl* pages);
  // One icon-font character per page.
  void set_glyphs(const QString& glyphs);
  void set_title(const QString& title);
  void set_subtitle(const QString& subtitle);
  const QString& title() const { return m_title; }
  const QString& subtitle() const { return m_subtitle; }
  // The active page, -1 without pages.
  int selected() const;
  int hot() const { return m_hot; }
  // Selects a page as a click would (ignored outside the pages and for the
  // active one); runs on_change.
  void select(int index);

  // The item's rectangle at the control's DPI, and the item under a point.
  QRect item_rect(int index) const;
  int item_at(QPoint p) const;
  static QRect item_rect_at(int index, int client_width, std::int32_t dpi);
  // Whether the icon font is installed (looked up once).
  static bool icon_font_installed();

  std::function<void()> on_change;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void set_hot(int index);

  TkxFlatPageControl* m_pages = nullptr;
  QString m_glyphs;
  QString m_title;
  QString m_subtitle;
  int m_hot = -1;
};

class TkxSectionCard final : public QWidget {
 public:
  explicit TkxSectionCard(QWidget* parent = nullptr);
  QColor color() const { return QColor(0xFF, 0xFF, 0xFF); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class TkxKeyCap final : public QWidget {
 public:
  explicit TkxKeyCap(QWidget* parent = nullptr);
  void set_caption(const QString& caption);
  const QString& caption() const { return m_caption; }
  // Enabled, with a caption other than nothing or "—".
  bool active() const;
  // 30, or for two or more characters the caption's width + 18 when wider
  // (30 and 18 scaled for the cap's DPI).
  int wanted_width() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  QString m_caption;
};

// The glyph of a navigation item drawn without the icon font, in the box.
void draw_navigation_glyph(QPainter& painter, int page, const QRectF& box, const QColor& color);

}  // namespace kx
