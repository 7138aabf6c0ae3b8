// Session commands besides keys: caret reports, the input-mode badge, the
// text around the caret, resets, and the removal of a learned candidate from
// the window's remove button. None of them creates a session.
#include "host/kx_engine_host_session_commands.h"

#include <mutex>

#include "common/kx_log.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_format.h"
#include "host/kx_host_log.h"
#include "host/kx_host_session.h"
#include "host/kx_input_epoch.h"
#include "host/kx_mode_hint_window_intf.h"
#include "host/kx_recording_candidate_window.h"

namespace kx {

// Serves session requests other than keys: caret reports, mode badges, surrounding text, page
// queries, resets and the removal of learned rows. Removal and reset take the engine lock first
// and m_lock inside it, change the engine and the stored page, then let both go before any window
// work. That work runs on the main thread and looks the session up again, mostly by instance id as
// well, so a session replaced in between is left alone. A caret report stages a placement in the
// session, and apply_staged_candidate_state picks it up there.
void TkxEngineHost::update_caret(const std::u16string& session_id, const TkxPoint& caret_point, bool has_caret,
                                 std::int32_t line_height, bool terminal_like_target, bool comless_target,
                                 TkxCaretAnchorSource source, std::int32_t anchor_score,
                                 std::int32_t input_start_offset, bool input_start_valid) {
  std::uint64_t instance_id = 0;
  bool should_queue = false;
  {
    std::lock_guard guard(m_lock);
    TkxHostSession* session = find_session_locked(session_id);
    if (!session) return;
    // Travels with the posted work, so a later session under the same id does not get a placement
    // staged for this one.
    instance_id = session->m_instance_id;

    TkxPoint point = caret_point;
    // Keeps the window at the start of the input while the caret moves right: a caret at x 300
    // with a start offset of 12 gives 288, and later reports without a valid offset stay there.
    // Without candidates or a reported caret the anchor is dropped, so it cannot carry over into
    // the next composition.
    if (m_config.candidate_at_input_start && has_caret && session->has_candidates())
      point = session->anchor_at_input_start(caret_point, line_height, input_start_offset, input_start_valid);
    else
      session->forget_input_start();

    // Must be asked before set_caret stores this report, because the comparison is with the caret
    // the session holds so far.
    const bool refresh =
        session->has_candidates() &&
        session->needs_candidate_refresh(point, has_caret, line_height, terminal_like_target, comless_target);
    session->set_caret(point, has_caret, line_height, terminal_like_target, comless_target);
    // should_queue stays false when nothing is staged; otherwise the session decides whether a
    // post is needed.
    if (refresh)
      session->stage_candidate_apply(point, has_caret, line_height, terminal_like_target, comless_target, source,
                                     anchor_score, should_queue);
  }
  if (!should_queue) return;
  // Posted after m_lock is let go. The id is captured by value, as the caller's string may be gone
  // when the work runs.
  post_to_main_thread([this, session_id, instance_id] { apply_staged_candidate_state(session_id, instance_id); });
}

// The main-thread half of update_caret: takes the staged placement out under m_lock and hands it
// to the window work without the lock. A session that is gone, or one with nothing staged any
// more, leaves the window as it is.
void TkxEngineHost::apply_staged_candidate_state(const std::u16string& session_id, std::uint64_t instance_id) {
  std::unique_lock<std::recursive_mutex> guard(m_lock);
  TkxHostSession* session = find_session_locked(session_id, instance_id);
  if (!session) return;
  TkxPoint caret;
  bool has = false;
  std::int32_t height = 0;
  bool terminal_like = false;
  bool comless = false;
  TkxCaretAnchorSource staged_source = casCursor;
  std::int32_t score = 0;
  std::uint64_t generation = 0;
  if (!session->consume_pending_candidate_apply(caret, has, height, terminal_like, comless, staged_source, score,
                                                generation))
    return;
  // Drawing can take long and must not hold up keys that need m_lock. The pointer stays good
  // without it, since sessions are freed on this same thread.
  guard.unlock();
  session->apply_candidate_state(caret, has, height, terminal_like, comless, staged_source, score, generation);
}

// A positive final_wait_ms first gives the page models that long to finish the page. The wait
// comes before the main-thread call because the answers are applied on the main thread and could
// not arrive while it was kept busy here. No session or no window gives false and an empty page.
bool TkxEngineHost::get_candidate_page(const std::u16string& session_id, TkxShownCandidatePage& page,
                                       std::int32_t final_wait_ms) {
  page = {};
  if (final_wait_ms > 0) wait_for_final_page(session_id, final_wait_ms);
  bool found = false;
  // Behind the window work already queued for the session, so the page is the
  // one its last key led to.
  run_on_main_thread([&] {
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    TkxHostSession* session = find_session_locked(session_id);
    guard.unlock();
    // Sessions are freed on the main thread: this one stays while we run.
    if (session && session->m_candidate_window) found = session->m_candidate_window->shown_page(page);
    // m_lock was let go while the window was asked, so it is taken again for this read. A
    // generation of 0 means no page model work is outstanding and the page is final.
    if (found) {
      std::lock_guard lock(m_lock);
      page.final_page = session->m_page_work_generation == 0;
    }
  });
  return found;
}

// Decides on the calling thread and posts only a badge that is wanted: gaining focus in Chinese
// mode writes the debug line and stops there. The config is reloaded first, so a changed setting
// already counts for this badge.
void TkxEngineHost::show_mode_hint(const TkxPoint& point, std::int32_t line_height, TkxModeHintReason reason) {
  reload_engine_config_if_changed();
  bool enabled;
  TkxInputMode mode;
  std::int32_t color_scheme;
  {
    // Copied together under the lock; the posted work uses these copies, so a mode switched before
    // it runs does not alter this badge.
    std::lock_guard guard(m_lock);
    enabled = m_config.input_mode_hint;
    mode = m_config.input_mode;
    color_scheme = m_config.candidate_color_scheme;
  }
  if (host_log_enabled(ll_debug)) {
    write_engine_host_log(ll_debug, host_format("mode_hint reason=%s mode=%d enabled=%d point=(%d,%d) line=%d",
                                                u8(mode_hint_reason_name(reason)).c_str(), mode == im_english ? 1 : 0,
                                                enabled ? 1 : 0, point.x, point.y, line_height));
  }
  if (!mode_hint_wanted(enabled, reason, mode)) return;
  const std::int32_t hold_ms = mode_hint_hold_ms(reason);
  post_to_main_thread([this, point, line_height, mode, color_scheme, hold_ms] {
    // Made at the first badge and reused by later ones, on the main thread, where its other calls
    // run too.
    if (!m_mode_hint_window)
      m_mode_hint_window =
          m_mode_hint_window_factory ? m_mode_hint_window_factory() : make_recording_mode_hint_window();
    m_mode_hint_window->show_hint(point, line_height, mode, color_scheme, hold_ms);
  });
}

void TkxEngineHost::hide_mode_hint() {
  // Goes through the same queue as show_mode_hint, so a hide asked after a show also runs after
  // it. If no badge was made yet, none is created just to be dismissed.
  post_to_main_thread([this] {
    if (m_mode_hint_window) m_mode_hint_window->dismiss();
  });
}

void TkxEngineHost::update_surrounding(const std::u16string& session_id, const std::u16string& left_context,
                                       const std::u16string& document_key, const std::u16string& document_snapshot) {
  // Comes before the session lookup, so a report for an unknown session still counts as user
  // activity.
  note_session_input(session_id);
  std::unique_lock<std::recursive_mutex> engine_lock;
  if (const TkxHostSessionPtr session = lock_session_engine(session_id, engine_lock))
    if (session->m_engine) session->m_engine->set_external_left_context(left_context, document_key, document_snapshot);
}

// A row is partial if it has a non-blank comment, or if ASCII letters end it after other text. For
// 你好ma the loop goes from 4 down to 2, which is below the size and above 0, so it is partial. For
// ma it reaches 0 and for 你好 it stays at the size, so both are whole.
bool TkxEngineHost::candidate_is_partial(const TkxCandidate& candidate) {
  if (!trim_view(candidate.comment).empty()) return true;
  const std::u16string text = trim(candidate.text);
  std::size_t letters_from = text.size();
  while (letters_from > 0 && is_ascii_letter(text[letters_from - 1])) --letters_from;
  return letters_from < text.size() && letters_from > 0;
}

bool TkxEngineHost::candidate_is_removable(const TkxCandidate& candidate) {
  return candidate.source == cs_user && !trim_view(candidate.text).empty() && !candidate_is_partial(candidate);
}

// Checks the row, has the engine forget it and stores the engine's new page, all under the engine
// lock; then refreshes or hides the window before returning. It returns false if the session,
// engine or row is missing, the row is not removable, or the engine refuses, and the stored page
// then stays as it was.
bool TkxEngineHost::remove_user_candidate(const std::u16string& session_id, std::int32_t candidate_index) {
  if (session_id.empty()) return false;
  if (host_log_enabled(ll_debug))
    write_engine_host_log(ll_debug, host_format("[DEBUG] remove user candidate session=%s index=%d",
                                                escaped_u8(session_id).c_str(), candidate_index));

  std::uint64_t instance_id = 0;
  std::uint64_t generation = 0;
  bool hide = false;
  TkxPoint caret;
  bool has_caret = false;
  {
    std::unique_lock<std::recursive_mutex> engine_lock;
    const TkxHostSessionPtr session = lock_session_engine(session_id, engine_lock);
    if (!session || !session->m_engine) return false;
    TkxCandidate removed;
    TkxCandidate preserve;
    bool has_preserve = false;
    std::u16string preedit;
    {
      std::lock_guard guard(m_lock);
      instance_id = session->m_instance_id;
      const TkxCandidateList& rows = session->m_candidates;
      const std::int32_t count = static_cast<std::int32_t>(rows.size());
      // The index is checked against the page stored now, which may differ from the one clicked.
      // An empty page has count 0 and refuses every index.
      if (candidate_index < 0 || candidate_index >= count) {
        write_engine_host_log(ll_debug,
                              host_format("[DEBUG] remove user candidate skipped: index out of range count=%d", count));
        return false;
      }
      // A copy, because m_lock is let go before the engine call and store_candidates later
      // replaces the list that rows refers to.
      removed = rows[candidate_index];
      if (!candidate_is_removable(removed)) {
        write_engine_host_log(ll_debug, u"[DEBUG] remove user candidate skipped: candidate is not removable");
        return false;
      }
      // A highlight outside the page counts as the first row: 9 on a page of three becomes 0.
      std::int32_t selected = session->m_selected_index;
      if (selected < 0 || selected >= count) selected = 0;
      // The highlighted row goes to the engine as the one to preserve, unless it is the removed
      // row or the same word apart from outer blanks and ASCII case; preserving that would bring
      // the removed word back.
      if (selected != candidate_index) {
        const std::u16string kept = trim(rows[selected].text);
        if (!kept.empty() && !same_text_ascii_ci(kept, trim_view(removed.text))) {
          preserve = rows[selected];
          has_preserve = true;
        }
      }
      preedit = session->m_preedit_text;
    }

    TkxEngine& engine = *session->m_engine;
    // The removal needs the key the row was found under. Without a last lookup key it falls back
    // to the stored preedit, then to the engine's composition.
    std::u16string key = engine.get_last_lookup_key();
    if (key.empty()) key = preedit;
    if (key.empty()) key = engine.get_composition_text();

    if (!engine.remove_user_candidate(key, removed.text, preserve, has_preserve)) {
      write_engine_host_log(ll_info, u"[WARN] remove user candidate failed in engine");
      return false;
    }
    write_engine_host_log(ll_info,
                          host_format("[INFO] removed user candidate text=%s pinyin=%s",
                                      u8(escape_log_text(removed.text)).c_str(), u8(escape_log_text(key)).c_str()));
    // Read while the engine lock is still held, so no key can change the page between the removal
    // and its storing.
    const TkxEngineShownState shown = read_engine_shown_state(engine);
    std::lock_guard guard(m_lock);
    // A completion without any rows is still something to show, so the window is hidden only when
    // both are empty.
    if (!shown.candidates.empty() || !shown.completion.text.empty()) {
      session->store_candidates(shown);
      generation = session->candidate_generation();
    } else {
      session->clear_candidates();
      hide = true;
    }
    caret = session->m_last_caret;
    has_caret = session->m_has_caret;
  }

  // Both locks are free by now. This call waits for the main thread, so holding the engine lock
  // here could block both sides if work there needed it. The wait is also what makes capturing
  // locals by reference valid.
  run_on_main_thread([&] {
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    TkxHostSession* session = find_session_locked(session_id, instance_id);
    if (!session) return;
    const std::int32_t line_height = session->m_caret_line_height;
    const bool terminal_like = session->m_terminal_like_target;
    const bool comless = session->m_comless_target;
    const TkxCaretAnchorSource source = session->m_last_candidate_source;
    const std::int32_t score = session->m_last_candidate_score;
    guard.unlock();
    if (hide)
      session->hide_candidate_window();
    else
      session->apply_candidate_state(caret, has_caret, line_height, terminal_like, comless, source, score, generation);
  });
  return true;
}

// Marks the reset as in flight for its id for as long as the admitted part runs. The destructor
// calls leave on every way out, so a dropped reset or an unknown session cannot leave the mark
// behind.
void TkxEngineHost::reset_session(const std::u16string& session_id, bool preserve_document_context,
                                  std::uint64_t input_epoch) {
  struct TkxInFlight {
    TkxInputEpochs& epochs;
    const std::u16string& id;
    TkxInFlight(TkxInputEpochs& e, const std::u16string& i) : epochs(e), id(i) { epochs.enter(id); }
    ~TkxInFlight() { epochs.leave(id); }
  } in_flight(*m_input_epochs, session_id);
  reset_session_admitted(session_id, preserve_document_context, input_epoch);
}

// Clears the engine, then the stored caret and page, then the window, and returns once the window
// work has run. A late reset changes nothing: after a key of epoch 6, a reset of epoch 4 is
// dropped and one of epoch 7 goes through.
void TkxEngineHost::reset_session_admitted(const std::u16string& session_id, bool preserve_document_context,
                                           std::uint64_t input_epoch) {
  std::uint64_t instance_id = 0;
  {
    std::lock_guard guard(m_lock);
    if (!admit_reset_epoch(session_id, input_epoch)) return;
  }
  {
    std::unique_lock<std::recursive_mutex> engine_lock;
    const TkxHostSessionPtr session = lock_session_engine(session_id, engine_lock);
    if (!session) return;
    instance_id = session->m_instance_id;
    if (session->m_engine) {
      session->m_engine->reset(preserve_document_context);
      // Ending the document belongs to a reset that drops the context; one that keeps it must
      // leave the document open.
      if (!preserve_document_context) session->m_engine->end_document();
    }
    std::lock_guard guard(m_lock);
    session->set_caret({}, false, 0, false, false);
    session->clear_candidates();
  }
  // Outside the engine lock, as in remove_user_candidate, because the call waits for the main
  // thread.
  run_on_main_thread([&] {
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    TkxHostSession* session = find_session_locked(session_id, instance_id);
    guard.unlock();
    if (session) session->hide_candidate_window();
  });
}

}  // namespace kx
