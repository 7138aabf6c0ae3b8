/*
 * Draws the status strip as an image and provides the message boxes, file dialogs and
 * learned-words window that the settings form calls for. TkxQtDialogs is the form's way in: each
 * dialog call builds a Qt window, runs it modally and turns the answer into plain values. Boxes
 * and file dialogs are built by separate functions that do not run them, so their texts and modes
 * can be examined without a user. The learned-words dialog holds no words of its own: it passes
 * search text and selected rows to its form and refills the table from it.
 */
#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "platform/qt/kx_qt_drawing.h"
#include "tray/qt/kx_qt_settings_controls.h"
#include "tray/qt/kx_qt_tray_widgets.h"
#include "tray/qt/kx_qt_tray_internal.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/kx_status_widget_policy.h"

namespace kx {

QImage to_qimage(const IkxImage& image) {
  // The pixels are copied unchanged into a premultiplied format, so the source values must already
  // be ARGB with the colour multiplied by alpha.
  QImage out(image.width(), image.height(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = image.pixel(x, y);
  }
  return out;
}

// ---- the status widget strip ----

namespace {

TkxFont ui_font(std::int32_t points, std::int32_t dpi) {
  // Looked up once and kept for the life of the process.
  static const std::u16string family = qt_installed_font_family(u"Microsoft YaHei UI");
  // Turns points into pixels, rounding to the nearest: 9 points at 96 dpi give (864 + 36) / 72 =
  // 12. The negative sign asks for the character height, and the lower bound of 1 keeps tiny
  // values from giving a zero height.
  return {family, -std::max(1, (points * dpi + 36) / 72)};
}

// Scales a length given for 96 dpi, with halves rounded up: 5 at 144 dpi gives (720 + 48) / 96 =
// 8.
std::int32_t sc(std::int32_t v, std::int32_t dpi) { return (v * dpi + 48) / 96; }

void centred_text(IkxCanvas& canvas, std::u16string_view text, const TkxRect& r, const TkxFont& font, TkxColor color) {
  const std::int32_t w = canvas.text_width(font, text);
  // Text wider than the box gets a negative offset and sticks out equally on both sides: 30 in a
  // box of 24 starts 3 to the left. The box passed on is one pixel wider than the measured text.
  const std::int32_t left = r.left + (r.width() - w) / 2;
  canvas.draw_text(text, {left, r.top, left + w + 1, r.bottom}, tf_antialiased, font, color);
}

}  // namespace

std::unique_ptr<IkxImage> render_status_widget(IkxDrawingBackend& backend, const TkxStatusWidgetTexts& t,
                                               std::int32_t dpi) {
  if (dpi <= 0) dpi = 96;
  const std::int32_t w = sc(286, dpi);
  const std::int32_t h = sc(40, dpi);
  std::unique_ptr<IkxImage> image = backend.make_image(w, h);
  IkxCanvas& c = image->canvas();
  constexpr TkxColor kPanel = 0xE2E7ED;
  // The whole image is filled with the frame colour and then all but one pixel on each side with
  // the panel colour. The frame therefore stays one pixel wide at every dpi.
  c.fill_rect({0, 0, w, h}, 0xBEC4CC);
  c.fill_rect({1, 1, w - 1, h - 1}, kPanel);
  // Scales both edges of a box instead of its size, so boxes that touch at 96 dpi still touch at
  // other scales, though equal widths may differ by a pixel.
  auto R = [dpi](std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) {
    return TkxRect{sc(x, dpi), sc(y, dpi), sc(x + cx, dpi), sc(y + cy, dpi)};
  };
  // Logo: the product's character on its plate.
  const TkxRect logo = R(10, 8, 22, 22);
  c.rounded_path(logo.left + 1, logo.top + 1, logo.width() - 2, logo.height() - 2, sc(5, dpi), 0xCCE5EB, 0xCCE5EB);
  centred_text(c, u"雾", logo, ui_font(10, dpi), 0x1F3F74);
  const TkxFont font = ui_font(9, dpi);
  TkxFont bold = font;
  centred_text(c, t.mode, R(42, 11, 28, 18), bold, 0x1F3F74);
  for (std::int32_t x : {76, 114, 152, 190}) {
    // At 120 dpi the box at 76 becomes 95 to 98 and the one at 114 becomes 143 to 145. Only the
    // first two columns are painted, so all four separators look alike: one dark line and one
    // light.
    const TkxRect s = R(x, 11, 2, 18);
    c.fill_rect({s.left, s.top, s.left + 1, s.bottom}, 0xA0A8B4);
    c.fill_rect({s.left + 1, s.top, s.left + 2, s.bottom}, 0xFFFFFF);
  }
  // The tests click at x 130 and 170 and expect the scheme to ignore it and full width to toggle,
  // so moving these boxes also means moving what a click hits.
  centred_text(c, t.variant, R(84, 11, 24, 18), font, t.variant_color);
  centred_text(c, t.scheme, R(122, 11, 24, 18), font, t.scheme_color);
  centred_text(c, t.full_width, R(160, 11, 24, 18), font, 0x544628);
  // Punctuation badge: the quote and its dot.
  const TkxRect badge = R(198, 9, 40, 20);
  const TkxFont quote{t.chinese_punctuation ? u"SimSun" : u"Segoe UI", -std::max(1, (13 * dpi + 36) / 72)};
  const TkxRect q = t.chinese_punctuation ? R(198 + 7, 9 + 6, 16, 14) : R(198 + 4, 9 + 4, 16, 14);
  centred_text(c, t.chinese_punctuation ? u"\u2019" : u"'", q, quote, t.punctuation_color);
  // Kept in fractions so the dot stays round, with a radius of half its size. It is hollow for
  // Chinese punctuation, filled with the panel colour, and solid otherwise.
  const double dot = 4.0 * dpi / 96;
  c.rounded_path(badge.left + 23.0 * dpi / 96, badge.top + 12.0 * dpi / 96, dot, dot, dot / 2,
                 t.chinese_punctuation ? kPanel : t.punctuation_color, t.punctuation_color);
  centred_text(c, u"\u2699", R(246, 8, 30, 24), ui_font(11, dpi), 0x464E5A);
  return image;
}

// ---- message boxes, file dialogs, the shell ----

namespace {

QString filter_text(const std::u16string& filter) {
  // "name|*.a;*.b|name|*.*" into Qt's "name (*.a *.b);;name (*.*)".
  const QStringList parts = qs(filter).split(u'|');
  QStringList out;
  // Takes the parts in pairs, so a last name without a pattern is dropped and an empty filter
  // gives an empty string. A name that already has a bracket is kept as it is, and Qt then reads
  // the patterns from that bracket.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    QString name = parts[i];
    if (!name.contains(u'(')) name += QStringLiteral(" (") + patterns + u')';
    out << name;
  }
  return out.join(QStringLiteral(";;"));
}

}  // namespace

std::unique_ptr<QMessageBox> make_qt_message_box(TkxMessageIcon icon, const std::u16string& caption,
                                                 const std::u16string& text, bool yes_no) {
  // A question icon without Yes and No buttons also ends up as a warning.
  QMessageBox::Icon shown = QMessageBox::Warning;
  if (icon == mi_error)
    shown = QMessageBox::Critical;
  else if (icon == mi_information)
    shown = QMessageBox::Information;
  else if (icon == mi_question && yes_no)
    shown = QMessageBox::Question;
  auto box = std::make_unique<QMessageBox>(shown, qs(caption), qs(text),
                                           yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
  // The program carries no Qt translations: the buttons are named here, in
  // the language of the rest of its texts.
  if (yes_no) {
    box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box->button(QMessageBox::No)->setText(QStringLiteral("否"));
    box->setDefaultButton(QMessageBox::No);
  } else {
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  }
  return box;
}

std::unique_ptr<QFileDialog> make_qt_file_dialog(const TkxFileDialogRequest& r, bool save) {
  QString start = save ? qs(r.file_name) : qs(r.initial_folder);
  // A save dialog starts at folder plus file name, which also fills in the name field. A name that
  // already contains a slash is taken as a path and not joined. An open dialog starts at the
  // folder alone.
  if (save && !r.initial_folder.empty() && !start.contains(u'/')) start = qs(r.initial_folder) + u'/' + start;
  auto dialog = std::make_unique<QFileDialog>(nullptr, qs(r.title), start, filter_text(r.filter));
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save) dialog->setDefaultSuffix(qs(r.default_extension));
  // The toolkit's own dialog, with the program's texts.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setLabelText(QFileDialog::Accept, save ? QStringLiteral("保存") : QStringLiteral("打开"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
  return dialog;
}

namespace {

class TkxQtDialogs final : public IkxSettingsDialogs {
 public:
  void show_message(TkxMessageIcon icon, const std::u16string& caption, const std::u16string& text) override {
    make_qt_message_box(icon, caption, text, false)->exec();
  }
  bool ask_yes_no(TkxMessageIcon icon, const std::u16string& caption, const std::u16string& text) override {
    // Any result other than Yes counts as no.
    return make_qt_message_box(icon, caption, text, true)->exec() == QMessageBox::Yes;
  }
  bool choose_open_file(const TkxFileDialogRequest& r, std::u16string& path) override {
    return run_file_dialog(*make_qt_file_dialog(r, false), path);
  }
  bool choose_save_file(const TkxFileDialogRequest& r, std::u16string& path) override {
    return run_file_dialog(*make_qt_file_dialog(r, true), path);
  }
  // Writes path only after an accepted choice, so a cancelled dialog leaves the caller's value as
  // it was. The dialog is a temporary of the calling statement and lives until this returns.
  static bool run_file_dialog(QFileDialog& dialog, std::u16string& path) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = u16s(dialog.selectedFiles().front());
    return true;
  }
  void open_with_shell(const std::u16string& target) override {
    const QString t = qs(target);
    // A target with a scheme separator is opened as a URL. Anything else is taken as a local path,
    // so characters such as # or % in a file name are not read as URL syntax.
    QDesktopServices::openUrl(t.contains(QStringLiteral("://")) ? QUrl(t) : QUrl::fromLocalFile(t));
  }
  void set_busy_cursor(bool busy) override {
    // Qt keeps override cursors on a stack, so each call with true needs one with false, or the
    // wait cursor stays.
    if (busy)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QGuiApplication::restoreOverrideCursor();
  }
  void run_user_words_window(TkxUserWordsForm& form) override { run_qt_user_words_window(form); }
  std::u16string temporary_folder() override { return u16s(QDir::tempPath()); }
};

// ---- the learned-words window ----

class TkxUserWordsDialog final : public QDialog {
 public:
  // The form is held by reference and must outlive the dialog. The widgets are created without a
  // parent; the layouts hand them to the dialog, which deletes them.
  explicit TkxUserWordsDialog(TkxUserWordsForm& form) : m_form(form) {
    setWindowTitle(qs(TkxUserWordsForm::kCaption));
    resize(560, 520);
    setMinimumSize(420, 320);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("UserWordsSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索词或拼音"));
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("UserWordsCount"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(m_search);
    top->addWidget(m_count, 1);
    layout->addLayout(top);
    m_list = new QTableWidget(0, 3);
    m_list->setObjectName(QStringLiteral("UserWordsList"));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("词"), QStringLiteral("拼音"), QStringLiteral("选用次数 / 压低")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->setColumnWidth(0, 220);
    m_list->setColumnWidth(1, 180);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_delete = new TkxModernButton;
    m_delete->set_caption(QStringLiteral("删除所选"));
    m_delete->setObjectName(QStringLiteral("UserWordsDelete"));
    m_delete->setFixedSize(104, 30);
    auto* close = new TkxModernButton;
    close->set_caption(QStringLiteral("关闭"));
    close->set_cancel(true);
    close->setObjectName(QStringLiteral("UserWordsClose"));
    close->setFixedSize(104, 30);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Each change to the text filters at once: the form gets the new search first, then the table
    // is rebuilt from its rows.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
      m_form.set_search_text(u16s(text));
      refill();
    });
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] { take_selection(); });
    m_delete->on_click = [this] { remove(); };
    close->on_click = [this] { reject(); };
    m_search->setFocus();
    refill();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Both shortcuts apply only while the table has the focus, so Delete and Ctrl+A keep their
    // editing meaning in the search box.
    if (event->key() == Qt::Key_Delete && m_list->hasFocus()) {
      remove();
      return;
    }
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier) && m_list->hasFocus()) {
      m_list->selectAll();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  void take_selection() {
    std::vector<std::int32_t> rows;
    // Table rows are passed on as form rows. That holds because refill() puts form row r in table
    // row r and the table is never sorted.
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) rows.push_back(index.row());
    m_form.set_selection(rows);
    m_delete->setEnabled(m_form.delete_enabled());
  }
  void remove() {
    // Sends the current selection again before deleting, so the form acts on the rows that are
    // selected in the table now.
    take_selection();
    m_form.delete_selected_words();
    refill();
  }
  void refill() {
    // Signals are held back while the rows change. Otherwise clearing the selection would call
    // take_selection() in the middle of the rebuild.
    m_list->blockSignals(true);
    m_list->clearSelection();
    m_list->setRowCount(m_form.row_count());
    for (std::int32_t r = 0; r < m_form.row_count(); ++r) {
      const std::vector<std::u16string> cells = m_form.row(r);
      // The form must give at least three cells for a row, as they are read without a check. The
      // table owns each item and deletes the one it replaces.
      for (int col = 0; col < 3; ++col) {
        auto* item = new QTableWidgetItem(qs(cells[col]));
        if (col == 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(r, col, item);
      }
    }
    m_list->blockSignals(false);
    m_count->setText(qs(m_form.count_text()));
    m_delete->setEnabled(m_form.delete_enabled());
  }

  TkxUserWordsForm& m_form;
  QLineEdit* m_search;
  QLabel* m_count;
  QTableWidget* m_list;
  TkxModernButton* m_delete;
};

}  // namespace

void run_qt_user_words_window(TkxUserWordsForm& form) {
  TkxUserWordsDialog dialog(form);
  // Returns when the window is closed. The result is not needed, since deletions went to the form
  // as they were made.
  dialog.exec();
}

std::unique_ptr<IkxSettingsDialogs> make_qt_settings_dialogs(IkxDrawingBackend& backend) {
  (void)backend;
  return std::make_unique<TkxQtDialogs>();
}

}  // namespace kx
