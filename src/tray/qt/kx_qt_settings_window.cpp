/*
 * Builds the settings dialog from Qt widgets and keeps it in step with a form object that holds
 * the settings' values. A change in a control is written into the form, act() runs the form's
 * handler, and sync() then writes the form's state back into the widgets, with a flag that stops
 * the resulting signals from counting as edits. Each page is a scroll area of cards, and each card
 * has a placement function that runs again on a resize, a DPI change or a sync. After show() the
 * window follows its screen's DPI and is fitted to its pages and the work area. The public methods
 * at the end find controls by object name and drive or read them.
 */
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtGui/QWindow>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "candidate_window/kx_candidate_window.h"
#include "candidate_window/kx_dpi_scale.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "platform/qt/kx_qt_drawing.h"
#include "tray/qt/kx_qt_settings_controls.h"
#include "tray/qt/kx_qt_settings_window.h"
#include "tray/qt/kx_qt_tray_internal.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/kx_tray_host.h"

namespace kx {

namespace {

// Hands each paint event to the function given at construction, with a painter already open on the
// widget. The function must not be empty, since paintEvent calls it without a check.
class TkxPreviewBox final : public QWidget {
 public:
  explicit TkxPreviewBox(std::function<void(QPainter&, QWidget&)> paint) : m_paint(std::move(paint)) {
    setObjectName(QStringLiteral("CandidatePreview"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_paint(painter, *this);
  }

 private:
  std::function<void(QPainter&, QWidget&)> m_paint;
};

// Turns keys, resizes and activation changes of the dialog into callbacks that its owner sets.
// Each callback may be empty and is then skipped, which matters while the owner is still building
// the window.
class TkxSettingsDialog final : public QDialog {
 public:
  std::function<void()> on_enter;
  std::function<void()> on_escape;
  std::function<void()> on_resize;
  std::function<void(bool)> on_activation;

 protected:
  // QDialog::closeEvent rejects a visible dialog, and the rejected signal is what build() ties to
  // finish(). Without the base call, closing by the title bar would leave the done flag unset.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    QDialog::closeEvent(event);
  }
  // Plain Enter and Escape stop here whether or not a callback is set, so QDialog's own answers to
  // them, pressing a default push button or rejecting, don't run as well. Enter with Ctrl or Alt
  // goes on to QDialog.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      if (on_enter) on_enter();
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      if (on_escape) on_escape();
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    if (on_resize) on_resize();
  }
  // The handler hears true for activation and false for deactivation before QDialog processes the
  // event. The event is passed on in both cases.
  bool event(QEvent* event) override {
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) && on_activation)
      on_activation(event->type() == QEvent::WindowActivate);
    return QDialog::event(event);
  }
};

// The white bar under the pages with its 1-pixel top edge.
class TkxButtonBar final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width(), 1), QColor(0xE0, 0xE4, 0xEB));
  }
};

// A page's scroll body: the window background behind its cards.
class TkxPageBody final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kx_settings_background);
  }
};

// Runs a handler on a left click of the watched widget.
class TkxClickFilter final : public QObject {
 public:
  std::function<void()> on_click;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A QLabel has no clicked signal, so the release of the left button stands for the click.
    // Returning true ends the event here, and the watched widget doesn't see that release; other
    // events pass through.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        on_click) {
      on_click();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Sends a press and a release straight to the widget, so its click handlers have run by the time
// this returns. The point is in the widget's own coordinates and is mapped to global ones for the
// event.
void send_click_at(QWidget& w, QPoint at) {
  const QPointF local(at);
  const QPointF global = w.mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  // Qt reports the buttons still held after a release, hence the left button as the cause and no
  // button as the state.
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
}

void send_click(QWidget& w) { send_click_at(w, QPoint(w.width() / 2, w.height() / 2)); }

// Points as pixels at a DPI (9 points are 12 pixels at 96 dpi).
int font_pixels_for_points(int points, std::int32_t dpi) { return std::max(1, scale_for_dpi(points * 4, dpi) / 3); }

// 9 points at the window's DPI, in pixels: the window scales its text
// itself, like its geometry.
QFont settings_window_font(std::int32_t dpi) {
  QFont font(qs(qt_installed_font_family(u"Microsoft YaHei UI")));
  // A size in pixels keeps Qt from applying the screen's DPI a second time. Nine points give 36 /
  // 3 = 12 pixels at 96 dpi and 54 / 3 = 18 at 144.
  font.setPixelSize(font_pixels_for_points(9, dpi));
  return font;
}

}  // namespace

// Chooses the client size and the frame's place: the wanted size is raised to the minimum, cut to
// the work area and then moved inside it. At 96 dpi, a wanted 800 x 700 with chrome 2 x 30 in a
// work area of 1280 x 720 has 1262 x 674 available and becomes 800 x 674. A frame at (600, 100)
// would pass the right and bottom edges, so it goes to (470, 8).
TkxSettingsWindowFit fit_settings_window(std::int32_t wanted_width, std::int32_t wanted_height, std::int32_t dpi,
                                         const TkxRect& work, std::int32_t chrome_width, std::int32_t chrome_height,
                                         TkxPoint frame_origin) {
  TkxSettingsWindowFit fit;
  fit.client_width = std::max(wanted_width, scale_for_dpi(780, dpi));
  fit.client_height = std::max(wanted_height, scale_for_dpi(60 + 220, dpi));
  const std::int32_t m = scale_for_dpi(8, dpi);
  const std::int32_t available_width = work.width() - std::max(chrome_width, 0) - 2 * m;
  const std::int32_t available_height = work.height() - std::max(chrome_height, 0) - 2 * m;
  // The work area wins over the minimum size, so a small screen gives a client narrower than 780.
  // An available length of zero or less is no usable limit and leaves the size as it was.
  if (available_width > 0) fit.client_width = std::min(fit.client_width, available_width);
  if (available_height > 0) fit.client_height = std::min(fit.client_height, available_height);
  const std::int32_t frame_width = fit.client_width + std::max(chrome_width, 0);
  const std::int32_t frame_height = fit.client_height + std::max(chrome_height, 0);
  // The left and top edges win: after moving the frame back from the right or bottom edge, the
  // outer max keeps it from passing the left or top margin when it is larger than the area.
  std::int32_t left = std::max(frame_origin.x, work.left + m);
  if (left + frame_width > work.right - m) left = std::max(work.right - m - frame_width, work.left + m);
  std::int32_t top = std::max(frame_origin.y, work.top + m);
  if (top + frame_height > work.bottom - m) top = std::max(work.bottom - m - frame_height, work.top + m);
  fit.frame_origin = {left, top};
  return fit;
}

// Holds the widgets and the links between them and the form. The form, dialogs and backend are
// held by reference and must outlive this object. Callbacks and sync entries also keep the
// addresses of single fields of the form, so the form must stay where it is in memory.
struct TkxQtSettingsWindow::Impl {
  TkxSettingsForm& form;
  IkxSettingsDialogs& dialogs;
  IkxDrawingBackend& backend;
  TkxSettingsDialog window;
  TkxNavBar* nav = nullptr;
  QLabel* link = nullptr;
  QWidget* content = nullptr;
  TkxFlatPageControl* pages = nullptr;
  TkxButtonBar* bar = nullptr;
  TkxModernButton* btn_reset = nullptr;
  TkxModernButton* btn_ok = nullptr;
  TkxModernButton* btn_cancel = nullptr;
  TkxModernButton* btn_apply = nullptr;
  // The page bodies in the order add_page makes them.
  std::vector<QWidget*> bodies;
  // One section card and how its controls are placed.
  struct TkxCardPlan {
    TkxSectionCard* card = nullptr;
    QLabel* title = nullptr;
    // Places the card's controls for the card's width; answers the bottom
    // of its last control.
    std::function<int(int)> place;
    // Free space below the last control, in 96-dpi pixels; layout_page scales it and adds it to
    // the bottom that place answers.
    int bottom_margin = 16;
  };
  struct TkxPagePlan {
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    std::vector<TkxCardPlan> cards;
    // The right edge and bottom of the cards as last laid out, in pixels of the page body.
    // fit_window_to_content derives the wanted window size from them, so they are only as fresh as
    // the last layout.
    int content_right = 0;
    int content_bottom = 0;
  };
  std::vector<TkxPagePlan> page_plans;
  std::int32_t m_dpi = 96;
  bool laying_out = false;
  int key_cap_count = 0;
  // The native window whose screen changes are already being followed; it keeps a second show()
  // from connecting to it twice.
  QWindow* watched_window = nullptr;
  QMetaObject::Connection screen_dpi_connection;
  QTableWidget* grid = nullptr;
  QLabel* notice = nullptr;
  TkxPreviewBox* preview = nullptr;
  // Made on the first paint of the preview and kept for later ones.
  std::unique_ptr<TkxCandidateWindow> preview_window;
  // One entry per control or group of controls, each copying the form's state into widgets. They
  // run in the order they were added, so the entry for the button bar and the current page, added
  // last in build(), runs after the pages' controls.
  std::vector<std::function<void()>> syncs;
  bool syncing = false;
  // Set by finish() and not cleared by show(), so it marks the end of this window object's use.
  // exec() stops on it and closed() reports it.
  bool done = false;

  std::u16string version;
  TkxClickFilter m_link_clicks;

  Impl(TkxSettingsForm& f, IkxSettingsDialogs& d, IkxDrawingBackend& b, std::u16string v)
      : form(f), dialogs(d), backend(b), version(std::move(v)) {
    build();
  }

