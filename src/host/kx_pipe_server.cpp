/*
 * Answers clients over a message pipe: tab-separated text requests are matched to a handler by
 * their first field, run against a command target and answered with "OK" or "ERROR" text. A server
 * thread loops over its own open connections, steps those with something to read, closes those
 * past their deadline, then accepts a client. A request that needs no session turn is answered
 * right there. One that does takes its turn first, passes through the shared session lanes to an
 * engine worker, and its connection comes back through the lanes to wait for the client's close. A
 * turn taken must be ended once, and a target must outlive the requests that point to it.
 */
#include "host/kx_pipe_server.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/kx_ipc_keys.h"
#include "common/kx_log.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "host/kx_engine_host.h"
#include "host/kx_engine_host_app.h"
#include "host/kx_host_log.h"
#include "host/kx_reply_gate.h"
#include "platform/kx_clock.h"
#include "platform/kx_heap_memory.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"
#include "platform/kx_process_spawn.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_thread_priority.h"

namespace kx {

namespace {

// ---- the host as a command target ----

class TkxEngineHostCommands final : public IkxPipeCommandTarget {
 public:
  // Keeps a reference, not a copy or a share of ownership: the host must outlive this adapter and
  // any server thread that uses it.
  explicit TkxEngineHostCommands(TkxEngineHost& host) : m_host(host) {}

  void reset_session(const std::u16string& session_id, bool preserve_document_context,
                     std::uint64_t input_epoch) override {
    m_host.reset_session(session_id, preserve_document_context, input_epoch);
  }
  void update_caret(const std::u16string& session_id, const TkxPoint& caret_point, bool has_caret,
                    std::int32_t line_height, bool terminal_like_target, bool comless_target,
                    TkxCaretAnchorSource source, std::int32_t anchor_score, std::int32_t input_start_offset,
                    bool input_start_valid) override {
    m_host.update_caret(session_id, caret_point, has_caret, line_height, terminal_like_target, comless_target, source,
                        anchor_score, input_start_offset, input_start_valid);
  }
  void show_mode_hint(const TkxPoint& point, std::int32_t line_height, TkxModeHintReason reason) override {
    m_host.show_mode_hint(point, line_height, reason);
  }
  void hide_mode_hint() override { m_host.hide_mode_hint(); }
  void update_surrounding(const std::u16string& session_id, const std::u16string& left_context,
                          const std::u16string& document_key, const std::u16string& document_snapshot) override {
    m_host.update_surrounding(session_id, left_context, document_key, document_snapshot);
  }
  bool reload_config_now() override { return m_host.reload_config_now(); }
  bool import_user_words(const std::u16string& session_id, const std::u16string& path, std::int32_t& entries,
                         std::int32_t& imported) override {
    return m_host.import_user_words(session_id, path, entries, imported);
  }
  bool export_user_words(const std::u16string& session_id, const std::u16string& path,
                         std::int32_t& exported) override {
    return m_host.export_user_words(session_id, path, exported);
  }
  bool forget_user_words(const std::u16string& session_id, const std::vector<TkxUserWordImportEntry>& entries,
                         std::int32_t& removed) override {
    return m_host.forget_user_words(session_id, entries, removed);
  }
  bool clear_user_dictionary(const std::u16string& session_id) override {
    return m_host.clear_user_dictionary(session_id);
  }
  bool list_candidate_penalties(const std::u16string& session_id,
                                std::vector<TkxCandidatePenaltyEntry>& entries) override {
    return m_host.list_candidate_penalties(session_id, entries);
  }
  bool remove_candidate_penalties(const std::u16string& session_id,
                                  const std::vector<TkxCandidatePenaltyEntry>& entries,
                                  std::int32_t& removed) override {
    return m_host.remove_candidate_penalties(session_id, entries, removed);
  }
  bool get_state(const std::u16string& session_id, TkxInputMode& input_mode, bool& full_width_mode,
                 bool& punctuation_full_width) override {
    return m_host.get_state(session_id, input_mode, full_width_mode, punctuation_full_width);
  }
  bool get_shortcut_config(const std::u16string& session_id, TkxShortcutConfig& shortcuts) override {
    return m_host.get_shortcut_config(session_id, shortcuts);
  }
  bool get_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant& variant) override {
    return m_host.get_dictionary_variant(session_id, variant);
  }
  bool get_active(bool& active) override { return m_host.get_active(active); }
  // The argument order changes on the way: here the wait comes before the page, the host takes it
  // after. Keep that in mind when either signature is edited.
  bool get_candidate_page(const std::u16string& session_id, std::int32_t final_wait_ms,
                          TkxShownCandidatePage& page) override {
    return m_host.get_candidate_page(session_id, page, final_wait_ms);
  }
  // The kx:: prefix is needed. Without it the name would find this member first and the call would
  // recurse without end.
  void ensure_tray_host_running() override { kx::ensure_tray_host_running(); }
  bool set_active(const std::u16string& session_id, bool active) override {
    return m_host.set_active(session_id, active);
  }
  bool release_session(const std::u16string& session_id) override { return m_host.release_session(session_id); }
  bool set_state(const std::u16string& session_id, TkxInputMode input_mode, bool full_width_mode,
                 bool punctuation_full_width, const std::u16string& state_source) override {
    return m_host.set_state(session_id, input_mode, full_width_mode, punctuation_full_width, state_source);
  }
  bool set_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant variant) override {
    return m_host.set_dictionary_variant(session_id, variant);
  }
  bool test_key(const std::u16string& session_id, std::uint16_t key_code, const TkxKeyState& key_state,
                bool& handled) override {
    return m_host.test_key(session_id, key_code, key_state, handled);
  }
  bool process_key(const TkxKeyRequest& request, TkxKeyReply& reply) override {
    return m_host.process_key(request, reply);
  }
  // A false return means the session can take no further request now; the callers answer busy and
  // must not call end_session_turn for it. A true return has to be paired with one
  // end_session_turn, however the request ends.
  bool begin_session_turn(const std::u16string& session_id) override { return m_host.enter_session_turn(session_id); }
  void end_session_turn(const std::u16string& session_id) override { m_host.leave_session_turn(session_id); }
  // The host's address, not this adapter's: two server threads with an adapter each over one host
  // must build the same lane key for a session. Returning the adapter itself would give that
  // session two lanes, and two of its requests could run at the same time.
  const void* session_space() const override { return &m_host; }

 private:
  TkxEngineHost& m_host;
};

// ---- request parsing ----

constexpr std::u16string_view kBadRequest = u"ERROR\tbad_request";
constexpr std::u16string_view kBadArgs = u"ERROR\tbad_args";
// The handlers do not agree on the reply for a request that is too short: import, export, forget
// and remove answer failed, while the state, variant, active and release commands answer bad_args.
// Clients see the difference, so keep each as it is.
constexpr std::u16string_view kFailed = u"ERROR\tfailed";
constexpr std::u16string_view kBadClick = u"ERROR\tbad_click";
constexpr std::u16string_view kException = u"ERROR\texception";
constexpr std::u16string_view kBusy = u"ERROR\tbusy";

// The request split once at its tabs, read by position: 0 is the command word, 1 the session, the
// arguments start at 2. A missing field reads as empty or as the caller's default instead of
// failing, so a handler checks size() where a missing field has to be an error. The fields own
// their text, but the views that at() returns live only as long as this object.
class TkxRequestFields {
 public:
  explicit TkxRequestFields(std::u16string_view request) : m_fields(split_text(request, u'\t')) {}
  std::size_t size() const { return m_fields.size(); }
  // The field, or empty when the request is shorter.
  std::u16string_view at(std::size_t index) const {
    return index < m_fields.size() ? std::u16string_view(m_fields[index]) : std::u16string_view();
  }
  // One default serves two cases: it is returned when the field is missing, and handed to the
  // parser when the field is there.
  std::int32_t integer(std::size_t index, std::int32_t default_value) const {
    return index < m_fields.size() ? parse_ipc_int(m_fields[index], default_value) : default_value;
  }
  bool boolean(std::size_t index) const { return parse_ipc_bool(at(index)); }
  std::u16string text(std::size_t index) const { return decode_ipc_text(at(index)); }
  std::uint64_t epoch(std::size_t index) const { return parse_ipc_epoch(at(index)); }
  const std::vector<std::u16string>& all() const { return m_fields; }

