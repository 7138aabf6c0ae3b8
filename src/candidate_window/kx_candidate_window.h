#pragma once
// The candidate window: the page of one session drawn near the caret, with
// the preedit line, the candidate rows (one page, or up to three in the
// expanded view), and the footer with the one-key completion and the brand.
// It never takes the focus. All of it runs on the main thread.
//
// The window measures and draws through a drawing backend (platform/
// kx_drawing.h): the Qt one on a desktop, the recording one in tests and
// without a display. Its fields are public for the owner's text page and
// for tests; only the window writes them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "candidate_window/kx_candidate_paging.h"
#include "candidate_window/kx_candidate_theme.h"
#include "candidate_window/kx_candidate_window_types.h"
#include "candidate_window/kx_pinyin_input_diagnostics.h"
#include "platform/kx_drawing.h"

namespace kx {

// The window the user types into, as far as the desktop tells: its identity
// and rectangle, and whether it belongs to a shell host (start menu, search
// pane) that the candidate window must not cover.
struct TkxForegroundWindow {
  std::uintptr_t handle = 0;
  TkxRect rect;
  bool shell_host = false;
};
using TkxForegroundSource = std::function<bool(TkxForegroundWindow&)>;

class TkxCandidateWindow {
 public:
  explicit TkxCandidateWindow(IkxDrawingBackend& backend);
  ~TkxCandidateWindow();
  TkxCandidateWindow(const TkxCandidateWindow&) = delete;
  TkxCandidateWindow& operator=(const TkxCandidateWindow&) = delete;

  // Replaces the content and lays the window out; hides it when there are
  // no rows and no completion.
  void update_candidates(const TkxCandidateWindowContent& content);
  // Places the window for the anchor (screen pixels) and shows it without
  // activating it.
  // line_rise: how far above y the caret line starts (see
  // candidate_window_top).
  void show_at(std::int32_t x, std::int32_t y, bool prefer_above, std::int32_t clearance, std::int32_t line_rise = 0);
  // Forgets the remembered left edge and hides the window.
  void hide_window();
  // Adopts the DPI of the monitor at the anchor.
  void prepare_for_anchor(TkxPoint anchor);
  void apply_appearance(const std::u16string& font_name, std::int32_t font_size, std::int32_t color_scheme,
                        bool vertical);
  // Settings preview: a fixed DPI and a minimum client width.
  void prepare_preview(std::int32_t dpi, std::int32_t minimum_client_width);
  void set_debug_context(const std::u16string& text, TkxLeftContextSource source, bool document_reported);
  // One refresh of the window in several steps (its context line, its
  // content, its place): between begin_refresh and end_refresh the window is
  // drawn and shown once, at the end, instead of at every step. Nests.
  void begin_refresh();
  void end_refresh();

  // The row's selection key and ". ", or empty.
  std::u16string candidate_selection_label(std::int32_t candidate_index) const;
  // The row's line text, then a blank and its suffix when it has one.
  std::u16string shown_candidate_text(std::int32_t candidate_index) const;

  // The content shown (or laid out, while hidden) as text.
  TkxShownCandidatePage shown_page() const;

  // The mouse input of the popup (window pixels).
  void handle_mouse(const TkxMouseEvent& event);
  // The window's screen changed its DPI (0: unknown, read again at the
  // window's place): the metrics follow, a new layout when there is
  // content, and the window is drawn again.
  void handle_dpi_change(std::int32_t dpi);
  // The row under the point, or -1.
  std::int32_t candidate_at_point(TkxPoint p) const;
  // The remove button under the point (its row), or -1.
  std::int32_t remove_button_at_point(TkxPoint p) const;

  // A partial row: a comment, or Latin letters after other text.
  static bool is_partial_candidate(const TkxCandidate& candidate);
  static bool is_removable_user_candidate(const TkxCandidate& candidate);
  // The text, and two blanks and the comment when the comment holds anything
  // but Latin letters and apostrophes.
  static std::u16string candidate_line_text(const TkxCandidate& candidate);

  void layout();
  void paint(IkxCanvas& canvas);
  // Paints into a new image of the client size (none before the first layout).
  std::unique_ptr<IkxImage> render();

