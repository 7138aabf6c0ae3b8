/*
 * Turns the candidates of an input method into a popup image, places it on the screen and answers
 * clicks on it. update_candidates flattens the listed pages into parallel vectors that share one
 * index, layout measures them into widths, offsets and rectangles, and paint and the hit tests
 * read that same geometry. A change of font, colours or DPI goes through apply_dpi, then layout,
 * then invalidate, because each step uses the results of the one before. Between begin_refresh and
 * end_refresh, drawing and showing are put off so that several changes give one picture.
 */
#include "candidate_window/kx_candidate_window.h"

#include <algorithm>

#include "candidate_window/kx_dpi_scale.h"
#include "candidate_window/kx_preedit_renderer.h"
#include "candidate_window/kx_version_info.h"
#include "common/kx_custom_phrases.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"

namespace kx {

namespace {

constexpr std::uint32_t kCellText = tf_left;
// Where the monitor cannot be told.
constexpr TkxRect kFallbackWorkArea{0, 0, 1920, 1080};
// A font the configuration may name by an old alias.
constexpr std::u16string_view kWenKaiAlias = u"闇為箿鏂囨シ";
constexpr std::u16string_view kWenKai = u"LXGW WenKai";

bool is_latin_letter_or_apostrophe(char16_t c) { return is_ascii_letter(c) || c == u'\''; }

// Converts without a range check, so callers must keep i at 0 or above.
std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

}  // namespace

// Searches for the largest number of characters that can stay around the ellipsis. Text that fits
// comes back unchanged. When nothing fits, the result is the ellipsis alone, which may itself be
// wider than max_width.
std::u16string elide_middle(IkxTextMeasurer& measurer, const TkxFont& font, const std::u16string& text,
                            std::int32_t max_width) {
  if (measurer.text_width(font, text) <= max_width) return text;
  // Where each character starts; a surrogate pair is one character.
  std::vector<std::size_t> starts;
  // A low surrogate right after a high one is no start of its own; an unpaired surrogate counts as
  // a character.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF))
      starts.push_back(i);
  const std::size_t count = starts.size();
  // k characters kept: the head takes the odd one.
  const auto cut = [&](std::size_t k) {
    // For "abcdef" and k = 3 the head is 2 and the tail 1, which gives "ab…f".
    const std::size_t head = (k + 1) / 2, tail = k / 2;
    const std::size_t head_end = head < count ? starts[head] : text.size();
    const std::size_t tail_start = tail == 0 ? text.size() : starts[count - tail];
    return text.substr(0, head_end) + u"…" + text.substr(tail_start);
  };
  // The whole text is known not to fit, so at most count - 1 characters stay. Empty text is
  // handled apart because count - 1 would wrap around.
  std::size_t low = 0, high = count == 0 ? 0 : count - 1;
  while (low < high) {
    // The middle is rounded up. With low = 3 and high = 4 it is 4, so either branch ends the loop;
    // rounded down it would stay at 3 forever.
    const std::size_t mid = low + (high - low + 1) / 2;
    if (measurer.text_width(font, cut(mid)) <= max_width)
      low = mid;
    else
      high = mid - 1;
  }
  return cut(low);
}

// ---- row classification ----

bool TkxCandidateWindow::is_partial_candidate(const TkxCandidate& candidate) {
  // A comment that is not blank is enough to make a candidate partial, whatever its text looks
  // like.
  if (!trim_view(candidate.comment).empty()) return true;
  const std::u16string text = trim(candidate.text);
  std::size_t letters = 0;
  while (letters < text.size() && is_ascii_letter(text[text.size() - 1 - letters])) ++letters;
  // Letters at the end count only when something else precedes them: "你hao" has 3 letters in 4
  // characters and is partial, "hello" is letters throughout and is not.
  return letters > 0 && letters < text.size();
}

// Decides which candidates get a remove button. A partial candidate is refused even when it comes
// from the user source.
bool TkxCandidateWindow::is_removable_user_candidate(const TkxCandidate& candidate) {
  return candidate.source == cs_user && !trim_view(candidate.text).empty() && !is_partial_candidate(candidate);
}

// A comment made of letters and apostrophes, such as "ni'hao", is left out of the line, although
// it still makes the candidate partial. Other comments follow the text after two spaces.
std::u16string TkxCandidateWindow::candidate_line_text(const TkxCandidate& candidate) {
  const std::u16string comment = trim(candidate.comment);
  if (comment.empty() || std::all_of(comment.begin(), comment.end(), is_latin_letter_or_apostrophe))
    return candidate.text;
  return candidate.text + u"  " + comment;
}

// Picks an outline that keeps the brand text readable on either kind of background: white on light
// ones, a third of each channel on dark ones. For 0x192120 the luma is 30494 / 1000 = 30, so the
// outline is 0x080B0A.
TkxColor brand_outline_color(TkxColor background) {
  const std::int32_t luma =
      (color_red(background) * 299 + color_green(background) * 587 + color_blue(background) * 114) / 1000;
  if (luma >= 128) return 0xFFFFFF;
  return make_color(color_red(background) / 3u, color_green(background) / 3u, color_blue(background) / 3u);
}

// ---- construction and appearance ----

TkxCandidateWindow::TkxCandidateWindow(IkxDrawingBackend& backend) : m_backend(backend) {
  // The fonts and colours start with scheme 0 at 96 DPI, so they are usable before
  // apply_appearance or apply_dpi has run.
  const std::u16string family = backend.measurer().default_family();
  m_color_theme = build_candidate_color_theme(0);
  m_border_color = m_color_theme.border_color;
  m_form_color = m_color_theme.background_color;
  m_list_font = {family, font_height_for_dpi(12, 96)};
  m_weight_font = {family, font_height_for_dpi(10, 96)};
  m_brand_font = {family, font_height_for_dpi(8, 96)};
  m_preedit_font = {family, font_height_for_dpi(12, 96)};
  m_list_font_color = m_color_theme.text_color;
  m_weight_font_color = m_color_theme.weight_text_color;
  m_brand_font_color = m_color_theme.muted_text_color;
  m_preedit_font_color = m_color_theme.muted_text_color;
  m_selected_index = 0;
  // A blank version sets no brand text; layout and paint then drop the gap beside the icon too.
  const std::u16string version = trim(program_version_text());
  if (!version.empty()) m_brand_text = u"(v" + version + u")";
}

// Returns null for a size of 0 or less, a missing or empty brand image, or an image that cannot be
// made, so callers must expect no picture. The parameters fit the call build_brand_bitmap makes
// through m_brand_mark_source.
std::unique_ptr<IkxImage> brand_mark_at_size(IkxDrawingBackend& backend, std::int32_t size) {
  if (size <= 0) return nullptr;
  std::unique_ptr<IkxImage> mark = backend.load_brand_image(bi_brand_mark);
  if (!mark || mark->width() <= 0 || mark->height() <= 0) return nullptr;
  std::unique_ptr<IkxImage> image = backend.make_image(size, size);
  if (!image) return nullptr;
  // Cleared first so that pixels the mark does not cover stay transparent.
  image->canvas().clear_transparent();
  image->canvas().draw_image(*mark, {0, 0, size, size});
  return image;
}

TkxCandidateWindow::~TkxCandidateWindow() = default;

// Always ends with a usable family: a blank name or one that is not installed gives the measurer's
// default.
std::u16string TkxCandidateWindow::resolve_candidate_font(const std::u16string& name) {
  IkxTextMeasurer& measurer = m_backend.measurer();
  const std::u16string trimmed = trim(name);
  if (trimmed.empty()) return measurer.default_family();
  // The alias is replaced only when the real family is installed; otherwise it goes on to the next
  // test like any other name.
  if (same_text_ascii_ci(trimmed, kWenKaiAlias) && measurer.font_installed(kWenKai)) return std::u16string(kWenKai);
  if (measurer.font_installed(trimmed)) return trimmed;
  return measurer.default_family();
}

// Takes the user's appearance settings, brings them into range and rebuilds whatever depends on
// them.
void TkxCandidateWindow::apply_appearance(const std::u16string& font_name, std::int32_t font_size,
                                          std::int32_t color_scheme, bool vertical) {
  const std::u16string family = resolve_candidate_font(font_name);
  const std::int32_t scheme = clamp_color_scheme(color_scheme);
  const TkxCandidateColorTheme theme = build_candidate_color_theme(scheme);
  // Sizes outside 7..18 are pulled to the nearer end, so 30 becomes 18.
  const std::int32_t size = std::clamp(font_size, 7, 18);
  // Unchanged settings end here, which spares a new layout and a repaint when the caller repeats
  // itself. The comparison uses the resolved family and the clamped numbers, so two different
  // requests with the same outcome count as unchanged.
  if (same_text_ascii_ci(m_list_font.family, family) && m_base_list_font_size == size && m_vertical == vertical &&
      m_color_scheme == scheme && m_form_color == theme.background_color && m_border_color == theme.border_color &&
      m_list_font_color == theme.text_color && m_weight_font_color == theme.weight_text_color &&
      m_brand_font_color == theme.muted_text_color)
    return;
  m_vertical = vertical;
  m_color_scheme = scheme;
  m_color_theme = theme;
  m_border_color = theme.border_color;
  m_form_color = theme.background_color;
  m_base_list_font_size = size;
  m_base_preedit_font_size = size;
  // The weight text is two sizes smaller but at least 6: 12 gives 10, and 7 gives 6 rather than 5.
  m_base_weight_font_size = std::max(size - 2, 6);
  m_list_font.family = family;
  m_weight_font.family = family;
  m_preedit_font.family = family;
  m_list_font_color = theme.text_color;
  m_weight_font_color = theme.weight_text_color;
  m_brand_font_color = theme.muted_text_color;
  m_preedit_font_color = theme.muted_text_color;
  // apply_dpi derives the font heights from the base sizes stored above, and layout measures with
  // those heights, so this order must stay.
  apply_dpi(effective_dpi(m_current_dpi));
  layout();
  invalidate();
}

// Scales from the unscaled base values each time, so moving back and forth between monitors does
// not pile up rounding errors. It neither lays out nor repaints; callers do that. A DPI of 0 or
// less changes nothing.
void TkxCandidateWindow::apply_dpi(std::int32_t dpi) {
  if (dpi <= 0) return;
  m_current_dpi = dpi;
  m_list_font.height = font_height_for_dpi(m_base_list_font_size, dpi);
  m_weight_font.height = font_height_for_dpi(m_base_weight_font_size, dpi);
  m_preedit_font.height = font_height_for_dpi(m_base_preedit_font_size, dpi);
  m_brand_font.height = font_height_for_dpi(8, dpi);
  // A first value only: layout raises it when the measured text needs more room.
  m_list_item_height = scale_for_dpi(m_base_item_height, dpi);
  m_item_gap = scale_for_dpi(m_base_item_gap, dpi);
  m_list_padding = scale_for_dpi(m_base_list_padding, dpi);
  m_brand_icon_size = scale_for_dpi(18, dpi);
  // Must follow the icon size, which decides how large the bitmap is made.
  build_brand_bitmap();
  m_weight_gap = scale_for_dpi(m_base_weight_gap, dpi);
  m_remove_button_size = scale_for_dpi(m_base_remove_button_size, dpi);
  m_remove_button_gap = scale_for_dpi(m_base_remove_button_gap, dpi);
  // At least 2 pixels, so that the clickable area stays larger than the drawn button at low DPI.
  m_remove_hit_padding = std::max(scale_for_dpi(m_base_remove_hit_padding, dpi), 2);
}

// The old bitmap goes first, so without a source or a positive size no picture of a former size is
// left behind.
void TkxCandidateWindow::build_brand_bitmap() {
  m_brand_bitmap.reset();
  if (m_brand_icon_size <= 0 || !m_brand_mark_source) return;
  m_brand_bitmap = m_brand_mark_source(m_backend, m_brand_icon_size);
}

// Sets the width a preview must at least have. It is stored before layout, which reads it; 0 or a
// negative width turns the minimum off.
void TkxCandidateWindow::prepare_preview(std::int32_t dpi, std::int32_t minimum_client_width) {
  m_preview_minimum_client_width = std::max(minimum_client_width, 0);
  apply_dpi(effective_dpi(dpi));
  if (has_content()) layout();
  invalidate();
}

void TkxCandidateWindow::set_debug_context(const std::u16string& text, TkxLeftContextSource source,
                                           bool document_reported) {
  // m_debug_context_set lets the first call through even when its values equal those the fields
  // began with.
  if (m_debug_context_set && m_debug_context_text == text && m_debug_context_source == source &&
      m_debug_context_reported == document_reported)
    return;
  m_debug_context_text = text;
  m_debug_context_source = source;
  m_debug_context_reported = document_reported;
  m_debug_context_set = true;
  // A repaint is enough: layout does not use the debug context, so the window keeps its size.
  if (visible() && m_debug_mode) invalidate();
}

// ---- content ----

void TkxCandidateWindow::update_candidates(const TkxCandidateWindowContent& content) {
  // Handed back with a click in handle_mouse, so that the receiver can tell which content was
  // clicked.
  m_generation = content.generation;
  m_candidate_selection_keys = content.selection_keys;
  // The remembered left edge holds while the user pages through one input. This test must run
  // before m_preedit_text is overwritten further down, or a changed preedit would never be
  // noticed.
  if (content.preedit_text != m_preedit_text || content.pages.size() < 2) m_horizontal_placement.clear();
  m_active_page_index = content.page_index;
  m_debug_mode = content.debug_mode;

  m_one_key_completion_text = trim(content.one_key_completion.text);
  m_one_key_completion_source = content.one_key_completion.source;
  if (m_one_key_completion_source == okcs_custom_phrase)
    m_one_key_completion_text = custom_phrase_display_text(m_one_key_completion_text);
  m_one_key_completion_key = normalize_one_key_completion_key(content.one_key_completion_key);

  // The rows: pages listed (or the plain page), each candidate in order.
  struct TkxListedPage {
    std::int32_t page_index;
    const TkxCandidateList* candidates;
  };
  // The entries point into content and are used only during this call; the candidates themselves
  // are copied into rows.
  std::vector<TkxListedPage> listed;
  // At most three pages are listed, and content without pages counts as one row.
  m_row_count = content.pages.empty() ? 1 : std::min<std::int32_t>(static_cast<std::int32_t>(content.pages.size()), 3);
  if (content.pages.empty()) {
    listed.push_back({content.page_index, &content.candidates});
  } else if (m_vertical && m_row_count > 1) {
    // A vertical list has room for one page: the current one, or the first when the current one is
    // not among those looked at.
    const TkxCandidatePage* chosen = &content.pages.front();
    for (std::int32_t r = 0; r < m_row_count; ++r)
      if (content.pages[at(r)].page_index == content.page_index) {
        chosen = &content.pages[at(r)];
        break;
      }
    listed.push_back({chosen->page_index, &chosen->candidates});
    m_row_count = 1;
  } else {
    for (std::int32_t r = 0; r < m_row_count; ++r)
      listed.push_back({content.pages[at(r)].page_index, &content.pages[at(r)].candidates});
  }

  std::vector<TkxCandidate> rows;
  m_candidate_rows.clear();
  m_candidate_pages.clear();
  m_candidate_slots.clear();
  // Stands for "not found yet" until the loops below settle it.
  m_selected_index = -1;
  // The raw input leads the list only when page 0 is listed first. It shares the visual row of
  // that page.
  const bool raw_row = !content.raw_input_text.empty() && listed.front().page_index == 0;
  if (raw_row) {
    TkxCandidate raw;
    raw.text = content.raw_input_text;
    raw.source = cs_rule;
    rows.push_back(raw);
    m_candidate_rows.push_back(0);
    m_candidate_pages.push_back(0);
    // Slot -1 marks the raw input: it gets no selection label and no code hint, and a click
    // reports -1.
    m_candidate_slots.push_back(-1);
    if (content.raw_input_selected) m_selected_index = 0;
  }
  for (std::size_t r = 0; r < listed.size(); ++r) {
    const TkxCandidateList& page = *listed[r].candidates;
    const bool active = listed[r].page_index == content.page_index;
    const std::int32_t count = static_cast<std::int32_t>(page.size());
    // Brings the selection into the page: index 9 on a page of 5 gives slot 4. An empty page gives
    // -1, which matches no j.
    const std::int32_t selected_slot = std::min(std::max(content.selected_index, 0), count - 1);
    for (std::int32_t j = 0; j < count; ++j) {
      // A selected raw input was recorded above and must not be overwritten by a candidate.
      if (active && j == selected_slot && !(raw_row && content.raw_input_selected))
        m_selected_index = static_cast<std::int32_t>(rows.size());
      rows.push_back(page[at(j)]);
      m_candidate_rows.push_back(static_cast<std::int32_t>(r));
      m_candidate_pages.push_back(listed[r].page_index);
      m_candidate_slots.push_back(j);
    }
  }
  // Reached when the current page is not listed or has no candidates. The first entry carrying its
  // page number is taken, which may be the raw input on page 0; with none, the index stays -1.
  if (m_selected_index < 0) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (m_candidate_pages[i] == content.page_index) {
        m_selected_index = static_cast<std::int32_t>(i);
        break;
      }
  }
  const std::int32_t n = static_cast<std::int32_t>(rows.size());
  if (m_vertical) {
    // In a vertical list each candidate has a visual row of its own, so m_row_count now counts
    // candidates, not pages. Code that means several pages must also test m_vertical, as paint and
    // show_at do.
    for (std::int32_t i = 0; i < n; ++i) m_candidate_rows[at(i)] = i;
    m_row_count = std::max(n, 1);
  }
  m_show_weight_row = content.debug_mode && n > 0;