 private:
  std::vector<std::u16string> m_fields;
};

std::u16string num(std::int64_t value) { return u16(std::to_string(value)); }

std::u16string flag(bool value) { return value ? u"1" : u"0"; }

// The text is already built when the level is tested here, so a line that is left out still costs
// its string. Callers that want to avoid that test host_log_enabled first, as dispatch and
// busy_reply do.
void debug_line(const std::u16string& text) {
  if (host_log_enabled(ll_debug)) host_log_debug(text);
}

std::u16string key_line(std::u16string_view label, const std::u16string& session_id, std::uint16_t key,
                        const TkxKeyState& state) {
  return std::u16string(label) + u" session=" + escape_log_text(session_id) + u" key=" + num(key) + u" shift=" +
         flag(state.shift_down) + u" ctrl=" + flag(state.ctrl_down) + u" alt=" + flag(state.alt_down) + u" caps=" +
         flag(state.caps_lock);
}

// Both reset commands end here and differ by keep_document alone. Field 2 is the input epoch; when
// it is missing, the epoch parser gets empty text.
std::u16string serve_reset(IkxPipeCommandTarget& target, const TkxRequestFields& fields, const std::u16string& session,
                           bool keep_document) {
  target.reset_session(session, keep_document, fields.epoch(2));
  return u"OK";
}

std::u16string serve_set_caret(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                               const std::u16string& session) {
  TkxPoint point;
  // The coordinates count as a pair: with four fields (indexes 0 to 3) both are read, with fewer
  // neither is, and the point keeps its default. The later fields need no such check, since a
  // missing one falls back by itself.
  if (fields.size() >= 4) {
    point.x = fields.integer(2, 0);
    point.y = fields.integer(3, 0);
  }
  const bool has_caret = fields.boolean(4);
  const std::int32_t line_height = fields.integer(5, 0);
  std::int32_t source_value = fields.integer(6, casCursor);
  // Has to come before the cast to the enum below, which accepts any number. A source of 6 is
  // kept, while 7 or -1 becomes casCursor, so the target is not handed a value outside the range
  // tested here.
  if (source_value < 0 || source_value > 6) source_value = casCursor;
  const std::int32_t anchor_score = fields.integer(7, 0);
  const bool terminal_like = fields.boolean(8);
  const bool comless = fields.boolean(9);
  std::int32_t input_start_offset = 0;
  bool input_start_valid = false;
  // The offset and its validity flag sit in fields 10 and 11, so twelve fields are needed for
  // either to be read. A negative offset overrules the client's flag: offset -1 with flag 1 is
  // passed on as -1 and not valid.
  if (fields.size() >= 12) {
    input_start_offset = fields.integer(10, 0);
    input_start_valid = fields.boolean(11) && input_start_offset >= 0;
  }
  target.update_caret(session, point, has_caret, line_height, terminal_like, comless,
                      static_cast<TkxCaretAnchorSource>(source_value), anchor_score, input_start_offset,
                      input_start_valid);
  return u"OK";
}

std::u16string serve_mode_hint(IkxPipeCommandTarget& target, const TkxRequestFields& fields) {
  TkxModeHintReason reason = mhr_focus;
  // The size is tested first, so the reason is parsed only when field 5 exists. A reason the
  // parser does not know refuses the whole request, while a position or line height it cannot find
  // is taken as 0.
  if (fields.size() < 6 || !parse_mode_hint_reason(fields.at(5), reason)) return std::u16string(kBadArgs);
  target.show_mode_hint(TkxPoint{fields.integer(2, 0), fields.integer(3, 0)}, fields.integer(4, 0), reason);
  return u"OK";
}

std::u16string serve_set_surrounding(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                     const std::u16string& session) {
  std::u16string left_context, document_key, document_snapshot;
  // The field count picks the layout, and field 2 changes its meaning with it: with 3 fields it is
  // the left context, with 4 or more it is the document key and the left context moves to field 3.
  // The snapshot comes with 5 fields or more. What was not sent goes to the target as empty text,
  // and the target is called even when nothing was sent.
  if (fields.size() == 3) {
    left_context = fields.text(2);
  } else if (fields.size() == 4) {
    document_key = fields.text(2);
    left_context = fields.text(3);
  } else if (fields.size() >= 5) {
    document_key = fields.text(2);
    left_context = fields.text(3);
    document_snapshot = fields.text(4);
  }
  target.update_surrounding(session, left_context, document_key, document_snapshot);
  return u"OK";
}

// The reply carries two counts in a fixed order, entries and then imported, both written by the
// target. An empty path is refused before the target is asked.
std::u16string serve_import(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                            const std::u16string& session) {
  if (fields.size() < 3) return std::u16string(kFailed);
  const std::u16string path = fields.text(2);
  if (path.empty()) return std::u16string(kFailed);
  std::int32_t entries = 0, imported = 0;
  if (!target.import_user_words(session, path, entries, imported)) return std::u16string(kFailed);
  return u"OK\t" + num(entries) + u"\t" + num(imported);
}

std::u16string serve_export(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                            const std::u16string& session) {
  if (fields.size() < 3) return std::u16string(kFailed);
  const std::u16string path = fields.text(2);
  if (path.empty()) return std::u16string(kFailed);
  std::int32_t exported = 0;
  if (!target.export_user_words(session, path, exported)) return std::u16string(kFailed);
  return u"OK\t" + num(exported);
}

std::u16string serve_forget(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                            const std::u16string& session) {
  if (fields.size() < 3) return std::u16string(kFailed);
  std::vector<TkxUserWordImportEntry> entries;
  // The whole list travels as one encoded field, so its own tabs and newlines do not clash with
  // the tabs of the request; it has to be decoded before it is split. A line without exactly two
  // parts is skipped, which also drops the empty line after a final newline.
  for (const std::u16string& line : split_text(fields.text(2), u'\n')) {
    const std::vector<std::u16string> parts = split_text(line, u'\t');
    if (parts.size() != 2) continue;
    entries.push_back(TkxUserWordImportEntry{parts[0], parts[1], 1});
  }
  // When no line was usable the target is not called, and the client gets failed rather than an OK
  // with a count of 0.
  if (entries.empty()) return std::u16string(kFailed);
  std::int32_t removed = 0;
  if (!target.forget_user_words(session, entries, removed)) return std::u16string(kFailed);
  return u"OK\t" + num(removed);
}

// One penalty a line: pinyin, text (a segment path keeps its separators),
// the penalty as it reads today and the kind (1 for a segment path).
std::u16string serve_list_penalties(IkxPipeCommandTarget& target, const TkxRequestFields&,
                                    const std::u16string& session) {
  std::vector<TkxCandidatePenaltyEntry> entries;
  if (!target.list_candidate_penalties(session, entries)) return std::u16string(kFailed);
  std::u16string lines;
  // The newline goes between rows, not after the last one. Two entries give "OK", then 2, then a
  // single encoded field that holds both rows with one newline between them; encoding the rows
  // together keeps their tabs out of the reply's own fields.
  for (const TkxCandidatePenaltyEntry& entry : entries) {
    if (!lines.empty()) lines.push_back(u'\n');
    lines += entry.pinyin + u"\t" + entry.text + u"\t" + num(entry.penalty) + u"\t" + (entry.path ? u"1" : u"0");
  }
  return u"OK\t" + num(static_cast<std::int64_t>(entries.size())) + u"\t" + encode_ipc_text(lines);
}