  // Writes the form's state into the widgets. Setting a value makes Qt emit the same signals as a
  // user's change, and the flag makes their handlers return at once; without it, showing a value
  // would mark the form as edited. An entry must not call sync() itself, because the inner call
  // would clear the flag while the outer one is still running.
  void sync() {
    syncing = true;
    for (auto& s : syncs) s();
    syncing = false;
    // A note's new text may take another line.
    layout_pages();
  }
  // Runs a handler of the form, then shows the new states.
  void act(const std::function<void()>& handler) {
    // The handler may change fields other than the one edited, such as enabled states or notes, so
    // the whole window is synced afterwards and not just the control that caused the call.
    if (syncing) return;
    handler();
    sync();
  }

  std::int32_t dpi() const { return m_dpi; }
  // Scales a length given at 96 dpi. It is rounded to whole pixels on each call, so S(a) + S(b)
  // can differ by a pixel from S(a + b).
  int S(int v) const { return scale_for_dpi(v, m_dpi); }

  // ---- the pages: cards of controls at fixed places, in 96-dpi pixels scaled
  // for the window's DPI, laid out again whenever the DPI, the window's width
  // or a note's text changes.

  QWidget* add_page(const QString& caption) {
    auto* scroll = new QScrollArea;
    // The body is sized by layout_page. If the scroll area resized it instead, the two would work
    // against each other and the cards' layout would not decide the scroll range.
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport at the frame's new (empty) margins at once, not only
    // once the page is first shown.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll, &relayout);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new TkxPageBody;
    scroll->setWidget(body);
    pages->add_page(scroll, caption);
    bodies.push_back(body);
    // Plans are added in step with the pages, so the index of a plan is the index of its page.
    // add_card and the builders write to the last plan, so a page's cards must be added before the
    // next page is.
    page_plans.push_back({scroll, body, {}, 0, 0});
    return body;
  }
  // A card of the last page; place lays its controls out for the card's
  // width and answers the bottom of its last one.
  TkxSectionCard* add_card(QWidget* page, const QString& title, std::function<int(int)> place, int bottom_margin = 16) {
    // The name carries the page's and card's index, counted before the card is added, so the first
    // card of the first page is SettingsCard0.0.
    auto* card = new TkxSectionCard(page);
    card->setObjectName(
        QStringLiteral("SettingsCard%1.%2").arg(int(page_plans.size()) - 1).arg(int(page_plans.back().cards.size())));
    QLabel* heading = nullptr;
    if (!title.isEmpty()) {
      heading = new QLabel(title, card);
      heading->setStyleSheet(QStringLiteral("color:#20252D"));
    }
    // The builders pass an empty place and assign the real one after making the controls, since
    // the function captures pointers to them. A layout must not run in between, because
    // layout_page calls place without a check.
    page_plans.back().cards.push_back({card, heading, std::move(place), bottom_margin});
    return card;
  }
  QFont title_font() const {
    QFont bold = window.font();
    bold.setPixelSize(font_pixels_for_points(10, m_dpi));
    bold.setBold(true);
    return bold;
  }
  // The font's height plus padding wins over the fixed 24 when the font is tall, so a caption
  // isn't cut off.
  int check_box_height() const { return std::max(S(24), QFontMetrics(window.font()).height() + S(10)); }
  // The height of a word-wrapped text at a width, + 4, at least 20.
  int wrapped_text_height(const QLabel& label, int width) const {
    if (width <= 0 || label.text().isEmpty()) return S(20);
    // The rectangle is made far taller than a note can be, so only the width limits the wrapping.
    // Two lines of 16 pixels give 32 + 4 = 36 at 96 dpi; an empty note, or a width of zero or
    // less, still takes 20, so a row keeps its height when its note is empty.
    const QRect r =
        QFontMetrics(label.font()).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label.text());
    return std::max(S(20), r.height() + S(4));
  }

  void layout_pages() {
    // Placing controls can send resize events that lead back here, and the flag ends such a nested
    // call. Before build() has made the pages there is nothing to lay out.
    if (laying_out || !pages) return;
    laying_out = true;
    for (TkxPagePlan& plan : page_plans) layout_page(plan);
    laying_out = false;
  }
  void layout_page(TkxPagePlan& plan) {
    // Lays the cards out below one another, with a second pass at a smaller width if the result
    // needs a scroll bar. In a window of 780 at 96 dpi the pages are 604 wide and the cards 556.
    // With a scroll bar of 17 the second pass has 587 and cards of 539.
    const int available = std::max(0, pages->width());
    int client = available;
    for (int pass = 0; pass < 2; ++pass) {
      const int card_width = client > S(48) ? client - S(48) : S(556);
      int top = S(20), bottom = 0;
      for (TkxCardPlan& c : plan.cards) {
        if (c.title) {
          c.title->setFont(title_font());
          c.title->adjustSize();
          c.title->move(S(20), S(16));
        }
        c.card->resize(card_width, c.card->height());
        // place sets the controls' positions and answers how far down they reach, and the card's
        // height follows from that. Wrapped notes grow as the width shrinks, so the height is
        // known only after placing.
        const int height = c.place(card_width) + S(c.bottom_margin);
        c.card->setGeometry(S(24), top, card_width, height);
        bottom = top + height;
        top = bottom + S(14);
      }
      plan.content_right = S(24) + card_width;
      plan.content_bottom = bottom;
      // Taller than the page: the scroll bar takes its width off the cards.
      const int wanted_height = bottom + S(20);
      const int bar = plan.scroll->verticalScrollBar()->sizeHint().width();
      // Only the first pass may ask for another. Narrower cards can only need the same height or
      // more, so the scroll bar stays necessary and a third pass would change nothing.
      if (pass == 0 && wanted_height > pages->height() && available > bar) {
        client = available - bar;
        continue;
      }
      // At least as tall as the page, so the body's background covers the whole page under short
      // content.
      plan.body->resize(client, std::max(wanted_height, pages->height()));
      break;
    }
  }

  // Controls of a card, made on the card; their places are set by the card's
  // placement.
  QLabel* label(QWidget* card, const QString& text, bool grey = false) {
    auto* l = new QLabel(text, card);
    if (grey) l->setStyleSheet(QStringLiteral("color:#687282"));
    return l;
  }
  QLabel* wrapped_note(QWidget* card, const QString& text, const std::u16string* source = nullptr) {
    QLabel* l = label(card, text, true);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The note reads the string through the pointer at each sync, so the string must be a lasting
    // field of the form and not a temporary.
    if (source) syncs.push_back([l, source] { l->setText(qs(*source)); });
    return l;
  }
  // Places, all in 96-dpi pixels of the card.
  void place_row_label(QLabel* l, int row_top) {
    l->adjustSize();
    l->move(S(20), S(row_top + 4));
  }
  void place_note(QLabel* l, int x, int y, int width) { l->setGeometry(x, y, width, wrapped_text_height(*l, width)); }
  void place_combo(QComboBox* box, int x, int y, int width) { box->setGeometry(x, y, width, box->sizeHint().height()); }
  void place_check(QWidget* box, int x, int y, int width) { box->setGeometry(x, y, width, check_box_height()); }
  void place_edit(QLineEdit* line, int x, int y, int width) {
    line->setGeometry(x, y, width, line->sizeHint().height());
  }
  // A small button: 104 x 26 (wider where the caption needs it).
  void place_small_button(TkxModernButton* b, int x, int y, int width = 104) {
    // The caption's width plus 24 wins over the given width. Buttons placed to the right must
    // therefore start from right_of() of this one, after it has been placed.
    b->setGeometry(x, y, std::max(S(width), QFontMetrics(b->font()).horizontalAdvance(b->caption()) + S(24)), S(26));
  }
  static int bottom_of(const QWidget* w) { return w->y() + w->height(); }
  static int right_of(const QWidget* w) { return w->x() + w->width(); }

  TkxModernCheckBox* make_check(QWidget* card, const char* name, const QString& caption, TkxCheckState& state,
                                std::function<void()> handler, const QString& tip = {}) {
    auto* box = new TkxModernCheckBox(card);
    box->setObjectName(QString::fromLatin1(name));
    box->set_caption(caption);
    if (!tip.isEmpty()) box->setToolTip(tip);
    // The entry keeps the address of the form's state. A TkxCheckState passed here must live as
    // long as the window.
    syncs.push_back([box, &state] {
      box->set_checked(state.checked);
      box->setEnabled(state.enabled);
    });
    // By the time this runs the box already shows its new mark, which is copied into the form
    // before the handler is called. Were the order reversed, the handler would see the old value
    // and the following sync would set the box back.
    box->on_click = [this, box, &state, handler] {
      if (syncing) return;
      state.checked = box->checked();
      act(handler);
    };
    return box;
  }
  QComboBox* combo(QWidget* card, const char* name, TkxComboState& state, std::function<void()> handler) {
    auto* box = new QComboBox(card);
    box->setObjectName(QString::fromLatin1(name));
    // The list is rebuilt only when its texts differ from those shown, so an ordinary sync leaves
    // the box's items alone. The index is set after the list because it refers to the new items,
    // and clearing the box would have lost it.
    syncs.push_back([box, &state] {
      QStringList items;
      for (const std::u16string& t : state.items) items << qs(t);
      QStringList shown;
      for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
      if (items != shown) {
        box->clear();
        box->addItems(items);
      }
      box->setCurrentIndex(state.index);
      box->setEnabled(state.enabled);
    });
    connect_combo(box, state, std::move(handler));
    return box;
  }
  void connect_combo(QComboBox* box, TkxComboState& state, std::function<void()> handler) {
    // currentIndexChanged comes for a user's choice as well as for choose_item(), so both take
    // this path. Choosing the item that is already current emits nothing, and the handler doesn't
    // run.
    QObject::connect(box, &QComboBox::currentIndexChanged, &window, [this, &state, handler](int index) {
      if (syncing) return;
      state.index = index;
      act(handler);
    });
  }
  QLineEdit* edit(QWidget* card, const char* name, TkxEditState& state, const QString& placeholder = {}) {
    auto* line = new QLineEdit(card);
    line->setObjectName(QString::fromLatin1(name));
    line->setPlaceholderText(placeholder);
    syncs.push_back([line, &state] {
      // setText moves the cursor to the end and drops the undo history. Each typed character leads
      // to a sync, so writing an equal text back would throw the cursor out of the middle of a
      // word.
      if (line->text() != qs(state.text)) line->setText(qs(state.text));
      line->setEnabled(state.enabled);
    });
    QObject::connect(line, &QLineEdit::textChanged, &window, [this, &state](const QString& text) {
      if (syncing) return;
      state.text = u16s(text);
      act([this] { form.mark_dirty(); });
    });
    return line;
  }
  TkxModernButton* make_button(const char* name, const QString& caption, TkxModernButtonKind kind,
                               std::function<void()> handler, QWidget* parent = nullptr) {
    auto* b = new TkxModernButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->set_caption(caption);
    b->set_kind(kind);
    // The click runs through act(), so a button's handler needs no sync of its own and does
    // nothing while the form is being shown.
    b->on_click = [this, handler] { act(handler); };
    return b;
  }
  TkxKeyCap* key_cap(QWidget* card, const std::u16string* text) {
    auto* cap = new TkxKeyCap(card);
    // The counter runs over the whole window, so names such as KeyCap0 depend on the order in
    // which the caps are made. A cap inserted earlier renumbers those after it.
    cap->setObjectName(QStringLiteral("KeyCap%1").arg(key_cap_count++));
    syncs.push_back([cap, text] { cap->set_caption(qs(*text)); });
    return cap;
  }
  // The caps beside a box: from the box's right + 20, each grey label
  // before its cap (at least 40 wide, 8 before it), both centred on the box.
  void place_key_caps(const QComboBox* box, const std::array<std::pair<QLabel*, TkxKeyCap*>, 2>& caps) {
    // At 96 dpi, a box ending at 310 starts the first label's space at 330. A label 36 wide is
    // given 40, so its cap begins at 330 + 40 + 8 = 378 and the label, set against the cap, at
    // 334. A cap 30 wide puts the next pair at 378 + 30 + 20 = 428.
    int x = right_of(box) + S(20);
    const int middle = box->y() + box->height() / 2;
    for (const auto& [text, cap] : caps) {
      text->adjustSize();
      const int cap_width = cap->wanted_width();
      const int cap_left = x + std::max(text->width(), S(40)) + S(8);
      cap->setGeometry(cap_left, middle - S(24) / 2, cap_width, S(24));
      text->move(cap_left - S(8) - text->width(), middle - text->height() / 2);
      x = cap_left + std::max(cap_width, S(30)) + S(20);
    }
  }

  // The pages in their order, each with its cards.
  void build_pages() {
    // The order is part of the contract: the page index is cast to TkxSettingsPage when the
    // navigation changes, and the form's active page is used as an index in sync. Moving or adding
    // a page means changing that enum and the glyph string in build() to match.
    build_general_page();
    build_appearance_page();
    build_fuzzy_pinyin_page();
    build_keys_page();
    build_shortcuts_page();
    build_custom_phrases_page();
    build_advanced_page();
  }

  // 常规.
  void build_general_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("常规"));
    {
      QWidget* card = add_card(page, QStringLiteral("输入"), {});
      QLabel* l_mode = label(card, QStringLiteral("语言"));
      QComboBox* mode = combo(card, "InputMode", f.m_combo_input_mode, [&f] { f.on_input_mode_change(); });
      QLabel* l_scheme = label(card, QStringLiteral("输入方案"));
      QComboBox* scheme =
          combo(card, "InputScheme", f.m_combo_pinyin_input_scheme, [&f] { f.on_input_scheme_change(); });
      scheme->setMaxVisibleItems(9);
      TkxModernCheckBox* wubi = make_check(
          card, "WubiContextOrder", QStringLiteral("重码按上下文排序"), f.m_chk_wubi_context_order,
          [&f] { f.mark_dirty(); },
          QStringLiteral(
              "五笔混输时生效：有前文时，语言模型把最合前文的重码排到首位，其余保持码表顺序；不选则始终按码表顺序。"));
      QLabel* l_options = label(card, QStringLiteral("选项"));
      TkxModernCheckBox* full = make_check(card, "FullWidthMode", QStringLiteral("使用全角输入"),
                                           f.m_chk_full_width_mode, [&f] { f.mark_dirty(); });
      TkxModernCheckBox* english = make_check(
          card, "AutoEnglish", QStringLiteral("识别英文单词，空格直接上屏"), f.m_chk_auto_english,
          [&f] { f.mark_dirty(); }, QStringLiteral("全拼、半角输入时生效；中文候选的数字编号保持不变。"));
      // The copy capture keeps the widget pointers after this builder returns. The reference f
      // must not be named in such a placement, since capturing a reference by copy would copy the
      // form itself.
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_row_label(l_mode, 48);
        place_combo(mode, S(150), S(48), S(172));
        place_row_label(l_scheme, 86);
        place_combo(scheme, S(150), S(86), S(172));
        // Each place in a row is derived from the control placed before it, so the calls must stay
        // in this order. Here the box ends at 150 + 172 = 322 and the check begins at 340, at 96
        // dpi.
        const int wubi_left = right_of(scheme) + S(18);
        place_check(wubi, wubi_left, S(86), cw - S(20) - wubi_left);
        place_row_label(l_options, 124);
        place_check(full, S(150), S(124), cw - S(150) - S(20));
        place_check(english, S(150), S(156), cw - S(150) - S(20));
        return bottom_of(english);
      };
    }
    {
      QWidget* card = add_card(page, QStringLiteral("标点"), {});
      QLabel* l_mode = label(card, QStringLiteral("中英文标点"));
      QComboBox* mode = combo(card, "PunctuationMode", f.m_combo_punctuation_mode, [&f] { f.mark_dirty(); });
      TkxModernCheckBox* decimal =
          make_check(card, "DecimalPeriodAfterDigit", QStringLiteral("连续输入数字后面的“。”转为“.”"),
                     f.m_chk_decimal_period_after_digit, [&f] { f.mark_dirty(); });
      QLabel* l_symbols = label(card, QStringLiteral("保持半角的符号"));
      QLineEdit* symbols = edit(card, "PunctuationAsciiSymbols", f.m_edit_punctuation_ascii_symbols,
                                QStringLiteral("留空使用标准中文标点"));
      symbols->setMaxLength(128);
      // Without an input method on this field, keys arrive as typed, so half-width symbols aren't
      // turned into Chinese punctuation while the user is listing them.
      symbols->setAttribute(Qt::WA_InputMethodEnabled, false);
      symbols->setToolTip(QStringLiteral("仅在中文标点、半角输入时生效；移除 # 可恢复输入 ＃。"));
      TkxModernButton* markdown = make_button(
          "PunctuationMarkdownPreset", QStringLiteral("Markdown 预设"), mbkSubtle, [&f] { f.on_markdown_preset(); },
          card);
      TkxModernButton* standard = make_button(
          "PunctuationStandardPreset", QStringLiteral("标准中文标点"), mbkSubtle,
          [&f] { f.on_standard_punctuation_preset(); }, card);
      syncs.push_back([&f, markdown, standard] {
        markdown->setEnabled(f.m_punctuation_presets_enabled);
        standard->setEnabled(f.m_punctuation_presets_enabled);
      });
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_row_label(l_mode, 48);
        place_combo(mode, S(150), S(48), S(96));
        const int decimal_left = right_of(mode) + S(18);
        place_check(decimal, decimal_left, S(48), cw - S(20) - decimal_left);
        place_row_label(l_symbols, 86);
        place_edit(symbols, S(150), S(86), cw - S(150) - S(20));
        place_small_button(markdown, S(150), S(124), 128);
        place_small_button(standard, right_of(markdown) + S(10), S(124));
        return bottom_of(standard);
      };
    }
  }

  // 外观.
  void build_appearance_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("外观"));
    {
      QWidget* card = add_card(page, QStringLiteral("候选窗口"), {}, 18);
      QLabel* l_font = label(card, QStringLiteral("候选字体"));
      QComboBox* font = combo(card, "CandidateFont", f.m_combo_candidate_font, [this, &f] {
        f.mark_dirty();
        repaint_preview();
      });
      QLabel* l_size = label(card, QStringLiteral("大小"));
      auto* size = new QSlider(Qt::Horizontal, card);
      size->setObjectName(QStringLiteral("CandidateFontSize"));
      size->setRange(0, 10);
      size->setSingleStep(1);
      size->setPageStep(1);
      size->setTickPosition(QSlider::TicksBelow);
      size->setTickInterval(1);
      // The slider's signal fires from this call too, and the syncing test in the handler below
      // keeps it from marking the form as changed.
      syncs.push_back([size, &f] { size->setValue(f.m_track_candidate_font_size); });
      QObject::connect(size, &QSlider::valueChanged, &window, [this, &f](int v) {
        if (syncing) return;
        f.m_track_candidate_font_size = v;
        act([this, &f] {
          f.mark_dirty();
          repaint_preview();
        });
      });
      std::vector<QLabel*> size_labels;
      for (int i = 0; i <= 10; ++i) {
        QLabel* l = label(card,
                          i == 0    ? QStringLiteral("最小")
                          : i == 5  ? QStringLiteral("默认")
                          : i == 10 ? QStringLiteral("最大")
                                    : QString(),
                          true);
        l->setObjectName(QStringLiteral("CandidateFontSizeLabel%1").arg(i));
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        size_labels.push_back(l);
      }
      QLabel* l_page = label(card, QStringLiteral("每页候选"));
      QComboBox* page_size = combo(card, "CandidatePageSize", f.m_combo_candidate_page_size, [&f] { f.mark_dirty(); });
      QLabel* l_layout = label(card, QStringLiteral("排列"), true);
      QComboBox* arrangement = combo(card, "CandidateLayout", f.m_combo_candidate_layout, [this, &f] {
        f.mark_dirty();
        repaint_preview();
      });
      QLabel* l_place = label(card, QStringLiteral("候选位置"));
      TkxModernCheckBox* at_start = make_check(
          card, "CandidateAtInputStart", QStringLiteral("对齐输入的起点，打字时不随光标左右移动"),
          f.m_chk_candidate_at_input_start, [&f] { f.mark_dirty(); },
          QStringLiteral("候选窗口的左边对齐正在输入的文字的开头，一次输入中位置不变；关闭后候选窗口跟随光标。"));
      QLabel* l_scheme = label(card, QStringLiteral("配色"));
      QComboBox* scheme = combo(card, "CandidateColorScheme", f.m_combo_candidate_color_scheme, [this, &f] {
        f.mark_dirty();
        repaint_preview();
      });
      QLabel* l_preview = label(card, QStringLiteral("预览"));
      // The box holds no state of its own: paint_preview reads the form on each paint, so a
      // changed setting only needs an update() of the box to show.
      preview = new TkxPreviewBox([this](QPainter& p, QWidget& w) { paint_preview(p, w); });
      preview->setParent(card);
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_row_label(l_font, 48);
        place_combo(font, S(150), S(48), S(260));
        place_row_label(l_size, 86);
        // The track's channel begins at 150 and is 260 long.
        size->setGeometry(S(150), S(86 - 3), S(260), S(30));
        // The style leaves some space between the slider's edge and its groove. The groove is
        // measured at a width of 260, and the slider is then widened by those insets so that the
        // groove itself spans 150 to 410. With a groove from 5 to 254 both insets are 5, and the
        // slider goes to x 145 with a width of 270.
        QStyleOptionSlider option;
        option.initFrom(size);
        option.orientation = Qt::Horizontal;
        option.minimum = size->minimum();
        option.maximum = size->maximum();
        option.tickPosition = size->tickPosition();
        option.rect = QRect(0, 0, S(260), S(30));
        const QRect groove = size->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, size);
        const int inset_left = std::max(0, groove.left());
        const int inset_right = std::max(0, S(260) - 1 - groove.right());
        size->setGeometry(S(150) - inset_left, S(86 - 3), S(260) + inset_left + inset_right, S(30));
        for (int i = 0; i <= 10; ++i) {
          // The added 5 rounds the division by 10 to the nearest pixel. At 96 dpi, label 3 is
          // centred at 150 + 785 / 10 = 228 and label 10 at 410, the groove's right end. The
          // labels without text are placed in the same way.
          const int centre = S(150) + (i * S(260) + 5) / 10;
          size_labels[std::size_t(i)]->setGeometry(centre - S(20), S(114), S(40),
                                                   QFontMetrics(size_labels[0]->font()).height());
        }
        place_row_label(l_page, 144);
        place_combo(page_size, S(150), S(144), S(132));
        l_layout->adjustSize();
        l_layout->move(right_of(page_size) + S(18), S(144 + 4));
        const int layout_left = right_of(l_layout) + S(10);
        // The box's right edge is fixed at 226 from the label's left, so a wider label narrows the
        // box instead of pushing it outwards. With the label at 300 and 24 wide, the box begins at
        // 334 and is 192 wide, ending at 526.
        place_combo(arrangement, layout_left, S(144), l_layout->x() + S(226) - layout_left);
        place_row_label(l_place, 182);
        place_check(at_start, S(150), S(182), cw - S(150) - S(20));
        place_row_label(l_scheme, 220);
        place_combo(scheme, S(150), S(220), S(260));
        place_row_label(l_preview, 258 + 12);
        preview->setGeometry(S(150), S(258), cw - S(170), S(152));
        return bottom_of(preview);
      };
    }
    {
      QWidget* card = add_card(page, QStringLiteral("状态提示"), {});
      QLabel* l_show = label(card, QStringLiteral("显示"));
      TkxModernCheckBox* show_widget = make_check(card, "ShowStatusWidget", QStringLiteral("显示状态浮窗"),
                                                  f.m_chk_show_status_widget, [&f] { f.mark_dirty(); });
      QLabel* l_transparency = label(card, QStringLiteral("浮窗透明度"), true);
      auto* transparency = new QSlider(Qt::Horizontal, card);
      transparency->setObjectName(QStringLiteral("StatusWidgetTransparency"));
      transparency->setRange(0, 90);
      transparency->setSingleStep(1);
      transparency->setPageStep(10);
      transparency->setTickPosition(QSlider::NoTicks);
      QLabel* value = label(card, QString(), true);
      value->setObjectName(QStringLiteral("StatusWidgetTransparencyValue"));
      value->setAlignment(Qt::AlignRight | Qt::AlignTop);
      syncs.push_back([transparency, value, &f] {
        transparency->setValue(f.m_track_status_widget_transparency);
        value->setText(qs(f.m_label_status_widget_transparency));
      });
      QObject::connect(transparency, &QSlider::valueChanged, &window, [this, &f](int v) {
        if (syncing) return;
        f.m_track_status_widget_transparency = v;
        act([&f] { f.on_transparency_change(); });
      });
      TkxModernCheckBox* hint = make_check(
          card, "InputModeHint", QStringLiteral("光标旁提示中英文状态"), f.m_chk_input_mode_hint,
          [&f] { f.mark_dirty(); },
          QStringLiteral("切换中英文或从其他输入法切换到雾笺时显示当前状态；进入输入框时，处于英文状态才提醒。"));
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_row_label(l_show, 48);
        place_check(show_widget, S(150), S(48), S(130));
        l_transparency->adjustSize();
        l_transparency->move(S(296), S(48 + 4));
        const int track_left = right_of(l_transparency) + S(2);
        // The track takes what is left between its label and the 64 reserved at the card's right
        // for the value, and a narrow card gives it zero width, not a negative one. For a card of
        // 556 it ends at 492, and the value fills 496 to 536.
        transparency->setGeometry(track_left, S(48 - 2), std::max(0, cw - S(64) - track_left), S(30));
        value->setGeometry(right_of(transparency) + S(4), S(48 + 4), S(40), QFontMetrics(value->font()).height());
        place_check(hint, S(150), S(80), cw - S(150) - S(20));
        return bottom_of(hint);
      };
    }
  }

  // 模糊拼音.
  void build_fuzzy_pinyin_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("模糊拼音"));
    {
      QWidget* card = add_card(page, QString(), {});
      TkxModernCheckBox* enabled = make_check(card, "FuzzyPinyinEnabled", QStringLiteral("启用模糊拼音"),
                                              f.m_chk_fuzzy_pinyin_enabled, [&f] { f.on_fuzzy_enabled_click(); });
      QLabel* note =
          wrapped_note(card, QStringLiteral("勾选的每组读音可以互相代替，例如勾选 z / zh 后，输入 zi 也能找到“知”。"));
      // The caption at an index belongs to the form's rule at the same index, so both orders must
      // change together. The array is sized by the rule count: with a larger count the missing
      // captions would be null pointers.
      static const char* const kRules[kx_fuzzy_rule_count] = {"z / zh",   "c / ch",     "s / sh",    "l / n",
                                                              "f / h",    "r / l",      "an / ang",  "en / eng",
                                                              "in / ing", "ian / iang", "uan / uang"};
      std::vector<TkxModernCheckBox*> rules;
      for (int i = 0; i < kx_fuzzy_rule_count; ++i) {
        const std::string name = "FuzzyRule" + std::to_string(i);
        rules.push_back(make_check(card, name.c_str(), QString::fromLatin1(kRules[i]), f.m_chk_fuzzy_pinyin_rules[i],
                                   [&f] { f.mark_dirty(); }));
      }
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_check(enabled, S(20), S(18), cw - S(40));
        place_note(note, S(20), S(50), cw - S(40));
        const int column = (cw - S(40)) / 3;
        int bottom = bottom_of(note);
        for (int i = 0; i < kx_fuzzy_rule_count; ++i) {
          // Three columns, filled row by row. For a card of 556 a column is 172 wide, so rule 7 is
          // in column 1 of row 2, at x 192 and y 18 + 66 + 64 = 148.
          place_check(rules[std::size_t(i)], S(20) + column * (i % 3), S(18) + S(66 + 32 * (i / 3)), column);
          bottom = std::max(bottom, bottom_of(rules[std::size_t(i)]));
        }
        return bottom;
      };
    }
  }

  // 按键.
  void build_keys_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("按键"));
    {
      QWidget* card = add_card(page, QStringLiteral("候选按键"), {});
      struct TkxKeyRow {
        QLabel* label;
        QComboBox* box;
        std::array<std::pair<QLabel*, TkxKeyCap*>, 2> caps;
        QLabel* note;
      };
      // Makes one row's controls and ties the caps and the note to strings of the form through
      // pointers. When the row's choice changes, the form's handler sets those strings and the
      // sync after it shows them.
      auto key_row = [&](const QString& caption, const char* name, TkxComboState& state, std::function<void()> handler,
                         const QString& first, const std::u16string* first_key, const QString& second,
                         const std::u16string* second_key, const std::u16string* note_text) {
        TkxKeyRow row;
        row.label = label(card, caption);
        row.box = combo(card, name, state, std::move(handler));
        row.caps[0] = {label(card, first, true), key_cap(card, first_key)};
        row.caps[1] = {label(card, second, true), key_cap(card, second_key)};
        row.note = wrapped_note(card, QString(), note_text);
        return row;
      };
      const TkxKeyRow rows[3] = {
          key_row(
              QStringLiteral("候选翻页"), "CandidatePageKeys", f.m_combo_candidate_page_keys,
              [&f] { f.on_page_key_change(); }, QStringLiteral("向上翻"), &f.m_panel_candidate_page_previous_key,
              QStringLiteral("向下翻"), &f.m_panel_candidate_page_next_key, &f.m_label_candidate_page_note),
          key_row(
              QStringLiteral("二三候选"), "SecondThirdCandidateKeys", f.m_combo_second_third_candidate_keys,
              [&f] { f.on_second_third_change(); }, QStringLiteral("第二个"), &f.m_panel_second_candidate_key,
              QStringLiteral("第三个"), &f.m_panel_third_candidate_key, &f.m_label_second_third_note),
          key_row(
              QStringLiteral("以词定字"), "SelectCharacterKeys", f.m_combo_select_character_keys,
              [&f] { f.on_select_character_change(); }, QStringLiteral("首字"), &f.m_panel_first_character_key,
              QStringLiteral("末字"), &f.m_panel_last_character_key, &f.m_label_select_character_note),
      };
      rows[2].note->setObjectName(QStringLiteral("SelectCharacterKeysNote"));
      page_plans.back().cards.back().place = [=, this](int cw) {
        // A row starts below the note of the row before, so a note that wraps pushes the later
        // rows down. At 96 dpi the first row is at 48 and its note at 78; an empty note is 20
        // high, which puts the second row at 98 + 14 = 112.
        int row_top = S(48);
        for (const TkxKeyRow& row : rows) {
          row.label->adjustSize();
          row.label->move(S(20), row_top + S(4));
          place_combo(row.box, S(150), row_top, S(160));
          place_key_caps(row.box, row.caps);
          place_note(row.note, S(150), row_top + S(30), cw - S(170));
          row_top = bottom_of(row.note) + S(14);
        }
        return bottom_of(rows[2].note);
      };
    }
    {
      QWidget* card = add_card(page, QStringLiteral("一键补全"), {});
      QLabel* l_key = label(card, QStringLiteral("触发按键"));
      QComboBox* key = combo(card, "OneKeyCompletionKey", f.m_combo_one_key_completion_key, [this, &f] {
        f.on_completion_key_change();
        repaint_preview();
      });
      TkxModernCheckBox* memory = make_check(
          card, "TabMemory", QStringLiteral("记住打过的话"), f.m_chk_tab_memory, [&f] { f.mark_dirty(); },
          QStringLiteral(
              "打过两次的片段记入用户词库；同样的前文后面三次都接同一个字，以后打到这里就提示它。只打过一次的内容不写入磁盘；清空用户词库时一并清除。"));
      QLabel* note = wrapped_note(
          card,
          QStringLiteral(
              "输入时候选窗的补全区给出补全和续写提示，按触发键整条上屏；按住 Shift 再按触发键，只上屏提示里的第一个词。"));
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_row_label(l_key, 48);
        place_combo(key, S(150), S(48), S(160));
        const int memory_left = right_of(key) + S(18);
        place_check(memory, memory_left, S(48), cw - S(20) - memory_left);
        place_note(note, S(150), S(78), cw - S(170));
        return bottom_of(note);
      };
    }
  }

  // 快捷键.
  void build_shortcuts_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("快捷键"));
    {
      QWidget* card = add_card(page, QString(), {});
      QLabel* heads[3] = {label(card, QStringLiteral("功能"), true), label(card, QStringLiteral("修饰键"), true),
                          label(card, QStringLiteral("按键"), true)};
      static const char* const kActions[5] = {"中英文状态切换", "中英文标点切换", "简繁体切换", "全角/半角切换",
                                              "打开设置"};
      struct TkxShortcutRow {
        TkxModernCheckBox* enabled;
        QComboBox* modifiers;
        QComboBox* keys;
      };
      std::vector<TkxShortcutRow> rows;
      // The index ties the caption, the object names and the form's states of one action together.
      // kActions must hold an entry for each index below kActionCount, in the same order.
      for (int r = 0; r < TkxShortcutConfig::kActionCount; ++r) {
        const std::string enabled_name = "ShortcutEnabled" + std::to_string(r);
        TkxModernCheckBox* enabled = make_check(card, enabled_name.c_str(), QString::fromUtf8(kActions[r]),
                                                f.m_chk_shortcut_enabled[r], [&f] { f.on_shortcut_enabled_click(); });
        auto* modifiers = new QComboBox(card);
        modifiers->setObjectName(QStringLiteral("ShortcutModifiers%1").arg(r));
        auto* keys = new QComboBox(card);
        keys->setObjectName(QStringLiteral("ShortcutKey%1").arg(r));
        TkxComboState& mod = f.m_combo_shortcut_modifiers[r];
        TkxComboState& key = f.m_combo_shortcut_keys[r];
        // These lists are filled once, here, and the sync entry sets only the index and the
        // enabled state. A list that changed later in the form would not be shown, unlike one made
        // through combo().
        for (const std::u16string& t : mod.items) modifiers->addItem(qs(t));
        for (const std::u16string& t : key.items) keys->addItem(qs(t));
        syncs.push_back([modifiers, keys, &mod, &key] {
          modifiers->setCurrentIndex(mod.index);
          modifiers->setEnabled(mod.enabled);
          keys->setCurrentIndex(key.index);
          keys->setEnabled(key.enabled);
        });
        connect_combo(modifiers, mod, [&f] { f.mark_dirty(); });
        connect_combo(keys, key, [&f] { f.mark_dirty(); });
        rows.push_back({enabled, modifiers, keys});
      }
      page_plans.back().cards.back().place = [=, this](int) {
        const int head_x[3] = {20, 150, 306};
        int heads_bottom = 0;
        for (int i = 0; i < 3; ++i) {
          heads[i]->adjustSize();
          heads[i]->move(S(head_x[i]), S(18));
          heads_bottom = std::max(heads_bottom, bottom_of(heads[i]));
        }
        int row_top = heads_bottom + S(12);
        int bottom = heads_bottom;
        for (const TkxShortcutRow& row : rows) {
          place_check(row.enabled, S(20), row_top, S(120));
          place_combo(row.modifiers, S(150), row_top, S(140));
          place_combo(row.keys, S(306), row_top, S(150));
          bottom = std::max({bottom_of(row.enabled), bottom_of(row.modifiers), bottom_of(row.keys)});
          row_top += S(38);
        }
        return bottom;
      };
    }
  }

  // 自定义短语.
  void build_custom_phrases_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("自定义短语"));
    {
      QWidget* card = add_card(page, QString(), {});
      QLabel* note = wrapped_note(
          card, QStringLiteral(
                    "完整输入快捷码时，短语显示在一键补全区，按一键补全键上屏（默认 Tab）。普通候选和空格选词不变。"
                    "快捷码为 1–32 个英文字母，不区分大小写。"));
      grid = new QTableWidget(0, 2, card);
      grid->setObjectName(QStringLiteral("CustomPhraseGrid"));
      grid->setHorizontalHeaderLabels({QStringLiteral("快捷码"), QStringLiteral("短语内容")});
      grid->verticalHeader()->setVisible(false);
      grid->horizontalHeader()->setStretchLastSection(false);
      // Brings the table to the form's rows: the row count first, then the cells, then the current
      // cell. Removing rows can move the table's current cell, but the syncing flag keeps that
      // from overwriting the form's current row, which the last step then restores.
      syncs.push_back([this, &f] {
        grid->setRowCount(std::int32_t(f.m_custom_phrase_rows.size()));
        for (std::size_t r = 0; r < f.m_custom_phrase_rows.size(); ++r) {
          const auto& cells = f.m_custom_phrase_rows[r];
          for (int c = 0; c < 2; ++c) {
            const QString text = qs(c == 0 ? cells.first : cells.second);
            QTableWidgetItem* item = grid->item(int(r), c);
            // New rows come without items, so a missing one is created and handed to the table,
            // which owns it. An item that already shows the right text is left alone.
            if (!item)
              grid->setItem(int(r), c, new QTableWidgetItem(text));
            else if (item->text() != text)
              item->setText(text);
          }
        }
        // The column is kept where the user was, or becomes 0 when there is none, so a sync after
        // an edit doesn't jump to another column.
        grid->setCurrentCell(f.m_custom_phrase_current_row, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
      });
      QObject::connect(grid, &QTableWidget::cellChanged, &window, [this, &f](int r, int c) {
        // The row is checked against the form's list and not the table's, since it is the form's
        // list that is written to below.
        if (syncing || r < 0 || r >= int(f.m_custom_phrase_rows.size())) return;
        const std::u16string text = u16s(grid->item(r, c)->text());
        (c == 0 ? f.m_custom_phrase_rows[r].first : f.m_custom_phrase_rows[r].second) = text;
        act([&f] { f.on_custom_phrase_cell_edit(); });
      });
      QObject::connect(grid, &QTableWidget::currentCellChanged, &window, [this, &f](int r, int, int, int) {
        // Follows the selection without act(): moving between rows is no edit and needs no sync.
        // The row buttons work on the form, which learns from here which row is meant.
        if (!syncing && r >= 0) f.m_custom_phrase_current_row = r;
      });
      static const char* const kPhraseActions[6] = {"新增", "删除", "上移", "下移", "导入", "导出"};
      // The handlers match kPhraseActions by index, and the object names are numbered the same
      // way.
      const std::function<void()> handlers[6] = {
          [&f] { f.add_custom_phrase_row(); },       [&f] { f.delete_custom_phrase_row(); },
          [&f] { f.move_custom_phrase_row(false); }, [&f] { f.move_custom_phrase_row(true); },
          [&f] { f.import_custom_phrases(); },       [&f] { f.export_custom_phrases(); }};
      std::vector<TkxModernButton*> actions;
      for (int n = 0; n < 6; ++n) {
        const std::string name = "CustomPhraseAction" + std::to_string(n);
        actions.push_back(
            make_button(name.c_str(), QString::fromUtf8(kPhraseActions[n]), mbkSecondary, handlers[n], card));
      }
      notice = new QLabel(card);
      notice->setObjectName(QStringLiteral("CustomPhraseNotice"));
      notice->setWordWrap(true);
      notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      syncs.push_back([this, &f] {
        notice->setText(qs(f.m_custom_phrase_notice));
        // The colour is written as six hexadecimal digits with leading zeros, as a style sheet
        // needs: 0x8000 becomes 008000 and not 8000.
        notice->setStyleSheet(QStringLiteral("color:#%1").arg(f.m_custom_phrase_notice_color, 6, 16, QLatin1Char('0')));
      });
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_note(note, S(20), S(18), cw - S(40));
        grid->setGeometry(S(20), bottom_of(note) + S(10), cw - S(40), S(200));
        fit_phrase_columns();
        const int buttons_top = bottom_of(grid) + S(10);
        for (int n = 0; n < 6; ++n) actions[std::size_t(n)]->setGeometry(S(20 + 80 * n), buttons_top, S(70), S(26));
        notice->setGeometry(S(20), buttons_top + S(38), cw - S(40), S(40));
        return bottom_of(notice);
      };
    }
  }

  // 高级.
  void build_advanced_page() {
    TkxSettingsForm& f = form;
    QWidget* page = add_page(QStringLiteral("高级"));
    {
      QWidget* card = add_card(page, QStringLiteral("用户词库"), {});
      // Replaces the numbered name that add_card gave, so this card is found only under the new
      // one. The other cards of this page do the same.
      card->setObjectName(QStringLiteral("SettingsUserDictionaryGroup"));
      QLabel* note = wrapped_note(
          card,
          QStringLiteral(
              "查看和删除学到的词；导出用户词库，换电脑或重装后再导入；导入其他输入法导出的输入频次；或清空本机打字积累的学习记录。"));
      TkxModernButton* words[4] = {make_button(
                                       "SettingsManageUserWords", QStringLiteral("管理学到的词"), mbkSubtle,
                                       [&f] { f.manage_user_words(); }, card),
                                   make_button(
                                       "SettingsExportUserWords", QStringLiteral("导出用户词库"), mbkSubtle,
                                       [&f] { f.on_export_user_words_click(); }, card),
                                   make_button(
                                       "SettingsImportUserWords", QStringLiteral("导入输入频次"), mbkSubtle,
                                       [&f] { f.import_user_words(); }, card),
                                   make_button(
                                       "SettingsClearUserDictionary", QStringLiteral("清空用户词库"), mbkSubtle,
                                       [&f] { f.clear_user_dictionary(); }, card)};
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_note(note, S(20), S(48), cw - S(40));
        int x = S(20);
        for (TkxModernButton* b : words) {
          place_small_button(b, x, bottom_of(note) + S(8));
          x = right_of(b) + S(10);
        }
        return bottom_of(words[3]);
      };
    }
    {
      QWidget* card = add_card(page, QStringLiteral("调试与日志"), {});
      card->setObjectName(QStringLiteral("SettingsLoggingGroup"));
      QLabel* l_debug = label(card, QStringLiteral("调试"));
      TkxModernCheckBox* debug = make_check(card, "SettingsDebugMode", QStringLiteral("启用调试模式"),
                                            f.m_chk_debug_mode, [&f] { f.mark_dirty(); });
      QLabel* debug_note =
          wrapped_note(card, QStringLiteral("开启后，候选栏中的候选词和单字将显示权重信息，仅用于调试和问题排查。"));
      QLabel* l_log = label(card, QStringLiteral("日志"));
      TkxModernCheckBox* log = make_check(card, "SettingsLoggingEnabled", QStringLiteral("启用日志"),
                                          f.m_chk_log_enabled, [&f] { f.mark_dirty(); });
      QLabel* l_level = label(card, QStringLiteral("日志级别"));
      QComboBox* level = combo(card, "SettingsLogLevel", f.m_combo_log_level, [&f] { f.mark_dirty(); });
      QLabel* l_size = label(card, QStringLiteral("大小上限（KB）"), true);
      QLineEdit* size = edit(card, "SettingsLogMaxSize", f.m_edit_log_max_size_kb, QStringLiteral("64..1048576"));
      // The pattern admits digits and an empty text but doesn't check the range named in the
      // placeholder. A validator filters what is typed; text set by sync() or set_text() isn't
      // held back by it.
      size->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), size));
      QLabel* l_path = label(card, QStringLiteral("日志路径"));
      QLineEdit* path = edit(card, "SettingsLogPath", f.m_edit_log_path, qs(default_log_path()));
      path->setToolTip(QStringLiteral("留空表示使用内置默认路径。"));
      TkxModernButton* browse = make_button(
          "SettingsLogBrowse", QStringLiteral("浏览"), mbkSecondary, [&f] { f.browse_log_path(); }, card);
      syncs.push_back([browse, &f] { browse->setEnabled(f.m_btn_log_path_enabled); });
      TkxModernButton* folder = make_button(
          "SettingsOpenLogFolder", QStringLiteral("打开日志目录"), mbkSubtle, [&f] { f.open_log_folder(); }, card);
      TkxModernButton* defaults = make_button(
          "SettingsLogDefaults", QStringLiteral("恢复默认日志"), mbkSubtle, [&f] { f.restore_log_defaults(); }, card);
      page_plans.back().cards.back().place = [=, this](int cw) {
        place_row_label(l_debug, 48);
        place_check(debug, S(150), S(48), cw - S(150) - S(20));
        place_note(debug_note, S(150), S(76), cw - S(170));
        // The rows below start from the debug note's bottom, so they move down when the note wraps
        // to more lines.
        const int L = bottom_of(debug_note) + S(14);
        l_log->adjustSize();
        l_log->move(S(20), L + S(4));
        place_check(log, S(150), L, cw - S(150) - S(20));
        // The path row: its edit ends 88 before the card's edge, the browse
        // button 8 right of it; the size edit lines up with the button.
        const int path_right = cw - S(88);
        browse->setGeometry(path_right + S(8), L + S(76) - S(1), S(60), S(26));
        // The controls are placed from the right: the size edit ends where the browse button does,
        // its label stands before it, and the level box may only reach to 16 before that label.
        // For a card of 556 the button spans 476 to 536 and the edit 456 to 536. Each step reads
        // the geometry set just before it.
        size->setGeometry(right_of(browse) - S(80), L + S(38), S(80), size->sizeHint().height());
        l_size->adjustSize();
        l_size->move(size->x() - S(8) - l_size->width(), L + S(38) + S(4));
        l_level->adjustSize();
        l_level->move(S(20), L + S(38) + S(4));
        place_combo(level, S(150), L + S(38), std::min(S(172), l_size->x() - S(16) - S(150)));
        l_path->adjustSize();
        l_path->move(S(20), L + S(76) + S(4));
        place_edit(path, S(150), L + S(76), path_right - S(150));
        place_small_button(folder, S(150), L + S(114));
        place_small_button(defaults, right_of(folder) + S(10), L + S(114));
        return bottom_of(defaults);
      };
    }
    {
      QWidget* card = add_card(page, QStringLiteral("配置工具"), {});
      card->setObjectName(QStringLiteral("SettingsConfigToolsGroup"));
      TkxModernButton* folder = make_button(
          "SettingsOpenConfigFolder", QStringLiteral("打开配置目录"), mbkSubtle, [&f] { f.open_config_folder(); },
          card);
      TkxModernButton* file = make_button(
          "SettingsOpenConfigFile", QStringLiteral("打开配置文件"), mbkSubtle, [&f] { f.open_config_file(); }, card);
      page_plans.back().cards.back().place = [=, this](int) {
        place_small_button(folder, S(20), S(48));
        place_small_button(file, right_of(folder) + S(10), S(48));
        return bottom_of(file);
      };
    }
  }
  // Column 0 is 100 wide; column 1 takes the rest less 24, at least 100;
  // rows are 26 high.
  void fit_phrase_columns() {
    if (!grid) return;
    grid->verticalHeader()->setDefaultSectionSize(S(26));
    grid->setColumnWidth(0, S(100));
    // The viewport's width follows the grid's, so this must run after the grid has its geometry. A
    // viewport 514 wide at 96 dpi gives the second column 514 - 100 - 24 = 390.
    grid->setColumnWidth(1, std::max(S(100), grid->viewport()->width() - S(100) - S(24)));
  }

  void build() {
    // The DPI comes first because S() and the font sizes below depend on it. The field, the
    // window's property and its font belong together, and scale_to() sets the same three.
    m_dpi = screen_dpi();
    window.setProperty(kx_window_dpi_property, m_dpi);
    window.setWindowTitle(qs(kx_settings_caption));
    window.setFont(settings_window_font(m_dpi));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kx_settings_background);
    window.setPalette(palette);
    window.resize(S(780), S(560));
    // The callbacks are set before the buttons exist, hence the null tests. A disabled button
    // makes its key do nothing.
    window.on_enter = [this] {
      if (btn_ok && btn_ok->isEnabled()) btn_ok->click();
    };
    window.on_escape = [this] {
      if (btn_cancel && btn_cancel->isEnabled()) btn_cancel->click();
    };
    window.on_resize = [this] { layout_frame(); };

    // The navigation bar on the left, the pages and the button bar beside it.
    pages = new TkxFlatPageControl;
    nav = new TkxNavBar(&window);
    nav->setObjectName(QStringLiteral("SettingsNavigation"));
    nav->set_title(QStringLiteral("雾笺输入法"));
    // A version that is empty after trimming leaves the subtitle without the version part.
    const QString shown_version = qs(trim(version));
    nav->set_subtitle(shown_version.isEmpty() ? QStringLiteral("设置") : QStringLiteral("设置 · v") + shown_version);
    nav->set_pages(pages);
    // Seven glyphs for the seven pages, in the order build_pages() adds them.
    nav->set_glyphs(QStringLiteral("\uE713\uE790\uE164\uE765\uE8AB\uE8BD\uE90F"));
    link = new QLabel(nav);
    link->setObjectName(QStringLiteral("SettingsWebsiteLink"));
    link->setStyleSheet(QStringLiteral("color:#3276FF; background:transparent"));
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(qs(kx_product_web_address));
    link->installEventFilter(&m_link_clicks);
    m_link_clicks.on_click = [this] { dialogs.open_with_shell(kx_product_web_address); };
    content = new QWidget(&window);
    pages->setParent(content);
    bar = new TkxButtonBar(content);
    TkxSettingsForm& f = form;

    build_pages();

    // The bar: 恢复默认 on the left; 确定, 取消 and 应用 from the right.
    btn_reset = make_button("Reset", QStringLiteral("恢复默认"), mbkSubtle, [&f] { f.on_reset_click(); });
    btn_ok = make_button("Ok", QStringLiteral("确定"), mbkPrimary, [this] { ok(); });
    btn_ok->set_default(true);
    btn_cancel = make_button("Cancel", QStringLiteral("取消"), mbkSecondary, [this] { finish(); });
    btn_cancel->set_cancel(true);
    btn_apply = make_button("Apply", QStringLiteral("应用"), mbkSecondary, [&f] { f.apply_or_warn(); });
    // The four buttons are made without a parent, and this hands them to the bar, which then owns
    // them and through which find() reaches them.
    for (TkxModernButton* b : {btn_reset, btn_ok, btn_cancel, btn_apply}) b->setParent(bar);
    syncs.push_back([this, &f] {
      btn_reset->setEnabled(f.m_reset_enabled);
      btn_apply->setEnabled(f.m_apply_enabled);
      // The form decides which page is shown, so code that changes its active page needs only a
      // sync. The test spares the page control a call when nothing changed.
      if (pages->currentIndex() != f.m_active_page) pages->setCurrentIndex(f.m_active_page);
      nav->update();
      if (preview) preview->update();
    });
    nav->on_change = [this, &f] {
      if (syncing) return;
      // The page control has already switched by now, and its index tells the form the new page.
      // This cast is why the pages' order must match the enum.
      act([this, &f] { f.select_page(TkxSettingsPage(pages->currentIndex())); });
    };
    QObject::connect(&window, &QDialog::rejected, &window, [this] { finish(); });
    // The first layout has to wait for the four bar buttons, which layout_frame() uses without a
    // test. The sync after it fills the controls, so the window can be read and driven by name
    // before it is first shown.
    layout_frame();
    sync();
  }

  // The logical DPI of the window's screen (else the primary one's), 96
  // when none is positive.
  std::int32_t screen_dpi() const {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return effective_dpi(screen ? std::int32_t(std::lround(screen->logicalDotsPerInchX())) : 0);
  }
  // The window's screen: a move to a screen of another DPI, or a new DPI of
  // the one it is on, scales the window to it.
  void watch_screen() {
    // The native handle exists only once the window has been created, so show() calls this after
    // showing it. Before that there is nothing to connect to and the call returns.
    QWindow* handle = window.windowHandle();
    if (!handle || handle == watched_window) return;
    watched_window = handle;
    QObject::connect(handle, &QWindow::screenChanged, &window, [this](QScreen* screen) {
      // The new screen's DPI signal is taken up before the window is scaled. The 0 makes
      // handle_dpi_change() ask the window's present screen for its DPI.
      follow_screen(screen);
      handle_dpi_change(0);
    });
    follow_screen(handle->screen());
  }
  void follow_screen(QScreen* screen) {
    // Only the current screen may be connected. Without this, a DPI change of a screen the window
    // has left would still rescale it.
    QObject::disconnect(screen_dpi_connection);
    if (!screen) return;
    screen_dpi_connection =
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &window, [this](qreal) { handle_dpi_change(0); });
  }
  // The whole window scaled to a DPI: fonts, the frame and every page's
  // controls, the base width of 780, then fitted to its content again.
  void handle_dpi_change(std::int32_t new_dpi) {
    // A DPI of zero or less means that the caller doesn't know it, and the screen's is used.
    const std::int32_t d = effective_dpi(new_dpi > 0 ? new_dpi : screen_dpi());
    // Must come before the width is compared, because S() uses the new DPI from here on. The width
    // goes back to the base because the cards follow the window's width: one of 1000 at 96 dpi has
    // content reaching to 800, and the fit would ask for 176 + 800 + 24 = 1000 again.
    scale_to(d);
    // The base client width for the DPI, then fitted to the content.
    if (window.width() != S(780)) window.resize(S(780), window.height());
    layout_frame();
    fit_window_to_content();
    repaint_preview();
  }
  void scale_to(std::int32_t d) {
    m_dpi = d;
    window.setProperty(kx_window_dpi_property, d);
    window.setFont(settings_window_font(d));
    layout_frame();
    for (QWidget* w : window.findChildren<QWidget*>()) w->update();
  }

  // The frame's geometry: the bar of 176 on the left, the pages above the
  // button bar of 60 with its 84 x 30 buttons, at the window's DPI.
  void layout_frame() {
    // A resize can arrive before build() has made these parts.
    if (!nav || !content || !bar) return;
    const int w = window.width(), h = window.height();
    const int nav_width = S(176);
    nav->setGeometry(0, 0, nav_width, h);
    content->setGeometry(nav_width, 0, std::max(0, w - nav_width), h);
    const int cw = content->width(), bar_height = S(60);
    pages->setGeometry(0, 0, cw, std::max(0, h - bar_height));
    bar->setGeometry(0, h - bar_height, cw, bar_height);
    const int bw = S(84), bh = S(30), top = S((60 - 30) / 2);
    // The buttons are placed from the right edge inwards. For a window of 780 at 96 dpi the bar is
    // 604 wide, which puts the apply button at 496, cancel at 402 and ok at 308.
    const int apply_left = cw - S(24) - bw;
    const int cancel_left = apply_left - S(10) - bw;
    const int ok_left = cancel_left - S(10) - bw;
    btn_apply->setGeometry(apply_left, top, bw, bh);
    btn_cancel->setGeometry(cancel_left, top, bw, bh);
    btn_ok->setGeometry(ok_left, top, bw, bh);
    btn_reset->setGeometry(S(24), top, S(96), bh);
    layout_pages();
    place_website_link();
  }
  // The web address's host at the foot of the bar, or "官网" where it does
  // not fit.
  void place_website_link() {
    if (!link || !nav) return;
    // The text is worked out anew at each layout, so the address returns if it fits again after a
    // change of DPI. The scheme and one trailing slash are left out of what is shown; a click
    // still opens the full address.
    QString host = qs(kx_product_web_address);
    host.remove(QStringLiteral("https://"));
    host.remove(QStringLiteral("http://"));
    if (host.endsWith(u'/')) host.chop(1);
    const QFontMetrics metrics(link->font());
    QString text = host;
    if (nav->width() - S(36) < metrics.horizontalAdvance(host)) text = QStringLiteral("官网");
    link->setText(text);
    link->resize(metrics.horizontalAdvance(text) + 2, metrics.height());
    link->move(S(24), std::max(0, nav->height() - S(22) - link->height()));
    link->show();
  }
  // Wide and tall enough for the largest page, within the work area less a
  // margin of 8 on every side, and moved into it.
  void fit_window_to_content() {
    // The wanted height leaves 20 below the largest page's last card and 60 for the button bar.
    // Content ending at 500 asks for 580 at 96 dpi, which gives the pages 520, just what
    // layout_page() needs to do without a scroll bar. Where a scroll bar had narrowed the cards,
    // the wanted width falls below 780 and fit_settings_window() raises it again.
    int right = 0, bottom = 0;
    for (const TkxPagePlan& plan : page_plans) {
      right = std::max(right, plan.content_right);
      bottom = std::max(bottom, plan.content_bottom);
    }
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect frame = window.frameGeometry();
    // The size of the title bar and borders, found as the difference between frame and client. The
    // fit needs it because the work area has to hold the whole frame, while resize() takes the
    // client size alone.
    const QSize chrome(std::max(0, frame.width() - window.width()), std::max(0, frame.height() - window.height()));
    // The work area's right and bottom are given as left + width and top + height, since QRect's
    // own right() and bottom() lie one pixel further in.
    const TkxSettingsWindowFit fit =
        fit_settings_window(S(176) + right + S(24), S(20) + bottom + S(60), dpi(),
                            {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()},
                            chrome.width(), chrome.height(), {frame.left(), frame.top()});
    if (fit.client_width != window.width() || fit.client_height != window.height())
      window.resize(fit.client_width, fit.client_height);
    if (fit.frame_origin.x != frame.left() || fit.frame_origin.y != frame.top())
      window.move(fit.frame_origin.x, fit.frame_origin.y);
    layout_frame();
  }

  void ok() {
    // When the form refuses, the window stays open and the sync shows whatever the form has set.
    if (form.on_ok_click()) finish();
    sync();
  }
  // Ends the window's use from the cancel button, an accepted ok, the dialog's rejection and the
  // end of exec(). It can therefore run more than once for one closing, and each step must bear
  // repeating.
  void finish() {
    done = true;
    form.set_visible(false);
    window.hide();
  }
  void repaint_preview() {
    if (preview) preview->update();
  }
  void paint_preview(QPainter& painter, QWidget& box) {
    const int dpi = control_dpi(box);
    if (!preview_window) {
      preview_window = std::make_unique<TkxCandidateWindow>(backend);
      preview_window->m_brand_mark_source = brand_mark_at_size;
    }
    // The form sets the preview window up anew on each paint, for this box's DPI and width, so it
    // has to come before render().
    form.prepare_candidate_preview(*preview_window, dpi, box.width());
    painter.fillRect(box.rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(0xF3, 0xF5, 0xF8));
    painter.setPen(QColor(0xE0, 0xE4, 0xEB));
    // The added 48 rounds to the nearest pixel: the radius is 10 at 96 dpi, 13 at 120 (from 12.5)
    // and 15 at 144.
    const int radius = (10 * dpi + 48) / 96;
    // One pixel less at the right and bottom keeps the outline inside the widget.
    painter.drawRoundedRect(box.rect().adjusted(0, 0, -1, -1), radius, radius);
    std::unique_ptr<IkxImage> image = preview_window->render();
    // Without an image the empty rounded box remains as the preview.
    if (!image) return;
    const int inset = (14 * dpi + 48) / 96;
    // Centres the image: one 60 high in a box of 152 starts at 46. An image taller than the box
    // starts at 0, so it is cut at the bottom only.
    const int top = std::max(0, (box.height() - image->height()) / 2);
    painter.drawImage(inset, top, to_qimage(*image));
  }

  // Searches the window's descendants at every depth and answers null for an unknown name. The
  // window itself isn't among them, so methods that accept it use an empty name. Object names must
  // be unique, as only one match is returned.
  QWidget* find(const std::string& name) const { return window.findChild<QWidget*>(QString::fromStdString(name)); }
};

