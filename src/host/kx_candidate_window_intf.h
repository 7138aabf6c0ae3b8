#pragma once
// The candidate window as the host drives it, and the small records that
// travel between the window and the host session: page-strip rows and
// viewport, the click token, the remembered start-of-input anchor.
//
// The window itself is main-thread only. The program draws it with
// TkxCandidateWindow (candidate_window/kx_candidate_window.h); tests give
// sessions a recording implementation (kx_recording_candidate_window.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "candidate_window/kx_candidate_window_types.h"
#include "common/kx_ipc_common.h"
#include "common/kx_types.h"

namespace kx {

// Which pages the strip shows.
struct TkxCandidateViewport {
  bool expanded = false;
  std::int32_t first_page = 0;
  std::int32_t row_count = 0;
  friend bool operator==(const TkxCandidateViewport&, const TkxCandidateViewport&) = default;
};

// Collapses the strip on reset, when expanding is off or with fewer than two
// pages; expands it with two pages or more once the user paged (page_index >
// 0) or the engine was expanded already; otherwise keeps its state. Then sets
// row_count and first_page so that the visible page is among the rows.
void update_candidate_viewport(TkxCandidateViewport& viewport, bool expand_on_paging, bool reset,
                               std::int32_t page_index, std::int32_t page_count, bool engine_expanded);

// Where the composition started on screen, so the window can stay put while
// the caret moves right along one line.
struct TkxInputStartAnchor {
  bool valid = false;
  std::int32_t left = 0;
  std::int32_t line_bottom = 0;

  // With a valid offset >= 0 the anchor becomes (x - offset, y) and is
  // remembered; else a remembered anchor on the same line (|line_bottom - y|
  // <= max(8, line_height / 2)) with x >= left gives (left, y); else the
  // point is remembered and returned.
  TkxPoint resolve(TkxPoint point, std::int32_t line_height, std::int32_t input_start_offset, bool input_start_valid);
};

// The one pending click token a session hands to its text service. The token
// comes back in a SELECT_CANDIDATE request and is accepted once, for the same
// generation and epoch, within 2000 ms.
class TkxCandidateClick {
 public:
  void clear() { m_pending = 0; }
  // The next token (a 32-bit counter that skips 0), remembered as pending.
  std::uint32_t issue(std::uint64_t generation, std::uint64_t epoch, std::uint64_t tick, std::int32_t page,
                      std::int32_t slot);
  // True when the token is the pending one and the generation, epoch and
  // time fit; a token equal to the pending one is used up either way.
  bool consume(std::uint32_t token, std::uint64_t generation, std::uint64_t epoch, std::uint64_t now,
               std::int32_t& page, std::int32_t& slot);
  std::uint32_t pending() const { return m_pending; }

 private:
  std::uint32_t m_counter = 0;
  std::uint32_t m_pending = 0;
  std::uint64_t m_generation = 0;
  std::uint64_t m_epoch = 0;
  std::uint64_t m_tick = 0;
  std::int32_t m_page = -1;
  std::int32_t m_slot = -1;
};

class IkxCandidateWindow {
 public:
  virtual ~IkxCandidateWindow() = default;

  // Events the window raises on the main thread.
  TkxRemoveUserCandidateEvent m_on_remove_user_candidate;
  TkxPrepareCandidateEvent m_on_prepare_candidate;
  TkxContextMenuEvent m_on_context_menu;

  virtual void apply_appearance(const std::u16string& font_name, std::int32_t font_size, std::int32_t color_scheme,
                                bool vertical) = 0;
  // Hides the window and forgets its horizontal placement.
  virtual void hide_window() = 0;
  // Lays the window out again when the monitor at the anchor has another DPI.
  virtual void prepare_for_anchor(TkxPoint anchor) = 0;
  virtual void set_debug_context(const std::u16string& text, TkxLeftContextSource source, bool document_reported) = 0;
  // Shows the window topmost without activating it; above the point when
  // prefer_above, keeping clearance pixels free. line_rise: how far above y
  // the caret line starts; a window that does not fit below goes above it.
  virtual void show_at(std::int32_t x, std::int32_t y, bool prefer_above, std::int32_t clearance,
                       std::int32_t line_rise) = 0;
  // Rebuilds rows, composition line, page strip and size; keeps the
  // generation to pass back with row clicks.
  virtual void update_candidates(const TkxCandidateWindowContent& content) = 0;
  // One refresh in several calls: a drawn window is drawn and shown once, at
  // end_refresh. Nests.
  virtual void begin_refresh() {}
  virtual void end_refresh() {}

  // The native window and its screen rectangle, when there is one.
  virtual bool has_native_handle() const = 0;
  virtual bool get_screen_rect(TkxRect& rect) const = 0;
  // The page the window shows, as text; false when the window keeps none.
  virtual bool shown_page(TkxShownCandidatePage& page) const {
    page = {};
    return false;
  }
};

// Posts a click token to the text service's window (the registered
// candidate-click message, the token first, the foreground window second);
// false when the post failed.
using TkxPostCandidateClick = std::function<bool(std::uint64_t window, std::uint32_t token)>;

// Makes the window a session gets the first time it needs one.
using TkxCandidateWindowFactory = std::function<std::unique_ptr<IkxCandidateWindow>()>;

}  // namespace kx
