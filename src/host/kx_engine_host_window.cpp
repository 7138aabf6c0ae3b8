// Driving a session's candidate window from its stored state: creating it,
// refilling and placing it, coalescing caret reports, and row clicks.
//
// Window calls happen on the main thread only. The stored state is written
// by pipe threads under the session's engine lock and the owner's m_lock, so
// the main thread copies what it hands the window while holding both and
// calls the window after releasing them.
#include "host/kx_engine_host_window.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_candidate_placement.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "host/kx_recording_candidate_window.h"
#include "platform/kx_clock.h"

namespace kx {

namespace {

// Holds the session's engine lock and then the owner's lock when there is
// an owner: the window code reads the engine's configuration and asks it for
// code hints.
class TkxSessionLock {
 public:
  // The engine lock comes first and the owner's m_lock second, and code that needs both must keep
  // that order or two threads can deadlock. Both mutexes are recursive, so a thread already inside
  // one of these locks may build another.
  explicit TkxSessionLock(TkxHostSession& session) {
    if (session.m_owner == nullptr) return;
    m_engine_lock = std::unique_lock<std::recursive_mutex>(session.m_engine_lock);
    m_lock = std::unique_lock<std::recursive_mutex>(session.m_owner->m_lock);
  }
  // Releases in the reverse order of taking. The ownership checks let it run on a session without
  // an owner, and the destructor later finds nothing left to release.
  void unlock() {
    if (m_lock.owns_lock()) m_lock.unlock();
    if (m_engine_lock.owns_lock()) m_engine_lock.unlock();
  }

 private:
  // Without an owner locks of no mutex, which own nothing.
  std::unique_lock<std::recursive_mutex> m_engine_lock;
  // Declared after m_engine_lock so that destruction, which runs backwards, frees the owner's lock
  // first.
  std::unique_lock<std::recursive_mutex> m_lock;
};

// The window's steps of one refresh (context line, content, place) draw it
// once, at the end.
class TkxWindowRefresh {
 public:
  explicit TkxWindowRefresh(IkxCandidateWindow& window) : m_window(window) { m_window.begin_refresh(); }
  ~TkxWindowRefresh() { m_window.end_refresh(); }
  // A copy would call end_refresh a second time for a single begin_refresh.
  TkxWindowRefresh(const TkxWindowRefresh&) = delete;
  TkxWindowRefresh& operator=(const TkxWindowRefresh&) = delete;