  // The vectors get the same length here, so one index is valid in each of them, and assign wipes
  // what the last content left.
  m_candidate_lines.assign(at(n), {});
  m_candidate_drawn_lines.assign(at(n), {});
  m_candidate_suffixes.assign(at(n), {});
  m_candidate_weight_lines.assign(at(n), {});
  m_candidate_sources.assign(at(n), cs_rule);
  m_candidate_display_kinds.assign(at(n), cdk_default);
  m_candidate_is_user.assign(at(n), false);
  m_candidate_show_weight.assign(at(n), false);
  m_candidate_widths.assign(at(n), 0);
  m_candidate_number_widths.assign(at(n), 0);
  m_candidate_offsets.assign(at(n), 0);
  m_remove_button_rects.assign(at(n), {});
  for (std::int32_t i = 0; i < n; ++i) {
    const TkxCandidate& c = rows[at(i)];
    const bool partial = is_partial_candidate(c);
    // A partial candidate loses its source, so it is not drawn in the user colour.
    m_candidate_sources[at(i)] = partial ? cs_rule : c.source;
    m_candidate_display_kinds[at(i)] = c.display_kind;
    m_candidate_is_user[at(i)] = is_removable_user_candidate(c);
    m_candidate_show_weight[at(i)] = content.debug_mode && c.has_dict_weight;
    if (m_candidate_show_weight[at(i)]) m_candidate_weight_lines[at(i)] = int_to_text(c.dict_weight);
    // candidate_line_text hides a comment of plain letters; for cs_wubi the suffix shows it after
    // all. Otherwise only the first candidate of page 0 can get a code hint, and only when it is
    // not partial.
    if (c.source == cs_wubi)
      m_candidate_suffixes[at(i)] = trim(c.comment);
    else if (m_candidate_pages[at(i)] == 0 && m_candidate_slots[at(i)] == 0 && !partial && content.code_hint)
      m_candidate_suffixes[at(i)] = content.code_hint(c.text);
    m_candidate_lines[at(i)] = candidate_line_text(c);
  }