  bool visible() const;
  // The window's popup once it is made (nullptr before).
  IkxPopupWindow* popup_window() const { return m_popup.get(); }
  std::int32_t client_width() const { return m_client_width; }
  std::int32_t client_height() const { return m_client_height; }
  // Where the window is (or was last) on screen.
  TkxRect screen_rect() const;
  bool has_popup() const { return m_popup != nullptr; }
  IkxPopupWindow* popup() { return m_popup.get(); }

  // Events, assigned by the owner.
  TkxRemoveUserCandidateEvent m_on_remove_user_candidate;
  TkxPrepareCandidateEvent m_on_prepare_candidate;
  TkxContextMenuEvent m_on_context_menu;
  // The desktop's foreground window; none by default.
  TkxForegroundSource m_foreground_source;
  // The brand mark, asked for at each DPI (brand_mark_at_size on a desktop);
  // none by default.
  std::function<std::unique_ptr<IkxImage>(IkxDrawingBackend&, std::int32_t size)> m_brand_mark_source;

  // ---- the state (read by the owner and by tests) ----
  std::vector<std::u16string> m_candidate_lines;
  // Per row, the line text as drawn: the line, or, in a row wider than the
  // screen, the line with its middle given up for an ellipsis.
  std::vector<std::u16string> m_candidate_drawn_lines;
  std::vector<std::u16string> m_candidate_suffixes;
  std::vector<std::u16string> m_candidate_weight_lines;
  std::vector<TkxCandidateSource> m_candidate_sources;
  std::vector<TkxCandidateDisplayKind> m_candidate_display_kinds;
  std::vector<bool> m_candidate_is_user;
  std::vector<bool> m_candidate_show_weight;
  std::vector<std::int32_t> m_candidate_widths;
  std::vector<std::int32_t> m_candidate_number_widths;
  std::vector<std::int32_t> m_candidate_offsets;
  std::vector<std::int32_t> m_candidate_rows;
  std::vector<std::int32_t> m_candidate_pages;
  std::vector<std::int32_t> m_candidate_slots;
  std::u16string m_candidate_selection_keys;
  std::int32_t m_row_count = 1;
  bool m_vertical = false;
  std::int32_t m_active_page_index = 0;
  TkxCandidateHorizontalPlacement m_horizontal_placement;
  std::uint64_t m_generation = 0;
  std::vector<TkxRect> m_remove_button_rects;
  std::int32_t m_selected_index = 0;
  TkxFont m_list_font;
  TkxFont m_weight_font;
  TkxFont m_brand_font;
  TkxFont m_preedit_font;
  TkxColor m_list_font_color = 0;
  TkxColor m_weight_font_color = 0;
  TkxColor m_brand_font_color = 0;
  TkxColor m_preedit_font_color = 0;
  std::unique_ptr<IkxImage> m_brand_bitmap;
  std::u16string m_brand_text;
  std::u16string m_preedit_text;
  // What the preedit line shows for it (preedit_line_text).
  std::u16string m_preedit_line;
  TkxPinyinInputDiagnostics m_preedit_diagnostics;
  TkxPinyinDiagnosticSpans m_preedit_spans;
  TkxColor m_form_color = 0;
  TkxColor m_border_color = 0;
  std::int32_t m_color_scheme = 0;
  TkxCandidateColorTheme m_color_theme;
  bool m_debug_mode = false;
  bool m_show_weight_row = false;
  std::int32_t m_base_item_height = 20;
  std::int32_t m_base_list_font_size = 12;
  std::int32_t m_base_weight_font_size = 10;
  std::int32_t m_base_weight_gap = 1;
  std::int32_t m_base_preedit_font_size = 12;
  std::int32_t m_base_item_gap = 12;
  std::int32_t m_item_gap = 12;
  std::int32_t m_base_list_padding = 6;
  std::int32_t m_brand_icon_size = 18;
  std::int32_t m_current_dpi = 0;
  std::int32_t m_layout_dpi = 0;
  std::int32_t m_layout_list_font_height = 0;
  std::int32_t m_preview_minimum_client_width = 0;
  // The widest the window may be: the width of the work area at its last
  // anchor; 0 (a preview) for no bound.
  std::int32_t m_max_client_width = 0;
  std::int32_t m_layout_max_client_width = 0;
  std::int32_t m_list_item_height = 20;
  TkxRect m_list_rect;
  TkxRect m_one_key_completion_rect;
  std::u16string m_one_key_completion_text;
  TkxOneKeyCompletionSource m_one_key_completion_source = okcs_none;
  TkxOneKeyCompletionKey m_one_key_completion_key = ock_tab;
  bool m_debug_context_set = false;
  std::u16string m_debug_context_text;
  TkxLeftContextSource m_debug_context_source = lcs_none;
  bool m_debug_context_reported = false;
  TkxRect m_preedit_rect;
  std::int32_t m_list_padding = 6;
  bool m_show_preedit_text = false;
  std::int32_t m_base_remove_button_size = 14;
  std::int32_t m_base_remove_button_gap = 5;
  std::int32_t m_remove_button_size = 14;
  std::int32_t m_remove_button_gap = 5;
  std::int32_t m_base_remove_hit_padding = 8;
  std::int32_t m_remove_hit_padding = 8;
  std::int32_t m_weight_gap = 1;
  bool m_swallow_next_button_up = false;