std::u16string serve_remove_penalties(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                      const std::u16string& session) {
  if (fields.size() < 3) return std::u16string(kFailed);
  std::vector<TkxCandidatePenaltyEntry> entries;
  for (const std::u16string& line : split_text(fields.text(2), u'\n')) {
    const std::vector<std::u16string> parts = split_text(line, u'\t');
    // Three parts are expected: pinyin, text and the kind, which must be exactly 0 or 1. A row of
    // the list reply has four, as it carries the penalty before the kind, so it has to lose that
    // part before it is sent back here. Rows of another shape are skipped, and the penalty of the
    // entry is filled with 0.
    if (parts.size() != 3 || (parts[2] != u"0" && parts[2] != u"1")) continue;
    entries.push_back(TkxCandidatePenaltyEntry{parts[0], parts[1], 0, parts[2] == u"1"});
  }
  if (entries.empty()) return std::u16string(kFailed);
  std::int32_t removed = 0;
  if (!target.remove_candidate_penalties(session, entries, removed)) return std::u16string(kFailed);
  return u"OK\t" + num(removed);
}

std::u16string serve_get_state(IkxPipeCommandTarget& target, const std::u16string& session) {
  TkxInputMode mode = im_chinese;
  bool full_width = false, punctuation = false;
  // The start values above are not sent when the target fails, as the client then gets failed. On
  // success the mode is reduced to two values: 1 for im_english, 0 for whatever else it may be.
  if (!target.get_state(session, mode, full_width, punctuation)) return std::u16string(kFailed);
  return u"OK\t" + num(mode == im_english ? 1 : 0) + u"\t" + ipc_bool_text(full_width) + u"\t" +
         ipc_bool_text(punctuation);
}

std::u16string serve_get_shortcuts(IkxPipeCommandTarget& target, const std::u16string& session) {
  TkxShortcutConfig shortcuts;
  if (!target.get_shortcut_config(session, shortcuts)) return std::u16string(kFailed);
  debug_line(u"shortcut_config session=" + escape_log_text(session) + u" input_mode=" +
             shortcut_to_text(shortcuts.input_mode_toggle));
  // The reply does not label the shortcuts; a client can tell them apart by position alone. The
  // order input mode, punctuation, dictionary variant, full width, settings is therefore part of
  // the protocol, and a new one belongs at the end.
  return u"OK\t" + shortcut_to_text(shortcuts.input_mode_toggle) + u"\t" +
         shortcut_to_text(shortcuts.punctuation_toggle) + u"\t" +
         shortcut_to_text(shortcuts.dictionary_variant_toggle) + u"\t" + shortcut_to_text(shortcuts.full_width_toggle) +
         u"\t" + shortcut_to_text(shortcuts.open_settings);
}

std::u16string serve_set_state(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                               const std::u16string& session) {
  // Five fields cover the mode and the two flags (indexes 2 to 4). The source in field 5 is
  // optional and is empty when it is not sent.
  if (fields.size() < 5) return std::u16string(kBadArgs);
  const std::int32_t mode_value = fields.integer(2, 0);
  // Only 1 selects English. Another number, or text that the parser turns into the default 0,
  // selects Chinese and is not refused.
  const TkxInputMode mode = mode_value == 1 ? im_english : im_chinese;
  const bool full_width = fields.boolean(3);
  const bool punctuation = fields.boolean(4);
  const std::u16string source = fields.text(5);
  debug_line(u"set_state session=" + escape_log_text(session) + u" mode=" + num(mode) + u" full=" + flag(full_width) +
             u" punctuation=" + flag(punctuation) + u" source=" + escape_log_text(source));
  if (!target.set_state(session, mode, full_width, punctuation, source)) return std::u16string(kFailed);
  return u"OK";
}

// Serves TEST_KEY, PROCESS_KEY and SELECT_CANDIDATE alike: parse_key_request gets all the fields,
// the command word included, and sets request.command, by which the rest is chosen. The session
// argument is unused because the parsed request carries its own session id.
std::u16string serve_key(IkxPipeCommandTarget& target, const TkxRequestFields& fields, const std::u16string&) {
  TkxKeyRequest request;
  switch (parse_key_request(fields.all(), request)) {
    case krp_ok: break;
    case krp_bad_click: return std::u16string(kBadClick);
    case krp_bad_args: return std::u16string(kBadArgs);
    case krp_bad_request: return std::u16string(kBadRequest);
  }
  TkxKeyReply reply;
  if (request.command == kc_test_key) {
    debug_line(key_line(u"test_key", request.session_id, request.key_code, request.key_state));
    // Only the handled flag of the reply is filled in here; the other members keep their defaults,
    // and the formatter is told the command so it knows which reply to write.
    if (!target.test_key(request.session_id, request.key_code, request.key_state, reply.handled))
      return std::u16string(kFailed);
    return format_key_reply(kc_test_key, reply);
  }
  debug_line(key_line(u"process_key", request.session_id, request.key_code, request.key_state));
  if (!target.process_key(request, reply)) return std::u16string(kFailed);
  debug_line(u"process_key result session=" + escape_log_text(request.session_id) + u" handled=" + flag(reply.handled) +
             u" mode=" + num(reply.input_mode) + u" full=" + flag(reply.full_width_mode) + u" punctuation=" +
             flag(reply.punctuation_full_width));
  // Measured before anything is formatted, because fit_key_reply shortens the reply in place and
  // the text returned below must be made from the shortened one. A reply of exactly
  // kx_ipc_max_message_bytes still goes out untouched.
  const std::size_t bytes = key_reply_bytes(request.command, reply);
  if (bytes > kx_ipc_max_message_bytes) {
    // The client refuses a longer reply, and the key would be lost with it.
    const bool fits = fit_key_reply(request.command, reply, kx_ipc_max_message_bytes);
    // Written before the failure return so both outcomes leave a line. The byte count in it is the
    // size before the shortening, as bytes is not measured again.
    write_limited_pipe_line(pwk_oversized_reply, ll_warn,
                            u"[WARN] key reply of " + num(static_cast<std::int64_t>(bytes)) + u" bytes is over " +
                                num(kx_ipc_max_message_bytes) + u" session=" + escape_log_text(request.session_id) +
                                (fits ? u"; the timing note and the end of the display text were dropped"
                                      : u"; the commit alone does not fit, failed"));
    if (!fits) return std::u16string(kFailed);
  }
  return format_key_reply(request.command, reply);
}

// The command table holds plain function pointers, which cannot carry an extra argument. A wrapper
// like this one fixes the argument, and others further down drop the ones their function does not
// need.
std::u16string serve_reset_plain(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                 const std::u16string& session) {
  return serve_reset(target, fields, session, false);
}

std::u16string serve_reset_keep_document(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                         const std::u16string& session) {
  return serve_reset(target, fields, session, true);
}

std::u16string serve_ping(IkxPipeCommandTarget&, const TkxRequestFields&, const std::u16string&) { return u"OK"; }

std::u16string serve_mode_hint_request(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                       const std::u16string&) {
  return serve_mode_hint(target, fields);
}

std::u16string serve_hide_mode_hint(IkxPipeCommandTarget& target, const TkxRequestFields&, const std::u16string&) {
  target.hide_mode_hint();
  return u"OK";
}

std::u16string serve_reload_config(IkxPipeCommandTarget& target, const TkxRequestFields&, const std::u16string&) {
  // A reload that did not work is told to the client as failed. The command is not marked for a
  // session turn, so it runs on the server thread that read it, whatever the sessions are doing.
  return target.reload_config_now() ? u"OK" : std::u16string(kFailed);
}

std::u16string serve_clear_user_dictionary(IkxPipeCommandTarget& target, const TkxRequestFields&,
                                           const std::u16string& session) {
  return target.clear_user_dictionary(session) ? u"OK" : std::u16string(kFailed);
}

std::u16string serve_get_state_request(IkxPipeCommandTarget& target, const TkxRequestFields&,
                                       const std::u16string& session) {
  return serve_get_state(target, session);
}

// The longest a page request waits for its page to be finished.
constexpr std::int32_t kx_max_final_page_wait_ms = 2000;