  m_preedit_spans = m_preedit_diagnostics.check(content.preedit_text, content.pinyin_scheme,
                                                content.quick_input_active || !content.raw_input_text.empty());
  m_preedit_text = content.preedit_text;
  m_preedit_line = preedit_line_text(m_preedit_text, content.pinyin_scheme);
  m_show_preedit_text = !m_preedit_text.empty();

  if (has_content()) {
    // Below 1 no DPI has been applied yet. layout needs scaled sizes, so 96 serves until an anchor
    // or the popup reports another.
    if (m_current_dpi < 1) {
      ensure_popup();
      apply_dpi(96);
    }
    layout();
    invalidate();
  } else {
    hide_window();
  }
}

// Empty for the raw input and for slots beyond the selection keys. With the keys "12345", slot 1
// gives "2. ".
std::u16string TkxCandidateWindow::candidate_selection_label(std::int32_t i) const {
  if (i < 0 || i >= static_cast<std::int32_t>(m_candidate_slots.size())) return {};
  const std::int32_t slot = m_candidate_slots[at(i)];
  if (slot < 0 || slot >= static_cast<std::int32_t>(m_candidate_selection_keys.size())) return {};
  return std::u16string(1, m_candidate_selection_keys[at(slot)]) + u". ";
}

// Joins the full line and its suffix, not the line shortened for drawing.
std::u16string TkxCandidateWindow::shown_candidate_text(std::int32_t i) const {
  if (i < 0 || i >= static_cast<std::int32_t>(m_candidate_lines.size())) return {};
  if (m_candidate_suffixes[at(i)].empty()) return m_candidate_lines[at(i)];
  return m_candidate_lines[at(i)] + u" " + m_candidate_suffixes[at(i)];
}