// Builds the whole window and fills it from the form, without showing it.
TkxQtSettingsWindow::TkxQtSettingsWindow(TkxSettingsForm& form, IkxSettingsDialogs& dialogs, IkxDrawingBackend& backend,
                                         std::u16string version)
    : m_impl(std::make_unique<Impl>(form, dialogs, backend, std::move(version))) {}

// Defined here, where Impl is complete, because the unique_ptr needs its full type to delete it.
TkxQtSettingsWindow::~TkxQtSettingsWindow() = default;

void TkxQtSettingsWindow::show() {
  // Showing comes first, since it creates the native window that watch_screen() needs and puts the
  // dialog on its screen, whose DPI is compared next.
  m_impl->window.show();
  m_impl->watch_screen();
  // Shown on a screen of another DPI than the one it was built for.
  if (m_impl->screen_dpi() != m_impl->m_dpi) m_impl->scale_to(m_impl->screen_dpi());
  m_impl->form.set_visible(true);
  m_impl->sync();
  // Fitted once the controls show their values (a filled list or a longer
  // note changes a page's size).
  m_impl->fit_window_to_content();
}

// Replaces the previous handler; an empty one switches the notification off.
void TkxQtSettingsWindow::set_activation_handler(std::function<void(bool)> handler) {
  m_impl->window.on_activation = std::move(handler);
}

