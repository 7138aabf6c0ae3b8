/*
 * Builds the preedit line and paints it with the flagged ranges in a second colour. The line keeps
 * the typed text first and appends the decoded reading, so span indices found in the typed text
 * stay usable. Painting turns spans into pixel rectangles through the text's cumulative widths,
 * then uses those same rectangles as excluded and as included clips.
 */
#include "candidate_window/kx_preedit_renderer.h"

#include <algorithm>

#include "common/kx_text.h"
#include "input/kx_shuangpin_decoder.h"

namespace kx {

namespace {

constexpr std::uint32_t kPreeditFlags = tf_left | tf_end_ellipsis;

// Extents are cumulative, so counting stops at the first one past the room: 8, 16, 24, 32, 40 with
// room 36 gives 4.
std::int32_t count_fitting(const std::vector<std::int32_t>& extents, std::int32_t room) {
  std::int32_t fit = 0;
  for (std::int32_t e : extents) {
    if (e > room) break;
    ++fit;
  }
  return fit;
}

}  // namespace

std::u16string preedit_line_text(const std::u16string& typed, TkxPinyinInputScheme scheme) {
  if (!is_shuangpin_scheme(scheme)) return typed;
  // The keys still being typed: the trailing run of letters, ';' and
  // apostrophes (chosen text may stand before them).
  std::size_t start = typed.size();
  while (start > 0) {
    const char16_t c = typed[start - 1];
    const bool key = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u';' || c == u'\'';
    if (!key) break;
    --start;
  }
  const std::u16string keys = typed.substr(start);
  const TkxShuangpinDecodeResult decoded = decode_shuangpin(scheme, keys);
  if (!decoded.valid || decoded.units.empty()) return typed;
  std::u16string reading;
  for (const TkxShuangpinDecodedUnit& unit : decoded.units) {
    if (!reading.empty()) reading.push_back(u'\'');
    reading += unit.pinyin;
  }
  // Capitals are folded first, so "NI" read as "ni" adds nothing.
  if (reading == ascii_lower(keys)) return typed;
  return typed + u"  " + reading;
}

TkxColor diagnostic_highlight_color(TkxColor background) {
  // The weights sum to 1000, so the threshold splits at a weighted brightness of 128; 0x192120
  // gives 30494 and takes the light red.
  const std::int32_t luma = color_red(background) * 299 + color_green(background) * 587 + color_blue(background) * 114;
  return luma > 127999 ? 0xB81E2A : 0xFF8F8F;
}

std::vector<TkxRect> preedit_span_rects(IkxTextMeasurer& measurer, const std::u16string& text, const TkxRect& rect,
                                        const TkxPinyinDiagnosticSpans& spans, const TkxFont& font) {
  std::vector<TkxRect> rects;
  if (text.empty() || rect.empty() || spans.empty()) return rects;
  const std::vector<std::int32_t> extents = measurer.partial_extents(font, text);
  std::int32_t fit = count_fitting(extents, rect.width());
  std::int32_t limit = rect.right;
  // The text will be cut, so the count is taken again beside the ellipsis and the limit pulled
  // back to the last whole character's edge, which keeps highlights off the dots.
  if (!extents.empty() && extents.back() > rect.width()) {
    const std::int32_t ellipsis = measurer.text_width(font, u"...");
    limit = std::max(rect.right - ellipsis, rect.left);
    fit = count_fitting(extents, limit - rect.left);
    if (fit == 0)
      limit = rect.left;
    else
      limit = std::min(limit, rect.left + extents[static_cast<std::size_t>(fit - 1)]);
  }
  for (const TkxPinyinDiagnosticSpan& span : spans) {
    const std::int32_t s = std::max(span.start_index, 0);
    // The end uses the unclamped start: start -3 with length 4 ends at 1, not 4.
    const std::int32_t t = std::min(span.start_index + span.length, fit);
    if (s >= t || s >= fit) continue;
    const std::int32_t left = rect.left + (s == 0 ? 0 : extents[static_cast<std::size_t>(s - 1)]);
    const std::int32_t right = std::min(limit, rect.left + extents[static_cast<std::size_t>(t - 1)]);
    const TkxRect r{left, rect.top, right, rect.bottom};
    if (!r.empty()) rects.push_back(r);
  }
  return rects;
}

void draw_preedit(IkxCanvas* canvas, const std::u16string& text, const TkxRect& rect,
                  const TkxPinyinDiagnosticSpans& spans, const TkxFont& font, TkxColor text_color,
                  TkxColor highlight_color) {
  if (!canvas || text.empty() || rect.empty()) return;
  const std::vector<TkxRect> rects = preedit_span_rects(*canvas, text, rect, spans, font);
  if (rects.empty()) {
    canvas->draw_text(text, rect, kPreeditFlags, font, text_color);
    return;
  }
  // The clip must be restored before the highlight pass, or the excluded rectangles would stay
  // blank.
  canvas->save_clip();
  canvas->exclude_clip(rects);
  canvas->draw_text(text, rect, kPreeditFlags, font, text_color);
  canvas->restore_clip();
  for (const TkxRect& r : rects) {
    canvas->save_clip();
    canvas->intersect_clip(r);
    canvas->draw_text(text, rect, kPreeditFlags, font, highlight_color);
    canvas->restore_clip();
  }
}

}  // namespace kx