// Describes the window as text. Labels go to the active page only, just as paint draws them, while
// row_pages tells which page each row came from.
TkxShownCandidatePage TkxCandidateWindow::shown_page() const {
  TkxShownCandidatePage page;
  page.visible = visible();
  page.page_index = m_active_page_index;
  page.selected_row = m_selected_index;
  page.preedit_text = m_preedit_line;
  page.one_key_completion = m_one_key_completion_text;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(m_candidate_lines.size()); ++i) {
    const bool active = m_candidate_pages[at(i)] == m_active_page_index;
    page.rows.push_back((active ? candidate_selection_label(i) : std::u16string()) + shown_candidate_text(i));
    page.row_pages.push_back(m_candidate_pages[at(i)]);
  }
  return page;
}

// ---- layout ----

TkxFont TkxCandidateWindow::select_list_font(IkxTextMeasurer& measurer, std::u16string_view text) const {
  // One missing glyph moves the whole text to the default family, at the same height. Measuring
  // and drawing must both ask here, or the widths would not match what is drawn.
  if (text.empty() || measurer.has_glyphs(m_list_font, text)) return m_list_font;
  return {measurer.default_family(), m_list_font.height};
}

// Sizes the window from the inside out: candidate cells first, then the footer and the preedit
// line, which may widen the content, then the limit of the screen. The rectangles are stacked from
// top to bottom last, when the width is final.
void TkxCandidateWindow::layout() {
  if (!has_content()) return;
  IkxTextMeasurer& m = m_backend.measurer();
  const std::int32_t dpi = m_current_dpi;
  // The sample mixes a tall letter, a descender and a Chinese character, so the height covers both
  // scripts.
  const std::int32_t h = m.text_height(select_list_font(m, u"Hg国"), u"Hg国");
  const std::int32_t wh = m.text_height(m_weight_font, u"Hg国");
  // Vertical room around the text, growing with the font: sizes up to 10 give 4 before scaling, 12
  // gives 8.
  const std::int32_t v = std::max(scale_for_dpi(std::max(m_base_list_font_size - 10, 0) * 2 + 4, dpi), 4);
  m_list_item_height = std::max(scale_for_dpi(m_base_item_height, dpi), h + v);
  // With weights shown, each cell holds two lines of text, whether or not it has a weight itself.
  if (m_show_weight_row) m_list_item_height = std::max(m_list_item_height, h + m_weight_gap + wh + v);

  const std::int32_t n = static_cast<std::int32_t>(m_candidate_lines.size());
  const std::int32_t p = m_list_padding;
  // Starts from the full lines again, so a text shortened for a narrow screen returns when there
  // is more room.
  m_candidate_drawn_lines = m_candidate_lines;
  std::int32_t widest = measure_rows(m);
  // A row wider than the screen gives up the middle of its longest texts.
  const std::int32_t row_budget = m_max_client_width > 0 ? m_max_client_width - 2 - 2 * p : 0;
  // Without a known screen width the budget is 0 and nothing is shortened.
  if (row_budget > 0 && widest > row_budget) widest = fit_rows(m, row_budget);
  if (n > 0) widest = std::max(widest, scale_for_dpi(120, dpi));
  // Vertical cells share one width and begin at the left edge.
  if (m_vertical) {
    for (std::int32_t i = 0; i < n; ++i) {
      m_candidate_offsets[at(i)] = 0;
      m_candidate_widths[at(i)] = widest;
    }
  }
  std::int32_t content_width = 2 * p + widest;
  const std::int32_t footer_height = std::max(m_list_item_height, h + v) + 1;

  // The width the footer needs. The gaps here must match those paint leaves, or the texts would be
  // cut although there is room.
  std::int32_t footer =
      (has_brand_image() ? m_brand_icon_size + (m_brand_text.empty() ? 0 : scale_for_dpi(6, dpi)) : 0) +
      m.text_width(m_brand_font, m_brand_text) + 2;
  if (!m_one_key_completion_text.empty()) {
    const std::u16string key_label = m_one_key_completion_key == ock_backtick ? u"`" : u"Tab";
    footer += m.text_width(m_weight_font, key_label) + 2 * p + scale_for_dpi(8, dpi) +
              m.text_width(select_list_font(m, m_one_key_completion_text), m_one_key_completion_text) +
              scale_for_dpi(12, dpi);
    // A custom phrase may be very long, so it cannot widen the window beyond this; paint ends the
    // text in an ellipsis.
    if (m_one_key_completion_source == okcs_custom_phrase) footer = std::min(footer, scale_for_dpi(600, dpi));
  } else {
    footer += 2 * p;
  }
  content_width = std::max(content_width, footer);
  // The minimum counts the frame, one pixel on each side, while content_width does not.
  if (m_preview_minimum_client_width > 0) content_width = std::max(content_width, m_preview_minimum_client_width - 2);
  std::int32_t preedit_height = 0;
  if (m_show_preedit_text) {
    content_width =
        std::max(content_width, std::max(scale_for_dpi(16, dpi), 8) + m.text_width(m_preedit_font, m_preedit_line));
    preedit_height = m.text_height(m_preedit_font, u"Hg") + std::max(scale_for_dpi(8, dpi), 4);
  }
  // Nothing makes the window wider than its screen: the preedit line and
  // the completion end in an ellipsis where they are cut.
  if (m_max_client_width > 2) content_width = std::min(content_width, m_max_client_width - 2);
  const std::int32_t list_height = n > 0 ? m_list_item_height * m_row_count : 0;
  // Adds the frame of one pixel on each side; the rectangles below start at 1 for the same reason.
  m_client_width = content_width + 2;
  m_client_height = preedit_height + list_height + footer_height + 2;
  const std::int32_t inner_width = m_client_width - 2;
  // The footer or preedit may have made the window wider than the cells, so these grow to fill the
  // list.
  if (m_vertical)
    for (std::int32_t i = 0; i < n; ++i)
      m_candidate_widths[at(i)] = std::max(m_candidate_widths[at(i)], inner_width - 2 * p);

  std::int32_t top = 1;
  // Cleared first: a part that is not shown keeps an empty rectangle, which makes paint skip the
  // preedit and candidate_at_point find nothing.
  m_preedit_rect = {};
  m_list_rect = {};
  if (m_show_preedit_text) {
    m_preedit_rect = {1, top, 1 + inner_width, top + preedit_height};
    top += preedit_height;
  }
  if (list_height > 0) {
    m_list_rect = {1, top, 1 + inner_width, top + list_height};
    top += list_height;
  }
  m_one_key_completion_rect = {1, top, 1 + inner_width, top + footer_height};
  // Needs the list rectangle and the final cell widths, so it runs after both.
  update_remove_button_rects();
  m_layout_dpi = m_current_dpi;
  m_layout_list_font_height = m_list_font.height;
  m_layout_max_client_width = m_max_client_width;
}