void TkxQtSettingsWindow::exec() {
  show();
  m_impl->window.raise();
  m_impl->window.activateWindow();
  // Waits in place until finish() has set the flag or the window is no longer visible. Each turn
  // sleeps until events arrive, and the state is tested again after they are handled.
  QEventLoop loop;
  QObject::connect(&m_impl->window, &QDialog::finished, &loop, &QEventLoop::quit);
  while (!m_impl->done && m_impl->window.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  // Covers a window that was hidden without finish(), so that the form is told and closed()
  // answers true in each case.
  m_impl->finish();
}

bool TkxQtSettingsWindow::closed() const { return m_impl->done; }

void TkxQtSettingsWindow::handle_dpi_change(std::int32_t dpi) { m_impl->handle_dpi_change(dpi); }

std::int32_t TkxQtSettingsWindow::dpi() const { return m_impl->m_dpi; }

// Sets a combo box by index, or clicks a page's entry in the navigation bar. An index out of
// range, a disabled box or another kind of control answers false. An index that is already current
// answers true, though no handler runs.
bool TkxQtSettingsWindow::choose_item(const std::string& name, int index) {
  if (auto* box = qobject_cast<QComboBox*>(m_impl->find(name))) {
    if (!box->isEnabled() || index < 0 || index >= box->count()) return false;
    box->setCurrentIndex(index);
    return true;
  }
  if (name == "SettingsNavigation") {
    if (index < 0 || index >= m_impl->pages->count()) return false;
    send_click_at(*m_impl->nav, m_impl->nav->item_rect(index).center());
    return true;
  }
  return false;
}

// Clicks the box only if it differs from the wanted state, so the form hears of it as of a user's
// click. The state is read again afterwards because the handler's sync may have set the box back,
// and the answer is then false.
bool TkxQtSettingsWindow::set_checked(const std::string& name, bool checked) {
  auto* box = dynamic_cast<TkxModernCheckBox*>(m_impl->find(name));
  if (!box || !box->isEnabled()) return false;
  if (box->checked() != checked) send_click(*box);
  return box->checked() == checked;
}

bool TkxQtSettingsWindow::set_text(const std::string& name, const std::u16string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(m_impl->find(name))) {
    if (!line->isEnabled()) return false;
    // Emits textChanged if the text differs, which carries it into the form. The edit's maximum
    // length still applies, so a longer text is cut, and the answer is true even then.
    line->setText(qs(text));
    return true;
  }
  return false;
}

