/*
 * Drives a candidate window against a recording backend and checks its row model, layout,
 * painting, placement and mouse handling by exact numbers. A test builds its content with page_of,
 * hands it to update_candidates, which works out rows, widths and rectangles, and then calls
 * show_at, which picks a place and presents the drawing to a popup. The popup keeps each present
 * with its draw operations, so tests read back what was painted and count how often. The popup has
 * to exist before popup() or last_paint() is used, so those calls follow show_at. Text widths come
 * from the backend's measurer, which makes the pixel sums reproducible.
 */
#include "candidate_window/kx_candidate_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "candidate_window/kx_version_info.h"
#include "candidate_window/testing/kx_window_candidates.h"
#include "platform/kx_recording_canvas.h"

namespace kx {
namespace {

// The recording measurer at 96 dpi: the 12-point list font is 16 pixels,
// Latin characters 8 wide, Chinese ones 16, a line 20 high.
using testing::cand;

// Fills the fields a plain single page needs. The generation of 7 is an arbitrary marker that the
// click test expects back in each offer; pages stays empty, so the rows come from candidates
// alone.
TkxCandidateWindowContent page_of(TkxCandidateList candidates, std::u16string preedit = u"nihao") {
  TkxCandidateWindowContent content;
  content.candidates = std::move(candidates);
  content.page_count = 1;
  content.preedit_text = std::move(preedit);
  content.selection_keys = u"123456789";
  content.generation = 7;
  return content;
}

// Makes one entry of content.pages. The window compares its index with content.page_index to find
// the active page.
TkxCandidatePage page(std::int32_t index, TkxCandidateList candidates) {
  TkxCandidatePage p;
  p.page_index = index;
  p.candidates = std::move(candidates);
  return p;
}

// GoogleTest builds a new fixture for each test, so no content, appearance or popup carries over.
// The constructor body runs after the members are built and so replaces the brand text the window
// gave itself.
class CandidateWindow : public ::testing::Test {
 protected:
  // The footer's widths below are given without the version text, which
  // changes with every release (BrandTextIsTheBuildVersion has it).
  CandidateWindow() { m_window.m_brand_text.clear(); }
  // at(0) throws while the backend has no popup, so call this once the window has been shown.
  TkxRecordingPopup& popup() { return *m_backend.m_popups.at(0); }
  // Needs at least one present, as back() on an empty list is undefined. The reference names the
  // present that is last at the time of the call; fetch it again after another paint.
  const std::vector<TkxDrawOp>& last_paint() { return popup().m_presents.back().ops; }
  // Presses and releases at the same point. Tests where the two points differ call handle_mouse
  // themselves.
  void click(TkxPoint p, TkxMouseButton button = mb_left) {
    m_window.handle_mouse({button, ma_press, p});
    m_window.handle_mouse({button, ma_release, p});
  }