// Places the cells of each visual row side by side and returns the furthest right edge. It
// measures the drawn lines, so after fit_rows it gives the shortened widths.
std::int32_t TkxCandidateWindow::measure_rows(IkxTextMeasurer& m) {
  const std::int32_t dpi = m_current_dpi;
  const std::int32_t p = m_list_padding;
  std::int32_t widest = 0;
  for (std::size_t i = 0; i < m_candidate_lines.size(); ++i) {
    const TkxFont font = select_list_font(m, m_candidate_lines[i]);
    // Measured for inactive pages too, where no label is drawn: their texts then start as far in
    // as those of the active page.
    m_candidate_number_widths[i] = m.text_width(font, candidate_selection_label(static_cast<std::int32_t>(i)));
    std::int32_t content = m_candidate_number_widths[i] + m.text_width(font, m_candidate_drawn_lines[i]);
    if (!m_candidate_suffixes[i].empty()) {
      const TkxFont suffix_font = select_list_font(m, m_candidate_suffixes[i]);
      content += scale_for_dpi(5, dpi) + m.text_width(suffix_font, m_candidate_suffixes[i]);
    }
    if (m_candidate_show_weight[i])
      content = std::max(content, m.text_width(m_weight_font, m_candidate_weight_lines[i]));
    // With content 100, gap 4, button 14 and p = 6 the cell is 136 wide: text at 6..106, button at
    // 116..130, and 6 free on the right. paint and candidate_at_point subtract the same parts
    // again.
    m_candidate_widths[i] =
        m_candidate_is_user[i] ? content + m_remove_button_gap + m_remove_button_size + 3 * p : content + 2 * p;
    // Relies on candidates of one visual row being neighbours, which is how update_candidates
    // lists them.
    const bool first_in_row = i == 0 || m_candidate_rows[i - 1] != m_candidate_rows[i];
    m_candidate_offsets[i] = first_in_row ? 0 : m_candidate_offsets[i - 1] + m_candidate_widths[i - 1] + m_item_gap;
    widest = std::max(widest, m_candidate_offsets[i] + m_candidate_widths[i]);
  }
  return widest;
}

// Shortens the longest texts of each row that is too wide, using one common limit per row. Texts
// of 50, 200 and 300 with 340 available get the limit 145: the first stays whole and the other two
// shrink to it.
std::int32_t TkxCandidateWindow::fit_rows(IkxTextMeasurer& m, std::int32_t budget) {
  const std::size_t n = m_candidate_lines.size();
  std::vector<std::int32_t> text_widths(n);
  for (std::size_t i = 0; i < n; ++i)
    text_widths[i] = m.text_width(select_list_font(m, m_candidate_lines[i]), m_candidate_lines[i]);
  // The narrowest a cut text gets: two characters, the ellipsis and one more.
  const std::int32_t floor = m.text_width(select_list_font(m, u"国国…国"), u"国国…国");
  // Each pass handles one visual row, the run first..last of equal row numbers.
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first;
    while (last + 1 < n && m_candidate_rows[last + 1] == m_candidate_rows[first]) ++last;
    // The row's width when no text is wider than cap.
    const auto row_width = [&](std::int32_t cap) {
      std::int32_t width = 0;
      // The cell width minus its text is what cannot shrink: label, suffix, button and padding.
      for (std::size_t i = first; i <= last; ++i)
        width += m_candidate_widths[i] - text_widths[i] + std::min(text_widths[i], cap) + (i > first ? m_item_gap : 0);
      return width;
    };
    const std::int32_t longest = *std::max_element(text_widths.begin() + static_cast<std::ptrdiff_t>(first),
                                                   text_widths.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // If even the floor is too wide, the search ends at the floor and the row stays over budget;
    // layout then limits the window itself.
    if (row_width(longest) > budget) {
      std::int32_t low = floor, high = longest;  // the widest cap that fits, at least floor
      while (low < high) {
        const std::int32_t mid = low + (high - low + 1) / 2;
        if (row_width(mid) <= budget)
          low = mid;
        else
          high = mid - 1;
      }
      for (std::size_t i = first; i <= last; ++i) {
        if (text_widths[i] <= low) continue;
        const TkxFont font = select_list_font(m, m_candidate_lines[i]);
        // Cuts the full line rather than an already shortened one, with the font it is measured
        // and drawn in.
        m_candidate_drawn_lines[i] = elide_middle(m, font, m_candidate_lines[i], low);
      }
    }
    first = last + 1;
  }
  // The cells after a shortened one move left, so widths and offsets are worked out again.
  return measure_rows(m);
}

// Gives each removable candidate its button rectangle, centred in the height of the row. The
// others keep an empty rectangle, which paint and the hit test skip.
void TkxCandidateWindow::update_remove_button_rects() {
  const std::size_t n = m_candidate_lines.size();
  m_remove_button_rects.assign(n, {});
  for (std::size_t i = 0; i < n; ++i) {
    // Only the active page gets buttons, because the remove callback receives a slot without a
    // page.
    if (!m_candidate_is_user[i] || m_candidate_pages[i] != m_active_page_index) continue;
    const std::int32_t right = m_list_rect.left + m_candidate_offsets[i] + m_candidate_widths[i];
    const std::int32_t top =
        m_list_rect.top + m_candidate_rows[i] * m_list_item_height + (m_list_item_height - m_remove_button_size) / 2;
    m_remove_button_rects[i] = {right - m_remove_button_size, top, right, top + m_remove_button_size};
  }
}

// ---- painting ----

TkxColor TkxCandidateWindow::candidate_text_color(std::int32_t row) const {
  // The user source goes before the display kind when both apply.
  if (m_candidate_sources[at(row)] == cs_user) return m_color_theme.user_text_color;
  if (m_candidate_display_kinds[at(row)] == cdk_lm_compound) return m_color_theme.lm_compound_text_color;
  return m_color_theme.text_color;
}

// Must follow the same order of tests as candidate_text_color, or a candidate would change its
// meaning in colour when selected.
TkxColor TkxCandidateWindow::selected_candidate_text_color(std::int32_t row) const {
  if (m_candidate_sources[at(row)] == cs_user) return m_color_theme.selected_user_text_color;
  if (m_candidate_display_kinds[at(row)] == cdk_lm_compound) return m_color_theme.selected_lm_compound_text_color;
  return m_color_theme.selected_text_color;
}

// Draws the text eight times, shifted by one pixel in each direction, and then once in place. The
// real text must come last, since the shifted copies overlap it. Both sides of the rectangle move
// together, so right-aligned text shifts as well.
void TkxCandidateWindow::draw_outlined_text(IkxCanvas& canvas, std::u16string_view text, const TkxRect& rect,
                                            std::uint32_t flags, const TkxFont& font, TkxColor outline,
                                            TkxColor color) {
  static constexpr std::int32_t kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& o : kOffsets)
    canvas.draw_text(text, {rect.left + o[0], rect.top + o[1], rect.right + o[0], rect.bottom + o[1]}, flags, font,
                     outline);
  canvas.draw_text(text, rect, flags, font, color);
}