bool TkxQtSettingsWindow::set_slider(const std::string& name, int value) {
  auto* slider = qobject_cast<QSlider*>(m_impl->find(name));
  if (!slider) return false;
  // QSlider holds the value to its range, so 99 on a slider from 0 to 10 sets 10. The answer says
  // only that the slider was found.
  slider->setValue(value);
  return true;
}

bool TkxQtSettingsWindow::click(const std::string& name) {
  auto* b = dynamic_cast<TkxModernButton*>(m_impl->find(name));
  if (!b || !b->isEnabled()) return false;
  // The handler has run when this returns, so after a click on the ok button the window may
  // already be hidden.
  send_click(*b);
  return true;
}

bool TkxQtSettingsWindow::set_cell(const std::string& name, int row, int column, const std::u16string& text) {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  if (!table || row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount()) return false;
  // The cell is made current first, as it would be for a user, so the form's current row is right
  // when the text change runs its handler.
  table->setCurrentCell(row, column);
  if (QTableWidgetItem* item = table->item(row, column))
    item->setText(qs(text));
  else
    table->setItem(row, column, new QTableWidgetItem(qs(text)));
  return true;
}

// Answers an empty text for an unknown table, a cell out of range and a cell without an item, so
// it can't tell these from an empty cell.
std::u16string TkxQtSettingsWindow::cell_text(const std::string& name, int row, int column) const {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
  return item ? u16s(item->text()) : std::u16string();
}

