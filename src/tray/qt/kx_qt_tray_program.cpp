/*
 * Puts the tray program on Qt: a notification-area icon, a floating strip and a popup menu, driven
 * by one TkxTrayHost. Input goes from the Qt objects to the host, and the host answers through the
 * IkxTrayView and TkxTrayPopupMenu overrides, so the view has to be attached to the host before
 * input has any effect. Requests from other processes, activity events and the view's own posts
 * are queued to Qt's event loop before they reach the host. run_tray_program builds the parts in
 * the order they depend on each other and keeps them as locals until the loop ends.
 */
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <cmath>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_desktop_theme.h"
#include "common/kx_log.h"
#include "candidate_window/kx_version_info.h"
#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/kx_display.h"
#include "platform/kx_guid.h"
#include "platform/qt/kx_qt_drawing.h"
#include "tray/qt/kx_qt_tray_program.h"
#include "tray/qt/kx_qt_settings_window.h"
#include "tray/qt/kx_qt_tray_widgets.h"
#include "tray/qt/kx_qt_tray_internal.h"
#include "tray/app/kx_tray_host.h"
#include "tray/app/kx_tray_icon_appearance.h"
#include "tray/app/kx_tray_program.h"
#include "ipc/kx_ipc_client.h"
#include "common/kx_logger.h"

namespace kx {

namespace {

// A 32 x 32 tile filled with the colour, with the text in bold white at its centre. The font size
// is set in pixels, so the glyph fills the tile equally at any DPI.
QIcon text_icon(const QString& text, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  QFont font(qs(qt_installed_font_family(u"Microsoft YaHei UI")));
  font.setBold(true);
  font.setPixelSize(22);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
  return QIcon(pixmap);
}

class TkxQtTrayMenu;

// The floating strip: a frameless tool window on top that never takes the
// focus; it paints the strip of render_status_widget and hands mouse input
// to the tray host.
class TkxStatusWidget final : public QWidget {
 public:
  explicit TkxStatusWidget(IkxDrawingBackend& backend)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
        m_backend(backend) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking Qt sends moves only while a button is held, and the hover hints in
    // mouseMoveEvent would not appear.
    setMouseTracking(true);
    apply_metrics();
  }

