#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

#include "candidate_window/kx_candidate_window.h"
#include "candidate_window/kx_dpi_scale.h"
#include "common/kx_text.h"
#include "platform/qt/kx_qt_drawing.h"
#include "tray/qt/kx_qt_settings_controls.h"
#include "tray/qt/kx_qt_settings_window.h"
#include "tray/qt/kx_qt_tray_internal.h"
#include "tray/app/kx_settings_form.h"
#include "tray/app/kx_tray_host.h"

namespace kx {

namespace {

class TkxPreviewBox final : public QWidget {
 public:
  explicit TkxPreviewBox(std::function<void(QPainter&, QWidget&)> paint) : m_paint(std::move(paint)) {
    setObjectName(QStringLiteral("CandidatePreview"));
    setMinimumHeight(152);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_paint(painter, *this);
  }

 private:
  std::function<void(QPainter&, QWidget&)> m_paint;
};

class TkxSettingsDialog final : public QDialog {
 public:
  std::function<void()> on_enter;
  std::function<void()> on_escape;
  std::function<void()> on_resize;
  std::function<void(bool)> on_activation;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    QDialog::closeEvent(event);
  }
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
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && on_click) {
      on_click();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

void send_click_at(QWidget& w, QPoint at) {
  const QPointF local(at);
  const QPointF global = w.mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
}

void send_click(QWidget& w) { send_click_at(w, QPoint(w.width() / 2, w.height() / 2)); }

QFont settings_window_font() {
  QFont font(qs(qt_installed_font_family(u"Microsoft YaHei UI")));
  font.setPointSize(9);
  return font;
}

}  // namespace

TkxSettingsWindowFit fit_settings_window(std::int32_t wanted_width, std::int32_t wanted_height, std::int32_t dpi,
                                         const TkxRect& work, std::int32_t chrome_width, std::int32_t chrome_height,
                                         TkxPoint frame_origin) {
  TkxSettingsWindowFit fit;
  fit.client_width = std::max(wanted_width, scale_for_dpi(780, dpi));
  fit.client_height = std::max(wanted_height, scale_for_dpi(60 + 220, dpi));
  const std::int32_t m = scale_for_dpi(8, dpi);
  const std::int32_t available_width = work.width() - std::max(chrome_width, 0) - 2 * m;
  const std::int32_t available_height = work.height() - std::max(chrome_height, 0) - 2 * m;
  if (available_width > 0) fit.client_width = std::min(fit.client_width, available_width);
  if (available_height > 0) fit.client_height = std::min(fit.client_height, available_height);
  const std::int32_t frame_width = fit.client_width + std::max(chrome_width, 0);
  const std::int32_t frame_height = fit.client_height + std::max(chrome_height, 0);
  std::int32_t left = std::max(frame_origin.x, work.left + m);
  if (left + frame_width > work.right - m) left = std::max(work.right - m - frame_width, work.left + m);
  std::int32_t top = std::max(frame_origin.y, work.top + m);
  if (top + frame_height > work.bottom - m) top = std::max(work.bottom - m - frame_height, work.top + m);
  fit.frame_origin = {left, top};
  return fit;
}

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
  std::vector<QWidget*> bodies;
  QTableWidget* grid = nullptr;
  QLabel* notice = nullptr;
  TkxPreviewBox* preview = nullptr;
  std::unique_ptr<TkxCandidateWindow> preview_window;
  std::vector<std::function<void()>> syncs;
  bool syncing = false;
  bool done = false;

  std::u16string version;
  TkxClickFilter m_link_clicks;

  Impl(TkxSettingsForm& f, IkxSettingsDialogs& d, IkxDrawingBackend& b, std::u16string v)
      : form(f), dialogs(d), backend(b), version(std::move(v)) {
    build();
  }

  void sync() {
    syncing = true;
    for (auto& s : syncs) s();
    syncing = false;
  }
  // Runs a handler of the form, then shows the new states.
  void act(const std::function<void()>& handler) {
    if (syncing) return;
    handler();
    sync();
  }

  std::int32_t dpi() const { return control_dpi(window); }
  int S(int v) const { return scale_for_dpi(v, dpi()); }