// Answers -1 for an unknown table, which keeps it apart from one without rows.
int TkxQtSettingsWindow::row_count(const std::string& name) const {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  return table ? table->rowCount() : -1;
}

std::u16string TkxQtSettingsWindow::text_of(const std::string& name) const {
  // An unknown name gives null, which passes through the casts below as null and ends in the empty
  // text. The navigation bar answers its subtitle, which holds the version.
  QWidget* w = m_impl->find(name);
  if (auto* box = qobject_cast<QComboBox*>(w)) return u16s(box->currentText());
  if (auto* label = qobject_cast<QLabel*>(w)) return u16s(label->text());
  if (auto* line = qobject_cast<QLineEdit*>(w)) return u16s(line->text());
  if (auto* b = dynamic_cast<TkxModernButton*>(w)) return u16s(b->caption());
  if (auto* c = dynamic_cast<TkxModernCheckBox*>(w)) return u16s(c->caption());
  if (auto* k = dynamic_cast<TkxKeyCap*>(w)) return u16s(k->caption());
  if (auto* n = dynamic_cast<TkxNavBar*>(w)) return u16s(n->subtitle());
  return {};
}

// A control inside a disabled parent counts as disabled too, and so does an unknown name.
bool TkxQtSettingsWindow::enabled(const std::string& name) const {
  QWidget* w = m_impl->find(name);
  return w && w->isEnabled();
}