void TkxCandidateWindow::draw_remove_button(IkxCanvas& canvas, const TkxRect& r, bool selected) {
  const std::int32_t corner = std::max(scale_for_dpi(4, m_current_dpi), 2);
  canvas.round_rect(r, corner, selected ? 0xFFEDEE : 0xFAFAFA, selected ? 0xE57373 : 0xCFD8DC);
  // The cross stays a third of the width away from each edge: a button of 15 gives 5.
  const std::int32_t k = std::max(r.width() / 3, 2);
  const TkxColor cross = selected ? 0xB71C1C : 0x88929C;
  canvas.line(r.left + k, r.top + k, r.right - k, r.bottom - k, cross);
  canvas.line(r.right - k, r.top + k, r.left + k, r.bottom - k, cross);
}

// Writes the context at the right end of rect with its label to the left of it. rect is a copy
// because it shrinks on the way.
void TkxCandidateWindow::draw_debug_context(IkxCanvas& canvas, TkxRect rect) {
  std::u16string label;
  switch (m_debug_context_source) {
    case lcs_segment: label = u"已选"; break;
    case lcs_document: label = u"文档"; break;
    case lcs_session: label = u"上屏"; break;
    // Tells an empty context that was reported from one that could not be read.
    default: label = m_debug_context_reported ? u"上文为空" : u"未读到上文"; break;
  }
  std::u16string text = m_debug_context_text;
  // Control characters such as line breaks become spaces, which keeps the context on one line.
  for (char16_t& c : text)
    if (c < 0x20) c = u' ';
  const std::int32_t blank = canvas.text_width(m_weight_font, u" ");
  const std::int32_t room = rect.width() - canvas.text_width(m_weight_font, label) - blank;
  // Without room for the label and a space nothing is drawn.
  if (room < 0) return;
  std::u16string shown = text;
  std::size_t cut = 0;
  // Drops characters from the front, so the end of the context stays visible: "abcdef" may become
  // "…def". The inner loop steps over low surrogates, so that a pair is never split.
  while (!shown.empty() && canvas.text_width(m_weight_font, shown) > room) {
    ++cut;
    while (cut < text.size() && text[cut] >= 0xDC00 && text[cut] <= 0xDFFF) ++cut;
    shown = cut >= text.size() ? std::u16string() : u"…" + text.substr(cut);
  }
  if (!shown.empty()) {
    canvas.draw_text(shown, rect, tf_right, m_weight_font, m_color_theme.weight_text_color);
    rect.right -= canvas.text_width(m_weight_font, shown) + blank;
  }
  canvas.draw_text(label, rect, tf_right, m_weight_font, m_color_theme.muted_text_color);
}

