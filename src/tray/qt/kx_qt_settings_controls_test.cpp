// The settings window's own controls, rendered offscreen and read back by
// pixel, and driven with the mouse and keyboard events the desktop sends.
#include "tray/qt/kx_qt_settings_controls.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/qt/kx_qt_drawing.h"

namespace kx {
namespace {

// Sends synthetic mouse, key and hover events to settings controls and compares the state and
// pixels that follow with literal values. A typical test sizes a control, sets its properties or
// sends it events, then passes it to render() and samples the image with rgb_at(), which drops
// alpha so that colours compare as plain RGB. nearest() serves smoothed glyphs and text, where an
// exact match cannot be relied on. The fixtures hold what the tests share: SettingsControls makes
// the drawing backend, and NavBar adds a page control that its navigation bar reads and changes.
std::uint32_t rgb_at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// The control's own pixels, without a window background behind them.
QImage render(QWidget& w, const std::string& name) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  // Pixels the control leaves unpainted keep alpha 0, which is what the rounded corner check on
  // the buttons reads.
  image.fill(Qt::transparent);
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The PNG is there for a person to look at. The result of save() is not checked, so a failed
  // write does not fail a test, and a repeated name replaces the earlier picture.
  image.save(QString::fromStdString(::testing::TempDir() + name + ".png"), "PNG");
  return image;
}

// Wants an exact match, so it suits colours that cover at least one whole pixel; a stroke that is
// smoothed everywhere would be missed.
bool has_colour(const QImage& image, std::uint32_t wanted) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (rgb_at(image, x, y) == wanted) return true;
  return false;
}

// How close the image comes to a colour inside a box (glyph edges are
// smoothed, so a glyph's colour is found by its nearest pixel).
int nearest(const QImage& image, const QRect& box, std::uint32_t wanted) {
  // Larger than any possible result (3 * 255 * 255 = 195075), so an empty box gives a value that
  // fails a "less than" check.
  int best = 1 << 30;
  // QRect's bottom() and right() are the last row and column inside the box, hence <=. QRect(0, 0,
  // 22, 24) covers columns 0 to 21 and rows 0 to 23. The box has to lie within the image.
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const std::uint32_t p = rgb_at(image, x, y);
      // Each channel becomes an int before the subtraction, because an unsigned difference below
      // zero would wrap round.
      const int dr = int(p >> 16) - int(wanted >> 16), dg = int((p >> 8) & 0xFF) - int((wanted >> 8) & 0xFF),
                db = int(p & 0xFF) - int(wanted & 0xFF);
      // The distance stays squared, with no root taken. Callers therefore write their limits as
      // squares: 40 * 40 means 40 units apart in RGB space.
      best = std::min(best, dr * dr + dg * dg + db * db);
    }
  return best;
}

// Sends straight to the widget, without hit testing. A point outside it still arrives, as it does
// on a desktop when the mouse is dragged off a control with the button held.
void mouse(QWidget& w, QEvent::Type type, QPoint at) {
  const QPointF local(at);
  const bool press = type == QEvent::MouseButtonPress;
  // The two button arguments differ: the first is the button that caused the event, the second the
  // buttons held after it. A release therefore names the left button but holds none.
  QMouseEvent e(type, local, w.mapToGlobal(local), Qt::LeftButton, press ? Qt::LeftButton : Qt::NoButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

// Delivered directly to the widget, so the widget needs no keyboard focus to receive it.
void key(QWidget& w, QEvent::Type type, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent e(type, k, modifiers);
  QCoreApplication::sendEvent(&w, &e);
}

// Entering needs a QEnterEvent with positions; leaving is a plain QEvent. Both are handled before
// sendEvent returns, so the next render shows the new state.
void hover(QWidget& w, bool in) {
  if (in) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
  }
}

class SettingsControls : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = make_qt_drawing_backend();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a backend.
    ASSERT_TRUE(backend);
  }
  std::unique_ptr<IkxDrawingBackend> backend;
};