 protected:
  // A move onto a monitor of another DPI rescales the strip once the move is
  // done (the host defers it while its menu is open).
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    // The host is null until attach_qt_tray_view, so earlier moves pass without a refresh.
    if (host) host->request_status_metrics_refresh();
  }
  // So does a new DPI of the screen it stands on, or a move of its window
  // to another screen that Qt reports without a move event.
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    QWindow* window = windowHandle();
    // The native window exists only once the widget is shown, so the signals are connected here
    // and not in the constructor. A later show with the same window returns early, or each show
    // would add another connection.
    if (!window || window == m_watched_window) return;
    m_watched_window = window;
    QObject::connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
      follow_screen(screen);
      if (host) host->request_status_metrics_refresh();
    });
    follow_screen(window->screen());
  }
  void follow_screen(QScreen* screen) {
    // The strip follows one screen at a time: the old screen's signal is dropped before the new
    // one is connected, and a null screen leaves none connected.
    QObject::disconnect(m_screen_dpi_connection);
    if (!screen) return;
    m_screen_dpi_connection = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this](qreal) {
      if (host) host->request_status_metrics_refresh();
    });
  }
  QWindow* m_watched_window = nullptr;
  QMetaObject::Connection m_screen_dpi_connection;

 public:
  TkxTrayHost* host = nullptr;
  TkxStatusWidgetTexts texts;
  TkxEngineConfig config;
  std::u16string version;

  // Sizes the strip for the DPI of its current screen, 96 when that is unknown. The layout is 286
  // x 40 at 96 dpi and adding 48 before the division rounds to nearest: 120 dpi gives (34320 + 48)
  // / 96 = 358 wide and (4800 + 48) / 96 = 50 high. It repaints even when the size stays the same.
  void apply_metrics() {
    const int dpi = screen() ? int(screen()->logicalDotsPerInch()) : 96;
    m_dpi = dpi > 0 ? dpi : 96;
    const QSize wanted((286 * m_dpi + 48) / 96, (40 * m_dpi + 48) / 96);
    if (size() != wanted) setFixedSize(wanted);
    update();
  }
  // The item under a point of the strip (96-dpi layout), or -1.
  int item_at(QPoint p) const {
    // The point is scaled back to the 96-dpi layout, so the ranges below hold at any DPI: at 144
    // dpi x = 90 becomes 60, the input mode. The upper bounds are exclusive and the gaps between
    // the ranges give -1.
    const int x = p.x() * 96 / m_dpi;
    if (x >= 42 && x < 70) return swi_input_mode;
    if (x >= 84 && x < 108) return swi_dictionary_variant;
    if (x >= 122 && x < 146) return swi_pinyin_scheme;
    if (x >= 160 && x < 184) return swi_full_width;
    if (x >= 198 && x < 238) return swi_punctuation;
    // This value is no swi_ item; the press, release and hint code compare with the same 10, so
    // all of them have to change together.
    if (x >= 246 && x < 276) return 10;  // settings button
    return -1;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Drawn at m_dpi, the same scale item_at divides by, so that what is seen and what is hit
    // agree.
    std::unique_ptr<IkxImage> image = render_status_widget(m_backend, texts, m_dpi);
    QPainter painter(this);
    painter.drawImage(0, 0, to_qimage(*image));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !host) return;
    QToolTip::hideText();
    m_press_item = item_at(e->position().toPoint());
    // The settings button starts no drag, so the host hears of it only from mouseReleaseEvent, as
    // a click.
    if (m_press_item == 10) return;
    host->begin_status_drag(m_press_item, cursor_point(e));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!host) return;
    // While the left button is held, moves belong to the drag and the hover item is left as it
    // was.
    if (e->buttons() & Qt::LeftButton) {
      host->track_status_drag(cursor_point(e));
      return;
    }
    const int item = item_at(e->position().toPoint());
    // The hint changes only when the pointer enters another item, not at every move within one.
    if (item == m_hover) return;
    m_hover = item;
    show_hint(item, e->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !host) return;
    const int item = item_at(e->position().toPoint());
    if (m_press_item == 10) {
      // The button counts as clicked only when the release is on it too; sliding off before
      // letting go cancels the click.
      if (item == 10) host->status_settings_button_click();
      return;
    }
    // The flag tells the host whether the release is on the item that was pressed. A press and a
    // release both on gaps also give true, as both are -1.
    host->end_status_drag(cursor_point(e), item == m_press_item);
  }
  void leaveEvent(QEvent*) override {
    // Forgetting the item lets its hint show again when the pointer comes back to it.
    m_hover = -1;
    QToolTip::hideText();
  }

 private:
  // Screen coordinates, because the strip itself moves during a drag and widget coordinates would
  // shift with it.
  static TkxPoint cursor_point(QMouseEvent* e) {
    const QPoint p = e->globalPosition().toPoint();
    return {p.x(), p.y()};
  }
  // Shows the hint of an item 16 pixels below the pointer. An empty hint hides the one on screen.
  void show_hint(int item, QPoint at) {
    std::u16string hint;
    switch (item) {
      case swi_input_mode: hint = texts.mode_hint; break;
      case swi_dictionary_variant: hint = texts.variant_hint; break;
      case swi_pinyin_scheme: hint = texts.scheme_hint; break;
      case swi_full_width: hint = texts.full_width_hint; break;
      case swi_punctuation: hint = texts.punctuation_hint; break;
      case 10: hint = texts.settings_hint; break;
      default:
        // Off the items the strip names the product, with the version on a second line when there
        // is one.
        hint = kx_product_display_name;
        if (!version.empty()) hint += u"\r\n版本：" + version;
        break;
    }
    // The configuration can silence an item's hint; the settings button and the product hint (-1)
    // are not subject to it.
    if (item >= 0 && item != 10 && !status_widget_item_shows_hint(config, item)) hint.clear();
    if (hint.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(at + QPoint(0, 16), qs(hint), this);
  }

  IkxDrawingBackend& m_backend;
  int m_dpi = 96;
  // The item under the last left press, -1 for none; mouseReleaseEvent compares with it.
  int m_press_item = -1;
  int m_hover = -1;
};