  // Declared before the window because m_window is built with a reference to it and must be
  // destroyed first.
  TkxRecordingDrawingBackend m_backend;
  TkxCandidateWindow m_window{m_backend};
};

TEST_F(CandidateWindow, RowModelWithRawInputRowAndSelectionClamps) {
  TkxCandidateWindowContent content = page_of({cand(u"你好"), cand(u"拟好"), cand(u"你"), cand(u"ni hao")});
  content.raw_input_text = u"nihao";
  content.selected_index = 99;
  m_window.update_candidates(content);
  // Four candidates and the raw-input row in front of them. That row has slot -1, so a row number
  // is one more than its candidate's slot throughout this test.
  ASSERT_EQ(m_window.m_candidate_lines.size(), 5u);
  EXPECT_EQ(m_window.m_candidate_lines[0], u"nihao");
  EXPECT_EQ(m_window.m_candidate_slots, (std::vector<std::int32_t>{-1, 0, 1, 2, 3}));
  EXPECT_EQ(m_window.m_candidate_pages, (std::vector<std::int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(m_window.candidate_selection_label(0), u"");
  EXPECT_EQ(m_window.candidate_selection_label(1), u"1. ");
  EXPECT_EQ(m_window.m_selected_index, 4);  // past the page: its last candidate

  // A negative index goes to the first candidate, which is row 1 here, not to the raw-input row;
  // row 0 is selected through raw_input_selected alone.
  content.selected_index = -3;
  m_window.update_candidates(content);
  EXPECT_EQ(m_window.m_selected_index, 1);
  // The flag wins over selected_index, which is still -3.
  content.raw_input_selected = true;
  m_window.update_candidates(content);
  EXPECT_EQ(m_window.m_selected_index, 0);
  // The raw-input row turns the diagnostics off.
  content.preedit_text = u"nihaoi";
  m_window.update_candidates(content);
  EXPECT_TRUE(m_window.m_preedit_spans.empty());
  content.raw_input_text.clear();
  m_window.update_candidates(content);
  // With the raw row gone the diagnostics return: ni and hao take the first five letters, and the
  // i at offset 5 is flagged as a span of length 1.
  EXPECT_EQ(m_window.m_preedit_spans, (TkxPinyinDiagnosticSpans{{5, 1, pdk_invalid}}));
}

TEST_F(CandidateWindow, ADoublePinyinPreeditLineShowsTheKeysAndTheirPinyin) {
  TkxCandidateWindowContent content = page_of({cand(u"你好")}, u"nihcz");
  content.pinyin_scheme = pis_xiaohe_shuangpin;
  m_window.update_candidates(content);
  m_window.show_at(100, 100, false, 0);
  // The keys are read in pairs: ni stays ni, hc becomes hao, and the single z left over is kept as
  // typed. Two spaces part the keys from the pinyin.
  EXPECT_EQ(m_window.shown_page().preedit_text, u"nihcz  ni'hao'z");
  bool drawn = false;
  for (const TkxDrawOp& op : last_paint()) drawn = drawn || (op.kind == dok_text && op.text == u"nihcz  ni'hao'z");
  EXPECT_TRUE(drawn);
  // The diagnostics still mark the typed keys: an unknown pair stays red
  // and adds no pinyin.
  content.preedit_text = u"nifv";
  m_window.update_candidates(content);
  EXPECT_EQ(m_window.shown_page().preedit_text, u"nifv");
  // The pair ni is valid and fv is not, so the span starts at offset 2 and covers 2 keys. Offsets
  // count typed keys, not letters of the pinyin.
  EXPECT_EQ(m_window.m_preedit_spans, (TkxPinyinDiagnosticSpans{{2, 2, pdk_invalid}}));
}

TEST_F(CandidateWindow, RowClassificationAndLineTexts) {
  TkxCandidateWindowContent content =
      page_of({cand(u"你好", cs_user), cand(u"你", cs_user, u"hao"), cand(u"你hao", cs_user),
               cand(u"好", cs_wubi, u" vb "), cand(u"℃", cs_quick_input, u"摄氏度"), cand(u"①", cs_quick_input)});
  content.selection_keys = u"12";  // later rows get no label
  // The hint is asked for by candidate text and ends up in the suffix of a row. It returns a
  // visible prefix so that the checks can tell it from a candidate's own comment.
  content.code_hint = [](const std::u16string& text) { return u"code:" + text; };
  m_window.update_candidates(content);
  // Three candidates arrive as cs_user, but the second has a pinyin comment and the third ends in
  // letters, so just the first counts as a user row.
  EXPECT_EQ(m_window.m_candidate_is_user, (std::vector<bool>{true, false, false, false, false, false}));
  // Partial rows (a comment, or letters after the text) count as rule rows.
  EXPECT_EQ(m_window.m_candidate_sources,
            (std::vector<TkxCandidateSource>{cs_user, cs_rule, cs_rule, cs_rule, cs_rule, cs_quick_input}));
  EXPECT_EQ(m_window.m_candidate_lines[1], u"你");  // a pinyin comment is not shown
  EXPECT_EQ(m_window.m_candidate_lines[4], u"℃  摄氏度");
  EXPECT_EQ(m_window.m_candidate_suffixes[0], u"code:你好");
  // The wubi comment is trimmed of its spaces and takes the place of the code hint, which would
  // have been code:好.
  EXPECT_EQ(m_window.m_candidate_suffixes[3], u"vb");
  EXPECT_EQ(m_window.shown_candidate_text(3), u"好 vb");
  // A row number past the six rows gives an empty text instead of failing.
  EXPECT_EQ(m_window.shown_candidate_text(9), u"");
  // Two selection keys serve rows 0 and 1. Row 2 has no key, so its label is empty and takes no
  // width.
  EXPECT_EQ(m_window.candidate_selection_label(2), u"");
  EXPECT_EQ(m_window.m_candidate_number_widths[2], 0);
}

TEST_F(CandidateWindow, NothingToShowHidesTheWindowEvenWithAPreedit) {
  m_window.update_candidates(page_of({cand(u"你好")}));
  m_window.show_at(100, 100, false, 0);
  ASSERT_TRUE(m_window.visible());
  // The preedit alone does not count as content, so an update without candidates or completion
  // hides a window that was visible.
  m_window.update_candidates(page_of({}, u"nihao"));
  EXPECT_FALSE(m_window.visible());
  // A completion alone is content: only the footer and the preedit line.
  TkxCandidateWindowContent content = page_of({}, u"nihao");
  content.one_key_completion.text = u"你好世界";
  content.one_key_completion.source = okcs_base_exact;
  m_window.update_candidates(content);
  m_window.show_at(100, 100, false, 0);
  EXPECT_TRUE(m_window.visible());
  EXPECT_TRUE(m_window.m_list_rect.empty());
  EXPECT_FALSE(m_window.m_one_key_completion_rect.empty());
  // Footer: "Tab" (3 x 7 in the weight font) + 12 + 8 + 64 + 12 + 2.
  EXPECT_EQ(m_window.client_width(), 21 + 12 + 8 + 64 + 12 + 2 + 2);
}

// Uses TEST rather than the fixture, whose constructor clears the brand text that is checked here.
TEST(CandidateWindowBrand, BrandTextIsTheBuildVersion) {
  TkxRecordingDrawingBackend backend;
  TkxCandidateWindow window(backend);
  EXPECT_EQ(window.m_brand_text, u"(v" + build_version_text() + u")");
  // A completion alone: the footer holds the key label, the completion and
  // the version text in the brand font (7 px a character at 96 dpi).
  TkxCandidateWindowContent content = page_of({}, u"");
  content.one_key_completion.text = u"你好世界";
  content.one_key_completion.source = okcs_base_exact;
  window.update_candidates(content);
  // The width is worked out from the text's length so that the test holds for a version of another
  // length. For (v1.2.3), 8 characters at 7 pixels, the brand takes 56 and the window 177.
  const std::int32_t brand =
      std::int32_t(window.m_brand_text.size()) * backend.m_measurer.text_width(window.m_brand_font, u"0");
  EXPECT_EQ(window.client_width(), brand + 2 + 21 + 12 + 8 + 64 + 12 + 2);
}

TEST_F(CandidateWindow, LayoutAt96Dpi) {
  m_window.update_candidates(page_of({cand(u"你好"), cand(u"拟好")}));
  EXPECT_EQ(m_window.m_current_dpi, 96);
  EXPECT_EQ(m_window.m_list_item_height, 28);  // text 20 + room 8
  // Label "1. " takes 3 x 8 = 24, the two characters take 32, and a padding of 6 on each side adds
  // 12, which gives 68.
  EXPECT_EQ(m_window.m_candidate_widths, (std::vector<std::int32_t>{68, 68}));
  // The second cell starts after the first one's 68 pixels and a gap of 12.
  EXPECT_EQ(m_window.m_candidate_offsets, (std::vector<std::int32_t>{0, 80}));
  // Across: 6 + 68 + 12 + 68 + 6 = 160, plus a border pixel on either side. Down: preedit 28, list
  // 28, footer 29 and the two border pixels make 87.
  EXPECT_EQ(m_window.client_width(), 162);
  EXPECT_EQ(m_window.client_height(), 87);
  EXPECT_EQ(m_window.m_preedit_rect, (TkxRect{1, 1, 161, 29}));
  EXPECT_EQ(m_window.m_list_rect, (TkxRect{1, 29, 161, 57}));
  EXPECT_EQ(m_window.m_one_key_completion_rect, (TkxRect{1, 57, 161, 86}));
  // The first cell starts at border 1 + padding 6 = 7 and ends before 7 + 68 = 75. The second
  // starts at 7 + 80 = 87. Right and bottom edges are exclusive, so x 75 and y 57 hit nothing.
  EXPECT_EQ(m_window.candidate_at_point({7, 40}), 0);
  EXPECT_EQ(m_window.candidate_at_point({75, 40}), -1);  // the gap
  EXPECT_EQ(m_window.candidate_at_point({87, 40}), 1);
  EXPECT_EQ(m_window.candidate_at_point({87, 57}), -1);  // below the list
}

TEST_F(CandidateWindow, MetricsAt144Dpi) {
  m_backend.m_default_dpi = 144;
  // Adopts the DPI of the anchor's monitor before the content is laid out; here that is the
  // default just set to 144.
  m_window.prepare_for_anchor({500, 500});
  m_window.update_candidates(page_of({cand(u"你好", cs_user)}));
  EXPECT_GE(m_window.m_list_item_height, 30);
  // Metrics scale by 144 / 96 = 1.5: the row of 28 becomes 42, the padding of 6 becomes 9 and the
  // button of 14 becomes 21.
  EXPECT_EQ(m_window.m_list_item_height, 42);
  EXPECT_EQ(m_window.m_list_padding, 9);
  EXPECT_EQ(m_window.m_remove_button_size, 21);
  // 12 points at 144 dpi are 12 x 144 / 72 = 24 pixels; the height is stored as a negative number.
  EXPECT_EQ(m_window.m_list_font.height, -24);
  // label 36 + text 48, then gap 8, button 21 and three paddings.
  EXPECT_EQ(m_window.m_candidate_widths[0], 84 + 8 + 21 + 27);
  const TkxRect button = m_window.m_remove_button_rects[0];
  EXPECT_EQ(button.width(), 21);
  // The cell starts one padding to the right of the list and the button ends one padding before
  // the cell does, so the two paddings cancel out.
  EXPECT_EQ(button.right, m_window.m_list_rect.left + m_window.m_candidate_widths[0]);
}

// The host adopts the caret monitor's DPI before it shows a page it laid out
// elsewhere: the image shown must be laid out at that DPI, or its right
// cells are cut off at the old width.
TEST_F(CandidateWindow, AWindowShownAtANewDpiIsAsWideAsItsRows) {
  // A second monitor to the right of the first, so an anchor with x from 1920 on belongs to 144
  // dpi.
  m_backend.m_monitors.push_back({{1920, 0, 3840, 1080}, 144});
  TkxCandidateList row;
  for (const char16_t* text :
       {u"我在家看电视", u"我在家看点是", u"我在家", u"我在", u"窝在", u"我", u"窝", u"握", u"卧"})
    row.push_back(cand(text));
  // No anchor has been given yet, so this layout is made at 96 dpi and has to be redone once the
  // anchor lies on the second monitor.
  m_window.update_candidates(page_of(row, u"wozaijiakandianshi"));
  const std::int32_t width_at_96 = m_window.client_width();
  m_window.prepare_for_anchor({2000, 500});
  m_window.show_at(2000, 500, false, 0);
  ASSERT_FALSE(popup().m_presents.empty());
  const auto& shown = popup().m_presents.back();
  EXPECT_GT(m_window.client_width(), width_at_96);
  EXPECT_EQ(shown.width, m_window.client_width());
  const std::size_t last = m_window.m_candidate_widths.size() - 1;
  // The right end of the last cell must stay left of the border column, the last pixel of the
  // image that was presented.
  EXPECT_LE(m_window.m_list_rect.left + m_window.m_list_padding + m_window.m_candidate_offsets[last] +
                m_window.m_candidate_widths[last],
            shown.width - 1);
  // A repaint at the same DPI keeps the size.
  m_window.show_at(2000, 500, false, 0);
  EXPECT_EQ(popup().m_presents.back().width, m_window.client_width());
}

TEST_F(CandidateWindow, ExpandedViewListsThreePagesAndMarksOnlyTheActiveOne) {
  TkxCandidateWindowContent content = page_of({});
  content.page_index = 1;
  content.candidates = {cand(u"三", cs_user), cand(u"四", cs_user)};
  content.pages = {page(0, {cand(u"一", cs_user), cand(u"二", cs_user)}), page(1, content.candidates),
                   page(2, {cand(u"五", cs_user)})};
  m_window.update_candidates(content);
  // Each page takes one row of the list, so the five candidates lie in rows 0, 0, 1, 1 and 2.
  EXPECT_EQ(m_window.m_row_count, 3);
  EXPECT_EQ(m_window.m_candidate_rows, (std::vector<std::int32_t>{0, 0, 1, 1, 2}));
  // Rows are numbered across the pages: two candidates of page 0 come first, so the active page's
  // first one is number 2.
  EXPECT_EQ(m_window.m_selected_index, 2);
  // Both are user candidates, but the remove button is given to the active page alone.
  EXPECT_TRUE(m_window.m_remove_button_rects[0].empty());
  EXPECT_FALSE(m_window.m_remove_button_rects[2].empty());
  // Rows of other pages keep the label and button room.
  EXPECT_EQ(m_window.m_candidate_widths[0], m_window.m_candidate_widths[2]);
  m_window.show_at(100, 100, false, 0);
  std::vector<std::u16string> texts;
  for (const TkxDrawOp& op : last_paint())
    if (op.kind == dok_text) texts.push_back(op.text);
  // Three pages would each have a first label; it is drawn once, for the active page, though the
  // others keep its room.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), u"1. "), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), u"一"), 1);
  // The active row is filled first, then its indicator bar.
  const TkxCandidateColorTheme theme = build_candidate_color_theme(0);
  const auto fill = std::find_if(last_paint().begin(), last_paint().end(), [&](const TkxDrawOp& op) {
    return op.kind == dok_fill && op.color == theme.active_row_background_color;
  });
  ASSERT_NE(fill, last_paint().end());
  // The active page is the second one, so its background starts one row height below the top of
  // the list.
  EXPECT_EQ(fill->rect.top, m_window.m_list_rect.top + m_window.m_list_item_height);
}

TEST_F(CandidateWindow, VerticalLayoutListsOnlyTheActivePageOnePerRow) {
  // The last argument turns on the vertical layout. It is set before the content so that the
  // update lays the rows out one below the other.
  m_window.apply_appearance(u"", 12, 0, true);
  TkxCandidateWindowContent content = page_of({});
  content.page_index = 2;
  content.pages = {page(0, {cand(u"一")}), page(1, {cand(u"二")}), page(2, {cand(u"三"), cand(u"四五六七八")})};
  m_window.update_candidates(content);
  // content.candidates is empty here, so the rows are taken from the entry of pages whose index
  // equals page_index.
  EXPECT_EQ(m_window.m_candidate_lines, (std::vector<std::u16string>{u"三", u"四五六七八"}));
  EXPECT_EQ(m_window.m_candidate_rows, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(m_window.m_row_count, 2);
  EXPECT_EQ(m_window.m_candidate_offsets, (std::vector<std::int32_t>{0, 0}));
  // Rows of one and five characters get the same width, that of the widest, since each takes a
  // whole line of the list.
  EXPECT_EQ(m_window.m_candidate_widths[0], m_window.m_candidate_widths[1]);
}

TEST_F(CandidateWindow, PlacementFlipsAboveAtTheBottomAndClampsAtTheEdges) {
  m_window.update_candidates(page_of({cand(u"你好"), cand(u"拟好")}));
  // The window is 162 x 87 on a screen of 1920 x 1080. From y 1060 it would reach 1147, so it
  // flips above the point with a gap of 4 and starts at 969.
  m_window.show_at(100, 1060, false, 0);
  EXPECT_EQ(popup().m_presents.back().position, (TkxPoint{100, 1060 - 87 - 4}));
  // With the caret line 36 px above the point, the flipped window ends above
  // that line instead of over it.
  m_window.show_at(100, 1060, false, 0, 36);
  EXPECT_EQ(popup().m_presents.back().position, (TkxPoint{100, 1060 - 36 - 87 - 4}));
  // From x 1900 the window would reach 2062, so it is pushed left until its right edge meets the
  // screen's, at x 1758.
  m_window.show_at(1900, 500, false, 0);
  EXPECT_EQ(popup().m_presents.back().position, (TkxPoint{1920 - 162, 500}));
  m_window.show_at(-30, -30, false, 0);
  EXPECT_EQ(popup().m_presents.back().position, (TkxPoint{0, 0}));
  // The third argument asks for a place above the point and the fourth is the gap: 500 - 87 - 30 =
  // 383, so the window ends at 470.
  m_window.show_at(100, 500, true, 30);
  EXPECT_EQ(popup().m_presents.back().position, (TkxPoint{100, 500 - 87 - 30}));
  EXPECT_TRUE(popup().m_visible);
  EXPECT_EQ(m_window.screen_rect(), (TkxRect{100, 383, 262, 470}));
}

TEST_F(CandidateWindow, AShellHostWindowIsAvoidedAboveBelowLeftRight) {
  m_window.update_candidates(page_of({cand(u"你好"), cand(u"拟好")}));  // 162 x 87
  TkxForegroundWindow shell{.handle = 5, .rect = {}, .shell_host = true};
  // Captures shell by reference, so changing its rectangle in the loop is enough for the next
  // show_at to see it.
  m_window.m_foreground_source = [&](TkxForegroundWindow& out) {
    out = shell;
    return true;
  };
  struct Case {
    TkxRect shell;
    TkxPoint anchor;
    TkxPoint expected;
  };
  // A gap of 4 is kept on the chosen side. In the first two cases there is room to the right as
  // well, yet above or below wins. The third shell fills the screen's height and has room on both
  // sides, and left is taken; in the fourth, 900 - 0 leaves no room on the left, so the window
  // goes to the right.
  const Case cases[] = {
      {{0, 600, 800, 1080}, {100, 700}, {100, 600 - 87 - 4}},   // above it
      {{0, 0, 800, 500}, {100, 300}, {100, 504}},               // below it
      {{500, 0, 900, 1080}, {600, 300}, {500 - 162 - 4, 300}},  // left of it
      {{0, 0, 900, 1080}, {600, 300}, {904, 300}},              // right of it
      {{1300, 0, 1400, 100}, {600, 300}, {600, 300}},           // not in the way
  };
  for (const Case& c : cases) {
    shell.rect = c.shell;
    m_window.show_at(c.anchor.x, c.anchor.y, false, 0);
    EXPECT_EQ(popup().m_presents.back().position, c.expected) << c.shell.left << "," << c.shell.top;
  }
}

TEST_F(CandidateWindow, MovingToAMonitorOfAnotherDpiRescalesBeforePlacing) {
  m_backend.m_monitors.push_back({{1920, 0, 3840, 1080}, 144});
  m_window.update_candidates(page_of({cand(u"你好")}));
  const std::int32_t narrow = m_window.client_width();
  // prepare_for_anchor is not called here: show_at has to notice the other DPI itself and lay the
  // rows out again before it works out the place.
  m_window.show_at(2000, 100, false, 0);
  EXPECT_EQ(m_window.m_current_dpi, 144);
  EXPECT_GT(m_window.client_width(), narrow);
  EXPECT_EQ(popup().m_presents.back().width, m_window.client_width());
}

// The monitor under a shown window changes its DPI (the user changes the
// desktop's scale): the window follows at once, without waiting for a key.
TEST_F(CandidateWindow, ADpiChangeOfItsScreenRescalesAndRedrawsTheShownWindow) {
  m_window.update_candidates(page_of({cand(u"你好"), cand(u"拟好")}));
  m_window.show_at(100, 100, false, 0);
  ASSERT_EQ(m_window.m_current_dpi, 96);
  const std::int32_t width_at_96 = m_window.client_width();
  const std::size_t presents = popup().m_presents.size();
  // The window installs this callback on its popup. Calling an empty function would throw, so it
  // is checked before use.
  ASSERT_TRUE(popup().m_on_dpi_change);
  popup().m_on_dpi_change(144);
  EXPECT_EQ(m_window.m_current_dpi, 144);
  EXPECT_EQ(m_window.m_list_item_height, 42);
  EXPECT_GT(m_window.client_width(), width_at_96);
  // One change must cost exactly one present, not one for the metrics and another for the place.
  ASSERT_EQ(popup().m_presents.size(), presents + 1);
  EXPECT_EQ(popup().m_presents.back().width, m_window.client_width());
  EXPECT_EQ(popup().m_presents.back().position, (TkxPoint{100, 100})) << "it stays where it was";

  // The same DPI again draws nothing new; an unknown one is read at the
  // window's place (here the default monitor's 120).
  popup().m_on_dpi_change(144);
  EXPECT_EQ(popup().m_presents.size(), presents + 1);
  // Changes what the backend reports for the window's place, so that the 0 below, which carries no
  // DPI, has a new value to lead to.
  m_backend.m_default_dpi = 120;
  popup().m_on_dpi_change(0);
  EXPECT_EQ(m_window.m_current_dpi, 120);
  EXPECT_EQ(popup().m_presents.back().width, m_window.client_width());

  // A hidden window takes the metrics and draws only when shown again.
  m_window.hide_window();
  const std::size_t hidden = popup().m_presents.size();
  popup().m_on_dpi_change(96);
  EXPECT_EQ(m_window.m_current_dpi, 96);
  // The layout is worked out afresh for each DPI, so after 144 and 120 the width returns to
  // exactly its first value with no rounding left behind.
  EXPECT_EQ(m_window.client_width(), width_at_96);
  EXPECT_EQ(popup().m_presents.size(), hidden);
}

TEST_F(CandidateWindow, ClicksPrepareTheRowAndSendSpaceOnlyWhenPrepared) {
  TkxCandidateWindowContent content = page_of({cand(u"你好"), cand(u"拟好")});
  content.raw_input_text = u"nihao";
  m_window.update_candidates(content);
  m_window.show_at(100, 100, false, 0);
  std::vector<std::tuple<std::int32_t, std::int32_t, std::uint64_t>> offers;
  TkxCandidateClickResult answer = ccr_dispatched;
  m_window.m_on_prepare_candidate = [&](std::int32_t p, std::int32_t s, std::uint64_t g) {
    // Returns the current value of answer, captured by reference, so the test can change the
    // host's reply between clicks.
    offers.emplace_back(p, s, g);
    return answer;
  };
  const std::int32_t y = m_window.m_list_rect.top + 5;
  // Row 2 is the second candidate, as the raw-input row is row 0. Two pixels into its cell is
  // clear of the gap before it.
  const std::int32_t x2 = m_window.m_list_rect.left + m_window.m_list_padding + m_window.m_candidate_offsets[2] + 2;
  click({x2, y});
  ASSERT_EQ(offers.size(), 1u);
  // The offer carries page 0, slot 1 and the generation that page_of set.
  EXPECT_EQ(offers[0], std::make_tuple(0, 1, std::uint64_t{7}));
  EXPECT_EQ(m_window.m_selected_index, 1);  // dispatched: unchanged
  EXPECT_EQ(m_backend.m_space_keys, 0);
  answer = ccr_prepared;
  click({x2, y});
  // A prepared answer moves the selection to the clicked row and sends one space key; a dispatched
  // one did neither.
  EXPECT_EQ(m_window.m_selected_index, 2);
  EXPECT_EQ(m_backend.m_space_keys, 1);
  // The raw-input row offers slot -1 on page 0.
  click({m_window.m_list_rect.left + m_window.m_list_padding + 2, y});
  EXPECT_EQ(offers.back(), std::make_tuple(0, -1, std::uint64_t{7}));
  bool menu = false;
  m_window.m_on_context_menu = [&] { menu = true; };
  click({x2, y}, mb_right);
  EXPECT_TRUE(menu);
  // Still the three left clicks: a right click opens the menu and offers no candidate.
  EXPECT_EQ(offers.size(), 3u);
}

TEST_F(CandidateWindow, ARemovePressRemovesOnceAndAReleaseOverTheButtonToo) {
  m_window.update_candidates(page_of({cand(u"你好", cs_user), cand(u"拟好")}));
  std::vector<std::int32_t> removed;
  std::int32_t offers = 0;
  m_window.m_on_remove_user_candidate = [&](std::int32_t slot) { removed.push_back(slot); };
  m_window.m_on_prepare_candidate = [&](std::int32_t, std::int32_t, std::uint64_t) {
    ++offers;
    // If an offer were made by mistake, the counter would show it, and a rejection keeps the
    // window from acting on it.
    return ccr_rejected;
  };
  const TkxRect button = m_window.m_remove_button_rects[0];
  // The cell is 93 wide: label and text 56, gap 5, button 14 and three paddings of 6. The button
  // ends at 1 + 93 = 94 and starts at 80; in a row of 28 it sits 7 below the row's top of 29.
  EXPECT_EQ(button, (TkxRect{80, 36, 94, 50}));
  click({button.left - 7, button.top});  // within the hit padding
  // The click is a press and a release, both within reach of the button. The press removes the
  // candidate and the release must not remove it again or pick the row.
  EXPECT_EQ(removed, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(offers, 0);
  // Here the press lands on the row's text and just the release is over the button, which also
  // counts as a removal, not as a pick.
  m_window.handle_mouse({mb_left, ma_press, {10, 40}});
  m_window.handle_mouse({mb_left, ma_release, {button.left + 1, button.top + 1}});
  EXPECT_EQ(removed, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(offers, 0);
}

TEST_F(CandidateWindow, TextTheFontLacksIsMeasuredAndDrawnInTheDefaultFamily) {
  m_backend.m_measurer.install_family(u"Latin Mono", true);
  m_window.apply_appearance(u" latin mono ", 12, 0, false);
  // The request is trimmed and matched to Latin Mono without regard to case, and the font keeps
  // the spelling that was asked for.
  EXPECT_EQ(m_window.m_list_font.family, u"latin mono");
  m_window.update_candidates(page_of({cand(u"你好"), cand(u"hello")}));
  m_window.show_at(100, 100, false, 0);
  for (const TkxDrawOp& op : last_paint()) {
    if (op.kind != dok_text) continue;
    // The fallback is decided for each text: the Chinese row goes to the default family while the
    // Latin row keeps the chosen one.
    if (op.text == u"你好") {
      EXPECT_EQ(op.font.family, u"Recording Sans");
    }
    if (op.text == u"hello") {
      EXPECT_EQ(op.font.family, u"latin mono");
    }
  }
  // Three unusable values at once: an unknown family falls back to the default, size 30 is brought
  // down to 18, and scheme 9 becomes 0.
  m_window.apply_appearance(u"No Such Font", 30, 9, false);
  EXPECT_EQ(m_window.m_list_font.family, u"Recording Sans");
  EXPECT_EQ(m_window.m_base_list_font_size, 18);
  EXPECT_EQ(m_window.m_color_scheme, 0);
}

TEST_F(CandidateWindow, ACustomPhraseCompletionIsCappedOthersAreNot) {
  TkxCandidateWindowContent content = page_of({cand(u"你好")}, u"");
  content.one_key_completion.text = std::u16string(60, u'长');
  content.one_key_completion.source = okcs_custom_phrase;
  m_window.update_candidates(content);
  // The 60 characters measure 60 x 16 = 960. A custom phrase is held to a window of 602, the
  // others below widen it past 960.
  EXPECT_EQ(m_window.client_width(), 602);
  m_window.show_at(10, 10, false, 0);
  const auto text = std::find_if(last_paint().begin(), last_paint().end(),
                                 [](const TkxDrawOp& op) { return op.kind == dok_text && op.text.size() == 60; });
  ASSERT_NE(text, last_paint().end());
  // The text is handed over whole and the drawing flag does the shortening, so the operation still
  // has 60 characters.
  EXPECT_TRUE(text->flags & tf_end_ellipsis);
  EXPECT_EQ(text->color, build_candidate_color_theme(0).text_color);
  content.one_key_completion.source = okcs_user_exact;
  m_window.update_candidates(content);
  EXPECT_GT(m_window.client_width(), 960);
}

TEST_F(CandidateWindow, DebugContextShowsItsTailAndRepaintsOnlyOnChange) {
  TkxCandidateWindowContent content = page_of({cand(u"你好")});
  content.debug_mode = true;
  m_window.update_candidates(content);
  m_window.show_at(10, 10, false, 0);
  const std::size_t presents = popup().m_presents.size();
  m_window.set_debug_context(u"今天天气很好我们去公园散步吧然后吃饭", lcs_document, true);
  // A new debug context repaints the shown window by itself; the same values a second time are
  // recognised and draw nothing.
  EXPECT_EQ(popup().m_presents.size(), presents + 1);
  m_window.set_debug_context(u"今天天气很好我们去公园散步吧然后吃饭", lcs_document, true);
  EXPECT_EQ(popup().m_presents.size(), presents + 1);
  std::vector<std::u16string> texts;
  // The weight font singles out the small footer texts, so the candidates and their labels stay
  // out of the list.
  for (const TkxDrawOp& op : last_paint())
    if (op.kind == dok_text && op.font == m_window.m_weight_font) texts.push_back(op.text);
  // Needed before the checks below, as size() - 2 would wrap round for a shorter list. The last
  // text is the source label and the one before it is the context, cut at its front.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), u"文档");
  EXPECT_EQ(texts[texts.size() - 2].substr(0, 1), u"…");
  EXPECT_TRUE(texts[texts.size() - 2].ends_with(u"吃饭"));
}

TEST_F(CandidateWindow, PaintDrawsFrameSelectionAndPreeditInTheScheme) {
  m_window.apply_appearance(u"", 12, 4, false);
  TkxCandidateWindowContent content = page_of({cand(u"你好"), cand(u"拟好")}, u"nihaoi");
  content.selected_index = 1;
  m_window.update_candidates(content);
  m_window.show_at(10, 10, false, 0);
  const TkxCandidateColorTheme theme = build_candidate_color_theme(4);
  const auto& ops = last_paint();
  ASSERT_GE(ops.size(), 3u);
  // Later operations paint over earlier ones, so the background fill has to come first, followed
  // by the frame around the whole window.
  EXPECT_EQ(ops[0].kind, dok_fill);
  EXPECT_EQ(ops[0].color, theme.background_color);
  EXPECT_EQ(ops[1].kind, dok_frame);
  EXPECT_EQ(ops[1].rect, (TkxRect{0, 0, m_window.client_width(), m_window.client_height()}));
  EXPECT_EQ(ops[1].color, theme.border_color);
  const auto selected =
      std::find_if(ops.begin(), ops.end(), [](const TkxDrawOp& op) { return op.kind == dok_round_rect; });
  ASSERT_NE(selected, ops.end());
  EXPECT_EQ(selected->color, theme.selected_background_color);
  // Cell 1 is the selected one, so the round rectangle must start where that cell does.
  EXPECT_EQ(selected->rect.left, m_window.m_list_rect.left + m_window.m_list_padding + m_window.m_candidate_offsets[1]);
  // The flagged letter is found as an operation with the whole preedit text in the highlight
  // colour, not as one with just the final i.
  const auto highlighted = std::find_if(ops.begin(), ops.end(), [](const TkxDrawOp& op) {
    return op.kind == dok_text && op.text == u"nihaoi" && op.color == 0xFF8F8Fu;
  });
  EXPECT_NE(highlighted, ops.end());
}

TEST_F(CandidateWindow, AnUnchangedAppearanceChangesNothingAndThePreviewKeepsItsWidth) {
  m_window.update_candidates(page_of({cand(u"你好")}));
  m_window.show_at(10, 10, false, 0);
  const std::size_t presents = popup().m_presents.size();
  // These are the values the window already has, so nothing is drawn.
  m_window.apply_appearance(u"", 12, 0, false);
  EXPECT_EQ(popup().m_presents.size(), presents);
  m_window.apply_appearance(u"", 12, 2, false);
  // A new scheme repaints the shown window at once, without another show_at.
  EXPECT_EQ(popup().m_presents.size(), presents + 1);
  EXPECT_EQ(last_paint()[0].color, build_candidate_color_theme(2).background_color);
  m_window.prepare_preview(120, 400);
  EXPECT_EQ(m_window.m_current_dpi, 120);
  // The width passed in replaces the one the content would need. The padding is 6 x 120 / 96 =
  // 7.5, rounded up to 8.
  EXPECT_EQ(m_window.client_width(), 400);
  EXPECT_EQ(m_window.m_list_padding, 8);  // 6 at 120 dpi, rounded
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// What a display list shows: each operation's kind, text and place.
std::vector<std::tuple<int, std::u16string, int, int, int, int>> picture(const std::vector<TkxDrawOp>& ops) {
  // Colours and fonts are left out, so two pictures are equal when the kinds, texts and rectangles
  // agree in the same order.
  std::vector<std::tuple<int, std::u16string, int, int, int, int>> out;
  for (const TkxDrawOp& op : ops)
    out.emplace_back(op.kind, op.text, op.rect.left, op.rect.top, op.rect.right, op.rect.bottom);
  return out;
}

TEST_F(CandidateWindow, ARefreshOfAShownWindowDrawsItOnceWithItsLastContentAndPlace) {
  m_window.update_candidates(page_of({cand(u"你")}, u"ni"));
  m_window.show_at(100, 200, false, 0);
  ASSERT_TRUE(popup().m_visible);
  const std::size_t presents = popup().m_presents.size();
  const std::int32_t shows = popup().m_show_count;

  // The next key's refresh: new content, then the place.
  m_window.begin_refresh();
  // Between begin_refresh and end_refresh both calls are recorded but not drawn, so the new
  // content never appears at the old place.
  m_window.update_candidates(page_of({cand(u"你好"), cand(u"拟好")}));
  m_window.show_at(300, 200, false, 0);
  EXPECT_EQ(popup().m_presents.size(), presents) << "drawn before the refresh ended";
  m_window.end_refresh();
  // The refresh ends in a single present and a single show, which use the last content and the
  // last place.
  ASSERT_EQ(popup().m_presents.size(), presents + 1);
  EXPECT_EQ(popup().m_show_count, shows + 1);
  EXPECT_EQ(popup().m_presents.back().position.x, m_window.screen_rect().left);

  // The same steps without a refresh draw the same picture, step by step.
  TkxRecordingDrawingBackend plain_backend;
  TkxCandidateWindow plain(plain_backend);
  // The fixture clears its window's brand text; without the same step here the footers, and so the
  // pictures, would differ.
  plain.m_brand_text.clear();
  plain.update_candidates(page_of({cand(u"你")}, u"ni"));
  plain.show_at(100, 200, false, 0);
  plain.update_candidates(page_of({cand(u"你好"), cand(u"拟好")}));
  plain.show_at(300, 200, false, 0);
  const TkxRecordingPopup& plain_popup = *plain_backend.m_popups.at(0);
  // Shown, then the next key's content and its place: each drew the window.
  EXPECT_EQ(plain_popup.m_presents.size(), 3u);
  EXPECT_EQ(picture(plain_popup.m_presents.back().ops), picture(popup().m_presents.back().ops));
  EXPECT_EQ(plain_popup.m_presents.back().position, popup().m_presents.back().position);
}

TEST_F(CandidateWindow, AHiddenWindowShownInARefreshIsDrawnBeforeItShowsAndAHiddenOneStaysHidden) {
  m_window.begin_refresh();
  m_window.update_candidates(page_of({cand(u"你")}, u"ni"));
  m_window.show_at(100, 200, false, 0);
  // The popup has been made by now, though neither drawn nor visible. This is asserted first
  // because popup() throws when there is none.
  ASSERT_FALSE(m_backend.m_popups.empty());
  EXPECT_FALSE(popup().m_visible);
  EXPECT_TRUE(popup().m_presents.empty());
  m_window.end_refresh();
  EXPECT_TRUE(popup().m_visible);
  ASSERT_EQ(popup().m_presents.size(), 1u);
  EXPECT_EQ(m_window.shown_page().rows.size(), 1u);

  // A refresh that ends with the window hidden neither draws nor shows it.
  const std::size_t presents = popup().m_presents.size();
  const std::int32_t shows = popup().m_show_count;
  m_window.begin_refresh();
  m_window.update_candidates(page_of({cand(u"你好")}));
  m_window.show_at(100, 200, false, 0);
  m_window.hide_window();
  m_window.end_refresh();
  // hide_window is the last word within the refresh and wins over the earlier show_at, so
  // end_refresh has nothing to draw.
  EXPECT_FALSE(popup().m_visible);
  EXPECT_EQ(popup().m_presents.size(), presents);
  EXPECT_EQ(popup().m_show_count, shows);
}

TEST(CandidateWindowElision, TheMiddleGoesFirstAndAPairIsNeverSplit) {
  // The recording measurer: a Chinese character and the ellipsis are 16
  // wide, a surrogate pair 16 in all.
  TkxRecordingMeasurer measurer;
  const TkxFont font{u"Recording Sans", -16};
  // Of 80 pixels the ellipsis takes 16 and leaves four characters, two on each side. With 96 five
  // remain and the odd one goes to the head. A text that fits exactly stays whole, and the
  // ellipsis is returned even where 10 pixels cannot hold it. Pairs count as one character, so 64
  // leaves three of them.
  const struct {
    std::u16string text;
    std::int32_t width;
    std::u16string shown;
  } cases[] = {
      {u"你好", 32, u"你好"},
      {u"一二三四五六七八", 80, u"一二…七八"},
      {u"一二三四五六七八", 96, u"一二三…七八"},
      {u"\U00020000\U00020001\U00020002\U00020003\U00020004", 64, u"\U00020000\U00020001…\U00020004"},
      {u"一二三四五六七八", 10, u"…"},
  };
  for (const auto& c : cases) EXPECT_EQ(elide_middle(measurer, font, c.text, c.width), c.shown) << c.width;
}

TEST_F(CandidateWindow, ARowWiderThanItsScreenCutsItsLongestTextsAndTheWindowStaysOnTheScreen) {
  m_backend.m_work_area = {0, 0, 600, 800};
  const std::u16string forty = u"我们今天下午三点在学校门口见面然后一起去图书馆借书再去吃饭最后回家看电视休息一下";
  const std::u16string thirty = u"明天早上八点我们在公司楼下集合然后坐车去机场接客户回来开会议";
  // The expected texts below are cut out by position, so the lengths have to be right for those
  // offsets to mean the first and last five characters.
  ASSERT_EQ(forty.size(), 40u);
  ASSERT_EQ(thirty.size(), 30u);
  m_window.prepare_for_anchor({590, 100});
  m_window.update_candidates(page_of({cand(forty), cand(thirty), cand(u"我们"), cand(u"我")}, u"women"));
  m_window.show_at(590, 100, false, 0);

  const TkxRect shown = m_window.screen_rect();
  // The anchor lies 10 pixels from the right edge, so the window has to be narrowed and also moved
  // left to fit.
  EXPECT_LE(shown.width(), 600);
  EXPECT_GE(shown.left, 0);
  EXPECT_LE(shown.right, 600);
  // Both long texts keep their head and their tail, cut to one width; the
  // short ones stay whole.
  ASSERT_EQ(m_window.m_candidate_drawn_lines.size(), 4u);
  // Eleven characters make a text of 176 and a cell of 212. Two of these with cells of 68 and 52,
  // three gaps of 12, the paddings and the border come to 594. One more character in both long
  // texts would need 626, over the screen's 600.
  EXPECT_EQ(m_window.m_candidate_drawn_lines[0], forty.substr(0, 5) + u"…" + forty.substr(35));
  EXPECT_EQ(m_window.m_candidate_drawn_lines[1], thirty.substr(0, 5) + u"…" + thirty.substr(25));
  EXPECT_EQ(m_window.m_candidate_drawn_lines[2], u"我们");
  EXPECT_EQ(m_window.m_candidate_drawn_lines[3], u"我");
  std::vector<std::u16string> texts;
  for (const TkxDrawOp& op : last_paint())
    if (op.kind == dok_text) texts.push_back(op.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), m_window.m_candidate_drawn_lines[0]), texts.end());
  // The whole text must not be drawn anywhere, or it would run over the cells that follow.
  EXPECT_EQ(std::find(texts.begin(), texts.end(), forty), texts.end());
  // The last cell lies inside the window and takes its clicks; the page
  // read as text keeps the whole candidates.
  const std::size_t last = 3;
  const std::int32_t last_left =
      m_window.m_list_rect.left + m_window.m_list_padding + m_window.m_candidate_offsets[last];
  EXPECT_LE(last_left + m_window.m_candidate_widths[last], m_window.client_width() - 1);
  EXPECT_EQ(m_window.candidate_at_point({last_left + 2, m_window.m_list_rect.top + 2}), 3);
  // The shortening touches the drawn lines alone; the page as text is built from the full
  // candidates and their labels.
  EXPECT_EQ(m_window.shown_page().rows.at(0), u"1. " + forty);

  // On a wide screen again nothing is cut.
  m_backend.m_work_area = {0, 0, 1920, 1080};
  // No new content is given: show_at sees the wider work area and lays the rows out again from the
  // full texts, not from the shortened ones.
  m_window.show_at(590, 100, false, 0);
  EXPECT_EQ(m_window.m_candidate_drawn_lines[0], forty);
  EXPECT_GT(m_window.client_width(), 600);
}

TEST_F(CandidateWindow, AVerticalRowWiderThanItsScreenIsCutToTheScreen) {
  m_backend.m_work_area = {0, 0, 400, 800};
  m_window.apply_appearance(u"", 12, 0, true);
  // 40 characters need 640 pixels for the text alone, well over the 400 of the work area.
  const std::u16string long_text(40, u'好');
  m_window.prepare_for_anchor({10, 100});
  m_window.update_candidates(page_of({cand(long_text), cand(u"你好")}));
  m_window.show_at(10, 100, false, 0);
  // Vertical rows share the width of the widest, so one long text left whole would push the entire
  // window past the screen.
  EXPECT_LE(m_window.client_width(), 400);
  EXPECT_NE(m_window.m_candidate_drawn_lines[0].find(u'…'), std::u16string::npos);
  // Cutting is decided row by row: the short candidate fits and stays as it is.
  EXPECT_EQ(m_window.m_candidate_drawn_lines[1], u"你好");
  EXPECT_LE(m_window.screen_rect().right, 400);
}

}  // namespace
}  // namespace kx