// The request may name how long (ms) to wait for a page that the host still
// finishes after its key. "OK", shown (0/1), page index, selected row, row
// count, the preedit and the one-key completion (Base64), then each row's
// text (Base64), then whether the page is final (0/1).
std::u16string serve_get_candidate_page(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                        const std::u16string& session) {
  TkxShownCandidatePage page;
  // A missing or negative wait becomes 0 and 5000 becomes 2000. The limit matters because this
  // command takes no session turn: it is served on the server thread that read it, and while the
  // target waits, that thread's other connections wait too.
  const std::int32_t wait_ms = std::clamp(fields.integer(2, 0), 0, kx_max_final_page_wait_ms);
  if (!target.get_candidate_page(session, wait_ms, page)) return std::u16string(kFailed);
  std::u16string reply = u"OK\t" + ipc_bool_text(page.visible) + u"\t" + num(page.page_index) + u"\t" +
                         num(page.selected_row) + u"\t" + num(static_cast<std::int64_t>(page.rows.size())) + u"\t" +
                         encode_ipc_text(page.preedit_text) + u"\t" + encode_ipc_text(page.one_key_completion);
  // The row count in field 4 is what lets a reader find the end: the rows start at field 7 and the
  // final flag follows them. With 3 rows they are fields 7, 8 and 9, and the flag is field 10. A
  // new field put before the rows would shift them all.
  for (const std::u16string& row : page.rows) reply += u"\t" + encode_ipc_text(row);
  return reply + u"\t" + ipc_bool_text(page.final_page);
}

std::u16string serve_get_shortcuts_request(IkxPipeCommandTarget& target, const TkxRequestFields&,
                                           const std::u16string& session) {
  return serve_get_shortcuts(target, session);
}

std::u16string serve_get_variant(IkxPipeCommandTarget& target, const TkxRequestFields&, const std::u16string& session) {
  TkxDictionaryVariant variant = dv_simplified;
  if (!target.get_dictionary_variant(session, variant)) return std::u16string(kFailed);
  // Any variant but dv_traditional is reported as 0.
  return u"OK\t" + num(variant == dv_traditional ? 1 : 0);
}

std::u16string serve_get_active(IkxPipeCommandTarget& target, const TkxRequestFields&, const std::u16string&) {
  bool active = false;
  if (!target.get_active(active)) return std::u16string(kFailed);
  return u"OK\t" + ipc_bool_text(active);
}

std::u16string serve_set_active(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                const std::u16string& session) {
  if (fields.size() < 3) return std::u16string(kBadArgs);
  const bool active = fields.boolean(2);
  // Asked for before the session is made active, and only when it is being switched on. It is not
  // undone when set_active then fails.
  if (active) target.ensure_tray_host_running();
  return target.set_active(session, active) ? u"OK" : std::u16string(kFailed);
}

std::u16string serve_release_session(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                     const std::u16string& session) {
  // Only the presence of the session field is checked; an empty one still reaches the target. The
  // command is not marked for a session turn, so it can run while a request of the same session is
  // running, and it is not refused as busy.
  if (fields.size() < 2) return std::u16string(kBadArgs);
  return target.release_session(session) ? u"OK" : std::u16string(kFailed);
}

std::u16string serve_set_variant(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                 const std::u16string& session) {
  if (fields.size() < 3) return std::u16string(kBadArgs);
  // Only 1 selects the traditional variant; a value that cannot be read counts as 0 and selects
  // the simplified one.
  const TkxDictionaryVariant variant = fields.integer(2, 0) == 1 ? dv_traditional : dv_simplified;
  return target.set_dictionary_variant(session, variant) ? u"OK" : std::u16string(kFailed);
}

using TkxCommandHandler = std::u16string (*)(IkxPipeCommandTarget& target, const TkxRequestFields& fields,
                                             const std::u16string& session);

// One row of the command table. session_turn decides two things from one place:
// request_needs_session_turn uses it to choose between the server thread and the engine workers,
// and dispatch uses it to decide whether a turn is taken. A row that leaves it out runs outside
// the turns, so a new command that works on a session's engine must set it. The handler is called
// without a null check.
struct TkxPipeCommand {
  std::u16string_view word;
  TkxCommandHandler handler;
  // Commands that clients send all the time; their debug line would drown the log.
  bool quiet;
  // Commands that work on their session's engine: they run in one of the
  // session's turns (IkxPipeCommandTarget::begin_session_turn).
  bool session_turn = false;
};

// Every command word of the protocol and its handler; words match in any
// ASCII case.
constexpr TkxPipeCommand kCommands[] = {
    {u"RESET", serve_reset_plain, false, true},
    {u"RESET_KEEP_DOCUMENT", serve_reset_keep_document, false, true},
    {u"PING", serve_ping, true},
    {u"SET_CARET", serve_set_caret, true},
    {u"MODE_HINT", serve_mode_hint_request, true},
    {u"HIDE_MODE_HINT", serve_hide_mode_hint, true},
    {u"SET_SURROUNDING", serve_set_surrounding, true, true},
    {u"RELOAD_CONFIG", serve_reload_config, false},
    {u"IMPORT_USER_WORDS", serve_import, false, true},
    {u"EXPORT_USER_WORDS", serve_export, false, true},
    {u"FORGET_USER_WORDS", serve_forget, false, true},
    {u"CLEAR_USER_DICTIONARY", serve_clear_user_dictionary, false, true},
    {u"LIST_PENALTIES", serve_list_penalties, false, true},
    {u"REMOVE_PENALTIES", serve_remove_penalties, false, true},
    {u"GET_STATE", serve_get_state_request, true},
    {u"GET_SHORTCUTS", serve_get_shortcuts_request, false},
    {u"GET_VARIANT", serve_get_variant, true},
    {u"GET_ACTIVE", serve_get_active, true},
    {u"GET_CANDIDATE_PAGE", serve_get_candidate_page, true},
    {u"SET_ACTIVE", serve_set_active, true, true},
    {u"RELEASE_SESSION", serve_release_session, false},
    {u"SET_STATE", serve_set_state, false, true},
    {u"SET_VARIANT", serve_set_variant, false, true},
    {u"TEST_KEY", serve_key, false, true},
    {u"PROCESS_KEY", serve_key, false, true},
    {u"SELECT_CANDIDATE", serve_key, false, true},
};

// Returns null for an unknown word, and the callers test for it. The pointer goes into the
// constant table, so it stays valid for the life of the process.
const TkxPipeCommand* find_command(std::u16string_view word) {
  for (const TkxPipeCommand& command : kCommands)
    if (same_text_ascii_ci(word, command.word)) return &command;
  return nullptr;
}

std::u16string busy_reply(std::u16string_view word, const std::u16string& session) {
  if (host_log_enabled(ll_debug))
    host_log_debug(u"request refused, its session is busy: cmd=" + escape_log_text(word) + u" session=" +
                   escape_log_text(session));
  return std::u16string(kBusy);
}

// turn_taken: the caller took the session's turn for this request (the
// server threads do, before a request waits for its session).
std::u16string dispatch(IkxPipeCommandTarget& target, const TkxRequestFields& fields, bool turn_taken) {
  // A request of a single word such as PING has no field 1, so its session is empty here.
  const std::u16string_view word = fields.at(0);
  const std::u16string session(fields.at(1));
  const TkxPipeCommand* command = find_command(word);
  // An unknown word has no row and so no quiet flag; it is logged like the commands that are not
  // quiet.
  if (host_log_enabled(ll_debug) && !(command && command->quiet))
    host_log_debug(u"request cmd=" + escape_log_text(word) + u" session=" + escape_log_text(session));
  if (!command) return std::u16string(kBadRequest);
  // No turn is taken in three cases: the command does not need one, there is no session to take it
  // for, or the caller already holds it. Taking another one in the last case would count the same
  // request twice, and the session could refuse it as busy.
  if (!command->session_turn || session.empty() || turn_taken) return command->handler(target, fields, session);
  if (!target.begin_session_turn(session)) return busy_reply(word, session);
  // Gives the turn back when the scope is left, so a handler that throws does not leave its
  // session busy for good. It is built only after begin_session_turn has succeeded, so a refused
  // request gives back nothing.
  struct TkxTurn {
    IkxPipeCommandTarget& target;
    const std::u16string& session;
    ~TkxTurn() { target.end_session_turn(session); }
  } turn{target, session};
  return command->handler(target, fields, session);
}