// Builds a new QMenu from m_items at every popup. install_outside_close merely sets a flag that
// track_popup reads, so it has to be called before the popup to have an effect.
class TkxQtTrayMenu final : public TkxTrayPopupMenu {
 protected:
  // Returns the chosen item's position in m_items plus one, or 0 when the menu closed without a
  // choice. Hidden items and separators keep their place in the count: with a caption, a separator
  // and a second caption, choosing the last returns 3.
  std::int32_t track_popup(std::int32_t x, std::int32_t y) override {
    QMenu menu;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      const TkxTrayMenuItem& item = m_items[i];
      if (!item.visible) continue;
      if (item.separator()) {
        menu.addSeparator();
        continue;
      }
      QAction* action = menu.addAction(qs(item.caption));
      action->setEnabled(item.enabled);
      action->setCheckable(item.checkable);
      action->setChecked(item.checked);
      action->setData(int(i + 1));
    }
    if (m_over_application) keep_keyboard_with_application(menu);
    // From the notification area a Qt popup closes on an outside click or
    // Esc by itself; over an application the menu closes on a click.
    QAction* chosen = menu.exec(QPoint(x, y));
    // exec has returned and the menu is closed, so the pointer grabbed in
    // keep_keyboard_with_application is given back.
    if (m_over_application) menu.releaseMouse();
    return chosen ? chosen->data().toInt() : 0;
  }
  // No real window handle: the owner marker set by make_qt_tray_menu while a window of this
  // program is active, 0 otherwise.
  std::uintptr_t foreground_window() override { return QApplication::activeWindow() ? m_popup_owner : 0; }
  bool bring_to_foreground(std::uintptr_t) override { return true; }
  // Over an application the menu leaves the keyboard where it is: a popup
  // would take it, and the application would lose its focus and with it
  // the composition the user is typing. The menu takes the pointer only, so
  // that a click anywhere else still closes it.
  bool install_outside_close(std::uint32_t& error) override {
    // There is nothing to install that could fail, as the pointer grab does the closing; hence no
    // error and true.
    error = 0;
    m_over_application = true;
    return true;
  }
  void remove_outside_close() override { m_over_application = false; }

 private:
  static void keep_keyboard_with_application(QMenu& menu) {
    // Replaces the popup window type of QMenu, so it has to come before exec shows the menu.
    menu.setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                        Qt::WindowStaysOnTopHint);
    menu.setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt closes a chosen menu through the popup stack, which this one is not on.
    QObject::connect(&menu, &QMenu::triggered, &menu, [&menu] { menu.hide(); });
    // The signal comes just before the menu shows; the zero timer puts the grab off to the event
    // loop that exec runs. The menu is the context object, so a timer still pending when it is
    // destroyed does nothing.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] {
      // Once the menu is on screen: a grab needs a window that shows.
      QTimer::singleShot(0, &menu, [&menu] {
        // The menu may already have closed again by the time the timer fires.
        if (menu.isVisible()) menu.grabMouse();
      });
    });
  }

  bool m_over_application = false;
};

