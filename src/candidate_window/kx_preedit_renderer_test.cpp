#include "candidate_window/kx_preedit_renderer.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "platform/kx_recording_canvas.h"

namespace kx {
namespace {

// Every Latin letter is 8 pixels wide in this font; "..." is 24.
const TkxFont kFont{u"Recording Sans", -16};

class PreeditRenderer : public ::testing::Test {
 protected:
  TkxRecordingMeasurer m_measurer;
  TkxRecordingCanvas m_canvas{m_measurer, 400, 40};
};

TEST_F(PreeditRenderer, HighlightsFlaggedCharactersUnderComplementaryClips) {
  const TkxRect rect{10, 0, 210, 30};
  draw_preedit(&m_canvas, u"nihaoi", rect, {{5, 1, pdk_invalid}}, kFont, 0x627080, 0xB81E2A);
  const auto& ops = m_canvas.m_ops;
  ASSERT_EQ(ops.size(), 8u);
  EXPECT_EQ(ops[0].kind, dok_save_clip);
  EXPECT_EQ(ops[1].kind, dok_exclude_clip);
  EXPECT_EQ(ops[1].rects, (std::vector<TkxRect>{{50, 0, 58, 30}}));
  EXPECT_EQ(ops[2].kind, dok_text);
  EXPECT_EQ(ops[2].color, 0x627080u);
  EXPECT_EQ(ops[2].rect, rect);  // the whole text at the same place
  EXPECT_EQ(ops[3].kind, dok_restore_clip);
  EXPECT_EQ(ops[5].kind, dok_intersect_clip);
  EXPECT_EQ(ops[5].rect, (TkxRect{50, 0, 58, 30}));
  EXPECT_EQ(ops[6].color, 0xB81E2Au);
  EXPECT_EQ(ops[6].text, u"nihaoi");
  EXPECT_EQ(ops[6].rect, rect);
  EXPECT_TRUE(ops[6].flags & tf_end_ellipsis);
}

TEST_F(PreeditRenderer, WithoutSpansTheTextIsDrawnOnce) {
  draw_preedit(&m_canvas, u"nihao", {0, 0, 100, 30}, {}, kFont, 1, 2);
  ASSERT_EQ(m_canvas.m_ops.size(), 1u);
  EXPECT_EQ(m_canvas.m_ops[0].kind, dok_text);
  draw_preedit(&m_canvas, u"", {0, 0, 100, 30}, {{0, 1, pdk_invalid}}, kFont, 1, 2);
  draw_preedit(&m_canvas, u"ab", {0, 0, 0, 30}, {{0, 1, pdk_invalid}}, kFont, 1, 2);
  draw_preedit(nullptr, u"ab", {0, 0, 100, 30}, {{0, 1, pdk_invalid}}, kFont, 1, 2);
  EXPECT_EQ(m_canvas.m_ops.size(), 1u);
}

TEST_F(PreeditRenderer, SpanRectanglesStopAtTheEllipsis) {
  // 10 letters (80 px) in 60 px: the ellipsis takes 24, so 4 letters (32 px)
  // stay visible and the limit is their right edge.
  const TkxRect rect{0, 0, 60, 20};
  const std::u16string text = u"abcdefghij";
  EXPECT_EQ(preedit_span_rects(m_measurer, text, rect, {{2, 6, pdk_invalid}}, kFont),
            (std::vector<TkxRect>{{16, 0, 32, 20}}));
  // Beyond the fitting characters: nothing.
  EXPECT_TRUE(preedit_span_rects(m_measurer, text, rect, {{5, 2, pdk_invalid}}, kFont).empty());
  // A negative start counts from 0.
  EXPECT_EQ(preedit_span_rects(m_measurer, text, rect, {{-3, 4, pdk_invalid}}, kFont),
            (std::vector<TkxRect>{{0, 0, 8, 20}}));
  // Nothing fits beside the ellipsis: nothing is highlighted.
  EXPECT_TRUE(preedit_span_rects(m_measurer, text, {0, 0, 20, 20}, {{0, 2, pdk_invalid}}, kFont).empty());
}

TEST(PreeditHighlight, DarkRedOnLightSchemesLightRedOnDarkOnes) {
  for (TkxColor light : {0xFCFDFFu, 0xF8F5EEu, 0xEBF4EFu, 0xE7F3F9u})
    EXPECT_EQ(diagnostic_highlight_color(light), 0xB81E2Au);
  for (TkxColor dark : {0x192120u, 0x1A2238u}) EXPECT_EQ(diagnostic_highlight_color(dark), 0xFF8F8Fu);
}

TEST(PreeditLineText, DoublePinyinKeysAreFollowedByTheSyllablesTheyStandFor) {
  const struct {
    const char16_t* typed;
    TkxPinyinInputScheme scheme;
    const char16_t* line;
  } cases[] = {
      {u"nihc", pis_xiaohe_shuangpin, u"nihc  ni'hao"},
      {u"vsgo", pis_xiaohe_shuangpin, u"vsgo  zhong'guo"},
      {u"NIHC", pis_xiaohe_shuangpin, u"NIHC  ni'hao"},
      // A lone last key stands for its initial.
      {u"nihcv", pis_xiaohe_shuangpin, u"nihcv  ni'hao'zh"},
      // Chosen text before the keys stays as it is.
      {u"你hc", pis_xiaohe_shuangpin, u"你hc  hao"},
      {u"nihk", pis_microsoft_shuangpin, u"nihk  ni'hao"},
      // Nothing to add: keys that spell the pinyin already, full pinyin,
      // an unknown key pair, no keys at all.
      {u"ni", pis_xiaohe_shuangpin, u"ni"},
      {u"nihao", pis_full_pinyin, u"nihao"},
      {u"nifv", pis_xiaohe_shuangpin, u"nifv"},
      {u"你好", pis_xiaohe_shuangpin, u"你好"},
      {u"", pis_xiaohe_shuangpin, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preedit_line_text(c.typed, c.scheme), c.line) << u8(c.typed) << " " << int(c.scheme);
}

}  // namespace
}  // namespace kx