  QWidget* add_page(const QString& caption) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new TkxPageBody;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(S(24), S(20), S(24), S(20));
    column->setSpacing(S(14));
    column->addStretch(1);
    scroll->setWidget(body);
    pages->add_page(scroll, caption);
    bodies.push_back(body);
    return body;
  }
  QFormLayout* add_card(QWidget* page, const QString& title) {
    auto* card = new TkxSectionCard;
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(S(20), S(16), S(20), S(16));
    outer->setSpacing(S(10));
    if (!title.isEmpty()) {
      auto* heading = new QLabel(title);
      QFont bold = heading->font();
      bold.setPointSize(10);
      bold.setBold(true);
      heading->setFont(bold);
      heading->setStyleSheet(QStringLiteral("color:#20252D"));
      outer->addWidget(heading);
    }
    auto* layout = new QFormLayout;
    layout->setHorizontalSpacing(S(16));
    layout->setVerticalSpacing(S(10));
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    outer->addLayout(layout);
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    column->insertWidget(column->count() - 1, card);
    return layout;
  }
  TkxModernCheckBox* make_check(const char* name, const QString& caption, TkxCheckState& state,
                                std::function<void()> handler) {
    auto* box = new TkxModernCheckBox;
    box->setObjectName(QString::fromLatin1(name));
    box->set_caption(caption);
    box->setMinimumHeight(std::max(S(24), QFontMetrics(window.font()).height() + S(10)));
    box->setMinimumWidth(QFontMetrics(window.font()).horizontalAdvance(caption) + S(40));
    syncs.push_back([box, &state] {
      box->set_checked(state.checked);
      box->setEnabled(state.enabled);
    });
    box->on_click = [this, box, &state, handler] {
      if (syncing) return;
      state.checked = box->checked();
      act(handler);
    };
    return box;
  }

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
    QObject::connect(box, &QComboBox::currentIndexChanged, &window, [this, &state, handler](int index) {
      if (syncing) return;
      state.index = index;
      act(handler);
    });
  }
  TkxModernCheckBox* check(QFormLayout* card, const char* name, const QString& label, const QString& caption,
                           TkxCheckState& state, std::function<void()> handler) {
    TkxModernCheckBox* box = make_check(name, caption, state, std::move(handler));
    card->addRow(label, box);
    return box;
  }
  QLineEdit* edit(QFormLayout* card, const char* name, const QString& label, TkxEditState& state,
                  const QString& placeholder = {}) {
    auto* line = new QLineEdit;
    line->setObjectName(QString::fromLatin1(name));
    line->setPlaceholderText(placeholder);
    card->addRow(label, line);
    syncs.push_back([line, &state] {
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
                               std::function<void()> handler) {
    auto* b = new TkxModernButton;
    b->setObjectName(QString::fromLatin1(name));
    b->set_caption(caption);
    b->set_kind(kind);
    b->on_click = [this, handler] { act(handler); };
    return b;
  }
  // A button of the pages, 26 high: a subtle one of 104 by default, wider
  // when its caption needs it.
  TkxModernButton* button(QLayout* layout, const char* name, const QString& caption, std::function<void()> handler,
                          TkxModernButtonKind kind = mbkSubtle, int width = 104) {
    TkxModernButton* b = make_button(name, caption, kind, std::move(handler));
    b->setFixedSize(std::max(S(width), QFontMetrics(window.font()).horizontalAdvance(caption) + S(24)), S(26));
    layout->addWidget(b);
    return b;
  }
  QLabel* note(QFormLayout* card, const std::u16string* text, const QString& fixed = {}) {
    auto* label = new QLabel(fixed);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:#687282"));
    card->addRow(QString(), label);
    if (text) syncs.push_back([label, text] { label->setText(qs(*text)); });
    return label;
  }

  void build() {
    window.setWindowTitle(qs(kx_settings_caption));
    window.setFont(settings_window_font());
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kx_settings_background);
    window.setPalette(palette);
    window.resize(S(780), S(560));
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
    const QString shown_version = qs(trim(version));
    nav->set_subtitle(shown_version.isEmpty() ? QStringLiteral("设置") : QStringLiteral("设置 · v") + shown_version);
    nav->set_pages(pages);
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
    presets->setSpacing(S(10));
    TkxModernButton* markdown = button(presets, "PunctuationMarkdownPreset", QStringLiteral("Markdown 预设"), [&f] { f.on_markdown_preset(); });
    TkxModernButton* standard = button(presets, "PunctuationStandardPreset", QStringLiteral("标准中文标点"), [&f] { f.on_standard_punctuation_preset(); });
    presets->addStretch(1);
    card->addRow(QString(), presets);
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
    size->setRange(0, 10);
    size->setTickPosition(QSlider::TicksBelow);
    card->addRow(QStringLiteral("大小"), size);
    syncs.push_back([size, &f] { size->setValue(f.m_track_candidate_font_size); });
    QObject::connect(size, &QSlider::valueChanged, &window, [this, &f](int v) {
      if (syncing) return;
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
    static const char* const kRules[kx_fuzzy_rule_count] = {"z / zh", "c / ch", "s / sh", "l / n", "f / h", "r / l",
                                                           "an / ang", "en / eng", "in / ing", "ian / iang", "uan / uang"};
    auto* rules = new QGridLayout;
    for (int i = 0; i < kx_fuzzy_rule_count; ++i) {
      const std::string name = "FuzzyRule" + std::to_string(i);
      TkxModernCheckBox* box =
          make_check(name.c_str(), QString::fromLatin1(kRules[i]), f.m_chk_fuzzy_pinyin_rules[i], [&f] { f.mark_dirty(); });
      rules->addWidget(box, i / 3, i % 3);
    }
    card->addRow(rules);

    // Keys.
    page = add_page(QStringLiteral("按键"));
    card = add_card(page, QStringLiteral("候选按键"));
    int cap_index = 0;
    auto caps = [this, &cap_index](QFormLayout* c, const std::u16string* a, const std::u16string* b) {
      auto* line = new QHBoxLayout;
      line->setSpacing(S(10));
      for (const std::u16string* text : {a, b}) {
        auto* cap = new TkxKeyCap;
        cap->setObjectName(QStringLiteral("KeyCap%1").arg(cap_index++));
        cap->setFixedSize(S(30), S(24));
        line->addWidget(cap);
        syncs.push_back([this, cap, text] {
          cap->set_caption(qs(*text));
          cap->setFixedSize(std::max(S(30), cap->wanted_width() * dpi() / 96), S(24));
        });
      }
      line->addStretch(1);
      c->addRow(QString(), line);
    };
    combo(card, "CandidatePageKeys", QStringLiteral("候选翻页"), f.m_combo_candidate_page_keys, [&f] { f.on_page_key_change(); });
    caps(card, &f.m_panel_candidate_page_previous_key, &f.m_panel_candidate_page_next_key);
    note(card, &f.m_label_candidate_page_note);
    combo(card, "SecondThirdCandidateKeys", QStringLiteral("二三候选"), f.m_combo_second_third_candidate_keys, [&f] { f.on_second_third_change(); });
    caps(card, &f.m_panel_second_candidate_key, &f.m_panel_third_candidate_key);
    note(card, &f.m_label_second_third_note);
    combo(card, "SelectCharacterKeys", QStringLiteral("以词定字"), f.m_combo_select_character_keys, [&f] { f.on_select_character_change(); });
    caps(card, &f.m_panel_first_character_key, &f.m_panel_last_character_key);
    note(card, &f.m_label_select_character_note)->setObjectName(QStringLiteral("SelectCharacterKeysNote"));
    card = add_card(page, QStringLiteral("一键补全"));
    combo(card, "OneKeyCompletionKey", QStringLiteral("触发按键"), f.m_combo_one_key_completion_key, [this, &f] { f.on_completion_key_change(); repaint_preview(); });
    check(card, "TabMemory", QString(), QStringLiteral("记住打过的话"), f.m_chk_tab_memory, [&f] { f.mark_dirty(); });

    // Shortcuts.
    page = add_page(QStringLiteral("快捷键"));
    card = add_card(page, QString());
    static const char* const kActions[5] = {"中英文状态切换", "中英文标点切换", "简繁体切换", "全角/半角切换", "打开设置"};
    for (int r = 0; r < TkxShortcutConfig::kActionCount; ++r) {
      auto* line = new QHBoxLayout;
      line->setSpacing(S(10));
      const std::string enabled_name = "ShortcutEnabled" + std::to_string(r);
      TkxCheckState& on = f.m_chk_shortcut_enabled[r];
      TkxModernCheckBox* enabled =
          make_check(enabled_name.c_str(), QString::fromUtf8(kActions[r]), on, [&f] { f.on_shortcut_enabled_click(); });
      auto* modifiers = new QComboBox;
      modifiers->setObjectName(QStringLiteral("ShortcutModifiers%1").arg(r));
      auto* keys = new QComboBox;
      keys->setObjectName(QStringLiteral("ShortcutKey%1").arg(r));
      line->addWidget(enabled, 1);
      line->addWidget(modifiers, 1);
      line->addWidget(keys, 1);
      card->addRow(line);
      TkxComboState& mod = f.m_combo_shortcut_modifiers[r];
      TkxComboState& key = f.m_combo_shortcut_keys[r];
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
      grid->setCurrentCell(f.m_custom_phrase_current_row, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
    });
    QObject::connect(grid, &QTableWidget::cellChanged, &window, [this, &f](int r, int c) {
      if (syncing || r < 0 || r >= int(f.m_custom_phrase_rows.size())) return;
      const std::u16string text = u16s(grid->item(r, c)->text());
      (c == 0 ? f.m_custom_phrase_rows[r].first : f.m_custom_phrase_rows[r].second) = text;
      act([&f] { f.on_custom_phrase_cell_edit(); });
    });
    QObject::connect(grid, &QTableWidget::currentCellChanged, &window, [this, &f](int r, int, int, int) {
      if (!syncing && r >= 0) f.m_custom_phrase_current_row = r;
    });
    auto* actions = new QHBoxLayout;
    actions->setSpacing(S(10));
    button(actions, "CustomPhraseAction0", QStringLiteral("新增"), [&f] { f.add_custom_phrase_row(); }, mbkSecondary, 70);
    button(actions, "CustomPhraseAction1", QStringLiteral("删除"), [&f] { f.delete_custom_phrase_row(); }, mbkSecondary, 70);
    button(actions, "CustomPhraseAction2", QStringLiteral("上移"), [&f] { f.move_custom_phrase_row(false); }, mbkSecondary, 70);
    button(actions, "CustomPhraseAction3", QStringLiteral("下移"), [&f] { f.move_custom_phrase_row(true); }, mbkSecondary, 70);
    button(actions, "CustomPhraseAction4", QStringLiteral("导入"), [&f] { f.import_custom_phrases(); }, mbkSecondary, 70);
    button(actions, "CustomPhraseAction5", QStringLiteral("导出"), [&f] { f.export_custom_phrases(); }, mbkSecondary, 70);
    actions->addStretch(1);
    card->addRow(actions);
    notice = new QLabel;
    notice->setObjectName(QStringLiteral("CustomPhraseNotice"));
    notice->setWordWrap(true);
    card->addRow(notice);
    syncs.push_back([this, &f] {
      notice->setText(qs(f.m_custom_phrase_notice));
      notice->setStyleSheet(QStringLiteral("color:#%1").arg(f.m_custom_phrase_notice_color, 6, 16, QLatin1Char('0')));
    });

    // Advanced.
    page = add_page(QStringLiteral("高级"));
    card = add_card(page, QStringLiteral("用户词库"));
    note(card, nullptr,
         QStringLiteral("查看和删除学到的词；导出用户词库，换电脑或重装后再导入；导入其他输入法导出的输入频次；或清空本机打字积累的学习记录。"));
    auto* words = new QHBoxLayout;
    words->setSpacing(S(10));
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
    edit(card, "SettingsLogMaxSize", QStringLiteral("大小上限（KB）"), f.m_edit_log_max_size_kb, QStringLiteral("64..1048576"));
    edit(card, "SettingsLogPath", QStringLiteral("日志路径"), f.m_edit_log_path);
    auto* logs = new QHBoxLayout;
    logs->setSpacing(S(10));
    TkxModernButton* browse =
        button(logs, "SettingsLogBrowse", QStringLiteral("浏览"), [&f] { f.browse_log_path(); }, mbkSecondary, 60);
    button(logs, "SettingsOpenLogFolder", QStringLiteral("打开日志目录"), [&f] { f.open_log_folder(); });
    button(logs, "SettingsLogDefaults", QStringLiteral("恢复默认日志"), [&f] { f.restore_log_defaults(); });
    logs->addStretch(1);
    card->addRow(QString(), logs);
    syncs.push_back([browse, &f] { browse->setEnabled(f.m_btn_log_path_enabled); });
    card = add_card(page, QStringLiteral("配置工具"));
    auto* tools = new QHBoxLayout;
    tools->setSpacing(S(10));
    button(tools, "SettingsOpenConfigFolder", QStringLiteral("打开配置目录"), [&f] { f.open_config_folder(); });
    button(tools, "SettingsOpenConfigFile", QStringLiteral("打开配置文件"), [&f] { f.open_config_file(); });
    tools->addStretch(1);
    card->addRow(tools);

    // The bar: 恢复默认 on the left; 确定, 取消 and 应用 from the right.
    btn_reset = make_button("Reset", QStringLiteral("恢复默认"), mbkSubtle, [&f] { f.on_reset_click(); });
    btn_ok = make_button("Ok", QStringLiteral("确定"), mbkPrimary, [this] { ok(); });
    btn_ok->set_default(true);
    btn_cancel = make_button("Cancel", QStringLiteral("取消"), mbkSecondary, [this] { finish(); });
    btn_cancel->set_cancel(true);
    btn_apply = make_button("Apply", QStringLiteral("应用"), mbkSecondary, [&f] { f.apply_or_warn(); });
    for (TkxModernButton* b : {btn_reset, btn_ok, btn_cancel, btn_apply}) b->setParent(bar);
    syncs.push_back([this, &f] {
      btn_reset->setEnabled(f.m_reset_enabled);
      btn_apply->setEnabled(f.m_apply_enabled);
      if (pages->currentIndex() != f.m_active_page) pages->setCurrentIndex(f.m_active_page);
      nav->update();
      if (preview) preview->update();
    });
    nav->on_change = [this, &f] {
      if (syncing) return;
      act([this, &f] { f.select_page(TkxSettingsPage(pages->currentIndex())); });
    };
    QObject::connect(&window, &QDialog::rejected, &window, [this] { finish(); });
    layout_frame();
    sync();
  }

  // The frame's geometry: the bar of 176 on the left, the pages above the
  // button bar of 60 with its 84 x 30 buttons, at the window's DPI.
  void layout_frame() {
    if (!nav || !content || !bar) return;
    const int w = window.width(), h = window.height();
    const int nav_width = S(176);
    nav->setGeometry(0, 0, nav_width, h);
    content->setGeometry(nav_width, 0, std::max(0, w - nav_width), h);
    const int cw = content->width(), bar_height = S(60);
    pages->setGeometry(0, 0, cw, std::max(0, h - bar_height));
    bar->setGeometry(0, h - bar_height, cw, bar_height);
    const int bw = S(84), bh = S(30), top = S((60 - 30) / 2);
    const int apply_left = cw - S(24) - bw;
    const int cancel_left = apply_left - S(10) - bw;
    const int ok_left = cancel_left - S(10) - bw;
    btn_apply->setGeometry(apply_left, top, bw, bh);
    btn_cancel->setGeometry(cancel_left, top, bw, bh);
    btn_ok->setGeometry(ok_left, top, bw, bh);
    btn_reset->setGeometry(S(24), top, S(96), bh);
    place_website_link();
  }
  // The web address's host at the foot of the bar, or "官网" where it does
  // not fit.
  void place_website_link() {
    if (!link || !nav) return;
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
    int right = 0, bottom = 0;
    for (QWidget* body : bodies) {
      if (body->layout()) body->layout()->activate();
      const QSize hint = body->sizeHint();
      right = std::max(right, hint.width() - S(24));
      bottom = std::max(bottom, hint.height() - S(20));
    }
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect frame = window.frameGeometry();
    const QSize chrome(std::max(0, frame.width() - window.width()), std::max(0, frame.height() - window.height()));
    const TkxSettingsWindowFit fit = fit_settings_window(
        S(176) + right + S(24), S(20) + bottom + S(60), dpi(),
        {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()}, chrome.width(),
        chrome.height(), {frame.left(), frame.top()});
    if (fit.client_width != window.width() || fit.client_height != window.height())
      window.resize(fit.client_width, fit.client_height);
    if (fit.frame_origin.x != frame.left() || fit.frame_origin.y != frame.top())
      window.move(fit.frame_origin.x, fit.frame_origin.y);
    layout_frame();
  }

  void ok() {
    if (form.on_ok_click()) finish();
    sync();
  }
  void finish() {
    done = true;
    form.set_visible(false);
    window.hide();
  }
  void repaint_preview() {
    if (preview) preview->update();
  }
  void paint_preview(QPainter& painter, QWidget& box) {
    const int dpi = box.logicalDpiX() > 0 ? box.logicalDpiX() : 96;
    if (!preview_window) {
      preview_window = std::make_unique<TkxCandidateWindow>(backend);
      preview_window->m_brand_mark_source = brand_mark_at_size;
    }
    form.prepare_candidate_preview(*preview_window, dpi, box.width());
    painter.fillRect(box.rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(0xF3, 0xF5, 0xF8));
    painter.setPen(QColor(0xE0, 0xE4, 0xEB));
    const int radius = (10 * dpi + 48) / 96;
    painter.drawRoundedRect(box.rect().adjusted(0, 0, -1, -1), radius, radius);
    std::unique_ptr<IkxImage> image = preview_window->render();
    if (!image) return;
    const int inset = (14 * dpi + 48) / 96;
    const int top = std::max(0, (box.height() - image->height()) / 2);
    painter.drawImage(inset, top, to_qimage(*image));
  }

  QWidget* find(const std::string& name) const {
    return window.findChild<QWidget*>(QString::fromStdString(name));
  }
};

TkxQtSettingsWindow::TkxQtSettingsWindow(TkxSettingsForm& form, IkxSettingsDialogs& dialogs, IkxDrawingBackend& backend,
                                         std::u16string version)
    : m_impl(std::make_unique<Impl>(form, dialogs, backend, std::move(version))) {}

TkxQtSettingsWindow::~TkxQtSettingsWindow() = default;

void TkxQtSettingsWindow::show() {
  m_impl->window.show();
  m_impl->form.set_visible(true);
  m_impl->sync();
  // Fitted once the controls show their values (a filled list or a longer
  // note changes a page's size).
  m_impl->fit_window_to_content();
}

void TkxQtSettingsWindow::set_activation_handler(std::function<void(bool)> handler) {
  m_impl->window.on_activation = std::move(handler);
}

void TkxQtSettingsWindow::exec() {
  show();
  m_impl->window.raise();
  m_impl->window.activateWindow();
  QEventLoop loop;
  QObject::connect(&m_impl->window, &QDialog::finished, &loop, &QEventLoop::quit);
  while (!m_impl->done && m_impl->window.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  m_impl->finish();
}

bool TkxQtSettingsWindow::closed() const { return m_impl->done; }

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

bool TkxQtSettingsWindow::set_checked(const std::string& name, bool checked) {
  auto* box = dynamic_cast<TkxModernCheckBox*>(m_impl->find(name));
  if (!box || !box->isEnabled()) return false;
  if (box->checked() != checked) send_click(*box);
  return box->checked() == checked;
}

bool TkxQtSettingsWindow::set_text(const std::string& name, const std::u16string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(m_impl->find(name))) {
    if (!line->isEnabled()) return false;
    line->setText(qs(text));
    return true;
  }
  return false;
}

bool TkxQtSettingsWindow::set_slider(const std::string& name, int value) {
  auto* slider = qobject_cast<QSlider*>(m_impl->find(name));
  if (!slider) return false;
  slider->setValue(value);
  return true;
}

bool TkxQtSettingsWindow::click(const std::string& name) {
  auto* b = dynamic_cast<TkxModernButton*>(m_impl->find(name));
  if (!b || !b->isEnabled()) return false;
  send_click(*b);
  return true;
}

bool TkxQtSettingsWindow::set_cell(const std::string& name, int row, int column, const std::u16string& text) {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  if (!table || row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount()) return false;
  table->setCurrentCell(row, column);
  if (QTableWidgetItem* item = table->item(row, column))
    item->setText(qs(text));
  else
    table->setItem(row, column, new QTableWidgetItem(qs(text)));
  return true;
}

std::u16string TkxQtSettingsWindow::cell_text(const std::string& name, int row, int column) const {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
  return item ? u16s(item->text()) : std::u16string();
}

int TkxQtSettingsWindow::row_count(const std::string& name) const {
  auto* table = qobject_cast<QTableWidget*>(m_impl->find(name));
  return table ? table->rowCount() : -1;
}

std::u16string TkxQtSettingsWindow::text_of(const std::string& name) const {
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

bool TkxQtSettingsWindow::enabled(const std::string& name) const {
  QWidget* w = m_impl->find(name);
  return w && w->isEnabled();
}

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

bool TkxQtSettingsWindow::grab_preview_png(const std::string& path) {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return m_impl->preview && m_impl->preview->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace kx