// Tells when the application's palette changed.
class TkxPaletteWatcher final : public QObject {
 public:
  explicit TkxPaletteWatcher(std::function<void()> changed) : m_changed(std::move(changed)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter installed on the application sees the events of its other objects as well, so the
    // receiver is checked, or one palette change could be told many times. The event itself is
    // passed on.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_changed) m_changed();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_changed;
};

QIcon icon_of(const IkxImage& image) { return QIcon(QPixmap::fromImage(to_qimage(image))); }

// The view the host draws through. It owns the dialogs, the icon and the strip, and borrows the
// backend, which has to outlive it. Until host is set, its queued calls and callbacks do nothing.
class TkxQtTrayView final : public IkxTrayView {
 public:
  TkxQtTrayView(IkxDrawingBackend& backend, std::unique_ptr<IkxSettingsDialogs> dialogs)
      : m_backend(backend), m_dialogs(std::move(dialogs)), m_widget(backend) {
    // Indexed by TkxTrayIconKind; set_tray_icon reads the same array.
    m_icons[tik_simplified] = text_icon(QStringLiteral("简"), QColor(30, 144, 255));
    m_icons[tik_traditional] = text_icon(QStringLiteral("繁"), QColor(131, 56, 236));
    m_icons[tik_english] = text_icon(QStringLiteral("A"), QColor(96, 96, 96));
    // With the program's icon every mode shows the same themed icon (the
    // mode is in the hint); the lettered icons serve a build without one.
    std::shared_ptr<const IkxImage> program_icon = backend.load_brand_image(bi_program_icon);
    if (program_icon) {
      // A window icon that is already set is kept.
      if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon_of(*program_icon));
      m_mark = backend.load_brand_image(bi_brand_mark);
      // The callback reads m_mark through this view, so the mark is loaded first and declared
      // before m_theme, which is then destroyed before it.
      m_theme = std::make_unique<TkxTrayIconTheme>(
          program_icon, [this](std::int32_t size) { return render_backplate_icon(m_backend, m_mark.get(), size); });
      // The plain program icon serves until refresh_tray_theme finds a changed look.
      m_themed = icon_of(*program_icon);
    }
    m_tray.setIcon(m_theme ? m_themed : m_icons[tik_simplified]);
  }
  TkxTrayHost* host = nullptr;
  QSystemTrayIcon& tray() { return m_tray; }
  TkxStatusWidget& widget() { return m_widget; }
  const TkxTrayIconTheme* theme() const { return m_theme.get(); }

