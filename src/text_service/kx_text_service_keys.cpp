// Keys: the test and the real key down, the host round trip, the decimal
// context, session upkeep, shortcut detection and the shortcut actions.
#include <exception>

#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "common/kx_timing_note.h"
#include "text_service/kx_text_service_keys.h"
#include "text_service/kx_tsf_config_actions.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_process_spawn.h"

namespace kx {

// Closes a framework entry point that returns a value: an exception is reported under the entry's
// name and turned into the fallback, so none escapes into the framework. With false as fallback, a
// key that failed half way goes on to the application. Handlers returning void spell out their
// catch clauses instead, because the macro returns a value.
#define KX_BOUNDARY(name, fallback) \
  catch (const std::exception& e) { \
    report_boundary(name, &e);      \
    return fallback;                \
  }                                 \
  catch (...) {                     \
    report_boundary(name, nullptr); \
    return fallback;                \
  }

namespace {

// Takes the text by value and changes its own copy: line breaks and tabs become spaces, so one log
// entry stays on one line.
std::string one_line(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return u8(text);
}

}  // namespace

// Any one of the three traits is enough. A null context counts as unprotected, so callers without
// a context go on to normal key handling.
bool TkxTextService::context_is_protected(const TkxTextContextPtr& context) const {
  if (!context) return false;
  const TkxContextTraits traits = context->traits();
  return traits.password || traits.private_scope || traits.no_input;
}

// ---- entry points ----

bool TkxTextService::on_test_key_down(const TkxTextContextPtr& context, std::uint16_t key) {
  try {
    if (!m_framework) return false;
    bool eaten = false;
    // The check comes before test_key_down, so a key in a protected field is neither logged nor
    // sent to the host. Clearing the decimal context keeps a digit typed earlier from affecting a
    // decimal key pressed after the protected field.
    if (context_is_protected(context)) {
      m_punctuation_key_context.clear();
      return false;
    }
    // The decimal context is updated after every key tested here, eaten or not, because an eaten
    // key also changes what precedes the next one.
    eaten = test_key_down(key);
    pass_decimal_after_digit(context, key, eaten);
    return eaten;
  }
  KX_BOUNDARY("KeyEventSink.OnTestKeyDown", false)
}

bool TkxTextService::on_key_down(const TkxTextContextPtr& context, std::uint16_t key) {
  try {
    if (!m_framework) return false;
    if (context_is_protected(context)) {
      m_punctuation_key_context.clear();
      return false;
    }
    const bool eaten = key_down(context, key);
    // Only a key left to the application updates the decimal context here. A key the host handled
    // has already cleared it in send_process_key.
    if (!eaten) pass_decimal_after_digit(context, key, false);
    return eaten;
  }
  KX_BOUNDARY("KeyEventSink.OnKeyDown", false)
}

bool TkxTextService::on_test_key_up(const TkxTextContextPtr&, std::uint16_t key) {
  try {
    const std::uint16_t folded = fold_modifier_virtual_key(key);
    // Claims the release only when an earlier key down left a shortcut pending on the same key.
    // The pending codes were stored folded, so the incoming key must be folded too or the
    // comparison would miss.
    return (m_modifier_shortcut_pending && m_modifier_shortcut_key_code == folded) ||
           (m_chord_shortcut_pending && m_chord_shortcut_key_code == folded);
  }
  KX_BOUNDARY("KeyEventSink.OnTestKeyUp", false)
}

bool TkxTextService::on_key_up(const TkxTextContextPtr&, std::uint16_t key) {
  try {
    const std::uint16_t folded = fold_modifier_virtual_key(key);
    // A modifier-only shortcut runs on release, because only then is it known that no other key
    // was pressed meanwhile. The action and the cancel flag are copied first, so the pending state
    // is already reset when the action runs. A cancelled release is still eaten.
    if (m_modifier_shortcut_pending && m_modifier_shortcut_key_code == folded) {
      const bool cancelled = m_modifier_shortcut_canceled;
      const TkxShortcutAction action = m_modifier_shortcut_action;
      m_modifier_shortcut_pending = false;
      m_modifier_shortcut_canceled = false;
      m_modifier_shortcut_key_code = 0;
      if (!cancelled) run_shortcut_action(action);
      return true;
    }
    // A chord's action ran on the press, so its release is only swallowed and the pending state
    // dropped. The next press then counts as a new one.
    if (m_chord_shortcut_pending && m_chord_shortcut_key_code == folded) {
      m_chord_shortcut_pending = false;
      m_chord_shortcut_key_code = 0;
      m_chord_shortcut_tick = 0;
      m_chord_shortcut_source = tses_key_sink;
      return true;
    }
    return false;
  }
  KX_BOUNDARY("KeyEventSink.OnKeyUp", false)
}

bool TkxTextService::on_preserved_key(const TkxTextContextPtr& context) {
  try {
    if (!m_framework) return false;
    // Owner and key are noted before the forced reload, since the reload can change the
    // registration. The event counts only if the service still owns the very same key afterwards;
    // otherwise it belongs to a shortcut that is no longer configured.
    const bool owned = m_preserved_input_mode_owner == tpko_text_service;
    const TkxPreservedKey kept = m_preserved_input_mode_key;
    reload_config_if_changed(true);
    if (!(owned && m_preserved_input_mode_owner == tpko_text_service && m_preserved_input_mode_key == kept))
      return false;
    set_active_context(context);
    clear_system_input_mode_prefix();
    // The press may already have been seen by another event source, so should_fire_chord_shortcut
    // decides whether it toggles. The event is reported as handled either way.
    if (should_fire_chord_shortcut(sa_input_mode_toggle, m_shortcut_config.input_mode_toggle.key_code,
                                   tses_preserved_key, false))
      toggle_input_mode_by_shortcut();
    log(ll_debug, "Preserved input-mode shortcut handled session=%s", sid().c_str());
    return true;
  }
  KX_BOUNDARY("KeyEventSink.OnPreservedKey", false)
}

void TkxTextService::on_key_trace_down(std::uint16_t key, bool repeat) {
  try {
    if (!m_framework) return;
    // Real typing withdraws a hint that is armed or on screen. A modifier on its own leaves it
    // alone.
    if (!is_modifier_only_key(key)) {
      if (m_mode_hint_armed || m_mode_hint_shown_until != 0) cancel_mode_hint(true);
      m_mode_hint_activation_tick = 0;
    }
    reload_config_if_changed(false);
    const TkxKeyState state = m_framework->key_state();
    track_modifier_transitions(key, state);
    // The system owns the toggle: follow it from the trace. Without a way to
    // ask the system for its own hot keys the toggle is the preserved key's.
    if (m_preserved_input_mode_owner == tpko_external && m_windows_ctrl_space_hotkey) {
      const std::optional<TkxShortcutAction> action = find_shortcut_action(m_shortcut_config, key, state);
      if (action == sa_input_mode_toggle &&
          should_fire_chord_shortcut(sa_input_mode_toggle, key, tses_key_trace, repeat)) {
        // The prefix is dropped before toggling, so consume_system_input_mode_prefix cannot count
        // this same press a second time.
        clear_system_input_mode_prefix();
        toggle_input_mode_from_key_trace();
      }
    }
  } catch (const std::exception& e) {
    report_boundary("KeyTraceEventSink.OnKeyTraceDown", &e);
  } catch (...) {
    report_boundary("KeyTraceEventSink.OnKeyTraceDown", nullptr);
  }
}

void TkxTextService::on_key_trace_up(std::uint16_t key) {
  try {
    const std::uint16_t folded = fold_modifier_virtual_key(key);
    // Ends only a chord that the trace itself started. Chords from the other sources are left for
    // on_key_up, which needs the pending state to recognise the release and swallow it.
    if (m_chord_shortcut_pending && m_chord_shortcut_source == tses_key_trace && m_chord_shortcut_key_code == folded) {
      m_chord_shortcut_pending = false;
      m_chord_shortcut_key_code = 0;
      m_chord_shortcut_tick = 0;
      m_chord_shortcut_source = tses_key_sink;
    }
  } catch (...) {
    report_boundary("KeyTraceEventSink.OnKeyTraceUp", nullptr);
  }
}

void TkxTextService::on_candidate_click(std::uint64_t token, std::uint64_t posted_foreground,
                                        std::uint64_t foreground) {
  try {
    // The token is narrowed to 32 bits for the request, so larger values are refused: 0x100000001
    // would otherwise arrive as 1 and pick another candidate. Zero is not a valid token.
    if (token == 0 || token > 0xFFFFFFFFull) return;
    // A click is dropped when the foreground has changed since it was posted, or when a timed-out
    // key still waits for the session to be resynchronized. The next line also drops it if focus
    // has left the active context.
    if (!m_framework || !m_context || m_host_resync_pending || foreground != posted_foreground) return;
    if (m_framework->focused_context() != m_context) return;
    mark_session_dirty();
    // Read before the reply is applied, because apply_key_result needs to know whether it is
    // starting a composition or updating one.
    const bool had_composition = m_composing;
    TkxKeyReply reply;
    // The click takes the key path with a space key and no modifiers. The last argument turns the
    // request into a candidate selection, and the token says which candidate is meant.
    if (send_process_key("candidate_click", kx_vk_space, TkxKeyState{}, reply, static_cast<std::uint32_t>(token),
                         true) &&
        reply.handled) {
      sync_compartments(reply.input_mode, reply.full_width_mode, reply.punctuation_full_width);
      apply_key_result(m_context, reply, had_composition);
    }
  } catch (const std::exception& e) {
    report_boundary("CandidateClick", &e);
  } catch (...) {
    report_boundary("CandidateClick", nullptr);
  }
}

void TkxTextService::on_composition_update(const TkxCompositionUpdate& update, std::uint64_t window) {
  try {
    // Another focus, another stretch of input or any key since: the
    // composition is not the one the update finishes.
    if (!m_framework || !m_context || !m_composing || m_host_resync_pending || update.window != window) return;
    // reset_host_session gives each reset a new epoch, so an update prepared before a reset no
    // longer matches and is dropped.
    if (m_framework->focused_context() != m_context || update.input_epoch != m_input_epoch) return;
    // The update replaces one particular text. If the composition has since changed, or there is
    // nothing to put in its place, the document stays as it is.
    if (update.shown_text != m_composition_display_text || update.final_text.empty()) return;
    // The recorded text follows only a successful edit, so it keeps matching what the document
    // shows and a later update can be compared with it.
    if (update_composition(m_context, update.final_text)) m_composition_display_text = update.final_text;
    log(ll_debug, "Composition update session=%s text=%s", sid().c_str(), u8(update.final_text).c_str());
  } catch (const std::exception& e) {
    report_boundary("CompositionUpdate", &e);
  } catch (...) {
    report_boundary("CompositionUpdate", nullptr);
  }
}

// ---- key handling ----

bool TkxTextService::test_key_down(std::uint16_t key) {
  // A chord with the Windows logo key belongs to the system. A waiting modifier shortcut is
  // cancelled and a chord dropped, so neither can fire or swallow a release because of it.
  if (is_windows_logo_key(key)) {
    m_modifier_shortcut_canceled = true;
    m_chord_shortcut_pending = false;
    clear_system_input_mode_prefix();
    return false;
  }
  const std::uint64_t start = now();
  reload_config_if_changed(false);
  const TkxKeyState state = m_framework->key_state();
  track_modifier_transitions(key, state);
  log(ll_debug, "TestKeyDown session=%s key=%d shift=%d ctrl=%d alt=%d caps=%d", sid().c_str(), key, state.shift_down,
      state.ctrl_down, state.alt_down, state.caps_lock);
  cancel_shortcuts_of_other_key(key);
  // The shortcut is looked up twice. The first match uses the settings at hand and makes a forced
  // reload worthwhile; the second decides by the reloaded settings. If the shortcut has been
  // changed or removed, the key continues as an ordinary one.
  if (find_shortcut_action(m_shortcut_config, key, state)) {
    reload_config_if_changed(true);
    const std::optional<TkxShortcutAction> action = find_shortcut_action(m_shortcut_config, key, state);
    // A toggle owned by the system is left uneaten, so that the system still receives it. Every
    // other shortcut is claimed here and acted on in key_down.
    if (action) return !(*action == sa_input_mode_toggle && m_preserved_input_mode_owner == tpko_external);
  }
  // These keys are claimed during a composition without asking the host. Escape is then carried
  // out in key_down by abandon_composition, while the two paging keys travel on to the host from
  // there.
  if (m_composing && !state.ctrl_down && !state.alt_down &&
      (key == kx_vk_escape || key == kx_vk_prior || key == kx_vk_next))
    return true;
  if (m_composing && is_local_composition_key(key, state)) return true;
  // The host gives them their meaning in key_down; none reaches the
  // application's text past an open composition.
  if (m_composing && is_composition_edit_key(key, state)) return true;
  if (!m_ipc_client || m_session_id.empty()) return false;
  const std::uint64_t ipc_start = now();
  bool handled = false;
  const bool ok = m_ipc_client->test_key(m_session_id, key, state, handled);
  const std::uint64_t ipc_ms = now() - ipc_start;
  report_ipc_health("test_key", ok);
  // A failed call counts as not handled, so keys still reach the application while the host cannot
  // be reached.
  const bool eaten = ok && handled;
  const std::uint64_t total = now() - start;
  // With debug logging on, every key that gets this far is timed. Otherwise only slow ones are: 7
  // ms stays silent, 8 ms is logged.
  if (debug_on())
    log(ll_debug, "Perf TestKeyDown session=%s key=%d ipc=%llu total=%llu handled=%d", sid().c_str(), key,
        static_cast<unsigned long long>(ipc_ms), static_cast<unsigned long long>(total), eaten);
  else if (total > 7)
    // Timings only: which key it was is what the user typed.
    log(ll_info, "[PERF] TestKeyDown session=%s ipc=%llu total=%llu handled=%d", sid().c_str(),
        static_cast<unsigned long long>(ipc_ms), static_cast<unsigned long long>(total), eaten);
  return eaten;
}

bool TkxTextService::key_down(const TkxTextContextPtr& context, std::uint16_t key) {
  if (is_windows_logo_key(key)) return false;
  set_active_context(context);
  const std::uint64_t start = now();
  reload_config_if_changed(false);
  // Must come before anything is sent for this key, or the key would meet a session still holding
  // the timed-out one. It also abandons the composition, which is why had_composition is read
  // further down.
  if (m_host_resync_pending) resync_session_after_timeout();
  const std::uint64_t sur_start = now();
  // Surrounding text goes out ahead of the key, so that the host already has it when it interprets
  // the key.
  const bool sur_sent = push_surrounding_text_if_due(m_context, false);
  const std::uint64_t sur_ms = now() - sur_start;
  const TkxKeyState state = m_framework->key_state();
  const bool had_composition = m_composing;
  log(ll_debug, "KeyDown session=%s key=%d shift=%d ctrl=%d alt=%d caps=%d", sid().c_str(), key, state.shift_down,
      state.ctrl_down, state.alt_down, state.caps_lock);
  track_modifier_transitions(key, state);
  cancel_shortcuts_of_other_key(key);
  if (std::optional<TkxShortcutAction> action = find_shortcut_action(m_shortcut_config, key, state)) {
    reload_config_if_changed(true);
    action = find_shortcut_action(m_shortcut_config, key, state);
    if (action) {
      if (*action == sa_input_mode_toggle && m_preserved_input_mode_owner == tpko_external) return false;
      if (*action == sa_input_mode_toggle) clear_system_input_mode_prefix();
      const TkxShortcut& shortcut = shortcut_of_action(m_shortcut_config, *action);
      // A press cannot tell a lone modifier from the start of a combination, so it only arms the
      // shortcut. on_key_up runs the action, unless another key cancelled it in between.
      if (is_modifier_only_shortcut(shortcut)) {
        m_modifier_shortcut_pending = true;
        m_modifier_shortcut_canceled = false;
        m_modifier_shortcut_action = *action;
        m_modifier_shortcut_key_code = fold_modifier_virtual_key(key);
      } else if (should_fire_chord_shortcut(*action, key, tses_key_sink, false)) {
        run_shortcut_action(*action);
      }
      // Also reached when should_fire_chord_shortcut refuses the press. A repeat of the shortcut
      // is then swallowed without running the action again, and the application does not see it.
      return true;
    }
  }
  // Escape is settled here by abandoning the composition; it is not sent to the host as a key.
  if (!state.ctrl_down && !state.alt_down && key == kx_vk_escape && m_composing) {
    abandon_composition();
    return true;
  }
  if (!m_ipc_client || m_session_id.empty()) return false;
  // Marked before the call, not after it: even a call that fails or times out may have changed the
  // host's session, and an unforced reset skips a session that is not dirty.
  mark_session_dirty();
  TkxKeyReply reply;
  const std::uint64_t ipc_start = now();
  const bool ok = send_process_key("process_key", key, state, reply, 0, false);
  const std::uint64_t ipc_ms = now() - ipc_start;
  bool eaten = false;
  TkxKeyApplyTimes times;
  if (ok) {
    // The modes are taken over from every successful reply, including one that did not handle the
    // key, and before the reply's text is applied.
    sync_compartments(reply.input_mode, reply.full_width_mode, reply.punctuation_full_width);
    if (reply.handled) {
      eaten = true;
      apply_key_result(m_context, reply, had_composition, &times);
    }
  }
  // A caret or editing key the host gave no meaning (or could not answer)
  // stays with the composition: it must not edit or move around it.
  if (!eaten && had_composition && m_composing && is_composition_edit_key(key, state)) eaten = true;
  const std::uint64_t total = now() - start;
  const auto ms = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  // The composition is the user's text: it appears only in debug lines; the
  // information line has its length and the host's timing figures.
  if (debug_on()) {
    std::u16string text = reply.display_text;
    // Long compositions are cut for the log: 40 code units become the first 32 and three dots,
    // while 32 or fewer are logged whole.
    if (text.size() > 32) text = text.substr(0, 32) + u"...";
    log(ll_debug,
        "Perf KeyDown session=%s key=%d sur=%llu sent=%d ipc=%llu comp=%llu anchor=%llu caret=%llu total=%llu "
        "handled=%d commit=%zu display=%zu text=[%s]",
        sid().c_str(), key, ms(sur_ms), sur_sent, ms(ipc_ms), ms(times.comp), ms(times.anchor), ms(times.caret),
        ms(total), eaten, reply.commit_text.size(), reply.display_text.size(), one_line(text).c_str());
  } else if (total > 11) {
    // Neither the key nor the typed letters of the host's timing note.
    log(ll_info,
        "[PERF] KeyDown session=%s sur=%llu sent=%d ipc=%llu comp=%llu anchor=%llu caret=%llu total=%llu "
        "handled=%d commit=%zu display=%zu %s",
        sid().c_str(), ms(sur_ms), sur_sent, ms(ipc_ms), ms(times.comp), ms(times.anchor), ms(times.caret), ms(total),
        eaten, reply.commit_text.size(), reply.display_text.size(),
        one_line(lookup_timing_without_typed_text(reply.lookup_perf_info)).c_str());
  }
  return eaten;
}

// Remembers a digit that goes straight to the application, so that a decimal key right after it
// can be read as part of a number. When "3" is followed by a decimal key, the first is noted here
// and the second makes send_process_key pass the remembered value to the host.
void TkxTextService::pass_decimal_after_digit(const TkxTextContextPtr& context, std::uint16_t key, bool eaten) {
  const TkxKeyState state = m_framework ? m_framework->key_state() : TkxKeyState{};
  char16_t digit = 0;
  // The digit stays 0 for an eaten key and during a composition, because in both cases the digit
  // does not go directly into the application's text.
  if (!eaten && !m_composing) digit = digit_of_key(key, state);
  // A digit refused at the test may not come back as a real key down, where key_down would have
  // set the context. It is therefore set here, before the digit is noted.
  if (digit != 0 && context) set_active_context(context);
  m_punctuation_key_context.update(key, state, eaten, m_composing || !context, digit);
  if (digit != 0 && m_punctuation_key_context.has_digit())
    log(ll_debug, "Decimal passed digit session=%s key=%d char=%d", sid().c_str(), key, digit);
}

bool TkxTextService::send_process_key(const char* tag, std::uint16_t key, const TkxKeyState& state, TkxKeyReply& reply,
                                      std::uint32_t token, bool click) {
  TkxKeyRequest request;
  request.command = click ? kc_select_candidate : kc_process_key;
  request.session_id = m_session_id;
  request.key_code = key;
  request.key_state = state;
  request.input_epoch = m_input_epoch;
  request.selection_window = m_framework ? m_framework->click_window() : 0;
  request.selection_token = token;
  // Stays -1 unless the key is a decimal key without Shift, Ctrl or Alt; only such a key carries
  // the remembered digit.
  request.punctuation_preceding_char = -1;
  if (is_decimal_key(key) && !state.shift_down && !state.ctrl_down && !state.alt_down) {
    request.punctuation_preceding_char = m_punctuation_key_context.digit();
    log(ll_debug, "Decimal period key context session=%s char=%d continuous=%d", sid().c_str(),
        request.punctuation_preceding_char, m_punctuation_key_context.has_digit());
  }
  // Starts from an empty reply, so nothing the caller's object held before can be taken for the
  // host's answer. key_down reads the reply's text for its log even after a failed call.
  reply = TkxKeyReply{};
  const bool ok = m_ipc_client->send_key(request, reply);
  // Once the host has handled a key, the remembered digit no longer directly precedes the next
  // one.
  if (ok && reply.handled) m_punctuation_key_context.clear();
  report_ipc_health(tag, ok);
  // This error marks a timed-out key. The host may have worked on it even though no answer came,
  // so both sides may now disagree. The next key_down resynchronizes before it sends anything, and
  // clicks and composition updates are refused until then.
  if (!ok && m_ipc_client->last_error() == 1460) m_host_resync_pending = true;
  return ok;
}

void TkxTextService::apply_key_result(const TkxTextContextPtr& context, const TkxKeyReply& reply, bool had_composition,
                                      TkxKeyApplyTimes* times) {
  TkxKeyApplyTimes local;
  TkxKeyApplyTimes& t = times ? *times : local;
  // A reply leads to exactly one outcome, tried in this order: commit text, then display text,
  // then neither, which ends the composition. When both texts are present, the commit wins and the
  // display text is not shown.
  if (!reply.commit_text.empty()) {
    m_composition_display_text.clear();
    commit_text(context, reply.commit_text);
    return;
  }
  if (!reply.display_text.empty()) {
    // A new composition must not inherit the last one's caret record, or its first position could
    // pass for one already sent.
    if (!had_composition) forget_sent_caret();
    const std::uint64_t comp_start = now();
    const bool updated = update_composition(context, reply.display_text);
    t.comp = now() - comp_start;
    if (updated) {
      m_composition_display_text = reply.display_text;
      // Start time and windows describe the composition as a whole, so they are taken once and
      // later updates leave them alone.
      if (!had_composition) {
        m_composition_start_tick = now();
        m_composition_window = context ? context->window() : 0;
        m_composition_root_window = context ? context->root_window() : 0;
      }
      TkxPoint point;
      std::int32_t line_height = 0, score = 0;
      TkxCaretAnchorSource source = casTsf;
      const std::uint64_t anchor_start = now();
      const bool resolved = resolve_caret_point(point, line_height, source, score);
      t.anchor = now() - anchor_start;
      if (resolved) {
        const std::uint64_t caret_start = now();
        send_caret_to_host(point, true, line_height, context && context->traits().terminal_like, source, score,
                           !had_composition);
        t.caret = now() - caret_start;
        m_pending_caret_update = false;
        log(ll_debug, "Caret point set x=%d y=%d has=1", point.x, point.y);
      } else {
        // The text is already in the document, but its position is not yet known. The flag records
        // that the caret still has to be reported.
        m_pending_caret_update = true;
        log(ll_debug, "Caret point unavailable, defer candidate positioning");
      }
    } else {
      // The edit did not go through, so the recorded text is cleared and the composition ended
      // instead of claiming a text the document may not show.
      m_composition_display_text.clear();
      end_composition(context);
    }
    return;
  }
  m_composition_display_text.clear();
  end_composition(context);
}

// Finishes the composition by sending the host a Return key and committing what comes back, so the
// letters typed so far survive a switch to English. False means that nothing was committed, and
// the caller still has to deal with the open composition.
bool TkxTextService::commit_raw_before_mode_switch() {
  if (!m_composing || !m_ipc_client || m_session_id.empty()) return false;
  TkxKeyReply reply;
  if (!send_process_key("process_key/mode_switch_enter", kx_vk_return, TkxKeyState{}, reply, 0, false) ||
      !reply.handled)
    return false;
  // The host may answer with a commit or just with display text. Either one is committed, the
  // commit text first.
  const std::u16string text = reply.commit_text.empty() ? reply.display_text : reply.commit_text;
  if (text.empty()) return false;
  // The text belongs where the composition is, which need not be the currently active context.
  commit_text(m_composition_context ? m_composition_context : m_context, text);
  log(ll_debug, "Raw-commit-before-switch text=%s", u8(text).c_str());
  return true;
}

void TkxTextService::leave_host_session() {
  if (!m_ipc_client || m_session_id.empty()) return;
  signal_engine_active_event(false);
  set_active_state(false);
  // The reset below is forced and does not need the flag. It is set so that a reset which fails
  // leaves the session marked for another try.
  mark_session_dirty();
  reset_host_session(true);
}

void TkxTextService::reset_host_session(bool force) {
  if (!m_ipc_client || m_session_id.empty()) return;
  // Without force, a session untouched since its last confirmed reset is not reset again, which
  // saves a call to the host.
  if (!force && !m_session_dirty) return;
  // The new epoch is in force even if the call below fails, so composition updates from the
  // earlier stretch of input are refused in either case.
  m_input_epoch = next_input_epoch();
  if (m_ipc_client->reset_session(m_session_id, !force, m_input_epoch)) {
    // Only a confirmed reset clears the flag and the records below. After a failure the session
    // stays dirty, and the next unforced reset tries again.
    m_session_dirty = false;
    m_last_ipc_error = 0;
    forget_sent_caret();
    // What was last sent no longer counts after the reset, so the surrounding text is forgotten
    // and marked for refresh. An unchanged text would otherwise look as if the host already had
    // it.
    m_last_sent_surrounding_text.clear();
    m_last_sent_document_key.clear();
    m_last_sent_surrounding_valid = false;
    m_last_surrounding_request_tick = 0;
    m_surrounding_needs_refresh = true;
  }
}

void TkxTextService::resync_session_after_timeout() {
  // Marked first, so that a flag found clear in the log line below means a reset was confirmed in
  // between.
  mark_session_dirty();
  abandon_composition();
  // Cleared even when the reset was not confirmed, so one timeout leads to one attempt and not to
  // another on every key. The dirty flag still remembers the unfinished reset.
  m_host_resync_pending = false;
  log(ll_warn, "IPC session resynchronized after a timed-out key session=%s epoch=%llu reset_confirmed=%d",
      sid().c_str(), static_cast<unsigned long long>(m_input_epoch), m_session_dirty ? 0 : 1);
}

void TkxTextService::mark_session_dirty() {
  // Without a session there is nothing to reset, so the flag stays as it is.
  if (!m_session_id.empty()) m_session_dirty = true;
}

// The validity flags matter as much as the coordinates: a zero point alone could be mistaken for a
// caret really sent at that position.
void TkxTextService::forget_sent_caret() {
  m_last_sent_caret_point = {};
  m_last_sent_has_caret = false;
  m_last_sent_caret_valid = false;
  m_last_sent_caret_line_height = 0;
  m_last_sent_caret_tick = 0;
  m_last_sent_input_start_offset = 0;
  m_last_sent_input_start_valid = false;
}

void TkxTextService::report_ipc_health(const char* tag, bool success) {
  std::uint32_t error = 0;
  if (!success) {
    error = m_ipc_client ? m_ipc_client->last_error() : 0;
    if (error == 0) error = 13;
  }
  TkxIpcHealthReport report;
  // record_result decides what is worth a log line. Only a failure, a continuing failure and a
  // recovery are written; any other outcome stays silent, so ordinary successful calls do not fill
  // the log.
  m_ipc_health.record_result(report, success, error, now());
  if (report.event == ihe_failure || report.event == ihe_still_failing)
    log(ll_warn, "IPC %s failed err=%u failures=%u outage_ms=%llu session=%s startup=[%s]", tag, report.error,
        report.failures, static_cast<unsigned long long>(report.duration_ms), sid().c_str(),
        m_ipc_client ? u8(m_ipc_client->last_start_detail()).c_str() : "");
  else if (report.event == ihe_recovered)
    log(ll_warn, "IPC %s recovered after %u failed calls in %llu ms (last err=%u) session=%s", tag, report.failures,
        static_cast<unsigned long long>(report.duration_ms), report.error, sid().c_str());
}

bool TkxTextService::send_state_to_host(TkxInputMode mode, bool full_width, bool punctuation, const char* source) {
  if (!m_ipc_client || m_session_id.empty()) return false;
  const bool ok = m_ipc_client->set_state(m_session_id, mode, full_width, punctuation, u16(source));
  // The source also labels the health report: "shortcut" gives the tag "set_state/shortcut".
  report_ipc_health((std::string("set_state/") + source).c_str(), ok);
  // An accepted state changes the session, so a later unforced reset must not skip it.
  if (ok) mark_session_dirty();
  return ok;
}

bool TkxTextService::get_state_or_last(TkxInputMode& mode, bool& full_width, bool& punctuation) {
  if (m_ipc_client && !m_session_id.empty() && m_ipc_client->get_state(m_session_id, mode, full_width, punctuation))
    return true;
  // All three values are overwritten after a failed call, so a partly filled answer is not mixed
  // with the last known state. The return value tells the caller which source it got.
  mode = m_last_input_mode;
  full_width = m_last_full_width_mode;
  punctuation = m_last_punctuation_full_width;
  return false;
}

// ---- shortcut detection ----

void TkxTextService::cancel_shortcuts_of_other_key(std::uint16_t key) {
  const std::uint16_t folded = fold_modifier_virtual_key(key);
  // A cancelled modifier shortcut stays pending on purpose, so that on_key_up still recognises the
  // release. With Shift as the shortcut, Shift then A sets the cancel flag, and releasing Shift is
  // swallowed without an action. A chord has already run on its press, so it is simply dropped.
  if (m_modifier_shortcut_pending && folded != m_modifier_shortcut_key_code) m_modifier_shortcut_canceled = true;
  if (m_chord_shortcut_pending && folded != m_chord_shortcut_key_code) {
    m_chord_shortcut_pending = false;
    m_chord_shortcut_key_code = 0;
    m_chord_shortcut_tick = 0;
    m_chord_shortcut_source = tses_key_sink;
  }
}

void TkxTextService::track_modifier_transitions(std::uint16_t key, const TkxKeyState& state) {
  const TkxShortcut& shortcut = m_shortcut_config.input_mode_toggle;
  // Recomputed for each key, so it describes the latest key only.
  m_unconfigured_ctrl_space_pending = is_unconfigured_ctrl_space(shortcut, key, state);
  // Shift is not the configured toggle here. The press is remembered with its time, so that an
  // input-mode change following shortly after can be recognised as unwanted through
  // rejected_modifier_transition_fresh.
  if (is_unconfigured_shift_transition(shortcut, key, state)) {
    clear_system_input_mode_prefix();
    m_rejected_modifier_transition_pending = true;
    m_rejected_modifier_transition_tick = now();
    log(ll_debug, "Unconfigured Shift input-mode transition armed for rejection");
    return;
  }
  // Any other key ends that suspicion at once, without waiting for the time window to run out.
  m_rejected_modifier_transition_pending = false;
  m_rejected_modifier_transition_tick = 0;
  if (!m_windows_ctrl_space_hotkey) {
    clear_system_input_mode_prefix();
    return;
  }
  // Ctrl pressed alone may be the first half of the system's Ctrl+Space, so it arms the prefix.
  if (fold_modifier_virtual_key(key) == kx_vk_control && state.ctrl_down && !state.shift_down && !state.alt_down) {
    m_system_input_mode_prefix_pending = true;
    m_system_input_mode_prefix_tick = now();
    log(ll_debug, "System input-mode shortcut prefix armed");
    return;
  }
  // Only Space keeps the prefix alive: Ctrl then Space leaves it armed for
  // consume_system_input_mode_prefix, while Ctrl then C clears it.
  if (m_system_input_mode_prefix_pending && key != kx_vk_space) clear_system_input_mode_prefix();
}

// One physical press can arrive through the key sink, the preserved key and the key trace. This
// compares the event with the last recorded one, lets chord_decision choose whether it fires, and
// then records it as the latest.
bool TkxTextService::should_fire_chord_shortcut(TkxShortcutAction action, std::uint16_t key,
                                                TkxTsfShortcutEventSource source, bool repeat) {
  const std::uint16_t folded = fold_modifier_virtual_key(key);
  const bool same =
      m_chord_shortcut_pending && m_chord_shortcut_action == action && m_chord_shortcut_key_code == folded;
  const std::uint64_t t = now();
  // Tick 0 means that no earlier chord was timed. The largest possible age keeps that case from
  // looking like a very recent press.
  const std::uint64_t age = m_chord_shortcut_tick == 0 ? UINT64_MAX : t - m_chord_shortcut_tick;
  const bool fire = chord_decision(source, m_chord_shortcut_pending, m_chord_shortcut_source, same, age, repeat);
  // Recorded even when the event was refused, so the age runs from the last event and not from the
  // last one that fired. Events at 5000, 5030 and 5060 ms give the third an age of 30, not 60.
  m_chord_shortcut_pending = true;
  m_chord_shortcut_action = action;
  m_chord_shortcut_key_code = folded;
  m_chord_shortcut_tick = t;
  m_chord_shortcut_source = source;
  return fire;
}

void TkxTextService::clear_system_input_mode_prefix() {
  m_system_input_mode_prefix_pending = false;
  m_system_input_mode_prefix_tick = 0;
}

// The prefix is cleared whatever the answer, so one Ctrl press can explain at most one mode
// change. An age exactly equal to the window still counts as fresh.
bool TkxTextService::consume_system_input_mode_prefix() {
  const bool fresh = m_windows_ctrl_space_hotkey && m_system_input_mode_prefix_pending &&
                     m_system_input_mode_prefix_tick != 0 &&
                     now() - m_system_input_mode_prefix_tick <= kx_system_prefix_window_ms;
  clear_system_input_mode_prefix();
  return fresh;
}

bool TkxTextService::rejected_modifier_transition_fresh() {
  if (!m_rejected_modifier_transition_pending || m_rejected_modifier_transition_tick == 0) return false;
  // Unlike the prefix, a fresh transition is not used up by asking, so several changes within the
  // window can be answered alike. Only an expired one is cleared.
  if (now() - m_rejected_modifier_transition_tick <= kx_rejected_shift_window_ms) return true;
  m_rejected_modifier_transition_pending = false;
  m_rejected_modifier_transition_tick = 0;
  return false;
}

bool TkxTextService::external_input_mode_transition_fresh() {
  // With the toggle disabled no change may be credited to it, so a transition still waiting is
  // dropped whatever its age.
  if (m_shortcut_config.input_mode_toggle.disabled) {
    m_external_input_mode_transition_pending = false;
    m_external_input_mode_transition_tick = 0;
    return false;
  }
  if (!m_external_input_mode_transition_pending || m_external_input_mode_transition_tick == 0) return false;
  if (now() - m_external_input_mode_transition_tick <= kx_external_transition_window_ms) return true;
  m_external_input_mode_transition_pending = false;
  m_external_input_mode_transition_tick = 0;
  return false;
}

// Drops every half-finished detection at once. The remembered actions are left in place, because
// they are read only while their pending flag is set.
void TkxTextService::clear_shortcut_detection() {
  m_modifier_shortcut_pending = m_modifier_shortcut_canceled = false;
  m_modifier_shortcut_key_code = 0;
  m_chord_shortcut_pending = false;
  m_chord_shortcut_key_code = 0;
  m_chord_shortcut_tick = 0;
  m_chord_shortcut_source = tses_key_sink;
  m_external_input_mode_transition_pending = false;
  m_external_input_mode_transition_tick = 0;
  clear_system_input_mode_prefix();
  m_rejected_modifier_transition_pending = false;
  m_rejected_modifier_transition_tick = 0;
  m_unconfigured_ctrl_space_pending = false;
}

void TkxTextService::preserve_input_mode_shortcut() {
  if (!m_framework) return;
  try {
    // No system input-method hot key is known on this platform.
    m_windows_ctrl_space_hotkey = false;
    const std::optional<TkxPreservedKey> key = shortcut_to_preserved_key(m_shortcut_config.input_mode_toggle);
    // The shortcut has no preserved-key form. An earlier registration is released so the old
    // combination does not stay active, and the key sink does the detecting.
    if (!key) {
      clear_system_input_mode_prefix();
      unpreserve_input_mode_shortcut();
      return;
    }
    // The same key with any owner is left alone. That includes a key the system holds, so its
    // refusal is not asked for again on each call.
    if (m_preserved_input_mode_owner != tpko_none && m_preserved_input_mode_key == *key) return;
    // There is room for one registration only, so the old key must be given back before its record
    // is overwritten.
    unpreserve_input_mode_shortcut();
    const TkxPreserveResult result = m_framework->preserve_key(*key);
    m_preserved_input_mode_owner = preserved_key_owner(result, false);
    // The key is stored only together with an owner. After a plain failure the owner stays none,
    // so the check above lets the next call try again.
    if (m_preserved_input_mode_owner != tpko_none) m_preserved_input_mode_key = *key;
    const std::string text = u8(shortcut_to_text(m_shortcut_config.input_mode_toggle));
    if (m_preserved_input_mode_owner == tpko_text_service)
      log(ll_debug, "Preserved input-mode shortcut=%s key=%d modifiers=0x%04x", text.c_str(), key->key_code,
          key->modifiers);
    else if (m_preserved_input_mode_owner == tpko_external)
      log(ll_info, "Input-mode shortcut=%s could not be preserved; using key-trace/compartment fallback", text.c_str());
    else
      log(ll_warn, "Preserve input-mode shortcut=%s failed; using key sink fallback", text.c_str());
  } catch (...) {
    report_boundary("PreserveInputModeShortcut", nullptr);
  }
}

void TkxTextService::unpreserve_input_mode_shortcut() {
  if (m_preserved_input_mode_owner == tpko_none) return;
  const bool ours = m_preserved_input_mode_owner == tpko_text_service;
  const TkxPreservedKey key = m_preserved_input_mode_key;
  // The record is cleared before the framework is called, so an exception there cannot leave the
  // service believing it still owns the key. Only a key the service registered itself is handed
  // back.
  m_preserved_input_mode_owner = tpko_none;
  m_preserved_input_mode_key = {};
  try {
    if (ours && m_framework) m_framework->unpreserve_key(key);
  } catch (...) {
    report_boundary("UnpreserveInputModeShortcut", nullptr);
  }
}

// ---- shortcut actions ----

void TkxTextService::run_shortcut_action(TkxShortcutAction action) {
  switch (action) {
    case sa_input_mode_toggle: toggle_input_mode_by_shortcut(); break;
    case sa_punctuation_toggle: toggle_width_by_shortcut(/*punctuation_width=*/true); break;
    case sa_dictionary_variant_toggle: toggle_dictionary_variant_by_shortcut(); break;
    case sa_full_width_toggle: toggle_width_by_shortcut(/*punctuation_width=*/false); break;
    case sa_open_settings: open_settings_by_shortcut(); break;
  }
}

// Switches between Chinese and English for both the shortcut and the mode button. The widths are
// carried over unchanged, and host_answered tells whether the old mode came from the host or from
// the last known state.
void TkxTextService::flip_input_mode(const char* source, TkxInputMode& new_mode, bool& host_answered) {
  TkxInputMode mode = im_chinese;
  bool full_width = false, punctuation = false;
  host_answered = get_state_or_last(mode, full_width, punctuation);
  new_mode = mode == im_chinese ? im_english : im_chinese;
  // Must run before the new state is sent, while the host still has the composition in the old
  // mode. Afterwards the typed letters might no longer be available.
  if (new_mode == im_english) commit_raw_before_mode_switch();
  // The result is not examined: the local state, the compartments and the saved state change even
  // if the host cannot be reached.
  send_state_to_host(new_mode, full_width, punctuation, source);
  sync_compartments(new_mode, full_width, punctuation);
  m_last_input_mode = new_mode;
  m_last_full_width_mode = full_width;
  m_last_punctuation_full_width = punctuation;
  save_engine_state(new_mode, full_width, punctuation);
  // Closes whatever composition is still open, for instance when the raw commit returned false.
  if (new_mode == im_english) abandon_composition();
}

void TkxTextService::toggle_input_mode_by_shortcut() {
  if (m_shortcut_config.input_mode_toggle.disabled) return;
  const std::string text = u8(shortcut_to_text(m_shortcut_config.input_mode_toggle));
  log(ll_debug, "Input-mode shortcut trigger shortcut=%s session=%s", text.c_str(), sid().c_str());
  TkxInputMode mode = im_chinese;
  bool host = false;
  flip_input_mode("shortcut", mode, host);
  log(ll_debug, "Shortcut %s toggled input mode -> %d source=%s", text.c_str(), mode, host ? "host" : "local");
  arm_mode_hint(mhr_toggle);
}

void TkxTextService::on_mode_button_click() {
  try {
    if (!m_framework) return;
    // The button does not look at the shortcut's disabled setting, so the mode can still be
    // switched by clicking when the shortcut is turned off.
    TkxInputMode mode = im_chinese;
    bool host = false;
    flip_input_mode("mode_button", mode, host);
    log(ll_info, "Mode button toggled input mode -> %d source=%s", mode, host ? "host" : "local");
    arm_mode_hint(mhr_toggle);
  } catch (const std::exception& e) {
    report_boundary("ModeButton.Click", &e);
  } catch (...) {
    report_boundary("ModeButton.Click", nullptr);
  }
}

void TkxTextService::toggle_input_mode_from_key_trace() {
  if (m_shortcut_config.input_mode_toggle.disabled) return;
  TkxInputMode mode = im_chinese;
  bool full_width = false, punctuation = false;
  const bool host = get_state_or_last(mode, full_width, punctuation);
  const TkxInputMode target = mode == im_chinese ? im_english : im_chinese;
  if (target == im_english) commit_raw_before_mode_switch();
  // Target and time are noted before the host is told, so that the system's own mode change,
  // arriving within the window, can be recognised as this toggle.
  m_external_input_mode_transition_pending = true;
  m_external_input_mode_target = target;
  m_external_input_mode_transition_tick = now();
  send_state_to_host(target, full_width, punctuation, "key_trace");
  arm_mode_hint(mhr_toggle);
  m_last_input_mode = target;
  set_mode_button_mode(target);
  m_last_full_width_mode = full_width;
  m_last_punctuation_full_width = punctuation;
  // flip_input_mode calls sync_compartments at this point. Here the system owns the toggle, so the
  // compartment state is only marked as not yet initialised.
  m_compartment_state_inited = false;
  save_engine_state(target, full_width, punctuation);
  if (target == im_english) abandon_composition();
  log(ll_debug, "KeyTrace input-mode shortcut=%s target=%d source=%s",
      u8(shortcut_to_text(m_shortcut_config.input_mode_toggle)).c_str(), target, host ? "host" : "local");
}

void TkxTextService::toggle_width_by_shortcut(bool punctuation_width) {
  const TkxShortcut& shortcut =
      punctuation_width ? m_shortcut_config.punctuation_toggle : m_shortcut_config.full_width_toggle;
  if (shortcut.disabled) return;
  TkxInputMode mode = m_last_input_mode;
  bool full_width = m_last_full_width_mode, punctuation = m_last_punctuation_full_width;
  const bool host =
      m_ipc_client && !m_session_id.empty() && m_ipc_client->get_state(m_session_id, mode, full_width, punctuation);
  // A failed call may have changed the locals, so they are set back to the last known state before
  // one of them is flipped.
  if (!host) {
    mode = m_last_input_mode;
    full_width = m_last_full_width_mode;
    punctuation = m_last_punctuation_full_width;
  }
  // The reference picks the single flag to flip; the other values go out as they were. With full
  // width off and punctuation on, the punctuation shortcut sends both as off.
  bool& toggled = punctuation_width ? punctuation : full_width;
  toggled = !toggled;
  send_state_to_host(mode, full_width, punctuation, punctuation_width ? "shortcut_punctuation" : "shortcut_full_width");
  sync_compartments(mode, full_width, punctuation);
  save_engine_state(mode, full_width, punctuation);
  log(ll_debug, "Shortcut %s toggled %s -> %d source=%s", u8(shortcut_to_text(shortcut)).c_str(),
      punctuation_width ? "punctuation_full_width" : "full_width", toggled, host ? "host" : "local");
}

void TkxTextService::toggle_dictionary_variant_by_shortcut() {
  if (m_config_path.empty()) return;
  TkxDictionaryVariant variant = dv_simplified;
  bool applied = false;
  try {
    // The callbacks give toggle_dictionary_variant its access to the host. Each answers false when
    // there is no client, so a missing host looks like a refused request.
    TkxDictionaryVariantCallbacks callbacks;
    callbacks.set_variant = [this](TkxDictionaryVariant v) {
      return m_ipc_client && m_ipc_client->set_dictionary_variant(m_session_id, v);
    };
    callbacks.reload = [this] { return m_ipc_client && m_ipc_client->reload_config(m_session_id); };
    callbacks.get_variant = [this](TkxDictionaryVariant& v) {
      return m_ipc_client && m_ipc_client->get_dictionary_variant(m_session_id, v);
    };
    applied = toggle_dictionary_variant(m_config_path, callbacks, variant);
  } catch (...) {
    report_boundary("ToggleDictionaryVariant", nullptr);
    return;
  }
  // Reached whether or not the host applied the change, which shows only in the log line. After an
  // exception the early return leaves the composition alone.
  abandon_composition();
  log(ll_debug, "Shortcut %s toggled dictionary variant -> %s host_applied=%d",
      u8(shortcut_to_text(m_shortcut_config.dictionary_variant_toggle)).c_str(),
      variant == dv_traditional ? "traditional" : "simplified", applied ? 1 : 0);
}

void TkxTextService::open_settings_by_shortcut() {
  const std::string program = u8(m_options.settings_program);
  // Checked before the composition is abandoned, so a missing program does not cost the user the
  // text being typed.
  if (program.empty() || !file_exists(program)) {
    log(ll_warn, "Open-settings shortcut failed: tray host executable not found.");
    return;
  }
  abandon_composition();
  // The program path is passed twice: once as the file to start, and once as the first entry of
  // its argument list, ahead of the switch.
  const TkxSpawnResult result = spawn_detached_program(program, {program, "/settings"}, {});
  if (!result.started) log(ll_warn, "Open-settings shortcut failed: start error=%u", result.error);
}

}  // namespace kx