// Draws the background and frame, the preedit line, the footer and then the cells, all from the
// rectangles layout made. Later parts lie over earlier ones, so the order counts.
void TkxCandidateWindow::paint(IkxCanvas& canvas) {
  canvas.fill_rect({0, 0, canvas.width(), canvas.height()}, m_form_color);
  canvas.frame_rect({0, 0, m_client_width, m_client_height}, m_border_color);
  if (layout_is_stale()) layout();
  const std::int32_t dpi = m_current_dpi;
  const std::int32_t p = m_list_padding;

  if (!m_preedit_text.empty() && !m_preedit_rect.empty()) {
    // The same 8 on each side that layout reserves as 16 in the content width.
    const std::int32_t inset = scale_for_dpi(8, dpi);
    const TkxRect r{m_preedit_rect.left + inset, m_preedit_rect.top, m_preedit_rect.right - inset,
                    m_preedit_rect.bottom};
    draw_preedit(&canvas, m_preedit_line, r, m_preedit_spans, m_preedit_font, m_preedit_font_color,
                 diagnostic_highlight_color(m_color_theme.background_color));
  }

  const TkxRect& footer = m_one_key_completion_rect;
  if (!footer.empty()) {
    const std::int32_t icon = has_brand_image() ? m_brand_icon_size : 0;
    const std::int32_t icon_gap = has_brand_image() && !m_brand_text.empty() ? scale_for_dpi(6, dpi) : 0;
    const std::int32_t brand_text_width = canvas.text_width(m_brand_font, m_brand_text);
    TkxRect brand{0, footer.top, footer.right - p - 1, footer.bottom};
    // The brand is placed from the right edge leftwards, which leaves the rest of the footer to
    // the completion.
    brand.left = brand.right - icon - icon_gap - brand_text_width;
    // In debug mode the context takes the place of the brand, so the two are never drawn together.
    const bool debug = m_debug_mode && m_debug_context_set;
    if (!m_one_key_completion_text.empty() || debug)
      canvas.line(footer.left + p, footer.top, footer.right - p, footer.top, m_border_color);
    std::int32_t free_left = footer.left + p;
    if (!m_one_key_completion_text.empty()) {
      const std::u16string key_label = m_one_key_completion_key == ock_backtick ? u"`" : u"Tab";
      const std::int32_t key_width = canvas.text_width(m_weight_font, key_label);
      const TkxRect key_rect{footer.left + p, footer.top, footer.left + p + key_width, footer.bottom};
      canvas.draw_text(key_label, key_rect, kCellText, m_weight_font, m_color_theme.muted_text_color);
      const TkxRect text_rect{key_rect.right + scale_for_dpi(8, dpi), footer.top, brand.left - scale_for_dpi(12, dpi),
                              footer.bottom};
      const TkxFont font = select_list_font(canvas, m_one_key_completion_text);
      canvas.draw_text(m_one_key_completion_text, text_rect, kCellText | tf_end_ellipsis, font,
                       m_color_theme.completion_text_color(m_one_key_completion_source));
      // The debug context may begin a gap after the completion ends. The text width is limited to
      // its rectangle because a longer text is cut there.
      free_left = text_rect.left + scale_for_dpi(12, dpi) +
                  std::min(canvas.text_width(font, m_one_key_completion_text), text_rect.width());
    }
    if (debug) {
      draw_debug_context(canvas, {free_left, footer.top, footer.right - p - 1, footer.bottom});
    } else {
      std::int32_t text_left = brand.left;
      if (has_brand_image()) {
        const std::int32_t top = footer.top + (footer.height() - icon) / 2;
        canvas.draw_image(*m_brand_bitmap, {brand.left, top, brand.left + icon, top + icon});
        text_left += icon + icon_gap;
      }
      if (!m_brand_text.empty())
        draw_outlined_text(canvas, m_brand_text, {text_left, brand.top, brand.right, brand.bottom}, tf_right,
                           m_brand_font, brand_outline_color(m_form_color), m_color_theme.muted_text_color);
    }
  }

  const std::int32_t n = static_cast<std::int32_t>(m_candidate_lines.size());
  if (n == 0) return;
  const std::int32_t ih = m_list_item_height;
  const std::int32_t th = canvas.text_height(select_list_font(canvas, u"Hg"), u"Hg");
  const std::int32_t wh = canvas.text_height(m_weight_font, u"Hg");
  // The height of what a cell holds, used below to centre it in the row.
  const std::int32_t ch = m_show_weight_row ? th + m_weight_gap + wh : th;
  // -1 equals no row number, so without a marked row the cells are filled with the window colour.
  std::int32_t active_row = -1;
  // One row needs no marking, and in a vertical list the rows are single candidates, not pages.
  if (m_row_count > 1 && !m_vertical && m_selected_index >= 0 && m_selected_index < n) {
    active_row = m_candidate_rows[at(m_selected_index)];
    const std::int32_t top = m_list_rect.top + active_row * ih;
    canvas.fill_rect({m_list_rect.left, top, m_list_rect.right, top + ih}, m_color_theme.active_row_background_color);
    const std::int32_t w = scale_for_dpi(2, dpi);
    const std::int32_t bar = std::min(th, ih - scale_for_dpi(8, dpi));
    const std::int32_t x = m_list_rect.left + scale_for_dpi(1, dpi);
    const std::int32_t y = top + (ih - bar) / 2;
    canvas.round_rect({x, y, x + w, y + bar}, w, m_color_theme.active_row_indicator_color,
                      m_color_theme.active_row_indicator_color);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t left = m_list_rect.left + p + m_candidate_offsets[at(i)];
    const std::int32_t right = left + m_candidate_widths[at(i)];
    // The content of a removable candidate ends before its button, with the gap and one padding
    // left free.
    const std::int32_t content_right =
        m_candidate_is_user[at(i)] ? std::max(left, right - m_remove_button_size - m_remove_button_gap - p) : right;
    const std::int32_t top = m_list_rect.top + m_candidate_rows[at(i)] * ih;
    const bool selected = i == m_selected_index;
    TkxColor color = 0;
    if (selected) {
      canvas.round_rect({left, top + 1, right, top + ih - 1}, scale_for_dpi(6, dpi),
                        m_color_theme.selected_background_color, m_color_theme.selected_border_color);
      color = selected_candidate_text_color(i);
    } else {
      // Filled in the colour of its row; the window colour would punch holes into the marked row.
      canvas.fill_rect({left, top, content_right, top + ih}, m_candidate_rows[at(i)] == active_row
                                                                 ? m_color_theme.active_row_background_color
                                                                 : m_form_color);
      color = candidate_text_color(i);
    }
    const std::int32_t text_left = left + p;
    // In a cell too narrow for padding the text uses the space up to content_right.
    const std::int32_t text_right = text_left < content_right - p ? content_right - p : content_right;
    const std::int32_t text_top = ch < ih ? top + (ih - ch) / 2 : top + 1;
    const TkxRect text_rect{text_left, text_top, text_right, text_top + th};
    // Chosen by the full line, as in measure_rows, so the ellipsis in a shortened line cannot
    // change the font.
    const TkxFont font = select_list_font(canvas, m_candidate_lines[at(i)]);
    const std::int32_t label_width = m_candidate_number_widths[at(i)];
    const std::u16string& line = m_candidate_drawn_lines[at(i)];
    // Inactive pages show no label, but their text still starts after its width, which keeps the
    // columns in line.
    if (m_candidate_pages[at(i)] == m_active_page_index && label_width > 0)
      canvas.draw_text(candidate_selection_label(i),
                       {text_left, text_rect.top, text_left + label_width, text_rect.bottom}, kCellText, font, color);
    canvas.draw_text(line, {text_left + label_width, text_rect.top, text_right, text_rect.bottom}, kCellText, font,
                     color);
    if (!m_candidate_suffixes[at(i)].empty()) {
      // Repeats the gap measure_rows counted between line and suffix; change both together.
      const std::int32_t suffix_left = text_left + label_width + canvas.text_width(font, line) + scale_for_dpi(5, dpi);
      canvas.draw_text(m_candidate_suffixes[at(i)], {suffix_left, text_rect.top, text_right, text_rect.bottom},
                       kCellText, select_list_font(canvas, m_candidate_suffixes[at(i)]),
                       selected ? m_color_theme.selected_weight_text_color : m_color_theme.muted_text_color);
    }
    if (m_candidate_show_weight[at(i)]) {
      const std::int32_t weight_top = text_rect.top + th + m_weight_gap;
      canvas.draw_text(m_candidate_weight_lines[at(i)],
                       {text_left + scale_for_dpi(2, dpi), weight_top, text_right, weight_top + wh}, kCellText,
                       m_weight_font, selected ? m_color_theme.selected_weight_text_color : m_weight_font_color);
    }
    // Drawn after the cell's background, which for a selected candidate covers the button's place.
    if (!m_remove_button_rects[at(i)].empty()) draw_remove_button(canvas, m_remove_button_rects[at(i)], selected);
  }
}

std::unique_ptr<IkxImage> TkxCandidateWindow::render() {
  // The image takes the window's size: a DPI adopted since the last layout
  // (prepare_for_anchor) resizes the window before it is drawn, not while.
  if (has_content() && layout_is_stale()) layout();
  if (m_client_width <= 0 || m_client_height <= 0) return nullptr;
  // May be null as well; present then leaves the popup as it is.
  std::unique_ptr<IkxImage> image = m_backend.make_image(m_client_width, m_client_height);
  if (image) paint(image->canvas());
  return image;
}

// ---- the popup ----

bool TkxCandidateWindow::ensure_popup() {
  // Made on first need, and tried again on the next call if it failed. The handlers keep this, so
  // the popup must not outlive the window object.
  if (!m_popup) {
    m_popup = m_backend.make_popup(pk_candidates);
    if (m_popup) {
      m_popup->m_on_mouse = [this](const TkxMouseEvent& event) { handle_mouse(event); };
      m_popup->m_on_dpi_change = [this](std::int32_t dpi) { handle_dpi_change(dpi); };
    }
  }
  return m_popup != nullptr;
}

bool TkxCandidateWindow::visible() const { return m_popup && m_popup->visible(); }

TkxRect TkxCandidateWindow::screen_rect() const {
  return {m_position.x, m_position.y, m_position.x + m_client_width, m_position.y + m_client_height};
}

// Draws the window and hands the picture to the popup without showing it. During a refresh it only
// notes that a picture is due.
void TkxCandidateWindow::present() {
  if (m_refresh_depth > 0) {
    m_present_pending = true;
    return;
  }
  if (!ensure_popup()) return;
  std::unique_ptr<IkxImage> image = render();
  if (image) m_popup->present(*image, m_position, 255);
}

void TkxCandidateWindow::invalidate() {
  // A window that is about to be shown counts too: it is not visible yet, but its picture has to
  // be current.
  if (visible() || m_show_pending) present();
}

void TkxCandidateWindow::begin_refresh() { ++m_refresh_depth; }

void TkxCandidateWindow::end_refresh() {
  // Calls may be nested and only the outermost one goes on. A surplus end_refresh is ignored
  // instead of driving the depth below 0.
  if (m_refresh_depth <= 0 || --m_refresh_depth > 0) return;
  const bool draw = m_present_pending, show = m_show_pending;
  m_present_pending = m_show_pending = false;
  // The depth is 0 by now, so present really draws. It runs before show so that the popup does not
  // appear with an old picture.
  if (draw) present();
  if (show && m_popup) m_popup->show();
}