TEST_F(SettingsControls, ButtonColoursFollowKindAndState) {
  struct Case {
    TkxModernButtonKind kind;
    const char* state;
    std::uint32_t fill, border;
  };
  // Primary buttons have a border in the fill's own colour; for the other kinds here the border is
  // darker than the fill.
  const Case cases[] = {
      {mbkPrimary, "normal", 0x3276FF, 0x3276FF},    {mbkPrimary, "hot", 0x2368F5, 0x2368F5},
      {mbkPrimary, "pressed", 0x1C5DE0, 0x1C5DE0},   {mbkPrimary, "disabled", 0xCAD8F1, 0xCAD8F1},
      {mbkSecondary, "normal", 0xFFFFFF, 0xD0D7E2},  {mbkSecondary, "hot", 0xF4F8FF, 0x789FE8},
      {mbkSecondary, "pressed", 0xE8F0FE, 0x5C88DB}, {mbkSecondary, "disabled", 0xFAFBFC, 0xE4E8EE},
      {mbkSubtle, "normal", 0xF5F7FA, 0xDCE1E8},     {mbkSubtle, "disabled", 0xF8F9FB, 0xE6EAEF},
  };
  for (const Case& c : cases) {
    // A new button for each case, so hover, press or disabling does not carry over to the next
    // one.
    TkxModernButton b;
    b.resize(84, 30);
    b.set_caption(QStringLiteral("确定"));
    b.set_kind(c.kind);
    const std::string state = c.state;
    if (state == "hot") hover(b, true);
    // No release follows, so the button is still held down when it is rendered.
    if (state == "pressed") mouse(b, QEvent::MouseButtonPress, {40, 15});
    if (state == "disabled") b.setEnabled(false);
    const QImage image = render(b, "button_" + std::to_string(c.kind) + "_" + state);
    // (8, 15) is at mid-height near the left side, meant to miss both border and caption; (42, 0)
    // is the middle of the top edge, away from the rounded corners.
    EXPECT_EQ(rgb_at(image, 8, 15), c.fill) << c.kind << " " << c.state;
    EXPECT_EQ(rgb_at(image, 42, 0), c.border) << c.kind << " " << c.state;
    EXPECT_EQ(image.pixel(0, 0) >> 24, 0u) << "rounded corner";
  }
  // A ghost button shows its background colour in every state.
  TkxModernButton ghost;
  ghost.resize(84, 30);
  ghost.set_kind(mbkGhost);
  // Three different channel values, so a mix-up of red, green and blue would show.
  ghost.set_ghost_background(QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(rgb_at(render(ghost, "button_ghost"), 8, 15), 0x112233u);
}

TEST_F(SettingsControls, DefaultButtonHasATwoPixelBorderWhileEnabled) {
  TkxModernButton b;
  b.resize(84, 30);
  b.set_kind(mbkSecondary);
  // Row 1 is the second row from the top. With a one-pixel border it already shows the white fill;
  // the default button's border reaches it.
  EXPECT_EQ(rgb_at(render(b, "button_plain"), 42, 1), 0xFFFFFFu);
  b.set_default(true);
  EXPECT_EQ(rgb_at(render(b, "button_default"), 42, 1), 0xD0D7E2u);
  // The button is still the default one here, yet row 1 goes back to fill, now in the disabled
  // colour.
  b.setEnabled(false);
  EXPECT_EQ(rgb_at(render(b, "button_default_disabled"), 42, 1), 0xFAFBFCu);
}

TEST_F(SettingsControls, FocusedButtonShowsItsRing) {
  QWidget parent;
  // The parent owns the button and deletes it at the end of the test.
  auto* b = new TkxModernButton(&parent);
  b->resize(84, 30);
  b->set_kind(mbkSecondary);
  parent.show();
  // Qt gives keyboard focus to a widget in the active window. Without this, setFocus() would just
  // be remembered and hasFocus() would stay false.
  QApplication::setActiveWindow(&parent);
  b->setFocus();
  ASSERT_TRUE(b->hasFocus());
  const QImage focused = render(*b, "button_focused");
  // The dotted ring 4 px inside the edge.
  int ring = 0;
  // Looks along row 4 over 64 columns. The ring is dotted, so the test asks for more than 10
  // matching pixels, not an unbroken line.
  for (int x = 10; x < 74; ++x) ring += rgb_at(focused, x, 4) == 0x8492A6;
  EXPECT_GT(ring, 10);
  b->set_focusable(false);
  const QImage plain = render(*b, "button_unfocusable");
  ring = 0;
  for (int x = 10; x < 74; ++x) ring += rgb_at(plain, x, 4) == 0x8492A6;
  EXPECT_EQ(ring, 0);
}

TEST_F(SettingsControls, ButtonClicksOnlyOnAReleaseInsideWhileEnabled) {
  TkxModernButton b;
  b.resize(84, 30);
  int clicks = 0;
  b.on_click = [&] { ++clicks; };
  mouse(b, QEvent::MouseButtonPress, {10, 10});
  EXPECT_TRUE(b.pressed());
  // x = 200 is outside the 84 pixel wide button. The press is given up without a click, and the
  // pressed state must still be cleared.
  mouse(b, QEvent::MouseButtonRelease, {200, 10});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b.pressed());
  mouse(b, QEvent::MouseButtonPress, {10, 10});
  // The release need not hit the point of the press; anywhere inside the button counts.
  mouse(b, QEvent::MouseButtonRelease, {12, 11});
  EXPECT_EQ(clicks, 1);
  b.setEnabled(false);
  mouse(b, QEvent::MouseButtonPress, {10, 10});
  mouse(b, QEvent::MouseButtonRelease, {10, 10});
  EXPECT_EQ(clicks, 1);
  b.setEnabled(true);
  // Space follows the mouse: the key press holds the button down and the release leaves it
  // clicked.
  key(b, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_TRUE(b.pressed());
  key(b, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(clicks, 2);
  // The count is read after both events, so the test does not fix which of the two makes Return
  // click.
  key(b, QEvent::KeyPress, Qt::Key_Return);
  key(b, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(clicks, 3);
}

TEST_F(SettingsControls, CheckBoxTogglesOnlyWhenPressAndReleaseAreOnIt) {
  TkxModernCheckBox box;
  box.resize(200, 24);
  box.set_caption(QStringLiteral("使用全角输入"));
  int clicks = 0;
  box.on_click = [&] { ++clicks; };
  box.set_checked(true);
  EXPECT_EQ(clicks, 0);  // setting is silent
  box.set_checked(false);
  mouse(box, QEvent::MouseButtonRelease, {10, 10});  // a release without a press here
  EXPECT_FALSE(box.checked());
  mouse(box, QEvent::MouseButtonPress, {10, 10});
  // x = 400 is beyond the 200 pixel wide box, so the press that began inside is dropped and must
  // not toggle.
  mouse(box, QEvent::MouseButtonRelease, {400, 10});
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(clicks, 0);
  mouse(box, QEvent::MouseButtonPress, {10, 10});
  mouse(box, QEvent::MouseButtonRelease, {30, 12});
  EXPECT_TRUE(box.checked());
  EXPECT_EQ(clicks, 1);
  // The box toggles on the key press itself; no release is sent before the check.
  key(box, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(clicks, 2);
  box.setEnabled(false);
  key(box, QEvent::KeyPress, Qt::Key_Space);
  mouse(box, QEvent::MouseButtonPress, {10, 10});
  mouse(box, QEvent::MouseButtonRelease, {10, 10});
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(clicks, 2);
}

TEST_F(SettingsControls, CheckBoxGlyphColours) {
  TkxModernCheckBox box;
  box.resize(200, 24);
  box.set_caption(QStringLiteral("启用"));
  box.set_checked(true);
  // The glyph sits in the first 22 pixels; the caption after 26.
  const QRect glyph(0, 0, 22, 24);
  QImage image = render(box, "check_ticked");
  // render() leaves the window background out, so this white comes from the control's own
  // painting.
  EXPECT_EQ(rgb_at(image, 199, 0), 0xFFFFFFu);  // the card's colour
  // The accent blue and the idle grey are about 134 apart in RGB space. No pixel can be within 40
  // of both, so the two checks together tell a ticked glyph from a clear one.
  EXPECT_LT(nearest(image, glyph, 0x3276FF), 40 * 40);
  EXPECT_GT(nearest(image, glyph, 0x707A88), 40 * 40);
  EXPECT_LT(nearest(image, QRect(26, 0, 170, 24), 0x2C323B), 40 * 40);
  box.set_checked(false);
  image = render(box, "check_clear");
  EXPECT_LT(nearest(image, glyph, 0x707A88), 30 * 30);
  EXPECT_GT(nearest(image, glyph, 0x3276FF), 60 * 60);
  hover(box, true);
  image = render(box, "check_clear_hot");
  // The hot colour and the idle grey are closer together, about 79 apart, so the test compares the
  // two distances with each other and uses no fixed limit.
  EXPECT_LT(nearest(image, glyph, 0x5A81D4), nearest(image, glyph, 0x707A88));
  hover(box, false);
  box.setEnabled(false);
  image = render(box, "check_disabled");
  EXPECT_LT(nearest(image, glyph, 0xABB0B8), 30 * 30);
  // Searches the whole control: with the box disabled, the caption must not keep its dark colour
  // either.
  EXPECT_GT(nearest(image, QRect(0, 0, 200, 24), 0x2C323B), 40 * 40);
  box.set_color(QColor(0xF3, 0xF5, 0xF8));
  EXPECT_EQ(rgb_at(render(box, "check_on_window"), 199, 0), 0xF3F5F8u);
}

class NavBar : public SettingsControls {
 protected:
  void SetUp() override {
    // The override replaces the base version, so the backend has to be set up by calling it
    // explicitly.
    SettingsControls::SetUp();
    for (const char* caption : {"常规", "外观", "模糊拼音", "按键", "快捷键", "自定义短语", "高级"})
      pages.add_page(new QWidget, QString::fromUtf8(caption));
    nav.resize(176, 560);
    nav.set_title(QStringLiteral("雾笺输入法"));
    nav.set_subtitle(QStringLiteral("设置 · v1.2.3"));
    nav.set_pages(&pages);
    nav.set_glyphs(QStringLiteral("\uE713\uE790\uE164\uE765\uE8AB\uE8BD\uE90F"));
    // Set after the pages, so the count starts at 0 for the test's own clicks and keys.
    nav.on_change = [this] { ++changes; };
  }
  // Declared before the bar, which is given a pointer to it: members are destroyed in reverse
  // order, so the bar goes first.
  TkxFlatPageControl pages;
  TkxNavBar nav;
  int changes = 0;
};

TEST_F(NavBar, ItemsAtTheirPitchAndScaled) {
  // The two-point QRect includes its second point, hence the - 1 terms. The item is 152 by 38
  // pixels: x from 12 to 163, y from 88 to 125.
  EXPECT_EQ(nav.item_rect(0), QRect(QPoint(12, 88), QPoint(176 - 12 - 1, 88 + 38 - 1)));
  // Two steps of 42: an item is 38 high with a gap of 4 below it.
  EXPECT_EQ(nav.item_rect(2).top(), 88 + 84);
  // At 144 dpi the lengths are 1.5 times those at 96: top 88 becomes 132, height 38 becomes 57 and
  // the step of 42 becomes 63.
  const QRect at_144 = TkxNavBar::item_rect_at(0, 264, 144);
  EXPECT_EQ(at_144.top(), 132);
  EXPECT_EQ(at_144.height(), 57);
  EXPECT_EQ(TkxNavBar::item_rect_at(1, 264, 144).top() - at_144.top(), 63);
  EXPECT_EQ(nav.item_at({20, 100}), 0);
  EXPECT_EQ(nav.item_at({20, 88 + 40}), -1);  // between two items
  EXPECT_EQ(nav.item_at({5, 100}), -1);
  // With no pages set, both the hit test and the selection answer -1.
  TkxNavBar empty;
  EXPECT_EQ(empty.item_at({20, 100}), -1);
  EXPECT_EQ(empty.selected(), -1);
}

TEST_F(NavBar, PaintsTheSelectedAndTheHotItem) {
  // The page is changed on the page control, not through the bar; the bar must take its selection
  // from there when it paints.
  pages.setCurrentIndex(1);
  // Built by hand because mouse() names the left button, while a hover move has no button at all.
  // y = 100 falls in item 0.
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 100), nav.mapToGlobal(QPointF(30, 100)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&nav, &move);
  EXPECT_EQ(nav.hot(), 0);
  const QImage image = render(nav, "nav_bar");
  EXPECT_EQ(rgb_at(image, 4, 300), 0xEDF1F6u);
  EXPECT_EQ(rgb_at(image, 175, 300), 0xDEE3EAu);
  const QRect selected = nav.item_rect(1);
  EXPECT_EQ(rgb_at(image, selected.left() + 2, selected.center().y()), 0x3276FFu);  // the accent bar
  EXPECT_EQ(rgb_at(image, selected.right() - 4, selected.center().y()), 0xFFFFFFu);
  EXPECT_EQ(rgb_at(image, selected.center().x(), selected.top()), 0xDEE3EAu);
  const QRect hot = nav.item_rect(0);
  EXPECT_EQ(rgb_at(image, hot.right() - 4, hot.center().y()), 0xE2E8F0u);
  const QRect plain = nav.item_rect(3);
  // An item that is neither selected nor hot has no fill of its own, so the bar's background
  // shows.
  EXPECT_EQ(rgb_at(image, plain.right() - 4, plain.center().y()), 0xEDF1F6u);
  // Each item has its glyph in front of the caption: accent blue for the
  // selected one, grey for the others.
  bool accent_glyph = false, grey_glyph = false;
  // The scan starts 14 pixels in, to the right of the accent bar sampled at 2, so the bar's blue
  // is not taken for the glyph's.
  for (int y = selected.top() + 8; y < selected.bottom() - 8; ++y)
    for (int x = selected.left() + 14; x < selected.left() + 38; ++x) accent_glyph |= rgb_at(image, x, y) == 0x3276FF;
  for (int y = plain.top() + 8; y < plain.bottom() - 8; ++y)
    for (int x = plain.left() + 14; x < plain.left() + 38; ++x) grey_glyph |= rgb_at(image, x, y) == 0x687282;
  EXPECT_TRUE(accent_glyph);
  EXPECT_TRUE(grey_glyph);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&nav, &leave);
  EXPECT_EQ(nav.hot(), -1);
}

TEST_F(NavBar, ClicksAndKeysSelectWithinThePages) {
  mouse(nav, QEvent::MouseButtonPress, nav.item_rect(0).center());  // the active page
  EXPECT_EQ(changes, 0);
  // The press alone selects; no release is sent.
  mouse(nav, QEvent::MouseButtonPress, nav.item_rect(3).center());
  EXPECT_EQ(nav.selected(), 3);
  EXPECT_EQ(changes, 1);
  mouse(nav, QEvent::MouseButtonPress, {20, 20});  // the title
  EXPECT_EQ(nav.selected(), 3);
  struct Step {
    int key, selected;
  };
  // Starting from page 3, the keys stop at both ends and do not wrap: Down and Right at 6 stay at
  // 6, and Left at 0 stays at 0.
  for (const Step& s : {Step{Qt::Key_End, 6}, Step{Qt::Key_Down, 6}, Step{Qt::Key_Right, 6}, Step{Qt::Key_Up, 5},
                        Step{Qt::Key_Home, 0}, Step{Qt::Key_Left, 0}, Step{Qt::Key_Right, 1}}) {
    QKeyEvent e(QEvent::KeyPress, s.key, Qt::NoModifier);
    // A new key event counts as accepted. Clearing that first makes the check below prove that the
    // bar took the key, even where the selection stayed put.
    e.ignore();
    QCoreApplication::sendEvent(&nav, &e);
    EXPECT_TRUE(e.isAccepted()) << s.key;
    EXPECT_EQ(nav.selected(), s.selected) << s.key;
  }
  EXPECT_EQ(changes, 1 + 4);  // End, Up, Home, Right changed the page
}

TEST_F(SettingsControls, SectionCardIsAWhiteRoundedPanelOnTheWindowColour) {
  QWidget body;
  body.resize(400, 200);
  auto* card = new TkxSectionCard(&body);
  card->setGeometry(24, 20, 300, 120);
  const QImage image = render(*card, "section_card");
  // Unlike the buttons, the card paints the window colour in its corners itself; a transparent
  // corner would read as 0 here.
  EXPECT_EQ(rgb_at(image, 0, 0), 0xF3F5F8u);
  EXPECT_EQ(rgb_at(image, 150, 60), 0xFFFFFFu);
  EXPECT_EQ(rgb_at(image, 150, 0), 0xE0E4EBu);
  EXPECT_EQ(rgb_at(image, 0, 60), 0xE0E4EBu);
}

TEST_F(SettingsControls, KeyCapIsRaisedOnlyWithACaption) {
  TkxSectionCard card;
  card.resize(200, 100);
  auto* cap = new TkxKeyCap(&card);
  cap->setGeometry(20, 20, 30, 24);
  cap->set_caption(QStringLiteral(","));
  EXPECT_TRUE(cap->active());
  QImage image = render(*cap, "key_cap_active");
  EXPECT_EQ(rgb_at(image, 3, 10), 0xFBFCFDu);   // the face
  EXPECT_EQ(rgb_at(image, 15, 22), 0xD6DCE5u);  // the side under it
  EXPECT_EQ(rgb_at(image, 0, 0), 0xFFFFFFu);    // the card around the corner
  EXPECT_TRUE(has_colour(image, 0x282E38));
  // A dash and a null string both mean that no key is assigned. The cap is then flat: face and
  // side have one colour.
  for (const QString& caption : {QStringLiteral("—"), QString()}) {
    cap->set_caption(caption);
    EXPECT_FALSE(cap->active());
    image = render(*cap, "key_cap_inactive");
    EXPECT_EQ(rgb_at(image, 3, 10), 0xF6F7F9u);
    EXPECT_EQ(rgb_at(image, 15, 22), 0xF6F7F9u);
  }
  cap->set_caption(QStringLiteral("Tab"));
  // The cap has a caption again, so what makes it inactive now is being disabled.
  cap->setEnabled(false);
  EXPECT_FALSE(cap->active());
  // The text's width plus 18, but at least 30. A text 20 wide gives 38; one 8 wide would give 26
  // and is raised to 30.
  EXPECT_EQ(cap->wanted_width(), std::max(30, QFontMetrics(cap->font()).horizontalAdvance(QStringLiteral("Tab")) + 18));
  cap->set_caption(QStringLiteral("A"));
  EXPECT_EQ(cap->wanted_width(), 30);
}

TEST_F(SettingsControls, FlatPagesShowOnePageOnTheWindowColour) {
  TkxFlatPageControl pages;
  pages.resize(100, 100);
  pages.add_page(new QWidget, QStringLiteral("常规"));
  pages.add_page(new QWidget, QStringLiteral("外观"));
  EXPECT_EQ(pages.frameShape(), QFrame::NoFrame);
  EXPECT_EQ(pages.caption(1), QStringLiteral("外观"));
  // An index past the last page gives an empty caption.
  EXPECT_EQ(pages.caption(2), QString());
}

}  // namespace
}  // namespace kx