  void set_tray_icon(TkxTrayIconKind kind) override { m_tray.setIcon(m_theme ? m_themed : m_icons[kind]); }
  void set_tray_hint(const std::u16string& hint) override { m_tray.setToolTip(qs(hint)); }
  bool republish_tray_icon() override {
    m_tray.show();
    return m_tray.isVisible();
  }
  // A mere marker that a notification area exists, not a window handle.
  std::uintptr_t taskbar_window() override { return QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0; }
  void refresh_tray_theme() override {
    // The picture is rebuilt only when refresh reports a change for the current appearance;
    // without a program icon there is no theme and the lettered icons stay.
    if (!m_theme || !m_theme->refresh(current_tray_icon_appearance())) return;
    if (m_theme->icon()) m_themed = icon_of(*m_theme->icon());
    m_tray.setIcon(m_themed);
  }
  void menu_changed() override {}
  void show_status_widget(TkxPoint origin) override {
    m_widget.move(origin.x, origin.y);
    m_widget.show();
  }
  void raise_status_widget() override {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) m_widget.raise();
  }
  void hide_status_widget() override { m_widget.hide(); }
  bool status_widget_visible() const override { return m_widget.isVisible(); }
  TkxPoint status_widget_origin() const override { return {m_widget.x(), m_widget.y()}; }
  void move_status_widget(TkxPoint origin) override { m_widget.move(origin.x, origin.y); }
  std::int32_t status_widget_width() const override { return m_widget.width(); }
  std::int32_t status_widget_height() const override { return m_widget.height(); }
  // Alpha runs from 0 to 255 and Qt's opacity from 0 to 1: 128 gives about 0.5.
  void set_status_widget_alpha(std::int32_t alpha) override { m_widget.setWindowOpacity(alpha / 255.0); }
  void set_status_widget_texts(const TkxStatusWidgetTexts& texts) override {
    m_widget.texts = texts;
    // The configuration is copied along with the texts because show_hint asks it which hints to
    // show; a stale copy would show or hide the wrong ones.
    if (host) m_widget.config = host->m_engine_config;
    m_widget.update();
  }
  void apply_status_widget_metrics() override { m_widget.apply_metrics(); }
  void hide_status_hint() override { QToolTip::hideText(); }
  bool left_button_down() const override { return QGuiApplication::mouseButtons() & Qt::LeftButton; }
  void release_mouse_capture() override {}
  std::vector<TkxMonitorArea> monitors() const override {
    std::vector<TkxMonitorArea> out;
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect r = s->availableGeometry();
      // Right and bottom are exclusive, left plus width: a screen 1920 wide at 0 gives 1920, where
      // QRect::right() would give 1919.
      out.push_back(
          {{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, s == QGuiApplication::primaryScreen()});
    }
    return out;
  }
  TkxRect primary_work_area() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {0, 0, 1024, 768};
    const QRect r = s->availableGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  IkxSettingsDialogs& dialogs() override { return *m_dialogs; }
  // Fills the form with the installed font families and its values, then runs the window modally.
  // The call returns once the window is closed, so the form and the local window need to live no
  // longer than that.
  void run_settings_dialog(TkxSettingsForm& form) override {
    std::vector<std::u16string> fonts;
    for (const QString& f : QFontDatabase::families()) fonts.push_back(u16s(f));
    form.set_font_list(fonts);
    form.load_controls();
    TkxQtSettingsWindow window(form, *m_dialogs, m_backend, program_version_text());
    window.set_activation_handler([this](bool active) {
      if (host) host->on_settings_window_activation(active);
    });
    window.exec();
  }
  // Posted to the status widget, so that a call still queued when the view
  // goes is dropped with it.
  void post_open_settings() override {
    // Queued even on the same thread, so the caller returns before the host acts.
    QMetaObject::invokeMethod(
        &m_widget,
        [this] {
          if (host) host->on_open_settings_request();
        },
        Qt::QueuedConnection);
  }
  void post_metrics_refresh() override {
    QMetaObject::invokeMethod(
        &m_widget,
        [this] {
          if (host) host->on_metrics_refresh();
        },
        Qt::QueuedConnection);
  }
  bool bring_tray_to_foreground() override { return true; }
  std::int32_t tray_dpi() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? int(s->logicalDotsPerInch()) : 96;
  }
  TkxRect virtual_screen() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {};
    const QRect r = s->virtualGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  void quit() override { QCoreApplication::quit(); }

 private:
  IkxDrawingBackend& m_backend;
  std::unique_ptr<IkxSettingsDialogs> m_dialogs;
  QSystemTrayIcon m_tray;
  QIcon m_icons[3];
  std::unique_ptr<IkxImage> m_mark;
  std::unique_ptr<TkxTrayIconTheme> m_theme;
  QIcon m_themed;
  // Declared last and so destroyed first, while the icons, theme and dialogs still exist.
  TkxStatusWidget m_widget;
};

}  // namespace

TkxTrayIconAppearance current_tray_icon_appearance() {
  // The desktop's toolkit settings say light or dark, as they do for the
  // input-mode button (and are read at every check, so a change of theme
  // while running reaches the icon); Qt 6.4 tells neither the panel's colour
  // scheme nor high contrast, so without them the palette's button colour
  // decides.
  const TkxDesktopTheme theme = read_desktop_theme();
  const QColor button = QGuiApplication::palette().color(QPalette::Button);
  TkxTrayIconAppearance appearance;
  // Under high contrast the desktop theme's button face is the colour judged; otherwise it is the
  // palette's button colour.
  appearance.backplate = wants_icon_backplate(
      theme.light_setting, theme.high_contrast,
      theme.high_contrast
          ? TkxColor(theme.button_face)
          : make_color(std::uint32_t(button.red()), std::uint32_t(button.green()), std::uint32_t(button.blue())));
  // Without a style, or with one that gives no positive size, 16 is used.
  const int small = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) : 16;
  QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen ? int(std::lround(screen->logicalDotsPerInch())) : 0;
  appearance.icon_size = tray_icon_size(small > 0 ? small : 16, dpi, 0);
  return appearance;
}