// Adopts the DPI and the screen width of the monitor at the anchor. It does not lay out; the next
// layout uses both values.
void TkxCandidateWindow::prepare_for_anchor(TkxPoint anchor) {
  ensure_popup();
  const std::int32_t dpi = effective_dpi(m_backend.dpi_at(anchor));
  if (dpi != m_current_dpi) apply_dpi(dpi);
  TkxRect work;
  if (!m_backend.work_area_at(anchor, work)) work = kFallbackWorkArea;
  // Limits the width in layout; a work area of negative width counts as 0, which means no limit.
  m_max_client_width = std::max(work.width(), 0);
}

void TkxCandidateWindow::handle_dpi_change(std::int32_t dpi) {
  // Without a usable value the monitor under the window is asked.
  if (dpi <= 0) dpi = m_backend.dpi_at(m_position);
  dpi = effective_dpi(dpi);
  if (dpi == m_current_dpi) return;
  apply_dpi(dpi);
  if (has_content()) layout();
  invalidate();
}

void TkxCandidateWindow::hide_window() {
  m_horizontal_placement.clear();
  // Both notes are dropped, or end_refresh would bring back a window hidden during the refresh.
  m_present_pending = m_show_pending = false;
  if (m_popup) m_popup->hide();
}

// Fixes the size for the monitor first, then the position, then draws and shows. The size has to
// come first because flipping and clamping depend on it.
void TkxCandidateWindow::show_at(std::int32_t x, std::int32_t y, bool prefer_above, std::int32_t clearance,
                                 std::int32_t line_rise) {
  ensure_popup();
  prepare_for_anchor({x, y});
  if ((layout_is_stale() && has_content()) || m_client_width <= 0) layout();
  TkxRect work;
  if (!m_backend.work_area_at({x, y}, work)) work = kFallbackWorkArea;
  const std::int32_t width = m_client_width;
  const std::int32_t height = m_client_height;
  const std::int32_t gap = scale_for_dpi(4, m_current_dpi);
  std::int32_t top = candidate_window_top(y, height, gap, clearance, work, prefer_above, line_rise);
  TkxForegroundWindow foreground;
  const bool has_foreground = m_foreground_source && m_foreground_source(foreground);
  // Only several pages side by side keep the remembered left edge; a vertical list follows the
  // anchor.
  const bool multi_row = m_row_count >= 2 && !m_vertical;
  std::int32_t left = m_horizontal_placement.resolve_left(multi_row, {x, y}, width, m_current_dpi, work,
                                                          has_foreground ? foreground.handle : 0,
                                                          has_foreground ? foreground.rect : TkxRect{});
  // The window must not cover a shell window. The places above, below, left and right of it are
  // tried in this order, and the first that fits the work area wins; if none does, the position
  // stays.
  if (has_foreground && foreground.shell_host && !foreground.rect.empty()) {
    const TkxRect& s = foreground.rect;
    if (rects_intersect({left, top, left + width, top + height}, s)) {
      auto clamp_top = [&] { top = std::max(std::min(top, work.bottom - height), work.top); };
      // With a shell window from 500 to 800, height 80 and gap 4, the top becomes 500 - 80 - 4 =
      // 416.
      if (s.top - height - gap >= work.top) {
        top = s.top - height - gap;
      } else if (s.bottom + gap + height <= work.bottom) {
        top = s.bottom + gap;
      } else if (s.left - width - gap >= work.left) {
        left = s.left - width - gap;
        // A move to the side keeps the top, so it has to be brought into the work area here.
        clamp_top();
      } else if (s.right + gap + width <= work.right) {
        left = s.right + gap;
        clamp_top();
      }
    }
  }
  // Replaces what resolve_left stored, so that paging starts from the moved position and does not
  // jump back.
  m_horizontal_placement.left = left;
  m_position = {left, top};
  present();
  // Inside a refresh present has only left a note, so showing must wait for end_refresh too.
  if (m_refresh_depth > 0)
    m_show_pending = true;
  else if (m_popup)
    m_popup->show();
}

// ---- the mouse ----

std::int32_t TkxCandidateWindow::remove_button_at_point(TkxPoint p) const {
  for (std::size_t i = 0; i < m_remove_button_rects.size(); ++i) {
    const TkxRect& r = m_remove_button_rects[i];
    // The clickable area reaches a little beyond the drawn button. Where two such areas meet, the
    // first candidate wins.
    if (!r.empty() && r.inflated(m_remove_hit_padding).contains(p)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t TkxCandidateWindow::candidate_at_point(TkxPoint p) const {
  if (p.y < m_list_rect.top || p.y >= m_list_rect.bottom || m_list_item_height <= 0) return -1;
  // With the list top at 31 and rows of 30, y = 95 gives 64 / 30 = 2, the third row.
  const std::int32_t visual_row = (p.y - m_list_rect.top) / m_list_item_height;
  for (std::size_t i = 0; i < m_candidate_lines.size(); ++i) {
    const std::int32_t left = m_list_rect.left + m_list_padding + m_candidate_offsets[i];
    std::int32_t right = left + m_candidate_widths[i];
    // The strip with the remove button belongs to no candidate, so a near miss does not commit
    // one.
    if (m_candidate_is_user[i]) right -= m_remove_button_size + m_remove_button_gap + m_list_padding;
    if (left >= right) continue;
    if (p.x >= left && p.x < right && m_candidate_rows[i] == visual_row) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// A remove button acts on the press, a candidate on the release. The right button only opens the
// context menu, when released.
void TkxCandidateWindow::handle_mouse(const TkxMouseEvent& event) {
  if (event.button == mb_right) {
    if (event.action == ma_release && m_on_context_menu) m_on_context_menu();
    return;
  }
  if (event.action == ma_press) {
    const std::int32_t button = remove_button_at_point(event.point);
    if (button >= 0) {
      if (m_on_remove_user_candidate) m_on_remove_user_candidate(m_candidate_slots[at(button)]);
      // Removing may change the rows under the pointer, and the release that follows must not pick
      // whatever lies there now.
      m_swallow_next_button_up = true;
      return;
    }
    // Clears a mark whose release never arrived, so that it cannot swallow this click.
    m_swallow_next_button_up = false;
    return;
  }
  if (m_swallow_next_button_up) {
    m_swallow_next_button_up = false;
    return;
  }
  // A press that began elsewhere can still end on a button, and this removes as well.
  const std::int32_t button = remove_button_at_point(event.point);
  if (button >= 0) {
    if (m_on_remove_user_candidate) m_on_remove_user_candidate(m_candidate_slots[at(button)]);
    return;
  }
  const std::int32_t row = candidate_at_point(event.point);
  if (row < 0 || !m_on_prepare_candidate) return;
  // Selection, repaint and space key follow only when the receiver reports ccr_prepared; with
  // another answer the window stays as it was.
  if (m_on_prepare_candidate(m_candidate_pages[at(row)], m_candidate_slots[at(row)], m_generation) == ccr_prepared) {
    m_selected_index = row;
    invalidate();
    m_backend.send_space_key();
  }
}

}  // namespace kx
