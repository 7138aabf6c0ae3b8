#pragma once
// Draws the preedit line: the typed text on one line with an end ellipsis,
// and the characters the pinyin diagnostics flagged in a warning colour,
// without moving a glyph or the ellipsis (the text is drawn twice under
// complementary clips).
#include <string>

#include "candidate_window/kx_pinyin_input_diagnostics.h"
#include "common/kx_types.h"
#include "platform/kx_drawing.h"

namespace kx {

void draw_preedit(IkxCanvas* canvas, const std::u16string& text, const TkxRect& rect,
                  const TkxPinyinDiagnosticSpans& spans, const TkxFont& font, TkxColor text_color,
                  TkxColor highlight_color);

// The preedit line for the typed text: the text itself, and with a
// double-pinyin scheme, after it, the syllables its trailing keys stand for
// ("nihk" -> "nihk  ni'hao"), since the key pairs alone are hard to read.
// The typed text comes first, unchanged, so diagnostic spans of it still
// mark the same characters. Keys that are no valid code add nothing.
std::u16string preedit_line_text(const std::u16string& typed, TkxPinyinInputScheme scheme);

// Dark red on a light background, light red on a dark one.
TkxColor diagnostic_highlight_color(TkxColor background);

// The rectangles draw_preedit highlights (exposed for its tests).
std::vector<TkxRect> preedit_span_rects(IkxTextMeasurer& measurer, const std::u16string& text, const TkxRect& rect,
                                        const TkxPinyinDiagnosticSpans& spans, const TkxFont& font);

}  // namespace kx