// The rectangle is in the window's client pixels, with right and bottom just outside the control.
// In a window of 780 x 560 at 96 dpi the navigation bar gives 0, 0, 176, 560. An empty name means
// the whole client area, and an unknown one gives an empty rectangle.
TkxRect TkxQtSettingsWindow::geometry_of(const std::string& name) const {
  if (name.empty()) return {0, 0, m_impl->window.width(), m_impl->window.height()};
  QWidget* w = m_impl->find(name);
  if (!w) return {};
  const QPoint at = w->mapTo(&m_impl->window, QPoint(0, 0));
  return {at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
}

bool TkxQtSettingsWindow::press_key(const std::string& name, TkxKey key, bool control) {
  QWidget* w = name.empty() ? &m_impl->window : m_impl->find(name);
  if (!w) return false;
  // Any key other than key_enter is sent as Escape. A control that doesn't accept the key lets it
  // rise through its parents to the dialog, where it acts on the ok or cancel button. The answer
  // tells that the key was delivered, not that it had an effect.
  QKeyEvent e(QEvent::KeyPress, key == key_enter ? Qt::Key_Return : Qt::Key_Escape,
              control ? Qt::ControlModifier : Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
  return true;
}

bool TkxQtSettingsWindow::grab_png(const std::string& path) {
  // As on a desktop, the pending layouts run before the window is drawn.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return m_impl->window.grab().save(QString::fromStdString(path), "PNG");
}

// Answers false when the preview is missing or the picture can't be written.
bool TkxQtSettingsWindow::grab_preview_png(const std::string& path) {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return m_impl->preview && m_impl->preview->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace kx
