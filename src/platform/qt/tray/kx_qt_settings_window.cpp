/*
 * Builds the settings dialog out of Qt widgets and ties each input to a state field of a
 * TkxSettingsForm, which holds the values and decides what a change means. A user action runs from
 * the widget's signal into the form state, then through a handler of the form, and ends in sync(),
 * which copies the whole form state back into the widgets. One flag, syncing, keeps the signals
 * raised by that copying from being taken for user input. The widgets carry object names, and the
 * public methods find them by name and drive them through the same signals a user's action raises.
 * The form, the dialogs and the drawing backend are held by reference, so they must outlive the
 * window.
 */
#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <vector>

#include "candidate_window/kx_candidate_window.h"
#include "platform/qt/tray/kx_qt_settings_window.h"
#include "platform/qt/tray/kx_qt_tray_internal.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/kx_tray_host.h"

namespace kx {

namespace {

// Leaves its painting to a function handed in, so the candidate preview can be drawn by Impl,
// which knows the form and the backend, without the widget knowing either.
class TkxPreviewBox final : public QWidget {
 public:
  // The function must not be empty: paintEvent calls it without a check, and an empty
  // std::function throws when called.
  explicit TkxPreviewBox(std::function<void(QPainter&, QWidget&)> paint) : m_paint(std::move(paint)) {
    setObjectName(QStringLiteral("CandidatePreview"));
    setMinimumHeight(152);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The painter lives on the stack, so it ends before paintEvent returns, as Qt requires of a
    // painter on a widget.
    QPainter painter(this);
    m_paint(painter, *this);
  }

 private:
  std::function<void(QPainter&, QWidget&)> m_paint;
};

// Changes what Enter does in a QDialog and leaves the other keys to the base class. Escape and
// closing the window both end in QDialog's reject(), whose rejected signal build() connects to
// finish().
class TkxSettingsDialog final : public QDialog {
 public:
  std::function<void()> on_close_requested;
  // May be empty; Enter is then swallowed and does nothing.
  std::function<void()> on_enter;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    // The base handler calls reject() on a visible dialog. Without this call the window would
    // close with no rejected signal, and finish() would not run.
    QDialog::closeEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Key_Return is the main key and Key_Enter the one on the keypad. With Ctrl or Alt held the
    // key goes on to the base class; with Shift it still counts as Enter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      if (on_enter) on_enter();
      // Returning here keeps QDialog from also clicking its default button, which would run ok() a
      // second time for one key press.
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

}  // namespace

// Holds the widgets and the list of functions that refresh them. The raw widget pointers own
// nothing: once placed in a layout, the widgets belong to the window by Qt's parent rule and are
// deleted with it.
struct TkxQtSettingsWindow::Impl {
  TkxSettingsForm& form;
  IkxSettingsDialogs& dialogs;
  IkxDrawingBackend& backend;
  TkxSettingsDialog window;
  // Row n of this list and index n of the page stack stand for the same page; add_page() appends
  // to both together to keep it so.
  QListWidget* nav = nullptr;
  QStackedWidget* pages = nullptr;
  QTableWidget* grid = nullptr;
  QLabel* notice = nullptr;
  // Null until build() reaches the appearance page, which is why its users check it first.
  TkxPreviewBox* preview = nullptr;
  // Created by the first paint and then reused, so later paints only prepare it again.
  std::unique_ptr<TkxCandidateWindow> preview_window;
  // One function for each widget or small group, copying form state into it. They are added during
  // build() and run in that order, and they keep pointers or references into the form, whose
  // fields must therefore stay where they are.
  std::vector<std::function<void()>> syncs;
  // True while sync() runs. Qt's setters emit the same change signals as a user does, and without
  // this flag each refresh would write back to the form, mark it dirty and start another sync.
  bool syncing = false;
  // Ends the loop in exec() and is what closed() reports. Nothing sets it back to false, so one
  // window object serves one run of exec().
  bool done = false;

  std::u16string version;

  // build() runs in the constructor body because it needs the references, the version and the
  // member defaults already in place.
  Impl(TkxSettingsForm& f, IkxSettingsDialogs& d, IkxDrawingBackend& b, std::u16string v)
      : form(f), dialogs(d), backend(b), version(std::move(v)) {
    build();
  }

  // Refreshes all widgets, not just the changed one, since a handler of the form may change the
  // state or the enabled flag of others.
  void sync() {
    syncing = true;
    for (auto& s : syncs) s();
    syncing = false;
  }
  // Runs a handler of the form, then shows the new states.
  void act(const std::function<void()>& handler) {
    // A signal raised by sync() itself stops here, so a refresh can't start another one.
    if (syncing) return;
    handler();
    sync();
  }