std::unique_ptr<IkxImage> qt_tray_icon_picture(IkxTrayView& view, IkxDrawingBackend& backend, std::int32_t size) {
  auto* qt = dynamic_cast<TkxQtTrayView*>(&view);
  if (!qt || size <= 0) return nullptr;
  // The icon can return a pixmap of another size than asked, so the loops below stop at the
  // smaller of the two.
  const QImage pixels =
      qt->tray().icon().pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::unique_ptr<IkxImage> image = backend.make_image(size, size);
  if (!image || pixels.isNull()) return nullptr;
  for (int y = 0; y < std::min(size, pixels.height()); ++y)
    for (int x = 0; x < std::min(size, pixels.width()); ++x) {
      const QRgb p = pixels.pixel(x, y);
      // Only fully opaque pixels are copied, each as a 1 x 1 rectangle; for them the premultiplied
      // colour equals the plain one. Others keep what make_image put there.
      if (qAlpha(p) == 255) image->canvas().fill_rect({x, y, x + 1, y + 1}, TkxColor(p & 0xFFFFFF));
    }
  return image;
}

std::unique_ptr<IkxTrayView> make_qt_tray_view(IkxDrawingBackend& backend, std::unique_ptr<IkxSettingsDialogs> dialogs,
                                               std::u16string version) {
  auto view = std::make_unique<TkxQtTrayView>(backend, std::move(dialogs));
  view->widget().version = std::move(version);
  return view;
}

std::unique_ptr<TkxTrayPopupMenu> make_qt_tray_menu() {
  auto menu = std::make_unique<TkxQtTrayMenu>();
  // Nonzero, so that foreground_window can tell an active program from none.
  menu->m_popup_owner = 1;
  return menu;
}

// Joins view and host; another kind of view is left alone. The host is kept by pointer and
// reference, so it has to live as long as input can arrive.
void attach_qt_tray_view(IkxTrayView& view, TkxTrayHost& host) {
  auto* qt = dynamic_cast<TkxQtTrayView*>(&view);
  if (!qt) return;
  qt->host = &host;
  qt->widget().host = &host;
  QObject::connect(&qt->tray(), &QSystemTrayIcon::activated, &qt->widget(),
                   [&host](QSystemTrayIcon::ActivationReason reason) {
                     // The signal carries no position, so the pointer's is taken.
                     const QPoint p = QCursor::pos();
                     if (reason == QSystemTrayIcon::Context || reason == QSystemTrayIcon::Trigger)
                       host.on_tray_icon_right_click({p.x(), p.y()});
                   });
}

bool qt_status_widget_mouse(IkxTrayView& view, bool press, TkxPoint point) {
  auto* qt = dynamic_cast<TkxQtTrayView*>(&view);
  if (!qt) return false;
  QWidget& w = qt->widget();
  const QPointF local(point.x, point.y);
  const QPointF global = w.mapToGlobal(local);
  // Qt's buttons() is the state after the event, so a release names the left button but holds
  // none.
  QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                    press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  // Delivered at once: the strip's handler has finished when this returns.
  QCoreApplication::sendEvent(&w, &event);
  return true;
}