 private:
  IkxCandidateWindow& m_window;
};

}  // namespace

// Creates the window on the first call only, but pushes font, colors and orientation on each call,
// so a changed configuration reaches an existing window. The callbacks capture the raw session
// pointer, so the session must outlive any call the window makes to them.
void TkxHostSession::ensure_candidate_window() {
  if (!m_candidate_window) {
    std::unique_ptr<IkxCandidateWindow> window =
        m_candidate_window_factory ? m_candidate_window_factory() : make_recording_candidate_window();
    window->m_on_remove_user_candidate = [this](std::int32_t candidate_index) {
      handle_remove_user_candidate(candidate_index);
    };
    window->m_on_prepare_candidate = [this](std::int32_t page_index, std::int32_t candidate_index,
                                            std::uint64_t generation) {
      return handle_candidate_click(page_index, candidate_index, generation);
    };
    window->m_on_context_menu = [this] { handle_candidate_context_menu(); };
    // The window is built and wired before the locks are taken; they cover just the store of the
    // pointer, which other methods test under the same locks.
    TkxSessionLock lock(*this);
    m_candidate_window = std::move(window);
  }
  TkxSessionLock lock(*this);
  if (!m_engine) return;
  // A reference into the engine, valid to read only while the locks are held. The values below are
  // copied for that reason, and config must not be touched after the unlock.
  const TkxEngineConfig& config = m_engine->config();
  const std::u16string font_name = config.candidate_font_name;
  const std::int32_t font_size = config.candidate_font_size;
  const std::int32_t color_scheme = config.candidate_color_scheme;
  const bool vertical = config.candidate_vertical;
  lock.unlock();
  m_candidate_window->apply_appearance(font_name, font_size, color_scheme, vertical);
}

// Takes no lock for its own check, so the caller holds them, as fill_candidate_window_if_needed
// does. An empty function tells the window there are no hints.
TkxCandidateCodeHint TkxHostSession::candidate_code_hint() {
  if (!m_engine || !m_engine->config().wubi_mixed) return {};
  // The window asks while it draws, on the main thread: the engine is only
  // used under the owner's lock.
  return [this](const std::u16string& text) {
    // This runs long after the fill that created it, so it locks again and tests m_engine again
    // instead of relying on the check made above.
    TkxSessionLock lock(*this);
    return m_engine ? m_engine->wubi_code_hint(text) : std::u16string();
  };
}

void TkxHostSession::push_debug_context() {
  TkxSessionLock lock(*this);
  if (!m_engine || !m_candidate_window || !m_engine->config().debug_mode) return;
  const std::u16string text = m_debug_context;
  const TkxLeftContextSource source = m_debug_context_source;
  const bool reported = m_debug_context_reported;
  lock.unlock();
  m_candidate_window->set_debug_context(text, source, reported);
}

// Copies the stored state under the locks and hands the copy over after releasing them. It leaves
// m_candidate_dirty set: the callers clear it afterwards, and only if the generation they applied
// is still the current one.
void TkxHostSession::fill_candidate_window_if_needed() {
  TkxSessionLock lock(*this);
  if (!m_candidate_window) return;
  const bool debug_mode = m_engine && m_engine->config().debug_mode;
  // The debug flag is compared separately because it can change in the engine's configuration
  // without any new candidate state being stored.
  if (!m_candidate_dirty && m_last_candidate_debug_mode == debug_mode) return;
  TkxCandidateWindowContent content;
  content.candidates = m_candidates;
  content.page_index = m_page_index;
  content.page_count = m_page_count;
  content.selected_index = m_selected_index;
  content.preedit_text = m_preedit_text;
  content.one_key_completion = m_one_key_completion;
  if (m_engine) {
    content.one_key_completion_key = m_engine->config().one_key_completion_key;
    content.pinyin_scheme = m_engine->config().pinyin_input_scheme;
  }
  content.debug_mode = debug_mode;
  content.pages = m_candidate_pages;
  // This is the selection generation, which a row click brings back to handle_candidate_click; it
  // is not the m_candidate_generation that placements are matched against.
  content.generation = m_candidate_selection_generation;
  content.quick_input_active = m_quick_input_active;
  content.selection_keys = m_candidate_selection_keys;
  content.raw_input_text = m_raw_input_candidate;
  content.raw_input_selected = m_raw_input_selected;
  content.code_hint = candidate_code_hint();
  m_last_candidate_debug_mode = debug_mode;
  lock.unlock();
  m_candidate_window->update_candidates(content);
}

// Gets the window ready ahead of its first use without showing it. A caret of (0,0) means none has
// been reported, so there is no anchor to prepare for.
void TkxHostSession::warm_candidate_window() {
  ensure_candidate_window();
  TkxSessionLock lock(*this);
  const TkxPoint caret = m_last_caret;
  lock.unlock();
  if (caret != TkxPoint{}) m_candidate_window->prepare_for_anchor(caret);
}

// Returns true when there was nothing to show and the caller must stop. It runs before
// ensure_candidate_window in both apply methods, so an empty state never creates a window.
bool TkxHostSession::hide_window_without_candidates(std::uint64_t candidate_generation) {
  TkxSessionLock lock(*this);
  if (has_candidates()) return false;
  // If a pipe thread has stored a newer state since this apply was staged, the generations differ
  // and the flag stays set for that state's own apply.
  if (candidate_generation == m_candidate_generation) m_candidate_dirty = false;
  lock.unlock();
  hide_candidate_window();
  return true;
}

void TkxHostSession::apply_candidate_content_only(std::uint64_t candidate_generation) {
  if (hide_window_without_candidates(candidate_generation)) return;
  ensure_candidate_window();
  {
    // The braces end the refresh, and with it the drawing, before the locks are taken again below.
    const TkxWindowRefresh refresh(*m_candidate_window);
    push_debug_context();
    fill_candidate_window_if_needed();
  }
  TkxSessionLock relock(*this);
  if (candidate_generation == m_candidate_generation) m_candidate_dirty = false;
}

void TkxHostSession::apply_candidate_state(TkxPoint caret, bool has_caret, std::int32_t line_height,
                                           bool terminal_like_target, bool comless_target, TkxCaretAnchorSource source,
                                           std::int32_t anchor_score, std::uint64_t candidate_generation) {
  if (hide_window_without_candidates(candidate_generation)) return;

  // A caret no screen shows is a report gone stale or relative to its own
  // window: the window stays at the last caret that was on a screen.
  if (caret != TkxPoint{} && !caret_on_virtual_screen(caret)) {
    if (host_log_enabled(ll_debug))
      write_engine_host_log(ll_debug, host_format("candidate caret off the screens point=(%d,%d) kept=(%d,%d)", caret.x,
                                                  caret.y, m_last_screen_caret.x, m_last_screen_caret.y));
    // When no caret has been on a screen yet this is still (0,0), and the placement below falls
    // through to the fixed position.
    caret = m_last_screen_caret;
  } else {
    m_last_screen_caret = caret;
  }

  ensure_candidate_window();
  // Held in an optional so the refresh can be ended by hand before the logging, while an early
  // exit would still end it.
  std::optional<TkxWindowRefresh> refresh(std::in_place, *m_candidate_window);
  if (caret != TkxPoint{}) m_candidate_window->prepare_for_anchor(caret);
  push_debug_context();
  fill_candidate_window_if_needed();

  // A reported caret starts from a gap of 6, a guessed one from 20, as the guess may be further
  // from the text. At 96 dpi a guessed caret at y 400 puts the window at 420.
  const std::int32_t y_offset =
      candidate_vertical_offset(has_caret ? 6 : 20, caret, line_height, terminal_like_target, source);
  if (caret == TkxPoint{}) {
    m_candidate_window->show_at(200, 200, false, 0, 0);
  } else if (prefers_above_caret(comless_target, source)) {
    // The clearance is the line height held between 20 and 64 scaled pixels. At 96 dpi a line of
    // 10 gives 20, 40 stays 40 and 100 gives 64; at 144 dpi the upper bound is 96.
    std::int32_t clearance = scaled_min_pixels(20, caret);
    if (line_height > clearance) clearance = line_height;
    const std::int32_t most = scaled_min_pixels(64, caret);
    if (most < clearance) clearance = most;
    m_candidate_window->show_at(caret.x, caret.y, true, clearance, 0);
  } else {
    // The caret point is the line's bottom: flipped above, the window clears
    // the whole line.
    m_candidate_window->show_at(caret.x, caret.y + y_offset, false, 0, y_offset + std::max(line_height, 0));
  }
  // Draws now, so that the rectangle logged below is the placed one and no lock is held during the
  // drawing.
  refresh.reset();

  TkxSessionLock relock(*this);
  const bool debug_mode = m_engine && m_engine->config().debug_mode;
  relock.unlock();
  TkxRect rect;
  // get_screen_rect comes last, so it is called only when the lines will be written, and rect is
  // read only after it succeeded.
  if (m_candidate_window->has_native_handle() && debug_mode && host_log_enabled(ll_debug) &&
      m_candidate_window->get_screen_rect(rect)) {
    // No monitor layer yet: the line without the work area.
    write_engine_host_log(ll_debug, host_format("candidate anchor=(%d,%d) rect=(%d,%d,%d,%d)", caret.x, caret.y,
                                                rect.left, rect.top, rect.right, rect.bottom));
    write_engine_host_log(ll_debug, host_format("[DEBUG] candidate source=%s score=%d",
                                                u8(caret_anchor_source_name(source)).c_str(), anchor_score));
    write_engine_host_log(ll_debug, host_format("[DEBUG] candidate metrics line_height=%d y_offset=%d comless=%d",
                                                line_height, y_offset, comless_target ? 1 : 0));
  }

  // These fields are the yardstick stage_candidate_apply uses to drop worse reports that arrive
  // just after this placement.
  TkxSessionLock final_lock(*this);
  m_last_candidate_source = source;
  m_last_candidate_score = anchor_score;
  const std::uint32_t tick = static_cast<std::uint32_t>(current_clock().now_ms());
  m_last_candidate_apply_tick = tick == 0 ? 1 : tick;  // 0 stands for "never"
  if (candidate_generation == m_candidate_generation) m_candidate_dirty = false;
}

void TkxHostSession::hide_candidate_window() {
  if (m_candidate_window) m_candidate_window->hide_window();
}

// Keeps at most one placement waiting for the main thread. should_queue becomes true only for the
// report that starts one; later reports merely improve it. No lock is taken here, so the caller
// must hold them.
void TkxHostSession::stage_candidate_apply(TkxPoint caret, bool has_caret, std::int32_t line_height,
                                           bool terminal_like_target, bool comless_target, TkxCaretAnchorSource source,
                                           std::int32_t anchor_score, bool& should_queue) {
  should_queue = false;
  if (m_candidate_apply_queued) {
    // Even a report that loses moves the waiting placement on to the newest state, otherwise
    // applying it would leave that state dirty.
    if (m_candidate_dirty) m_pending_candidate_generation = m_candidate_generation;
    // Score decides first and source rank breaks a tie. With both equal the newer report wins,
    // since the caret may have moved.
    const bool better = anchor_score > m_pending_candidate_score ||
                        (anchor_score == m_pending_candidate_score &&
                         caret_anchor_source_rank(source) >= caret_anchor_source_rank(m_pending_candidate_source));
    if (better) {
      keep_pending_candidate_apply(caret, has_caret, line_height, terminal_like_target, comless_target, source,
                                   anchor_score);
    }
    return;
  }
  if (!m_candidate_dirty && m_last_candidate_apply_tick != 0) {
    const std::uint32_t now = static_cast<std::uint32_t>(current_clock().now_ms());
    // Unsigned subtraction stays right when the 32-bit tick wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms, still inside the window. A dirty state skips this test, because new content has to be
    // shown whatever the report's quality.
    if (static_cast<std::uint32_t>(now - m_last_candidate_apply_tick) <= 35) {
      if (anchor_score < m_last_candidate_score) return;
      if (anchor_score == m_last_candidate_score &&
          caret_anchor_source_rank(source) < caret_anchor_source_rank(m_last_candidate_source))
        return;
    }
  }
  keep_pending_candidate_apply(caret, has_caret, line_height, terminal_like_target, comless_target, source,
                               anchor_score);
  m_candidate_apply_queued = true;
  should_queue = true;
}

void TkxHostSession::keep_pending_candidate_apply(TkxPoint caret, bool has_caret, std::int32_t line_height,
                                                  bool terminal_like_target, bool comless_target,
                                                  TkxCaretAnchorSource source, std::int32_t anchor_score) {
  m_pending_candidate_caret = caret;
  m_pending_candidate_has_caret = has_caret;
  m_pending_candidate_line_height = line_height;
  m_pending_candidate_terminal_like_target = terminal_like_target;
  m_pending_candidate_comless_target = comless_target;
  m_pending_candidate_source = source;
  m_pending_candidate_score = anchor_score;
  m_pending_candidate_generation = m_candidate_generation;
}

// Hands the staged report to the main thread and frees the slot. With nothing staged it returns
// false and fills the outputs with defaults and the current generation.
bool TkxHostSession::consume_pending_candidate_apply(TkxPoint& caret, bool& has_caret, std::int32_t& line_height,
                                                     bool& terminal_like_target, bool& comless_target,
                                                     TkxCaretAnchorSource& source, std::int32_t& anchor_score,
                                                     std::uint64_t& candidate_generation) {
  if (!m_candidate_apply_queued) {
    caret = {};
    has_caret = false;
    line_height = 0;
    terminal_like_target = false;
    comless_target = false;
    source = casCursor;
    anchor_score = 0;
    candidate_generation = m_candidate_generation;
    return false;
  }
  caret = m_pending_candidate_caret;
  has_caret = m_pending_candidate_has_caret;
  line_height = m_pending_candidate_line_height;
  terminal_like_target = m_pending_candidate_terminal_like_target;
  comless_target = m_pending_candidate_comless_target;
  source = m_pending_candidate_source;
  anchor_score = m_pending_candidate_score;
  candidate_generation = m_pending_candidate_generation;
  // The next report now queues a new placement. The pending fields keep their old values, which
  // are overwritten before the flag is set again.
  m_candidate_apply_queued = false;
  return true;
}

TkxCandidateClickResult TkxHostSession::handle_candidate_click(std::int32_t page_index, std::int32_t candidate_index,
                                                               std::uint64_t generation) {
  if (!m_owner) return ccr_rejected;
  TkxSessionLock lock(*this);
  // The rows may have been replaced between drawing and clicking; an index into the old page would
  // pick the wrong candidate.
  if (generation != m_candidate_selection_generation || m_release_requested) return ccr_rejected;
  if (m_selection_window != 0) {
    // With a selection window the click is only recorded under a token, and the token is posted
    // there to finish the selection. Without one the selection is prepared right here.
    const std::uint32_t token =
        m_click.issue(generation, m_selection_epoch, current_clock().now_ms(), page_index, candidate_index);
    if (m_post_candidate_click && m_post_candidate_click(m_selection_window, token)) return ccr_dispatched;
    // The post failed or there is no poster, so nobody will come for the recorded click and it is
    // dropped.
    m_click.clear();
    return ccr_rejected;
  }
  return prepare_candidate_selection(page_index, candidate_index, generation) ? ccr_prepared : ccr_rejected;
}

void TkxHostSession::handle_remove_user_candidate(std::int32_t candidate_index) {
  if (m_owner) m_owner->remove_user_candidate(m_session_id, candidate_index);
}

void TkxHostSession::handle_candidate_context_menu() {
  if (m_owner && m_owner->m_post_tray_menu_request) m_owner->m_post_tray_menu_request();
}

}  // namespace kx