// "/usr/bin/app" gives "app", and a path without a slash is returned whole. A path that ends in a
// slash gives an empty name, which describe_pipe_client shows as "?".
std::u16string file_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return u16(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The caller owns the adapter it gets, but not the host behind it, which has to live longer.
std::unique_ptr<IkxPipeCommandTarget> make_engine_host_command_target(TkxEngineHost& host) {
  return std::make_unique<TkxEngineHostCommands>(host);
}

namespace {

// Turns every outcome into a reply text, so a client learns about an exception in its handler
// instead of losing the connection. By the time a catch block runs, the turn that dispatch took
// has been given back. The lines go through the rate limit, so a client that repeats a bad request
// does not fill the log.
std::u16string handle_request_text(IkxPipeCommandTarget& target, std::u16string_view request, bool turn_taken) {
  std::u16string reply(kBadRequest);
  if (request.empty()) {
    write_limited_pipe_line(pwk_bad_request, ll_info, u"request empty");
    return reply;
  }
  try {
    reply = dispatch(target, TkxRequestFields(request), turn_taken);
  } catch (const std::exception& error) {
    write_limited_pipe_line(
        pwk_bad_request, ll_info,
        u"handle_request exception " + u16(exception_class_name(error)) + u": " + escape_log_text(u16(error.what())));
    reply = kException;
  } catch (...) {
    write_limited_pipe_line(pwk_bad_request, ll_info, u"handle_request exception unknown: ");
    reply = kException;
  }
  return reply;
}

}  // namespace

std::u16string handle_pipe_request(IkxPipeCommandTarget& target, std::u16string_view request) {
  return handle_request_text(target, request, false);
}

// For a caller that holds the session's turn already. This function neither checks that nor ends
// the turn; run_session_request does so once the reply is made.
std::u16string handle_pipe_request_in_turn(IkxPipeCommandTarget& target, std::u16string_view request) {
  return handle_request_text(target, request, true);
}

// Looks at the first two fields only, before the request is split, to choose the thread that will
// run it. It must find the same word and session as dispatch does later. False covers a request
// without a tab, an unknown command, one outside the turns and an empty session; those are served
// at once on the reading thread, which also produces their error replies.
bool request_needs_session_turn(std::u16string_view request, std::u16string& session) {
  session.clear();
  const std::size_t first = request.find(u'\t');
  if (first == std::u16string_view::npos) return false;
  const TkxPipeCommand* command = find_command(request.substr(0, first));
  if (command == nullptr || !command->session_turn) return false;
  const std::size_t second = request.find(u'\t', first + 1);
  // Without a second tab the session runs to the end of the request. For "PROCESS_KEY", tab, "s1",
  // tab, "65" the tabs are at 11 and 14, so 14 - 11 - 1 = 2 characters are taken from position 12:
  // "s1".
  session = std::u16string(
      request.substr(first + 1, second == std::u16string_view::npos ? std::u16string_view::npos : second - first - 1));
  return !session.empty();
}

std::u16string session_busy_reply(std::u16string_view request, const std::u16string& session) {
  const std::size_t tab = request.find(u'\t');
  return busy_reply(request.substr(0, tab), session);
}

std::u16string request_command_for_log(std::u16string_view request) {
  const auto tab = request.find(u'\t');
  std::u16string_view command = tab == std::u16string_view::npos ? request : request.substr(0, tab);
  // Cut to 32 characters: a request without a tab is taken whole as the command and could
  // otherwise put a full message into one log line. The text is still raw, and both callers escape
  // it before they log or store it.
  return std::u16string(command.substr(0, 32));
}

// The text is made for warning lines, so a lookup that fails must not cost the warning itself: an
// exception becomes client=unknown. A known pid whose image path cannot be found keeps the pid and
// shows "?" as its name.
std::u16string describe_pipe_client(const TkxPeerCredentials& peer) {
  try {
    if (peer.pid <= 0) return u"client=unknown";
    const std::string image = process_image_path(peer.pid);
    std::u16string name = image.empty() ? std::u16string() : file_name_of(image);
    if (name.empty()) name = u"?";
    return u"client_pid=" + num(peer.pid) + u" client=" + name;
  } catch (...) {
    return u"client=unknown";
  }
}

// ---- server thread ----

TkxPipeServerThread::TkxPipeServerThread(TkxEngineHost& host, std::u16string pipe_name)
    : m_owned_target(make_engine_host_command_target(host)),
      m_target(m_owned_target.get()),
      m_pipe_name(pipe_name.empty() ? engine_pipe_name() : std::move(pipe_name)) {
  // Started from the constructor's body, when the members have their values, as the new thread
  // reads the target and the name at once. In the class m_owned_target must stay declared before
  // m_target, because members are set in declaration order and the second takes its pointer from
  // the first.
  start();
}

// The target is borrowed: m_owned_target stays empty, and the caller must keep the target alive
// until this object is destroyed, which joins the thread.
TkxPipeServerThread::TkxPipeServerThread(IkxPipeCommandTarget& target, std::u16string pipe_name)
    : m_target(&target), m_pipe_name(pipe_name.empty() ? engine_pipe_name() : std::move(pipe_name)) {
  start();
}

TkxPipeServerThread::TkxPipeServerThread(IkxPipeCommandTarget& target, std::u16string pipe_name,
                                         const TkxDeadlines& deadlines)
    : m_target(&target),
      m_pipe_name(pipe_name.empty() ? engine_pipe_name() : std::move(pipe_name)),
      m_deadlines(deadlines) {
  start();
}

// The flag has to be set before the join, or the join would wait for a loop that nobody told to
// end. Destroying a std::thread that is still joinable would end the process.
TkxPipeServerThread::~TkxPipeServerThread() {
  terminate();
  join();
}

void TkxPipeServerThread::start() {
  m_thread = std::thread([this] {
    name_current_thread("kx-pipe");
    // Requests are read and answered here: at once, not after a model
    // thread's slice on this core.
    shorten_current_thread_slice();
    // A key's many small blocks come from this thread's own cache; what it
    // holds goes back to the shared arena whenever the thread waits again.
    use_thread_heap_cache();
    execute();
  });
}

// Only sets the flag. The thread sees it when its current wait, pause or request is over, so a
// caller that needs the thread to be gone must also join.
void TkxPipeServerThread::terminate() { m_terminated.store(true); }

void TkxPipeServerThread::join() {
  if (m_thread.joinable()) m_thread.join();
}

std::u16string TkxPipeServerThread::handle_request(std::u16string_view request) {
  return handle_pipe_request(*m_target, request);
}

// The time is rounded up to whole steps of 50 ms: 120 sleeps three steps, 150 ms in all, unless
// the thread is told to end first. Zero or less does not sleep.
void TkxPipeServerThread::pause(int ms) {
  // Sleeps in short steps so a terminate request is not kept waiting.
  for (int waited = 0; waited < ms && !terminated(); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

namespace {

// 0 means no override. It is atomic because the server threads read it while another thread may
// set it.
std::atomic<std::size_t> g_connection_cap_override{0};

// Connection deadlines and the pause in accepting are all on this clock, which does not jump when
// the system time is set. Do not compare them with current_clock().now_ms(), which the warning
// limits and the slow-request timing use.
std::uint64_t steady_now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

std::size_t pipe_connection_cap() {
  // Read on each call, so an override takes effect at once and setting it to 0 brings the computed
  // cap back. The computed one is worked out a single time, so a descriptor limit changed later
  // has no effect on it.
  if (const std::size_t forced = g_connection_cap_override.load()) return forced;
  static const std::size_t cap = [] {
    const std::uint64_t limit = descriptor_soft_limit();
    // The comparison keeps the unsigned subtraction from wrapping to a huge number when the limit
    // is below the reserve. The cap is half of what is spare and at least 16: 1000 spare
    // descriptors give 500 connections, 20 spare give 16 and not 10, and none spare also give 16.
    const std::uint64_t spare = limit > kx_pipe_descriptor_reserve ? limit - kx_pipe_descriptor_reserve : 0;
    return static_cast<std::size_t>(std::max<std::uint64_t>(16, spare / 2));
  }();
  return cap;
}

void set_pipe_connection_cap(std::size_t cap) { g_connection_cap_override.store(cap); }

std::size_t pipe_open_connections() { return pipe_connections_in_list(); }

// Lets one line through per interval and counts those it holds back; the next admitted call gets
// that count and the count starts again. With an interval of 10 s, calls at 0, 3, 9 and 12 s are
// admitted, refused, refused and admitted with left_out 2. The lock keeps the time and the count
// in step when several threads warn together.
bool TkxWarningRateLimit::admit(std::uint64_t now_ms, std::uint64_t& left_out) {
  std::lock_guard<std::mutex> guard(m_lock);
  left_out = 0;
  // m_any marks that a line was admitted before. Without it the very first call would be measured
  // against a last time of 0 and refused on a clock that still reads less than the interval.
  if (m_any && now_ms - m_last_ms < m_interval_ms) {
    ++m_left_out;
    return false;
  }
  m_any = true;
  m_last_ms = now_ms;
  left_out = m_left_out;
  m_left_out = 0;
  return true;
}

// Also forgets the lines held back so far, so the next admitted line does not mention them.
void TkxWarningRateLimit::reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_any = false;
  m_last_ms = 0;
  m_left_out = 0;
}

namespace {
// One limit for each warning kind, indexed by the enum, so a flood of one kind does not silence
// another. A new kind makes the array longer and needs its own entry here to get the interval.
TkxWarningRateLimit g_pipe_warning_limits[pwk_count] = {
    TkxWarningRateLimit(kx_pipe_warning_interval_ms), TkxWarningRateLimit(kx_pipe_warning_interval_ms),
    TkxWarningRateLimit(kx_pipe_warning_interval_ms), TkxWarningRateLimit(kx_pipe_warning_interval_ms),
    TkxWarningRateLimit(kx_pipe_warning_interval_ms), TkxWarningRateLimit(kx_pipe_warning_interval_ms),
    TkxWarningRateLimit(kx_pipe_warning_interval_ms), TkxWarningRateLimit(kx_pipe_warning_interval_ms),
};
}  // namespace

// The kind is used as the index without a check, so pwk_count itself must not be passed.
TkxWarningRateLimit& pipe_warning_limit(TkxPipeWarningKind kind) { return g_pipe_warning_limits[kind]; }

void reset_pipe_warning_limits() {
  for (TkxWarningRateLimit& limit : g_pipe_warning_limits) limit.reset();
}

namespace {

// The common path of the limited log lines, for the limits by kind and for those the server thread
// passes in. Lines held back are not written later; their number is added to the next line
// admitted by the same limit.
void write_through_limit(TkxWarningRateLimit& limit, TkxLogLevel level, const std::u16string& line) {
  // Checked first: a line the level leaves out costs no slot of the limit.
  if (!host_log_enabled(level)) return;
  std::uint64_t left_out = 0;
  if (!limit.admit(current_clock().now_ms(), left_out)) return;
  std::u16string text = line;
  if (left_out > 0)
    text += u" (" + num(static_cast<std::int64_t>(left_out)) + u" more like it in the last " +
            num(static_cast<std::int64_t>(kx_pipe_warning_interval_ms / 1000)) + u" s not logged)";
  write_engine_host_log(level, text);
}

}  // namespace

void write_limited_pipe_line(TkxPipeWarningKind kind, TkxLogLevel level, const std::u16string& line) {
  write_through_limit(pipe_warning_limit(kind), level, line);
}

void TkxPipeServerThread::warn_limited(TkxWarningRateLimit& limit, const std::u16string& line, TkxLogLevel level) {
  write_through_limit(limit, level, line);
}

namespace {
// The engine workers follow the server threads (below).
void engine_workers_server_started();
void engine_workers_server_ended();
std::u16string timed_pipe_reply(IkxPipeCommandTarget& target, std::u16string_view request, bool turn_taken);
}  // namespace

// The life of a server thread: open the listener, retrying until it works, serve until told to
// end, then clean up. The steps after the catch run also when serving ended with an exception,
// because parked requests may still point to this thread's target and the workers must be told
// that a server is gone.
void TkxPipeServerThread::execute() {
  const std::u16string name = m_pipe_name;
  host_log_info(u"pipe thread start name=" + name);
  // Comes before the first request can be read, so there is a worker to take what this thread
  // submits.
  engine_workers_server_started();
  try {
    std::shared_ptr<TkxPipeListener> listener;
    std::uint32_t last_error = 0;
    while (!terminated()) {
      if (!listener) {
        std::uint32_t error = 0;
        try {
          listener = TkxPipeListener::open(u8(name), error);
        } catch (const std::exception&) {
          listener.reset();
          // An exception may leave the error at 0, which is also the start value of last_error.
          // Without a real code here the first failure would look like one already logged, and
          // nothing would be written.
          if (error == 0) error = kx_error_access_denied;
        }
        if (!listener) {
          // The open is retried after each pause, but a line is written only when the error
          // differs from the last one. A success sets last_error back to 0, so the same error is
          // logged again if it returns later.
          if (error != last_error) {
            if (error == kx_error_pipe_busy)
              // Our own listeners share one listener per name, so the lock
              // is another process's: say so instead of retrying silently.
              write_engine_host_log(
                  ll_warn, u"[WARN] pipe name=" + name + u" is not served: its socket lock is held by another process");
            host_log_info(u"CreateNamedPipe failed err=" + num(error));
            last_error = error;
          }
          pause(kx_pipe_retry_pause_ms);
          continue;
        }
        last_error = 0;
      }
      // Comes back only when this thread is to end, or by an exception; a failed wait is retried
      // inside it with the same listener.
      serve_connections(*listener);
    }
  } catch (const std::exception& error) {
    host_log_info(u"pipe thread exception " + u16(exception_class_name(error)) + u": " +
                  escape_log_text(u16(error.what())));
  }
  // Requests this thread read and no worker took yet are answered by no one
  // once its target is gone: they give their session's turn back and close.
  // Those running end first.
  for (TkxParkedPipeRequest& parked : pipe_session_lanes().take_parked_of(m_target))
    m_target->end_session_turn(parked.session);
  // Must stay after the parked requests were taken. That call waits for this target's running
  // requests, and the workers have to be there to finish them; the last server to end stops the
  // workers.
  engine_workers_server_ended();
  host_log_info(u"pipe thread end name=" + name);
  // Set as the last step, when this thread no longer uses its target and no parked or running
  // request points to it.
  m_finished.store(true);
}

// Each round waits for activity, steps the ready connections, closes the late ones, drops the
// closed ones, takes over answered ones and accepts at most one client. The list belongs to this
// thread alone and needs no lock. A connection leaves it by being closed or by being moved to a
// worker; both leave an empty entry that is erased in the same round.
void TkxPipeServerThread::serve_connections(TkxPipeListener& listener) {
  std::vector<TkxPipeOpenConnection> open;
  while (!terminated()) {
    std::uint64_t now = steady_now_ms();
    int timeout_ms = kx_pipe_connect_poll_ms;
    // With no room for another connection, new clients wait queued.
    const bool watch_listener = now >= m_accepts_paused_until_ms;
    // The wait ends at the nearest of three times: the poll interval, the end of the pause in
    // accepting and the earliest deadline. With a pause that ends in 50 ms and a deadline in 20 ms
    // it lasts 20 ms at most. The subtraction cannot wrap, as this line runs only while now is
    // before the end of the pause.
    if (!watch_listener) timeout_ms = std::min<int>(timeout_ms, static_cast<int>(m_accepts_paused_until_ms - now));
    std::vector<TkxPipeConnection*> connections;
    connections.reserve(open.size());
    for (const TkxPipeOpenConnection& entry : open) {
      connections.push_back(entry.get());
      // A deadline already passed gives 0, so the wait returns at once; the plain unsigned
      // difference would be a huge number and the late connection would not shorten the wait.
      const std::uint64_t left = entry.deadline_ms > now ? entry.deadline_ms - now : 0;
      if (left < static_cast<std::uint64_t>(timeout_ms)) timeout_ms = static_cast<int>(left);
    }
    const TkxPipeActivity activity = wait_for_pipe_activity(listener, connections, timeout_ms, watch_listener);
    if (activity.stopped) {
      terminate();
      return;
    }
    if (activity.failed) {
      host_log_info(u"ConnectNamedPipe failed err=" + num(activity.error));
      pause(kx_pipe_retry_pause_ms);
      continue;
    }
    bool served = false;
    for (std::size_t i = 0; i < open.size(); ++i) {
      // ready is by position and matches the list as it was when the wait began. So nothing may be
      // erased from or added to the list inside this loop; a connection that goes away leaves an
      // empty entry in its place until the erase below.
      if (!activity.ready[i]) continue;
      served = true;
      try {
        step_connection(open[i]);
      } catch (const std::exception& error) {
        write_engine_host_log(ll_error, u"pipe request exception " + u16(exception_class_name(error)) + u": " +
                                            escape_log_text(u16(error.what())));
        // An exception costs only the connection it came from; the others of this thread are
        // served on.
        open[i].close();
      }
    }
    // The next request may well be served by another pipe thread: the
    // blocks this one's cache kept would lie idle until it serves again.
    if (served) release_thread_heap_cache();
    // Read again because serving may have taken long, and replies have set new deadlines
    // meanwhile. The late ones are looked for after the ready ones were stepped, so a request that
    // came just before its deadline is still read.
    now = steady_now_ms();
    for (TkxPipeOpenConnection& entry : open) {
      if (entry && entry.deadline_ms <= now) release_late_connection(entry);
    }
    std::erase_if(open, [](const TkxPipeOpenConnection& entry) { return !entry; });
    // Connections the engine workers answered wait with a server thread for
    // their clients to close.
    for (TkxPipeOpenConnection& entry : pipe_session_lanes().take_answered()) {
      // The connection was entered under the thread that read its request, which may be another
      // one. Without the change, a thread at its own cap could not find this connection among
      // those it may release. Its deadline was set with the reply and keeps running.
      entry.set_owner(this);
      open.push_back(std::move(entry));
    }
    // Last in the round, so that the places of the connections closed above already count as free.
    if (activity.client_waiting) accept_client(listener, open);
  }
}

bool TkxPipeServerThread::room_for_client(const std::vector<TkxPipeOpenConnection>& open) {
  // Two caps apply, and the thread's own decides whose connection may go: when this thread is full
  // only one of its own helps, so it names itself as owner; when the process is full any thread's
  // will do.
  const bool thread_full = open.size() >= kx_pipe_max_open_connections;
  if (!thread_full && pipe_live_connections() < pipe_connection_cap()) return true;
  // Descriptors stay bounded, with enough left for the databases: the
  // oldest connection with nothing to read (a replied one whose client has
  // not closed, else one silent for a moment) gives way, of this thread or
  // of any; a connection whose request was read or is waiting to be read
  // never does. With none, new clients wait queued until one may.
  const std::uint64_t now = steady_now_ms();
  const TkxPipeRoom room = release_idle_pipe_connection(thread_full ? this : nullptr, now);
  // At least 1 ms ahead: if the retry time were already past, the waiting client would wake this
  // loop at once and it would spin. With now at 5000 and a retry time of 0 the pause lasts until
  // 5001.
  if (!room.released) m_accepts_paused_until_ms = std::max(room.retry_at_ms, now + 1);
  const std::u16string which =
      thread_full ? u"this thread's pipe connections at their cap of " +
                        num(static_cast<std::int64_t>(kx_pipe_max_open_connections))
                  : u"pipe connections at their cap of " + num(static_cast<std::int64_t>(pipe_connection_cap()));
  warn_limited(m_cap_warnings,
               u"[WARN] " + which + u" (" + num(static_cast<std::int64_t>(pipe_open_connections())) +
                   u" open in the host); " +
                   (room.released ? u"the oldest idle connection is released" : u"none may go yet, new clients wait"));
  return room.released;
}

void TkxPipeServerThread::accept_client(TkxPipeListener& listener, std::vector<TkxPipeOpenConnection>& open) {
  // Checked before the accept: a client that was accepted could not be put back into the queue of
  // the socket.
  if (!room_for_client(open)) return;
  // Does not wait. The listener is shared by the threads of one name, so the client seen by the
  // wait may be gone by now, and waiting for another would hold up this thread's open connections.
  TkxPipeAcceptResult result = listener.accept(0);
  switch (result.status) {
    case TkxPipeAccept::pa_accepted: {
      const std::uint64_t now = steady_now_ms();
      TkxPipeOpenConnection entry(std::move(result.connection), this, now);
      // The time to send the request starts at the accept and is not extended later, so a client
      // that sends its request bit by bit still has to finish by this deadline.
      entry.deadline_ms = now + static_cast<std::uint64_t>(m_deadlines.request_read_ms);
      open.push_back(std::move(entry));
      return;
    }
    case TkxPipeAccept::pa_timed_out:
      // Another thread of the name took the client.
      return;
    case TkxPipeAccept::pa_refused:
      // Only processes of the user who runs the host may use its pipe.
      warn_limited(m_refused_peer_warnings, u"[WARN] pipe client refused: not the same user uid=" +
                                                num(result.peer.uid) + u" pid=" + num(result.peer.pid) + u" name=" +
                                                m_pipe_name);
      return;
    case TkxPipeAccept::pa_stopped: terminate(); return;
    case TkxPipeAccept::pa_failed:
      host_log_info(u"ConnectNamedPipe failed err=" + num(result.error));
      pause(kx_pipe_retry_pause_ms);
      return;
  }
}

// The stage tells which deadline has passed, the one for the request or the one for the client's
// close. The warning is made before the close, because the peer's identity is read from the open
// connection. The command was stored, already escaped, when the reply was written.
void TkxPipeServerThread::release_late_connection(TkxPipeOpenConnection& entry) {
  if (entry.stage() != pcs_replied) {
    warn_limited(m_silent_warnings, u"[WARN] pipe request not received within " + num(m_deadlines.request_read_ms) +
                                        u" ms from " + describe_pipe_client(entry.get()->peer()) +
                                        u"; releasing worker");
  } else {
    warn_limited(m_unread_reply_warnings, u"[WARN] pipe client did not read the reply within " +
                                              num(m_deadlines.close_wait_ms) + u" ms cmd=" + entry.command + u" " +
                                              describe_pipe_client(entry.get()->peer()) + u"; releasing worker");
  }
  entry.close();
}

// Moves one ready connection on by a step. Afterwards it is silent again, replied, closed, or
// empty because it went to the lanes; the caller erases the last two kinds. The connection
// reference must not be used once the entry was closed or moved.
void TkxPipeServerThread::step_connection(TkxPipeOpenConnection& entry) {
  TkxPipeConnection& connection = *entry.get();
  if (entry.stage() == pcs_replied) {
    // Data, a reset or the close itself: the client is done either way.
    connection.wait_for_close(0);
    entry.close();
    return;
  }
  // Working before the read: once the request is taken out of the socket
  // nothing shows it is there, and a thread making room must not take the
  // connection for a silent one meanwhile.
  entry.set_stage(pcs_working);
  std::string bytes;
  // Called without a wait, as the connection was just reported ready and a slow client must not
  // hold up the others.
  const TkxPipeIoResult read = connection.read_message(bytes, kx_ipc_max_message_bytes, 0);
  if (read.status == pio_timed_out) {
    // No complete request is there yet. The connection counts as silent again, so it may be
    // released for room, and its deadline is left as it was.
    entry.set_stage(pcs_silent);
    return;
  }
  if (read.status != pio_done) {
    if (read.error == kx_error_broken_pipe) {
      // The client closed before it asked anything: a probe, a client that
      // gave up, or one hanging up in a loop (or its connection was let go
      // to make room). Nothing a user needs to read.
      if (host_log_enabled(ll_debug)) host_log_debug(u"pipe client hung up before its request");
    } else {
      warn_limited(m_read_failure_warnings, u"ReadFile failed err=" + num(read.error), ll_info);
    }
    entry.close();
    return;
  }
  // Text is UTF-8 on the pipe and UTF-16 inside; answer_pipe_request converts the reply back.
  std::u16string request = utf8_to_utf16(bytes);
  std::u16string session;
  if (!request_needs_session_turn(request, session)) {
    // The main-thread work of the request waits for its reply (the gate
    // opens when this ends, however the request ends).
    TkxReplyGateScope reply_gate;
    answer_request(entry, request, timed_pipe_reply(*m_target, request, false));
    return;
  }
  // A request on its session's engine: refused at once when its session has
  // as many requests running and waiting as it may; else an engine worker
  // runs it when its session is free (this thread goes on reading).
  if (!m_target->begin_session_turn(session)) {
    // The turn was refused, so there is none to give back; the client gets its busy reply from
    // this thread and the connection waits for the close as after any other reply.
    answer_request(entry, request, session_busy_reply(request, session));
    return;
  }
  // The turn now travels with the request: the worker that runs it ends the turn, or execute does
  // when this thread ends before a worker took it. The two time limits are copied because the
  // worker has no access to this thread's deadlines. The session is copied, not moved, since the
  // lane key on the next statement still needs it.
  TkxParkedPipeRequest mine{std::move(entry), std::move(request),         session,
                            m_target,         m_deadlines.reply_write_ms, m_deadlines.close_wait_ms};
  pipe_session_lanes().submit(TkxPipeLaneKey{m_target->session_space(), session}, std::move(mine));
}

namespace {

// The reply of a request, with the slow-request warning.
std::u16string timed_pipe_reply(IkxPipeCommandTarget& target, std::u16string_view request, bool turn_taken) {
  // Only the handling is timed: neither the wait in the lanes before it nor the writing of the
  // reply after it counts, so a slow client does not make a request look slow.
  const std::uint64_t started = current_clock().now_ms();
  std::u16string reply =
      turn_taken ? handle_pipe_request_in_turn(target, request) : handle_pipe_request(target, request);
  const std::uint64_t elapsed = current_clock().now_ms() - started;
  if (elapsed >= static_cast<std::uint64_t>(kx_pipe_slow_request_ms))
    write_limited_pipe_line(pwk_slow_request, ll_warn,
                            u"[WARN] slow pipe request cmd=" + escape_log_text(request_command_for_log(request)) +
                                u" elapsed=" + num(static_cast<std::int64_t>(elapsed)) + u" ms");
  return reply;
}

// Writes the reply; the connection then waits for its client to close, or
// is closed when the client does not take the reply.
void answer_pipe_request(TkxPipeOpenConnection& entry, std::u16string_view request, const std::u16string& reply,
                         int reply_write_ms, int close_wait_ms) {
  // Kept on the connection because the request text is gone by the time release_late_connection
  // may have to name it.
  entry.command = escape_log_text(request_command_for_log(request));
  const std::string reply_bytes = utf16_to_utf8(reply);
  // An empty reply is not sent, but the connection still passes on to the replied stage below.
  if (!reply_bytes.empty()) {
    const TkxPipeIoStatus status = entry.get()->write_message(reply_bytes, reply_write_ms).status;
    if (status == pio_timed_out) {
      write_limited_pipe_line(pwk_unread_reply, ll_warn,
                              u"[WARN] pipe client did not accept the reply within " + num(reply_write_ms) +
                                  u" ms cmd=" + entry.command + u" " + describe_pipe_client(entry.get()->peer()) +
                                  u"; releasing worker");
    }
    // A write that failed for any reason closes the connection here. Only the timeout above has a
    // warning; a client that simply went away leaves none.
    if (status != pio_done) {
      entry.close();
      return;
    }
  }
  // From here the connection may be released to make room, and a new deadline runs, counted from
  // the end of the write.
  entry.set_stage(pcs_replied);
  entry.deadline_ms = steady_now_ms() + static_cast<std::uint64_t>(close_wait_ms);
}

// One request of a session, on an engine worker: its turn, taken when it
// was read, ends with it; its connection goes back to the server threads.
void run_session_request(TkxParkedPipeRequest& request) {
  // Moved into a local first: if the handling throws, the entry's destructor takes the connection
  // out of the list and closes it.
  TkxPipeOpenConnection entry = std::move(request.connection);
  {
    TkxReplyGateScope reply_gate;
    std::u16string reply;
    {
      // Ends the turn as soon as the reply is made, before it is written, and also when the
      // handling throws. A client that sends its next request right after the reply is then not
      // counted against this one. The session's lane stays taken until the worker calls finished,
      // so the order of its requests is kept.
      struct TkxTurnEnd {
        IkxPipeCommandTarget& target;
        const std::u16string& session;
        ~TkxTurnEnd() { target.end_session_turn(session); }
      } turn_end{*request.target, request.session};
      reply = timed_pipe_reply(*request.target, request.request, true);
    }
    answer_pipe_request(entry, request.request, reply, request.reply_write_ms, request.close_wait_ms);
  }
  // Empty when the client did not take the reply; otherwise a server thread takes it over, so no
  // worker is held while the client closes.
  if (entry) pipe_session_lanes().answered(std::move(entry));
}

// The engine workers of the process: half as many as there are server
// threads, at least one, started with the servers and stopped with the last.
class TkxEngineWorkers {
 public:
  ~TkxEngineWorkers() { stop_all(); }
  void server_started() {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_servers;
    // One server gives 1 worker, two also 1, four give 2 and five still 2. Threads are only added
    // here; when a server ends the others stay until the last one is gone.
    const std::size_t wanted = std::max<std::size_t>(1, m_servers / 2);
    while (m_threads.size() < wanted) m_threads.emplace_back([this] { work(); });
  }
  void server_ended() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_servers > 0) --m_servers;
    // Joins the workers while m_lock is held. That cannot deadlock, as a worker does not take this
    // lock, and a server that starts meanwhile waits until the old workers are gone.
    if (m_servers == 0) stop_all_locked();
  }

 private:
  void stop_all() {
    std::lock_guard<std::mutex> guard(m_lock);
    stop_all_locked();
  }
  void stop_all_locked() {
    // The order matters: the flag is set before stop() wakes the waiting workers, so they find it
    // and leave; the flag is cleared only after the joins, or a worker could miss it and run on.
    // The lanes are reopened last so that a later server can start with new workers.
    m_stopping = true;
    pipe_session_lanes().stop();
    for (std::thread& thread : m_threads)
      if (thread.joinable()) thread.join();
    m_threads.clear();
    m_stopping = false;
    pipe_session_lanes().reopen();
  }
  void work() {
    name_current_thread("kx-pipe-work");
    // Keys run here: a key that comes while the page model or the character
    // model computes on this core starts at once, not after their slice.
    shorten_current_thread_slice();
    // A key's many small blocks come from this thread's own cache; what it
    // holds goes back to the shared arena after each request.
    use_thread_heap_cache();
    while (!m_stopping.load()) {
      // The limited wait makes a worker look at the stop flag from time to time even when no
      // request comes.
      auto work = pipe_session_lanes().take_work(kx_pipe_connect_poll_ms);
      if (!work) continue;
      try {
        run_session_request(work->second);
      } catch (const std::exception& error) {
        write_engine_host_log(ll_error, u"pipe request exception " + u16(exception_class_name(error)) + u": " +
                                            escape_log_text(u16(error.what())));
      }
      // Stands after the try block so that it also runs for a request that threw. Without it the
      // lane would stay marked as running and the session's later requests would wait for good.
      pipe_session_lanes().finished(work->first);
      release_thread_heap_cache();
    }
  }

  std::mutex m_lock;
  std::vector<std::thread> m_threads;
  std::size_t m_servers = 0;
  // Atomic because the workers read it without m_lock.
  std::atomic<bool> m_stopping{false};
};

TkxEngineWorkers& engine_workers() {
  // Built at the first call; the language guarantees that server threads starting at the same time
  // get one and the same object.
  static TkxEngineWorkers workers;
  return workers;
}

void engine_workers_server_started() { engine_workers().server_started(); }
void engine_workers_server_ended() { engine_workers().server_ended(); }

}  // namespace

// For replies given on the server thread itself, with this thread's own limits; the workers call
// answer_pipe_request with the limits copied into the parked request.
void TkxPipeServerThread::answer_request(TkxPipeOpenConnection& entry, std::u16string_view request,
                                         const std::u16string& reply) {
  answer_pipe_request(entry, request, reply, m_deadlines.reply_write_ms, m_deadlines.close_wait_ms);
}

}  // namespace kx