// Every early return gives 0 and, where something went wrong, leaves a note in the log; otherwise
// the event loop's exit code is returned.
int run_tray_program(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const bool settings = has_settings_switch(arguments);
  TkxTrayInstance instance;
  if (!instance.first()) {
    // A later start only hands on a settings request; it never opens a window.
    // The running one may still be starting: its socket comes a moment after
    // its mutex, so the request is tried for a few seconds.
    std::uint32_t error = 0;
    // Without the settings switch there is nothing to send, so the loop is skipped and no note is
    // written.
    bool sent = !settings;
    // 20 tries with 250 ms after each failure make about 5 seconds, plus the time the sends take.
    for (int attempt = 0; !sent && attempt < 20; ++attempt) {
      sent = send_tray_request(kx_open_settings_message_name, error);
      if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!sent) write_tray_start_note(u"settings request not delivered err=" + int_to_text(error));
    return 0;
  }
  // Asked before the backend is made, because Qt can end the process when its platform plugin
  // finds no display.
  if (!display_available()) {
    write_tray_start_note(u"not started: no display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)");
    return 0;
  }
  std::unique_ptr<IkxDrawingBackend> backend = make_qt_drawing_backend();
  if (!backend) {
    write_tray_start_note(u"not started: the windowing platform did not start");
    return 0;
  }
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without any screen to show windows on there is nothing to do; on a
    // desktop without a notification area the status widget and the
    // settings window still serve the user.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      write_tray_start_note(u"not started: the desktop offers no notification area (platform offscreen)");
      return 0;
    }
    write_tray_start_note(u"running without a notification-area icon: the desktop offers none (platform " +
                          u16s(QGuiApplication::platformName()) + u")");
  }
  std::unique_ptr<TkxTrayPopupMenu> menu = make_qt_tray_menu();
  std::unique_ptr<IkxTrayView> view =
      make_qt_tray_view(*backend, make_qt_settings_dialogs(*backend), program_version_text());
  TkxIpcClient client(false, 10000);
  std::u16string session = u16(new_guid_string());
  // Built after the view, menu and client it refers to, and so destroyed before them.
  TkxTrayHost host(*view, *menu, &client, system_clock(), TkxTrayHostOptions{{}, session, program_version_text()});
  // Attached before start, so that strip events caused by start already reach the host.
  attach_qt_tray_view(*view, host);
  host.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { host.on_timer(); });
  // The host does its periodic work in on_timer, about every 120 ms.
  timer.start(120);
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, [&](QScreen*) { host.on_desktop_settings_changed(); });
  // A screen added or taken away, or a new DPI of one, is checked at the
  // next tick as well (the icon's size follows the screen).
  const auto watch_screen_dpi = [&host](QScreen* screen) {
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qApp,
                     [&host](qreal) { host.on_desktop_settings_changed(); });
  };
  for (QScreen* screen : QGuiApplication::screens()) watch_screen_dpi(screen);
  // The helper is copied into the handler, and screens plugged in later get the same DPI watch as
  // those present now.
  QObject::connect(qApp, &QGuiApplication::screenAdded, [&host, watch_screen_dpi](QScreen* screen) {
    watch_screen_dpi(screen);
    host.on_desktop_settings_changed();
  });
  QObject::connect(qApp, &QGuiApplication::screenRemoved, [&host](QScreen*) { host.on_desktop_settings_changed(); });
  // A new palette (a light or dark desktop theme) is checked at the next tick.
  TkxPaletteWatcher palette_watcher([&] { host.on_desktop_settings_changed(); });
  qApp->installEventFilter(&palette_watcher);
  // The message is copied into a queued call, since the reference need not outlast the callback
  // and the host is to run in the event loop. The listener and the watcher below are declared
  // after the host, so they are gone before it is.
  TkxTrayRequestListener requests([&](const std::string& message) {
    QMetaObject::invokeMethod(
        qApp,
        [&host, message] {
          if (message == kx_open_settings_message_name)
            host.on_open_settings_request();
          else {
            // Any other message opens the menu at the pointer.
            const QPoint p = QCursor::pos();
            host.show_tray_menu_at_cursor({p.x(), p.y()});
          }
        },
        Qt::QueuedConnection);
  });
  TkxActivityEventWatcher events([&](bool active) {
    QMetaObject::invokeMethod(
        qApp,
        [&host, active] {
          if (active)
            host.on_activation_event();
          else
            host.on_deactivation_event();
        },
        Qt::QueuedConnection);
  });
  // Queued, so the window opens once the loop below runs.
  if (settings) view->post_open_settings();
  const int code = QApplication::exec();
  // No further tick can reach the host while the locals are taken down.
  timer.stop();
  return code;
}

}  // namespace kx
