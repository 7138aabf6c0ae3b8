// The document side: composition, commit and surrounding-text requests,
// context tracking and the framework's sinks, the caret report, the
// compartments and the mode-hint requests.
#include <exception>

#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "text_service/kx_caret_anchor_policy.h"
#include "text_service/kx_text_service_edit.h"
#include "text_service/kx_tsf_edit_session.h"

namespace kx {

namespace {
constexpr std::size_t kSurroundingMaxChars = 1024;
constexpr std::uint64_t kSurroundingIntervalMs = 120;

std::uint32_t open_close_value(TkxInputMode mode) { return mode == im_chinese ? 1u : 0u; }

std::uint32_t conversion_value(TkxInputMode mode, bool full_width, bool punctuation) {
  std::uint32_t value = 0;
  if (mode == im_chinese) value |= kx_conversion_native;
  if (full_width) value |= kx_conversion_fullshape;
  if (punctuation && mode != im_english) value |= kx_conversion_symbol;
  return value;
}
}  // namespace

// ---- edit-session requests ----

TkxEditRequestResult TkxTextService::request_session(const TkxTextContextPtr& context,
                                                     std::shared_ptr<IkxEditSession> session, TkxEditAccess access) {
  TkxEditRequestResult result = context->request_edit_session(session, access, false);
  if (result == err_refused) result = context->request_edit_session(session, access, true);
  return result;
}

bool TkxTextService::update_composition(const TkxTextContextPtr& context, const std::u16string& text) {
  if (!context || text.empty()) return false;
  m_composition_context = context;
  m_composition_text_length = static_cast<std::int32_t>(text.size());
  auto session = std::make_shared<TkxServiceEditSession>(shared_from_this(), sek_composition, text, m_attr_input_atom);
  const TkxEditRequestResult result = request_session(context, session, ea_read_write);
  if (result != err_ran) {
    log(ll_debug, "UpdateComposition async=%d text=%s", result == err_queued, u8(text).c_str());
    return result == err_queued;
  }
  log(ll_debug, "UpdateComposition ran=%d text=%s", session->succeeded(), u8(text).c_str());
  log(ll_debug, "TextExt point=(%d,%d) valid=%d", m_last_caret_point.x, m_last_caret_point.y, m_has_caret_point);
  return session->succeeded();
}

bool TkxTextService::end_composition(const TkxTextContextPtr& context) {
  if (!context) return false;
  auto session = std::make_shared<TkxServiceEditSession>(shared_from_this(), sek_composition, std::u16string{}, 0);
  const TkxEditRequestResult result = request_session(context, session, ea_read_write);
  if (result != err_ran) {
    log(ll_debug, "EndComposition async=%d", result == err_queued);
    return result == err_queued;
  }
  if (!m_composing) m_composition_context.reset();
  return session->succeeded();
}

bool TkxTextService::commit_text(const TkxTextContextPtr& context, const std::u16string& text) {
  if (!context || text.empty()) return false;
  m_composition_context = context;
  auto session = std::make_shared<TkxServiceEditSession>(shared_from_this(), sek_commit, text, 0);
  const TkxEditRequestResult result = request_session(context, session, ea_read_write);
  m_surrounding_needs_refresh = true;
  m_last_surrounding_request_tick = 0;
  if (result != err_ran) {
    log(ll_debug, "Commit async=%d text=%s", result == err_queued, u8(text).c_str());
    return result == err_queued;
  }
  log(ll_debug, "Commit ran=%d text=%s", session->succeeded(), u8(text).c_str());
  if (!m_composing) m_composition_context.reset();
  return session->succeeded();
}

bool TkxTextService::request_caret_edit_session(const TkxTextContextPtr& context) {
  if (!context || !m_framework) return false;
  auto session = std::make_shared<TkxServiceEditSession>(shared_from_this(), sek_caret, std::u16string{}, 0);
  const TkxEditRequestResult result = context->request_edit_session(session, ea_read, true);
  if (result == err_ran) return session->succeeded();
  return result == err_queued;
}

// ---- surrounding text ----

void TkxTextService::begin_document_context() {
  m_punctuation_key_context.clear();
  ++m_document_context_serial;
  if (m_document_context_serial == 0) m_document_context_serial = 1;
  forget_surrounding_text();
}

void TkxTextService::forget_surrounding_text() {
  m_last_sent_surrounding_text.clear();
  m_last_sent_document_key.clear();
  m_last_sent_surrounding_valid = false;
  m_read_lock_surrounding_text.clear();
  m_read_lock_document_key.clear();
  m_read_lock_surrounding_valid = false;
  m_last_read_lock_capture_tick = 0;
  m_last_surrounding_request_tick = 0;
  m_surrounding_needs_refresh = true;
}

void TkxTextService::capture_surrounding_text(const TkxTextContextPtr& context, IkxDocumentEdit& read) {
  if (!context || context != m_context) return;
  const auto empty_capture = [this] {
    m_read_lock_surrounding_text.clear();
    m_read_lock_document_key = document_key();
    m_read_lock_surrounding_valid = true;
    m_surrounding_needs_refresh = true;
  };
  if (context_is_protected(context)) {
    m_punctuation_key_context.clear();
    empty_capture();
    return;
  }
  const std::uint64_t t = now();
  if (m_last_read_lock_capture_tick != 0 && t - m_last_read_lock_capture_tick < kSurroundingIntervalMs) return;
  m_last_read_lock_capture_tick = t;
  std::u16string text;
  bool ok = false;
  try {
    ok = read.read_left_text(kSurroundingMaxChars, text);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    empty_capture();
    return;
  }
  m_read_lock_surrounding_text = text;
  m_read_lock_document_key = document_key();
  m_read_lock_surrounding_valid = true;
  m_surrounding_needs_refresh = true;
}

bool TkxTextService::get_surrounding_text(const TkxTextContextPtr& context, std::u16string& text) {
  text.clear();
  if (!context || !m_framework) return false;
  if (context->traits().password) return true;
  if (m_read_lock_surrounding_valid && same_text_ascii_ci(m_read_lock_document_key, document_key())) {
    text = m_read_lock_surrounding_text;
    return true;
  }
  return false;
}

bool TkxTextService::push_surrounding_text(const TkxTextContextPtr& context) {
  if (!context || !m_ipc_client || m_session_id.empty()) return false;
  std::u16string text;
  if (!get_surrounding_text(context, text)) return false;
  const std::u16string key = document_key();
  if (!m_last_sent_surrounding_valid || key != m_last_sent_document_key || text != m_last_sent_surrounding_text) {
    if (!m_ipc_client->set_surrounding(m_session_id, text, key, text)) return false;
    m_last_sent_surrounding_text = text;
    m_last_sent_document_key = key;
    m_last_sent_surrounding_valid = true;
    m_surrounding_needs_refresh = false;
    mark_session_dirty();
    return true;
  }
  m_surrounding_needs_refresh = false;
  return false;
}

bool TkxTextService::push_surrounding_text_if_due(const TkxTextContextPtr& context, bool force) {
  if (!context) return false;
  const std::uint64_t t = now();
  if (!force) {
    if (!m_surrounding_needs_refresh) return false;
    if (m_last_surrounding_request_tick != 0 && t - m_last_surrounding_request_tick < kSurroundingIntervalMs)
      return false;
  }
  m_last_surrounding_request_tick = t;
  return push_surrounding_text(context);
}

// ---- sinks and context tracking ----

void TkxTextService::advise_context_sinks(const TkxTextContextPtr& context) {
  unadvise_context_sinks();
  if (context && m_framework && m_framework->advise_context_sinks(context)) m_context_sinks = context;
}

void TkxTextService::unadvise_context_sinks() {
  if (m_context_sinks && m_framework) m_framework->unadvise_context_sinks(m_context_sinks);
  m_context_sinks.reset();
}

void TkxTextService::set_active_context(const TkxTextContextPtr& context) {
  if (!context || context == m_context) return;
  log(ll_debug, "Active context change composition=%d", m_composing);
  if (m_composing && m_composition_context && context != m_composition_context) abandon_composition();
  if (m_ipc_client && !m_session_id.empty()) {
    mark_session_dirty();
    reset_host_session(true);
  }
  m_context = context;
  begin_document_context();
  m_has_caret_point = false;
  m_pending_caret_update = false;
  forget_sent_caret();
  if (m_ipc_client && !m_session_id.empty()) send_caret_to_host(TkxPoint{}, false, 0, false, casCursor, 0, true);
  m_last_surrounding_request_tick = 0;
  m_surrounding_needs_refresh = true;
  advise_context_sinks(context);
}

void TkxTextService::abandon_composition() {
  const bool anything = m_composing || m_pending_caret_update || m_has_caret_point;
  m_composition_display_text.clear();
  if (m_composing) end_composition(m_composition_context ? m_composition_context : m_context);
  if (!m_composing) m_composition_context.reset();
  m_has_caret_point = false;
  m_pending_caret_update = false;
  forget_sent_caret();
  if (anything) mark_session_dirty();
  reset_host_session(false);
}

void TkxTextService::on_set_focus(bool foreground) {
  try {
    if (!m_framework) return;
    log(ll_debug, "Key focus=%d composition=%d follow=0", foreground, m_composing);
    if (!foreground) {
      cancel_mode_hint(true);
      m_compartment_deferred_pending = false;
      abandon_composition();
      leave_host_session();
      unadvise_context_sinks();
      m_context.reset();
      begin_document_context();
      clear_shortcut_detection();
    } else {
      reload_config_if_changed(true);
      arm_mode_hint(mhr_focus);
    }
  } catch (const std::exception& e) {
    report_boundary("KeyEventSink.OnSetFocus", &e);
  } catch (...) {
    report_boundary("KeyEventSink.OnSetFocus", nullptr);
  }
}

void TkxTextService::on_document_focus(const TkxTextContextPtr& context) {
  try {
    if (!m_framework) return;
    m_compartment_deferred_pending = false;
    if (!context) {
      cancel_mode_hint(true);
      abandon_composition();
      set_active_state(false);
      return;
    }
    set_active_context(context);
    set_active_state(true);
    arm_mode_hint(mhr_focus);
  } catch (const std::exception& e) {
    report_boundary("ThreadMgrEventSink.OnSetFocus", &e);
  } catch (...) {
    report_boundary("ThreadMgrEventSink.OnSetFocus", nullptr);
  }
}

void TkxTextService::on_end_edit(const TkxTextContextPtr& context, IkxDocumentEdit& read,
                                 bool selection_moved_without_text_change) {
  try {
    if (!m_framework || !context) return;
    if (context == m_context && selection_moved_without_text_change) m_punctuation_key_context.clear();
    capture_surrounding_text(context, read);
  } catch (const std::exception& e) {
    report_boundary("TextEditSink.OnEndEdit", &e);
  } catch (...) {
    report_boundary("TextEditSink.OnEndEdit", nullptr);
  }
}

void TkxTextService::on_layout_change(const TkxTextContextPtr& context) {
  try {
    if (!m_framework || !context || !m_composing || context != m_composition_context) return;
    if (request_caret_edit_session(context)) send_resolved_caret(false);
  } catch (const std::exception& e) {
    report_boundary("TextLayoutSink.OnLayoutChange", &e);
  } catch (...) {
    report_boundary("TextLayoutSink.OnLayoutChange", nullptr);
  }
}

void TkxTextService::on_composition_terminated(const TkxTextContextPtr&) {
  try {
    if (!m_composing) return;
    m_composing = false;
    m_composition_context.reset();
    m_composition_display_text.clear();
    m_has_caret_point = false;
    m_pending_caret_update = false;
    forget_sent_caret();
    mark_session_dirty();
    reset_host_session(false);
  } catch (const std::exception& e) {
    report_boundary("CompositionSink.OnCompositionTerminated", &e);
  } catch (...) {
    report_boundary("CompositionSink.OnCompositionTerminated", nullptr);
  }
}

// ---- caret ----

bool TkxTextService::resolve_caret_point(TkxPoint& point, std::int32_t& line_height, TkxCaretAnchorSource& source,
                                         std::int32_t& score) {
  std::vector<TkxCaretCandidate> candidates;
  if (m_has_caret_point) candidates.push_back({casTsf, m_last_caret_point, true});
  if (m_last_sent_caret_valid && m_last_sent_has_caret)
    candidates.push_back({casLastSent, m_last_sent_caret_point, true});
  TkxCaretPolicyInput input;
  input.composing = m_composing;
  input.terminal_like = m_context && m_context->traits().terminal_like;
  input.last_sent_valid = m_last_sent_caret_valid && m_last_sent_has_caret;
  input.last_sent_point = m_last_sent_caret_point;
  const TkxCaretChoice choice = choose_caret_anchor(candidates, input);
  if (!choice.found) return false;
  point = choice.point;
  source = choice.source;
  score = choice.score;
  line_height = m_last_caret_line_height;
  return true;
}

void TkxTextService::send_caret_to_host(TkxPoint point, bool has_caret, std::int32_t line_height, bool terminal_like,
                                        TkxCaretAnchorSource source, std::int32_t score, bool force) {
  if (!m_ipc_client || m_session_id.empty()) return;
  TkxInputStartOffset start;
  if (has_caret && m_composing && m_has_caret_point && m_has_input_start &&
      points_near(point, m_last_caret_point, std::max(16, line_height)))
    start = input_start_offset(m_last_caret_point, m_input_start_point, line_height, m_composition_text_length);
  const std::uint32_t tick = static_cast<std::uint32_t>(now());
  if (!force && m_last_sent_caret_valid && has_caret && point == m_last_sent_caret_point &&
      line_height == m_last_sent_caret_line_height && start.usable == m_last_sent_input_start_valid &&
      start.offset == m_last_sent_input_start_offset && static_cast<std::uint32_t>(tick - m_last_sent_caret_tick) < 120)
    return;
  if (!m_ipc_client->set_caret(m_session_id, point, has_caret, line_height, source, score, terminal_like,
                               (m_activation_flags & kx_activation_comless) != 0, start.offset, start.usable))
    return;
  m_last_sent_caret_point = point;
  m_last_sent_has_caret = has_caret;
  m_last_sent_caret_valid = true;
  m_last_sent_caret_line_height = line_height;
  m_last_sent_caret_tick = tick;
  m_last_sent_input_start_offset = start.offset;
  m_last_sent_input_start_valid = start.usable;
}

void TkxTextService::send_resolved_caret(bool force) {
  TkxPoint point;
  std::int32_t line_height = 0, score = 0;
  TkxCaretAnchorSource source = casTsf;
  if (!resolve_caret_point(point, line_height, source, score)) return;
  send_caret_to_host(point, true, line_height, m_context && m_context->traits().terminal_like, source, score, force);
  m_pending_caret_update = false;
}

// ---- compartments ----

void TkxTextService::set_mode_button_mode(TkxInputMode mode) { m_mode_button_mode = mode; }

void TkxTextService::sync_compartments(TkxInputMode mode, bool full_width, bool punctuation) {
  set_mode_button_mode(mode);
  if (punctuation != m_last_punctuation_full_width)
    log(ll_debug, "Engine punctuation observed session=%s previous=%d current=%d mode=%d", sid().c_str(),
        m_last_punctuation_full_width, punctuation, mode);
  const auto store = [&] {
    m_last_input_mode = mode;
    m_last_full_width_mode = full_width;
    m_last_punctuation_full_width = punctuation;
  };
  if (m_compartment_notify_depth > 0) {
    store();
    m_compartment_state_inited = false;
    request_deferred_compartment_sync();
    return;
  }
  m_compartment_deferred_pending = false;
  if (!m_framework || !m_compartments_bound) {
    store();
    m_compartment_state_inited = false;
    return;
  }
  if (m_compartment_state_inited && mode == m_last_input_mode && full_width == m_last_full_width_mode &&
      punctuation == m_last_punctuation_full_width)
    return;
  const auto write_both = [&](TkxCompartmentResult& open, TkxCompartmentResult& conversion) {
    ++m_compartment_update_depth;
    try {
      std::uint32_t current = 0;
      open = (m_framework->read_compartment(cid_open_close, current) == cr_ok && current == open_close_value(mode))
                 ? cr_ok
                 : m_framework->write_compartment(cid_open_close, open_close_value(mode));
      const std::uint32_t wanted = conversion_value(mode, full_width, punctuation);
      conversion = (m_framework->read_compartment(cid_conversion, current) == cr_ok && current == wanted)
                       ? cr_ok
                       : m_framework->write_compartment(cid_conversion, wanted);
    } catch (...) {
      --m_compartment_update_depth;
      throw;
    }
    --m_compartment_update_depth;
  };
  TkxCompartmentResult open = cr_failed, conversion = cr_failed;
  write_both(open, conversion);
  if (open == cr_lost || conversion == cr_lost) {
    log(ll_info, "Compartment rebind open=%d conversion=%d", open, conversion);
    m_framework->unbind_compartments();
    m_compartments_bound = m_framework->bind_compartments();
    write_both(open, conversion);
  }
  store();
  m_compartment_state_inited = open == cr_ok && conversion == cr_ok;
  if (!m_compartment_state_inited)
    log(ll_info, "Input-mode compartment sync incomplete open=%d conversion=%d state=%d/%d/%d", open, conversion, mode,
        full_width, punctuation);
}

void TkxTextService::request_deferred_compartment_sync() {
  m_compartment_deferred_pending = true;
  if (m_compartment_notify_depth > 0 || m_compartment_deferred_posted || !m_framework) return;
  std::weak_ptr<TkxTextService> weak = weak_from_this();
  m_compartment_deferred_posted = m_framework->post([weak] {
    if (std::shared_ptr<TkxTextService> self = weak.lock()) {
      self->m_compartment_deferred_posted = false;
      if (!self->m_compartment_deferred_pending || self->m_compartment_notify_depth > 0) return;
      self->m_compartment_deferred_pending = false;
      self->run_deferred_compartment_sync();
    }
  });
  if (!m_compartment_deferred_posted) log(ll_warn, "Compartment deferred sync post failed error=0");
}

void TkxTextService::run_deferred_compartment_sync() {
  if (!m_framework) return;
  try {
    m_compartment_state_inited = false;
    sync_compartments(m_last_input_mode, m_last_full_width_mode, m_last_punctuation_full_width);
    log(ll_debug, "Compartment deferred sync synced=%d state=%d/%d/%d", m_compartment_state_inited, m_last_input_mode,
        m_last_full_width_mode, m_last_punctuation_full_width);
  } catch (...) {
    m_compartment_state_inited = false;
    report_boundary("DeferredCompartmentSync", nullptr);
  }
}

void TkxTextService::on_compartment_change(TkxCompartmentId id) {
  ++m_compartment_notify_depth;
  try {
    handle_compartment_change(id);
  } catch (const std::exception& e) {
    report_boundary("CompartmentEventSink.OnChange", &e);
  } catch (...) {
    report_boundary("CompartmentEventSink.OnChange", nullptr);
  }
  --m_compartment_notify_depth;
  if (m_compartment_notify_depth == 0 && m_compartment_deferred_pending) request_deferred_compartment_sync();
}

void TkxTextService::handle_compartment_change(TkxCompartmentId id) {
  if (m_compartment_update_depth > 0 || !m_ipc_client || m_session_id.empty() || !m_framework) return;
  ++m_compartment_update_depth;
  TkxShortcutConfig host_shortcuts;
  if (m_ipc_client->get_shortcut_config(m_session_id, host_shortcuts)) {
    const bool changed = !shortcuts_equal(host_shortcuts.input_mode_toggle, m_shortcut_config.input_mode_toggle);
    apply_shortcut_config(host_shortcuts);
    if (changed) preserve_input_mode_shortcut();
  }
  --m_compartment_update_depth;
  const TkxShortcut& shortcut = m_shortcut_config.input_mode_toggle;
  const TkxKeyState keys = m_framework->key_state();
  const bool U = !shortcut_is_ctrl_space(shortcut) && !keys.shift_down && !keys.alt_down &&
                 (m_unconfigured_ctrl_space_pending || keys.ctrl_down);
  m_unconfigured_ctrl_space_pending = U;
  const bool D = shortcut.disabled || U;
  std::uint32_t OV = 0, CV = 0;
  const TkxCompartmentResult open_read = m_framework->read_compartment(cid_open_close, OV);
  const TkxCompartmentResult conversion_read = m_framework->read_compartment(cid_conversion, CV);
  const bool OR = open_read == cr_ok, CR = conversion_read == cr_ok;
  if (open_read == cr_lost || conversion_read == cr_lost) {
    m_compartment_state_inited = false;
    request_deferred_compartment_sync();
  }
  if (!OR && !CR) {
    log(ll_info, "Compartment values unavailable open=%d conversion=%d", open_read, conversion_read);
    return;
  }
  const int S = id == cid_open_close ? 1 : 2;
  if (consume_system_input_mode_prefix()) {
    if (shortcut_is_ctrl_space(shortcut)) {
      toggle_input_mode_from_key_trace();
      log(ll_debug, "System input-mode shortcut inferred from compartment change");
    } else {
      m_rejected_modifier_transition_pending = true;
      m_rejected_modifier_transition_tick = now();
      log(ll_debug, "Unconfigured system Ctrl+Space transition armed for rejection");
    }
  }
  const TkxInputMode Mp = m_last_input_mode;
  const bool FWp = m_last_full_width_mode, Pp = m_last_punctuation_full_width;
  const bool E = external_input_mode_transition_fresh();
  TkxInputMode T = Mp;
  if (OR)
    T = OV != 0 ? im_chinese : im_english;
  else if (CR)
    T = (CV & kx_conversion_native) ? im_chinese : im_english;
  const bool settled = E && m_external_input_mode_target == T;
  TkxInputMode HM = im_chinese;
  bool HFW = false, HP = false;
  const bool HS = m_ipc_client->get_state(m_session_id, HM, HFW, HP);
  bool TERM = false, R = false;
  if (D || (!E && T != Mp)) {
    TERM = m_context && m_context->traits().terminal_like;
    if (TERM || D) R = HS && HM == T;
  }
  bool Rej = !E && !R && rejected_modifier_transition_fresh();
  if (!Rej) {
    if (D && T != Mp && !R)
      Rej = true;
    else if (!D && TERM && !E && T != Mp && !R && shortcut_is_plain_shift(shortcut))
      Rej = true;
  }
  TkxInputMode N;
  if (Rej)
    N = (HS && D) ? HM : Mp;
  else if (D)
    N = HS ? HM : Mp;
  else if (E)
    N = m_external_input_mode_target;
  else
    N = T;
  bool NFW = HS ? HFW : FWp, NP = HS ? HP : Pp;
  if (!Rej && !D && !E && S == 2 && CR && Mp == im_chinese && N == im_chinese && (CV & kx_conversion_native)) {
    if (!m_shortcut_config.punctuation_toggle.disabled) NP = (CV & kx_conversion_symbol) != 0;
    if (!m_shortcut_config.full_width_toggle.disabled) NFW = (CV & kx_conversion_fullshape) != 0;
  }
  const bool restore =
      CR && !E &&
      (((CV & kx_conversion_fullshape) != 0) != NFW || ((CV & kx_conversion_symbol) != 0) != (N == im_chinese && NP));
  const bool changed = N != Mp || NFW != FWp || NP != Pp;
  bool applied = !changed;
  if (Rej || D) {
    m_compartment_state_inited = false;
    sync_compartments(N, NFW, NP);
    applied = true;
  } else if (changed) {
    applied = send_state_to_host(N, NFW, NP, "compartment");
  }
  if (applied) {
    m_last_input_mode = N;
    set_mode_button_mode(N);
    m_last_full_width_mode = NFW;
    m_last_punctuation_full_width = NP;
    if (restore && !Rej && !D) {
      m_compartment_state_inited = false;
      sync_compartments(N, NFW, NP);
    }
    if (!Rej && !D) m_compartment_state_inited = OR && !E && CR && !m_compartment_deferred_pending;
    if (changed && !D) save_engine_state(N, NFW, NP);
    if (N != Mp && !Rej && !D && !E) arm_mode_hint(mhr_toggle);
    if (N == im_english) abandon_composition();
    if (settled) {
      m_external_input_mode_transition_pending = false;
      m_external_input_mode_transition_tick = 0;
    }
  }
  log(ll_debug,
      "Compartment change source=%d open=%d/%u conversion=%d/0x%x pending=%d settled=%d rejected=%d terminal=%d "
      "host=%d/%d target=%d state=%d/%d/%d changed=%d host_synced=%d compartment_synced=%d disabled=%d",
      S, OR, OV, CR, CV, E, settled, Rej, TERM, HS, R, m_external_input_mode_target, N, NFW, NP, changed, applied,
      m_compartment_state_inited, shortcut.disabled);
}

// ---- mode hints ----

void TkxTextService::arm_mode_hint(TkxModeHintReason reason) {
  if (!m_framework || !m_ipc_client || m_session_id.empty()) return;
  const std::uint64_t t = now();
  if (reason == mhr_focus && m_mode_hint_activation_tick != 0) {
    if (t - m_mode_hint_activation_tick < 1500) {
      reason = mhr_activate;
      log(ll_debug, "Mode hint reason=focus taken as activate");
    } else {
      m_mode_hint_activation_tick = 0;
    }
  }
  std::uint32_t delay = 30;
  if (reason != mhr_toggle) {
    if (reason == mhr_focus && m_mode_hint_armed && m_mode_hint_reason != mhr_focus) return;
    TkxTextContextPtr target = m_framework->focused_context();
    if (!target) return;
    if (reason == mhr_focus && m_mode_hint_target == target && m_mode_hint_target_tick != 0 &&
        t >= m_mode_hint_target_tick && t - m_mode_hint_target_tick < 3000) {
      log(ll_debug, "Mode hint reason=focus skipped: the same field again");
      return;
    }
    m_mode_hint_target = target;
    m_mode_hint_target_tick = t;
    delay = 150;
  }
  if (m_mode_hint_timer) m_framework->kill_timer(m_mode_hint_timer);
  ++m_mode_hint_serial;
  m_mode_hint_reason = reason;
  m_mode_hint_attempts = 0;
  m_mode_hint_probed = false;
  m_mode_hint_protected = false;
  std::weak_ptr<TkxTextService> weak = weak_from_this();
  m_mode_hint_timer = m_framework->start_timer(delay, [weak] {
    if (std::shared_ptr<TkxTextService> self = weak.lock()) {
      try {
        self->try_show_mode_hint();
      } catch (...) {
        self->report_boundary("ModeHintTimer", nullptr);
      }
    }
  });
  m_mode_hint_armed = m_mode_hint_timer != 0;
}

void TkxTextService::cancel_mode_hint(bool hide) {
  if (m_mode_hint_armed && m_mode_hint_timer && m_framework) m_framework->kill_timer(m_mode_hint_timer);
  m_mode_hint_timer = 0;
  m_mode_hint_armed = false;
  ++m_mode_hint_serial;
  if (hide && m_mode_hint_shown_until != 0 && now() < m_mode_hint_shown_until)
    queue_mode_hint(false, TkxPoint{}, 0, m_mode_hint_reason);
  m_mode_hint_shown_until = 0;
}

void TkxTextService::retry_mode_hint(const std::string& text) {
  ++m_mode_hint_attempts;
  if (m_mode_hint_attempts > 5) {
    log(ll_debug, "Mode hint reason=%s attempt=%d given up: %s", u8(mode_hint_reason_name(m_mode_hint_reason)).c_str(),
        m_mode_hint_attempts, text.c_str());
    return;
  }
  std::weak_ptr<TkxTextService> weak = weak_from_this();
  m_mode_hint_timer = m_framework->start_timer(70, [weak] {
    if (std::shared_ptr<TkxTextService> self = weak.lock()) self->try_show_mode_hint();
  });
  m_mode_hint_armed = m_mode_hint_timer != 0;
}

void TkxTextService::try_show_mode_hint() {
  if (m_mode_hint_timer && m_framework) m_framework->kill_timer(m_mode_hint_timer);
  m_mode_hint_timer = 0;
  m_mode_hint_armed = false;
  if (!m_framework || m_session_id.empty()) return;
  const std::string reason = u8(mode_hint_reason_name(m_mode_hint_reason));
  if (m_composing) {
    log(ll_debug, "Mode hint reason=%s attempt=%d skipped: composing", reason.c_str(), m_mode_hint_attempts);
    return;
  }
  const TkxTextContextPtr context = m_framework->focused_context();
  if (!context) {
    log(ll_debug, "Mode hint reason=%s attempt=%d skipped: no focused context", reason.c_str(), m_mode_hint_attempts);
    return;
  }
  if (m_mode_hint_reason == mhr_focus && context != m_mode_hint_target) {
    log(ll_debug, "Mode hint reason=%s attempt=%d skipped: the focus moved on", reason.c_str(), m_mode_hint_attempts);
    return;
  }
  if (!m_mode_hint_probed) {
    if (m_mode_hint_attempts == 0) m_has_caret_point = false;
    m_mode_hint_protected = context_is_protected(context);
    if (!m_mode_hint_protected && !request_caret_edit_session(context)) {
      retry_mode_hint("no read lock");
      return;
    }
    m_mode_hint_probed = true;
  }
  if (m_mode_hint_protected) {
    log(ll_debug, "Mode hint reason=%s attempt=%d skipped: the field takes no input or a password", reason.c_str(),
        m_mode_hint_attempts);
    return;
  }
  TkxPoint point;
  std::int32_t line_height = 0, score = 0;
  TkxCaretAnchorSource source = casTsf;
  const bool resolved = resolve_caret_point(point, line_height, source, score);
  if (resolved && (source == casTsf || source == casGui || source == casCaretPos || source == casImm)) {
    log(ll_debug, "Mode hint reason=%s attempt=%d source=%d point=(%d,%d) line=%d", reason.c_str(),
        m_mode_hint_attempts, source, point.x, point.y, line_height);
    queue_mode_hint(true, point, line_height, m_mode_hint_reason);
    if (m_mode_hint_reason == mhr_activate) m_mode_hint_activation_tick = 0;
    m_mode_hint_shown_until = now() + (m_mode_hint_reason == mhr_toggle ? 800 : 1300) + 600;
    return;
  }
  m_mode_hint_probed = false;
  retry_mode_hint(resolved ? "no caret of the field" : "no caret");
}

}  // namespace kx