 private:
  void apply_dpi(std::int32_t dpi);
  // The DPI, the list font or the width bound changed since the last layout.
  bool layout_is_stale() const {
    return m_layout_dpi != m_current_dpi || m_list_font.height != m_layout_list_font_height ||
           m_layout_max_client_width != m_max_client_width;
  }
  // Measures every row's cell (label, drawn line, suffix, weight) and places
  // the cells of each visual row; the widest row end.
  std::int32_t measure_rows(IkxTextMeasurer& measurer);
  // Cuts the longest lines of each visual row wider than budget, all to one
  // width, just enough for the row to fit; the widest row end after.
  std::int32_t fit_rows(IkxTextMeasurer& measurer, std::int32_t budget);
  void build_brand_bitmap();
  void update_remove_button_rects();
  bool has_content() const { return !m_candidate_lines.empty() || !m_one_key_completion_text.empty(); }
  bool ensure_popup();
  void invalidate();
  void present();
  std::u16string resolve_candidate_font(const std::u16string& name);
  // The list font, or the default family at its height when it lacks a
  // glyph of the text.
  TkxFont select_list_font(IkxTextMeasurer& measurer, std::u16string_view text) const;
  TkxColor candidate_text_color(std::int32_t row) const;
  TkxColor selected_candidate_text_color(std::int32_t row) const;
  void draw_outlined_text(IkxCanvas& canvas, std::u16string_view text, const TkxRect& rect, std::uint32_t flags,
                          const TkxFont& font, TkxColor outline, TkxColor color);
  void draw_remove_button(IkxCanvas& canvas, const TkxRect& rect, bool selected);
  void draw_debug_context(IkxCanvas& canvas, TkxRect rect);
  bool has_brand_image() const { return m_brand_bitmap != nullptr; }

  IkxDrawingBackend& m_backend;
  std::unique_ptr<IkxPopupWindow> m_popup;
  std::int32_t m_client_width = 0;
  std::int32_t m_client_height = 0;
  TkxPoint m_position;
  // Inside a refresh: how deep, and whether it drew or showed the window.
  std::int32_t m_refresh_depth = 0;
  bool m_present_pending = false;
  bool m_show_pending = false;
};

// The backend's brand mark scaled into a transparent size x size image; none
// when the backend has no mark.
std::unique_ptr<IkxImage> brand_mark_at_size(IkxDrawingBackend& backend, std::int32_t size);

// The text, or, when it is wider than max_width, its head and its tail
// around an ellipsis, as many characters as fit (the head takes the odd
// one); a surrogate pair is never split.
std::u16string elide_middle(IkxTextMeasurer& measurer, const TkxFont& font, const std::u16string& text,
                            std::int32_t max_width);

// The luma of the background decides: white outline on light, a third of
// the background on dark.
TkxColor brand_outline_color(TkxColor background);

}  // namespace kx