  // Returns the inner body, not the scroll area, because the cards go into the body's column.
  QWidget* add_page(const QString& caption) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    // The stretch takes the spare height below the cards and must stay the last entry of the
    // column; add_card() relies on that.
    column->addStretch(1);
    scroll->setWidget(body);
    pages->addWidget(scroll);
    // The pages must be added in the order of the TkxSettingsPage values, because the row number
    // is cast to that type when a page is chosen.
    auto* item = new QListWidgetItem(caption);
    nav->addItem(item);
    return body;
  }
  QFormLayout* add_card(QWidget* page, const QString& title) {
    auto* card = new QGroupBox(title);
    auto* layout = new QFormLayout(card);
    // Valid only for a body made by add_page(), whose layout is known to be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    // Inserts before the closing stretch. With only the stretch, count() is 1 and the card goes to
    // 0; the next card finds a count of 2 and goes to 1, below the first.
    column->insertWidget(column->count() - 1, card);
    return layout;
  }

  // Makes a list whose entries, choice and enabled flag all follow the form state. The state is
  // captured by reference, so it has to be a field of the form and not a local of the caller.
  QComboBox* combo(QFormLayout* card, const char* name, const QString& label, TkxComboState& state,
                   std::function<void()> handler) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    card->addRow(label, box);
    syncs.push_back([box, &state] {
      QStringList items;
      for (const std::u16string& t : state.items) items << qs(t);
      QStringList shown;
      for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
      // The entries are rebuilt only if they differ, which spares the list from being cleared on
      // each sync. clear() also moves the index to -1, and only the syncing flag keeps that out of
      // the form.
      if (items != shown) {
        box->clear();
        box->addItems(items);
      }
      // Comes after the entries are in place, as an index that the list doesn't have yet would
      // select nothing.
      box->setCurrentIndex(state.index);
      box->setEnabled(state.enabled);
    });
    connect_combo(box, state, std::move(handler));
    return box;
  }
  // Separate from combo() so that the shortcut rows, which place their lists in a layout of their
  // own, can use the same wiring.
  void connect_combo(QComboBox* box, TkxComboState& state, std::function<void()> handler) {
    QObject::connect(box, &QComboBox::currentIndexChanged, &window, [this, &state, handler](int index) {
      if (syncing) return;
      // The state gets the new index before the handler runs, so the handler sees the user's
      // choice and not the former one.
      state.index = index;
      act(handler);
    });
  }
  // Works like combo() for a yes or no value: toggled stores the value first and then runs the
  // handler. label stands in the left column of the card and caption beside the box.
  QCheckBox* check(QFormLayout* card, const char* name, const QString& label, const QString& caption,
                   TkxCheckState& state, std::function<void()> handler) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    card->addRow(label, box);
    syncs.push_back([box, &state] {
      box->setChecked(state.checked);
      box->setEnabled(state.enabled);
    });
    QObject::connect(box, &QCheckBox::toggled, &window, [this, &state, handler](bool checked) {
      if (syncing) return;
      state.checked = checked;
      act(handler);
    });
    return box;
  }
  // Takes no handler, as each edit just marks the form dirty. No validator is set, so the text
  // reaches the form as typed.
  QLineEdit* edit(QFormLayout* card, const char* name, const QString& label, TkxEditState& state,
                  const QString& placeholder = {}) {
    auto* line = new QLineEdit;
    line->setObjectName(QString::fromLatin1(name));
    line->setPlaceholderText(placeholder);
    card->addRow(label, line);
    syncs.push_back([line, &state] {
      // setText() moves the cursor to the end. A sync follows each key typed, so without this
      // comparison the cursor would jump away whenever the user edits in the middle of the text.
      if (line->text() != qs(state.text)) line->setText(qs(state.text));
      line->setEnabled(state.enabled);
    });
    // textChanged also fires for text set by program, unlike textEdited, so set_text() takes the
    // same path as typing.
    QObject::connect(line, &QLineEdit::textChanged, &window, [this, &state](const QString& text) {
      if (syncing) return;
      state.text = u16s(text);
      act([this] { form.mark_dirty(); });
    });
    return line;
  }
  QPushButton* button(QLayout* layout, const char* name, const QString& caption, std::function<void()> handler) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    // The click goes through act(), so whatever the handler did to the form shows as soon as it
    // returns.
    QObject::connect(b, &QPushButton::clicked, &window, [this, handler] { act(handler); });
    return b;
  }
  // With text given, the label follows that string at each sync, so the string must outlive the
  // window. With null it keeps the fixed wording.
  QLabel* note(QFormLayout* card, const std::u16string* text, const QString& fixed = {}) {
    auto* label = new QLabel(fixed);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:#687282"));
    card->addRow(QString(), label);
    if (text) syncs.push_back([label, text] { label->setText(qs(*text)); });
    return label;
  }

  // Creates the pages in their navigation order, then the button bar, and fills everything with
  // one sync at the end. Each widget's refresh function is registered here, and no signal can
  // reach the form meaningfully before that.
  void build() {
    window.setWindowTitle(qs(kx_settings_caption));
    window.resize(780, 560);
    // Enter calls ok() directly and not through act(), which is why ok() does its own sync.
    window.on_enter = [this] { ok(); };
    auto* outer = new QHBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(12, 22, 12, 16);
    auto* title = new QLabel(QStringLiteral("雾笺输入法"));
    title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:18px; color:#20252D"));
    auto* subtitle = new QLabel(version.empty() ? QStringLiteral("设置") : QStringLiteral("设置 · v") + qs(version));
    subtitle->setStyleSheet(QStringLiteral("color:#687282"));
    nav = new QListWidget;
    nav->setObjectName(QStringLiteral("SettingsNavigation"));
    nav->setFrameShape(QFrame::NoFrame);
    auto* link = new QLabel;
    link->setObjectName(QStringLiteral("SettingsWebsiteLink"));
    // The visible text drops the scheme and one closing slash, while the link target and the
    // tooltip keep the full address.
    QString host = qs(kx_product_web_address);
    host.remove(QStringLiteral("https://"));
    if (host.endsWith(u'/')) host.chop(1);
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(qs(kx_product_web_address), host));
    link->setToolTip(qs(kx_product_web_address));
    // QLabel opens no link by itself unless told to; it emits linkActivated, and the address is
    // then handed to the dialogs interface.
    QObject::connect(link, &QLabel::linkActivated, &window,
                     [this](const QString& url) { dialogs.open_with_shell(u16s(url)); });
    side->addWidget(title);
    side->addWidget(subtitle);
    side->addSpacing(16);
    side->addWidget(nav, 1);
    side->addWidget(link);
    auto* side_panel = new QWidget;
    side_panel->setFixedWidth(176);
    side_panel->setLayout(side);
    outer->addWidget(side_panel);
    auto* right = new QVBoxLayout;
    pages = new QStackedWidget;
    right->addWidget(pages, 1);
    outer->addLayout(right, 1);
    // Lambdas below capture f by reference, which binds them to the form itself and not to this
    // local name, so they stay valid after build() returns.
    TkxSettingsForm& f = form;

    // General.
    QWidget* page = add_page(QStringLiteral("常规"));
    QFormLayout* card = add_card(page, QStringLiteral("输入"));
    combo(card, "InputMode", QStringLiteral("语言"), f.m_combo_input_mode, [&f] { f.on_input_mode_change(); });
    combo(card, "InputScheme", QStringLiteral("输入方案"), f.m_combo_pinyin_input_scheme, [&f] { f.on_input_scheme_change(); });
    check(card, "WubiContextOrder", QString(), QStringLiteral("重码按上下文排序"), f.m_chk_wubi_context_order, [&f] { f.mark_dirty(); });
    check(card, "FullWidthMode", QStringLiteral("选项"), QStringLiteral("使用全角输入"), f.m_chk_full_width_mode, [&f] { f.mark_dirty(); });
    check(card, "AutoEnglish", QString(), QStringLiteral("识别英文单词，空格直接上屏"), f.m_chk_auto_english, [&f] { f.mark_dirty(); });
    card = add_card(page, QStringLiteral("标点"));
    combo(card, "PunctuationMode", QStringLiteral("中英文标点"), f.m_combo_punctuation_mode, [&f] { f.mark_dirty(); });
    check(card, "DecimalPeriodAfterDigit", QString(), QStringLiteral("连续输入数字后面的“。”转为“.”"),
          f.m_chk_decimal_period_after_digit, [&f] { f.mark_dirty(); });
    QLineEdit* symbols = edit(card, "PunctuationAsciiSymbols", QStringLiteral("保持半角的符号"),
                              f.m_edit_punctuation_ascii_symbols, QStringLiteral("留空使用标准中文标点"));
    symbols->setMaxLength(128);
    auto* presets = new QHBoxLayout;
    QPushButton* markdown = button(presets, "PunctuationMarkdownPreset", QStringLiteral("Markdown 预设"), [&f] { f.on_markdown_preset(); });
    QPushButton* standard = button(presets, "PunctuationStandardPreset", QStringLiteral("标准中文标点"), [&f] { f.on_standard_punctuation_preset(); });
    presets->addStretch(1);
    card->addRow(QString(), presets);
    // Both preset buttons share one flag of the form and are enabled or disabled together.
    syncs.push_back([&f, markdown, standard] {
      markdown->setEnabled(f.m_punctuation_presets_enabled);
      standard->setEnabled(f.m_punctuation_presets_enabled);
    });

    // Appearance.
    page = add_page(QStringLiteral("外观"));
    card = add_card(page, QStringLiteral("候选窗口"));
    combo(card, "CandidateFont", QStringLiteral("候选字体"), f.m_combo_candidate_font, [this, &f] { f.mark_dirty(); repaint_preview(); });
    auto* size = new QSlider(Qt::Horizontal);
    size->setObjectName(QStringLiteral("CandidateFontSize"));
    // Set before the first sync, because a slider cuts values to its range and the default range
    // is not this one.
    size->setRange(0, 10);
    size->setTickPosition(QSlider::TicksBelow);
    card->addRow(QStringLiteral("大小"), size);
    syncs.push_back([size, &f] { size->setValue(f.m_track_candidate_font_size); });
    QObject::connect(size, &QSlider::valueChanged, &window, [this, &f](int v) {
      if (syncing) return;
      // As with the lists, the value is stored before the handler marks the form dirty and asks
      // for a new preview.
      f.m_track_candidate_font_size = v;
      act([this, &f] { f.mark_dirty(); repaint_preview(); });
    });
    combo(card, "CandidatePageSize", QStringLiteral("每页候选"), f.m_combo_candidate_page_size, [&f] { f.mark_dirty(); });
    combo(card, "CandidateLayout", QStringLiteral("排列"), f.m_combo_candidate_layout, [this, &f] { f.mark_dirty(); repaint_preview(); });
    check(card, "CandidateAtInputStart", QStringLiteral("候选位置"), QStringLiteral("对齐输入的起点，打字时不随光标左右移动"),
          f.m_chk_candidate_at_input_start, [&f] { f.mark_dirty(); });
    combo(card, "CandidateColorScheme", QStringLiteral("配色"), f.m_combo_candidate_color_scheme, [this, &f] { f.mark_dirty(); repaint_preview(); });
    preview = new TkxPreviewBox([this](QPainter& p, QWidget& w) { paint_preview(p, w); });
    card->addRow(QStringLiteral("预览"), preview);
    card = add_card(page, QStringLiteral("状态提示"));
    check(card, "ShowStatusWidget", QStringLiteral("显示"), QStringLiteral("显示状态浮窗"), f.m_chk_show_status_widget, [&f] { f.mark_dirty(); });
    auto* transparency = new QSlider(Qt::Horizontal);
    transparency->setObjectName(QStringLiteral("StatusWidgetTransparency"));
    transparency->setRange(0, 90);
    transparency->setPageStep(10);
    auto* value = new QLabel;
    value->setObjectName(QStringLiteral("StatusWidgetTransparencyValue"));
    auto* row = new QHBoxLayout;
    row->addWidget(transparency, 1);
    row->addWidget(value);
    card->addRow(QStringLiteral("浮窗透明度"), row);
    // The figure beside the slider is text taken from the form, not computed here, so it changes
    // only through on_transparency_change() and the sync after it.
    syncs.push_back([transparency, value, &f] {
      transparency->setValue(f.m_track_status_widget_transparency);
      value->setText(qs(f.m_label_status_widget_transparency));
    });
    QObject::connect(transparency, &QSlider::valueChanged, &window, [this, &f](int v) {
      if (syncing) return;
      f.m_track_status_widget_transparency = v;
      act([&f] { f.on_transparency_change(); });
    });
    check(card, "InputModeHint", QString(), QStringLiteral("光标旁提示中英文状态"), f.m_chk_input_mode_hint, [&f] { f.mark_dirty(); });

    // Fuzzy pinyin.
    page = add_page(QStringLiteral("模糊拼音"));
    card = add_card(page, QString());
    check(card, "FuzzyPinyinEnabled", QString(), QStringLiteral("启用模糊拼音"), f.m_chk_fuzzy_pinyin_enabled, [&f] { f.on_fuzzy_enabled_click(); });
    note(card, nullptr, QStringLiteral("勾选的每组读音可以互相代替，例如勾选 z / zh 后，输入 zi 也能找到“知”。"));
    // Position i names the rule whose state is m_chk_fuzzy_pinyin_rules[i]; reordering one without
    // the other would put captions on the wrong rules.
    static const char* const kRules[kx_fuzzy_rule_count] = {"z / zh", "c / ch", "s / sh", "l / n", "f / h", "r / l",
                                                           "an / ang", "en / eng", "in / ing", "ian / iang", "uan / uang"};
    auto* rules = new QGridLayout;
    for (int i = 0; i < kx_fuzzy_rule_count; ++i) {
      auto* box = new QCheckBox(QString::fromLatin1(kRules[i]));
      box->setObjectName(QStringLiteral("FuzzyRule%1").arg(i));
      // Three boxes to a row: rule 7 goes to row 2, column 1, and rule 10, the last name in the
      // table, to row 3, column 1.
      rules->addWidget(box, i / 3, i % 3);
      TkxCheckState& state = f.m_chk_fuzzy_pinyin_rules[i];
      syncs.push_back([box, &state] {
        box->setChecked(state.checked);
        box->setEnabled(state.enabled);
      });
      QObject::connect(box, &QCheckBox::toggled, &window, [this, &state, &f](bool checked) {
        if (syncing) return;
        state.checked = checked;
        act([&f] { f.mark_dirty(); });
      });
    }
    card->addRow(rules);

    // Keys.
    page = add_page(QStringLiteral("按键"));
    card = add_card(page, QStringLiteral("候选按键"));
    // Shows a pair of key names on one line, four spaces apart. It keeps pointers to the form's
    // strings, so a changed key choice appears with the next sync.
    auto caps = [this](QFormLayout* c, const std::u16string* a, const std::u16string* b) {
      auto* l = new QLabel;
      l->setStyleSheet(QStringLiteral("color:#282E38"));
      c->addRow(QString(), l);
      syncs.push_back([l, a, b] { l->setText(qs(*a) + QStringLiteral("    ") + qs(*b)); });
    };
    combo(card, "CandidatePageKeys", QStringLiteral("候选翻页"), f.m_combo_candidate_page_keys, [&f] { f.on_page_key_change(); });
    caps(card, &f.m_panel_candidate_page_previous_key, &f.m_panel_candidate_page_next_key);
    note(card, &f.m_label_candidate_page_note);
    combo(card, "SecondThirdCandidateKeys", QStringLiteral("二三候选"), f.m_combo_second_third_candidate_keys, [&f] { f.on_second_third_change(); });
    caps(card, &f.m_panel_second_candidate_key, &f.m_panel_third_candidate_key);
    note(card, &f.m_label_second_third_note);
    combo(card, "SelectCharacterKeys", QStringLiteral("以词定字"), f.m_combo_select_character_keys, [&f] { f.on_select_character_change(); });
    caps(card, &f.m_panel_first_character_key, &f.m_panel_last_character_key);
    // Named so that find(), and with it text_of(), can reach this note; note() itself gives no
    // name.
    note(card, &f.m_label_select_character_note)->setObjectName(QStringLiteral("SelectCharacterKeysNote"));
    card = add_card(page, QStringLiteral("一键补全"));
    combo(card, "OneKeyCompletionKey", QStringLiteral("触发按键"), f.m_combo_one_key_completion_key, [this, &f] { f.on_completion_key_change(); repaint_preview(); });
    check(card, "TabMemory", QString(), QStringLiteral("记住打过的话"), f.m_chk_tab_memory, [&f] { f.mark_dirty(); });

    // Shortcuts.
    page = add_page(QStringLiteral("快捷键"));
    card = add_card(page, QString());
    // Entry r is the caption of shortcut r in the form's arrays. The captions are not ASCII, hence
    // fromUtf8 below where the fuzzy rules use fromLatin1.
    static const char* const kActions[5] = {"中英文状态切换", "中英文标点切换", "简繁体切换", "全角/半角切换", "打开设置"};
    for (int r = 0; r < TkxShortcutConfig::kActionCount; ++r) {
      auto* line = new QHBoxLayout;
      auto* enabled = new QCheckBox(QString::fromUtf8(kActions[r]));
      enabled->setObjectName(QStringLiteral("ShortcutEnabled%1").arg(r));
      auto* modifiers = new QComboBox;
      modifiers->setObjectName(QStringLiteral("ShortcutModifiers%1").arg(r));
      auto* keys = new QComboBox;
      keys->setObjectName(QStringLiteral("ShortcutKey%1").arg(r));
      line->addWidget(enabled, 1);
      line->addWidget(modifiers, 1);
      line->addWidget(keys, 1);
      card->addRow(line);
      // These refer to elements of the form, not to locals of the loop, so the lambdas may keep
      // them after this turn ends.
      TkxCheckState& on = f.m_chk_shortcut_enabled[r];
      TkxComboState& mod = f.m_combo_shortcut_modifiers[r];
      TkxComboState& key = f.m_combo_shortcut_keys[r];
      // The entries are copied just once, and the sync below sets only index and enabled flag. The
      // form must therefore have its shortcut lists filled before the window is constructed.
      for (const std::u16string& t : mod.items) modifiers->addItem(qs(t));
      for (const std::u16string& t : key.items) keys->addItem(qs(t));
      syncs.push_back([enabled, modifiers, keys, &on, &mod, &key] {
        enabled->setChecked(on.checked);
        modifiers->setCurrentIndex(mod.index);
        modifiers->setEnabled(mod.enabled);
        keys->setCurrentIndex(key.index);
        keys->setEnabled(key.enabled);
      });
      QObject::connect(enabled, &QCheckBox::toggled, &window, [this, &on, &f](bool checked) {
        if (syncing) return;
        on.checked = checked;
        act([&f] { f.on_shortcut_enabled_click(); });
      });
      connect_combo(modifiers, mod, [&f] { f.mark_dirty(); });
      connect_combo(keys, key, [&f] { f.mark_dirty(); });
    }

    // Custom phrases.
    page = add_page(QStringLiteral("自定义短语"));
    card = add_card(page, QString());
    note(card, nullptr,
         QStringLiteral("完整输入快捷码时，短语显示在一键补全区，按一键补全键上屏（默认 Tab）。普通候选和空格选词不变。"
                        "快捷码为 1–32 个英文字母，不区分大小写。"));
    grid = new QTableWidget(0, 2);
    grid->setObjectName(QStringLiteral("CustomPhraseGrid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("快捷码"), QStringLiteral("短语内容")});
    grid->setColumnWidth(0, 100);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumHeight(200);
    card->addRow(grid);
    // Makes the table match the form's rows: the row count first, then the two cells of each row.
    // Existing items are reused, and one is created only where a new row has none; the table owns
    // it from then on.
    syncs.push_back([this, &f] {
      grid->setRowCount(std::int32_t(f.m_custom_phrase_rows.size()));
      for (std::size_t r = 0; r < f.m_custom_phrase_rows.size(); ++r) {
        const auto& cells = f.m_custom_phrase_rows[r];
        for (int c = 0; c < 2; ++c) {
          const QString text = qs(c == 0 ? cells.first : cells.second);
          QTableWidgetItem* item = grid->item(int(r), c);
          if (!item) grid->setItem(int(r), c, new QTableWidgetItem(text));
          else if (item->text() != text) item->setText(text);
        }
      }
      // Puts the cursor on the form's current row and keeps the column. An untouched table reports
      // column -1, which becomes 0 here, since -1 would select no cell.
      grid->setCurrentCell(f.m_custom_phrase_current_row, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
    });
    QObject::connect(grid, &QTableWidget::cellChanged, &window, [this, &f](int r, int c) {
      // Cells filled by the sync above raise this signal too and are dropped by the first test.
      // The row test keeps the index within the form's list.
      if (syncing || r < 0 || r >= int(f.m_custom_phrase_rows.size())) return;
      const std::u16string text = u16s(grid->item(r, c)->text());
      (c == 0 ? f.m_custom_phrase_rows[r].first : f.m_custom_phrase_rows[r].second) = text;
      act([&f] { f.on_custom_phrase_cell_edit(); });
    });
    QObject::connect(grid, &QTableWidget::currentCellChanged, &window, [this, &f](int r, int, int, int) {
      // Only notes the row, without a sync. The next sync reads it back, so it must be current or
      // the selection would jump to the former row.
      if (!syncing && r >= 0) f.m_custom_phrase_current_row = r;
    });
    auto* actions = new QHBoxLayout;
    button(actions, "CustomPhraseAction0", QStringLiteral("新增"), [&f] { f.add_custom_phrase_row(); });
    button(actions, "CustomPhraseAction1", QStringLiteral("删除"), [&f] { f.delete_custom_phrase_row(); });
    button(actions, "CustomPhraseAction2", QStringLiteral("上移"), [&f] { f.move_custom_phrase_row(false); });
    button(actions, "CustomPhraseAction3", QStringLiteral("下移"), [&f] { f.move_custom_phrase_row(true); });
    button(actions, "CustomPhraseAction4", QStringLiteral("导入"), [&f] { f.import_custom_phrases(); });
    button(actions, "CustomPhraseAction5", QStringLiteral("导出"), [&f] { f.export_custom_phrases(); });
    actions->addStretch(1);
    card->addRow(actions);
    notice = new QLabel;
    notice->setObjectName(QStringLiteral("CustomPhraseNotice"));
    notice->setWordWrap(true);
    card->addRow(notice);
    syncs.push_back([this, &f] {
      notice->setText(qs(f.m_custom_phrase_notice));
      // Writes the number as six hexadecimal digits with leading zeros, the form a style sheet
      // needs: 255 gives #0000ff, where plain conversion would give #ff.
      notice->setStyleSheet(QStringLiteral("color:#%1").arg(f.m_custom_phrase_notice_color, 6, 16, QLatin1Char('0')));
    });

    // Advanced.
    page = add_page(QStringLiteral("高级"));
    card = add_card(page, QStringLiteral("用户词库"));
    note(card, nullptr,
         QStringLiteral("查看和删除学到的词；导出用户词库，换电脑或重装后再导入；导入其他输入法导出的输入频次；或清空本机打字积累的学习记录。"));
    auto* words = new QHBoxLayout;
    button(words, "SettingsManageUserWords", QStringLiteral("管理学到的词"), [&f] { f.manage_user_words(); });
    button(words, "SettingsExportUserWords", QStringLiteral("导出用户词库"), [&f] { f.on_export_user_words_click(); });
    button(words, "SettingsImportUserWords", QStringLiteral("导入输入频次"), [&f] { f.import_user_words(); });
    button(words, "SettingsClearUserDictionary", QStringLiteral("清空用户词库"), [&f] { f.clear_user_dictionary(); });
    words->addStretch(1);
    card->addRow(words);
    card = add_card(page, QStringLiteral("调试与日志"));
    check(card, "SettingsDebugMode", QStringLiteral("调试"), QStringLiteral("启用调试模式"), f.m_chk_debug_mode, [&f] { f.mark_dirty(); });
    note(card, nullptr, QStringLiteral("开启后，候选栏中的候选词和单字将显示权重信息，仅用于调试和问题排查。"));
    check(card, "SettingsLoggingEnabled", QStringLiteral("日志"), QStringLiteral("启用日志"), f.m_chk_log_enabled, [&f] { f.mark_dirty(); });
    combo(card, "SettingsLogLevel", QStringLiteral("日志级别"), f.m_combo_log_level, [&f] { f.mark_dirty(); });
    // The range is only a hint in the empty field; nothing here holds the input to it.
    edit(card, "SettingsLogMaxSize", QStringLiteral("大小上限（KB）"), f.m_edit_log_max_size_kb, QStringLiteral("64..1048576"));
    edit(card, "SettingsLogPath", QStringLiteral("日志路径"), f.m_edit_log_path);
    auto* logs = new QHBoxLayout;
    QPushButton* browse = button(logs, "SettingsLogBrowse", QStringLiteral("浏览"), [&f] { f.browse_log_path(); });
    button(logs, "SettingsOpenLogFolder", QStringLiteral("打开日志目录"), [&f] { f.open_log_folder(); });
    button(logs, "SettingsLogDefaults", QStringLiteral("恢复默认日志"), [&f] { f.restore_log_defaults(); });
    logs->addStretch(1);
    card->addRow(QString(), logs);
    syncs.push_back([browse, &f] { browse->setEnabled(f.m_btn_log_path_enabled); });
    card = add_card(page, QStringLiteral("配置工具"));
    auto* tools = new QHBoxLayout;
    button(tools, "SettingsOpenConfigFolder", QStringLiteral("打开配置目录"), [&f] { f.open_config_folder(); });
    button(tools, "SettingsOpenConfigFile", QStringLiteral("打开配置文件"), [&f] { f.open_config_file(); });
    tools->addStretch(1);
    card->addRow(tools);

    // The bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 12, 24, 12);
    QPushButton* reset = button(bar, "Reset", QStringLiteral("恢复默认"), [&f] { f.on_reset_click(); });
    bar->addStretch(1);
    QPushButton* okb = button(bar, "Ok", QStringLiteral("确定"), [this] { ok(); });
    okb->setDefault(true);
    button(bar, "Cancel", QStringLiteral("取消"), [this] { finish(); });
    QPushButton* apply = button(bar, "Apply", QStringLiteral("应用"), [&f] { f.apply_or_warn(); });
    right->addLayout(bar);
    // Registered last, so the page and the bar are refreshed after the widgets on the pages. The
    // page shown follows m_active_page in both the list and the stack, which keeps the two in
    // step.
    syncs.push_back([this, reset, apply, &f] {
      reset->setEnabled(f.m_reset_enabled);
      apply->setEnabled(f.m_apply_enabled);
      nav->setCurrentRow(f.m_active_page);
      pages->setCurrentIndex(f.m_active_page);
      // Any sync may follow a change that alters the preview, so it is asked to repaint each time.
      if (preview) preview->update();
    });
    QObject::connect(nav, &QListWidget::currentRowChanged, &window, [this, &f](int r) {
      if (syncing || r < 0) return;
      // The click doesn't turn the page itself: select_page() is asked, and the sync shows
      // whichever page the form then calls active. Row -1, meaning no selection, was dropped
      // above.
      act([&f, r] { f.select_page(TkxSettingsPage(r)); });
    });
    QObject::connect(&window, &QDialog::rejected, &window, [this] { finish(); });
    // Has to follow all the registrations above, since widgets without a registered refresh would
    // stay empty.
    sync();
  }

  // Closes the window only when the form accepts. On a refusal it stays open, and the sync shows
  // what the form changed meanwhile.
  void ok() {
    if (form.on_ok_click()) finish();
    sync();
  }
  // The common end for OK, Cancel, Escape and closing. It can run more than once, as exec() calls
  // it again after its loop, so each step has to bear repeating.
  void finish() {
    done = true;
    form.set_visible(false);
    window.hide();
  }
  void repaint_preview() {
    // update() only schedules a paint, so several requests made while one event is handled end in
    // a single repaint.
    if (preview) preview->update();
  }
  // Renders the candidate window from the form's present, perhaps unsaved, values and places the
  // picture on a rounded background.
  void paint_preview(QPainter& painter, QWidget& box) {
    // Falls back to 96 dpi, the scale of 1, if the widget reports none; the sizes below are given
    // for 96 and scaled by this value.
    const int dpi = box.logicalDpiX() > 0 ? box.logicalDpiX() : 96;
    if (!preview_window) preview_window = std::make_unique<TkxCandidateWindow>(backend);
    // Must precede render(): it brings the reused window up to date with the form, the resolution
    // and the width available.
    form.prepare_candidate_preview(*preview_window, dpi, box.width());
    painter.fillRect(box.rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(0xF3, 0xF5, 0xF8));
    painter.setPen(QColor(0xE0, 0xE4, 0xEB));
    // Adding 48, half of 96, rounds to the nearest pixel. At 120 dpi this is 1248 / 96 = 13, for
    // an exact 12.5.
    const int radius = (10 * dpi + 48) / 96;
    // One pixel less in width and height, because the outline is drawn on the right and bottom
    // edges and would otherwise be cut off.
    painter.drawRoundedRect(box.rect().adjusted(0, 0, -1, -1), radius, radius);
    std::unique_ptr<IkxImage> image = preview_window->render();
    // With no picture the empty background stays as the preview.
    if (!image) return;
    const int inset = (14 * dpi + 48) / 96;
    // Centres the picture: in a box 152 high, one of 60 starts at 46. A picture taller than the
    // box starts at 0, so that its top stays visible and the bottom is cut.
    const int top = std::max(0, (box.height() - image->height()) / 2);
    painter.drawImage(inset, top, to_qimage(*image));
  }

  // Searches all levels below the window by object name and gives null for an unknown name, which
  // the callers turn into their own failure value.
  QWidget* find(const std::string& name) const {
    return window.findChild<QWidget*>(QString::fromStdString(name));
  }
};

TkxQtSettingsWindow::TkxQtSettingsWindow(TkxSettingsForm& form, IkxSettingsDialogs& dialogs, IkxDrawingBackend& backend,
                                         std::u16string version)
    : m_impl(std::make_unique<Impl>(form, dialogs, backend, std::move(version))) {}

// Defined here, where Impl is complete; unique_ptr can't delete an incomplete type.
TkxQtSettingsWindow::~TkxQtSettingsWindow() = default;

void TkxQtSettingsWindow::show() {
  m_impl->window.show();
  m_impl->form.set_visible(true);
  // The form may have changed since the constructor filled the widgets, and set_visible() may
  // change it as well, so the sync comes last.
  m_impl->sync();
}

// Shows the window and handles events until it is finished, so the caller gets control back only
// then.
void TkxQtSettingsWindow::exec() {
  show();
  m_impl->window.raise();
  m_impl->window.activateWindow();
  // The loop is turned by hand, because ok() and finish() merely hide the window, and hide() emits
  // no finished signal. Each turn waits for events, handles them and then tests done and
  // visibility.
  QEventLoop loop;
  QObject::connect(&m_impl->window, &QDialog::finished, &loop, &QEventLoop::quit);
  while (!m_impl->done && m_impl->window.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  // Covers a window that was hidden by some other way than finish(), so that done is set and the
  // form is told in that case too.
  m_impl->finish();
}

bool TkxQtSettingsWindow::closed() const { return m_impl->done; }

// Selects as a user would: the signal stores the index and runs the handler. Choosing the index
// already current returns true but raises no signal, so no handler runs.
bool TkxQtSettingsWindow::choose_item(const std::string& name, int index) {
  if (auto* box = qobject_cast<QComboBox*>(m_impl->find(name))) {
    if (!box->isEnabled() || index < 0 || index >= box->count()) return false;
    box->setCurrentIndex(index);
    return true;
  }
  // The navigation is a list, not a combo box, so the cast above fails for it and it is matched by
  // name.
  if (name == "SettingsNavigation") {
    m_impl->nav->setCurrentRow(index);
    return true;
  }
  return false;
}

// Covers check boxes through their common base with buttons. Setting the value a box already has
// raises no toggled signal and leaves the form alone.
bool TkxQtSettingsWindow::set_checked(const std::string& name, bool checked) {
  auto* box = qobject_cast<QAbstractButton*>(m_impl->find(name));
  if (!box || !box->isEnabled()) return false;
  box->setChecked(checked);
  return true;
}

bool TkxQtSettingsWindow::set_text(const std::string& name, const std::u16string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(m_impl->find(name))) {
    // A disabled field is refused, as a user couldn't type there, though setText() itself would
    // work.
    if (!line->isEnabled()) return false;
    line->setText(qs(text));
    return true;
  }
  return false;
}

// The slider cuts the value to its range and the result is still true: 120 for
// StatusWidgetTransparency becomes 90.
bool TkxQtSettingsWindow::set_slider(const std::string& name, int value) {
  auto* slider = qobject_cast<QSlider*>(m_impl->find(name));
  if (!slider) return false;
  slider->setValue(value);
  return true;
}

bool TkxQtSettingsWindow::click(const std::string& name) {
  auto* b = qobject_cast<QAbstractButton*>(m_impl->find(name));
  if (!b || !b->isEnabled()) return false;
  // Runs the handler before returning, so a dialog opened by the handler delays the return until
  // it is closed.
  b->click();
  return true;
}

bool TkxQtSettingsWindow::set_cell(const std::string& name, int row, int column, const std::u16string& text) {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  if (!table || row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount()) return false;
  // Moves the current cell first, so that the form's current row is already this one when the edit
  // handler and its sync run.
  table->setCurrentCell(row, column);
  // Both ways raise cellChanged, which carries the text into the form; a cell without an item gets
  // one, owned by the table.
  if (QTableWidgetItem* item = table->item(row, column))
    item->setText(qs(text));
  else
    table->setItem(row, column, new QTableWidgetItem(qs(text)));
  return true;
}

// An unknown table, a position outside it and a cell without an item all give an empty string, the
// same as an empty cell.
std::u16string TkxQtSettingsWindow::cell_text(const std::string& name, int row, int column) const {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
  return item ? u16s(item->text()) : std::u16string();
}

// Returns -1 for an unknown table, to tell it from a table with 0 rows.
int TkxQtSettingsWindow::row_count(const std::string& name) const {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  return table ? table->rowCount() : -1;
}

// Tries the widget kinds in turn. A name that is not found passes through all the casts as null
// and ends in the empty string, as does a kind not listed, such as a slider.
std::u16string TkxQtSettingsWindow::text_of(const std::string& name) const {
  QWidget* w = m_impl->find(name);
  if (auto* box = qobject_cast<QComboBox*>(w)) return u16s(box->currentText());
  if (auto* label = qobject_cast<QLabel*>(w)) return u16s(label->text());
  if (auto* line = qobject_cast<QLineEdit*>(w)) return u16s(line->text());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return u16s(b->text());
  return {};
}

// False for an unknown name too. Qt also counts a widget as disabled when a parent of it is.
bool TkxQtSettingsWindow::enabled(const std::string& name) const {
  QWidget* w = m_impl->find(name);
  return w && w->isEnabled();
}

// grab() renders the widgets into a picture itself, so the result doesn't depend on other windows
// covering this one. False means the file could not be written.
bool TkxQtSettingsWindow::grab_png(const std::string& path) {
  return m_impl->window.grab().save(QString::fromStdString(path), "PNG");
}

bool TkxQtSettingsWindow::grab_preview_png(const std::string& path) {
  // Grabbing the box runs its paintEvent, so the picture is drawn anew from the form's present
  // values.
  return m_impl->preview && m_impl->preview->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace kx
