#include "console/kx_console_session.h"

#include <cstdio>

#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "platform/kx_os_error.h"

namespace kx {

namespace {

TkxConsoleKey plain_key(std::uint16_t key_code) {
  TkxConsoleKey key;
  key.key_code = key_code;
  return key;
}

std::u16string code_point_text(char16_t ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  return u16(buf);
}

}  // namespace

std::vector<std::u16string> console_help_lines() {
  return {
      u"Type pinyin and press Enter: each character is sent as its key.",
      u"A blank (Space) commits the selected candidate, digits choose one;",
      u"the end of a line commits what it typed (the selected candidate).",
      u":enter  send Enter (commits the typed letters)",
      u":space  send Space",
      u":back   send Backspace",
      u":esc    cancel the composition",
      u":reset  start the session afresh",
      u":help   this text",
      u":quit   leave (so does the end of the input)",
      u"::text  type text that starts with ':'",
  };
}

TkxConsoleSession::TkxConsoleSession(TkxConsoleIpcClient& client, std::u16string session_id, std::uint64_t first_epoch)
    : m_client(client), m_session_id(std::move(session_id)), m_input_epoch(first_epoch) {}

TkxConsoleLineResult TkxConsoleSession::handle_line(std::u16string_view line) {
  TkxConsoleLineResult result;
  // A line read from a file written elsewhere may keep its carriage return.
  if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  if (line.empty()) {
    commit_composition(result);
    return result;
  }
  if (line.front() == u':' && !(line.size() > 1 && line[1] == u':')) {
    run_command(line.substr(1), result);
    return result;
  }
  // The end of a typed line ends what it typed: a composition still open is
  // committed, as a user pressing Enter after a sentence expects.
  if (type_text(line.front() == u':' ? line.substr(1) : line, result)) commit_composition(result);
  return result;
}

void TkxConsoleSession::commit_composition(TkxConsoleLineResult& result) {
  for (int i = 0; i < kx_console_line_end_spaces && composing(); ++i) {
    if (!send_key(plain_key(VK_SPACE), result)) return;
    // A host that leaves Space alone gets no more keys for this line.
    if (!m_last_key_handled) return;
  }
  if (composing()) send_key(plain_key(VK_RETURN), result);
}

bool TkxConsoleSession::type_text(std::u16string_view text, TkxConsoleLineResult& result) {
  for (char16_t ch : text) {
    TkxConsoleKey key;
    if (!console_key_for_char(ch, key)) {
      result.messages.push_back(u"note: skipped " + code_point_text(ch) + u", no key types it");
      continue;
    }
    if (!send_key(key, result)) return false;
  }
  return true;
}

bool TkxConsoleSession::activate() { return m_client.set_active(m_session_id, true); }

bool TkxConsoleSession::report_caret() {
  constexpr std::int32_t kLineHeight = 20;
  return m_client.set_caret(m_session_id, TkxPoint{0, kLineHeight}, true, kLineHeight, casCursor, 0,
                            /*terminal_like_target=*/true, /*comless_target=*/false);
}

void TkxConsoleSession::run_command(std::u16string_view command, TkxConsoleLineResult& result) {
  const std::u16string word = ascii_lower(trim_view(command));
  if (word == u"quit" || word == u"q" || word == u"exit") {
    result.quit = true;
  } else if (word == u"reset") {
    if (reset(false, result)) result.messages.push_back(u"note: session reset");
  } else if (word == u"enter") {
    send_key(plain_key(VK_RETURN), result);
  } else if (word == u"space") {
    send_key(plain_key(VK_SPACE), result);
  } else if (word == u"back" || word == u"bs") {
    send_key(plain_key(VK_BACK), result);
  } else if (word == u"esc") {
    // A text service never sends Escape over a composition: it ends the
    // composition itself and resets the host's session, keeping the
    // document. Without one, Escape is an ordinary key.
    if (composing()) {
      if (reset(true, result)) result.messages.push_back(u"note: composition cancelled");
    } else {
      send_key(plain_key(VK_ESCAPE), result);
    }
  } else if (word == u"help" || word == u"?") {
    for (const std::u16string& line : console_help_lines()) result.messages.push_back(line);
  } else {
    result.messages.push_back(u"error: unknown command :" + std::u16string(command) + u" (:help lists them)");
  }
}

bool TkxConsoleSession::send_key(const TkxConsoleKey& key, TkxConsoleLineResult& result) {
  if (m_resync_pending) {
    ++m_input_epoch;
    m_display_text.clear();
    m_resync_pending = false;
  }
  TkxKeyRequest request;
  request.session_id = m_session_id;
  request.key_code = key.key_code;
  request.key_state = key.key_state;
  request.input_epoch = m_input_epoch;
  TkxKeyReply reply;
  if (!m_client.send_key(request, reply)) {
    const std::uint32_t error = m_client.last_error();
    if (error == kx_error_timeout) {
      m_resync_pending = true;
      result.messages.push_back(u"error: PROCESS_KEY " + describe_ipc_failure(error, m_client.last_reply()) +
                                u"; the composition is dropped");
    } else {
      result.messages.push_back(u"error: PROCESS_KEY " + describe_ipc_failure(error, m_client.last_reply()));
    }
    result.failed = true;
    return false;
  }
  note_state_changes(reply.input_mode, reply.full_width_mode, reply.punctuation_full_width, result);
  m_last_lookup_perf_info = reply.lookup_perf_info;
  m_last_host_timing = reply.host_timing;
  m_last_key_handled = reply.handled;
  if (!reply.handled) {
    // The application gets the key; the composition stays as it was.
    if (const char16_t ch = console_char_for_key(key)) result.committed += ch;
    return true;
  }
  if (!reply.commit_text.empty()) {
    // A commit ends the composition; the display text of the same reply is
    // not shown.
    result.committed += reply.commit_text;
    m_display_text.clear();
  } else {
    m_display_text = reply.display_text;
  }
  if (m_show_pages && composing()) {
    TkxShownCandidatePage page;
    if (m_client.get_candidate_page(m_session_id, page)) {
      if (page.visible) {
        const std::u16string line = format_candidate_page(page);
        if (!line.empty()) result.messages.push_back(line);
      }
    } else {
      m_show_pages = false;
    }
  }
  return true;
}

void TkxConsoleSession::note_state_changes(TkxInputMode mode, bool full_width, bool punctuation,
                                           TkxConsoleLineResult& result) {
  if (m_has_state) {
    if (mode != m_input_mode)
      result.messages.push_back(mode == im_english ? u"note: English mode" : u"note: Chinese mode");
    if (full_width != m_full_width_mode)
      result.messages.push_back(full_width ? u"note: full-width characters" : u"note: half-width characters");
    if (punctuation != m_punctuation_full_width)
      result.messages.push_back(punctuation ? u"note: Chinese punctuation" : u"note: English punctuation");
  }
  m_has_state = true;
  m_input_mode = mode;
  m_full_width_mode = full_width;
  m_punctuation_full_width = punctuation;
}

bool TkxConsoleSession::reset(bool keep_document, TkxConsoleLineResult& result) {
  // The new epoch is taken even when the request fails: the next key then
  // opens it, and the host resets the engine for it.
  ++m_input_epoch;
  m_display_text.clear();
  m_resync_pending = false;
  if (!m_client.reset_session(m_session_id, keep_document, m_input_epoch)) {
    result.messages.push_back(std::u16string(u"error: ") + (keep_document ? u"RESET_KEEP_DOCUMENT " : u"RESET ") +
                              describe_ipc_failure(m_client.last_error(), m_client.last_reply()));
    result.failed = true;
    return false;
  }
  return true;
}

bool TkxConsoleSession::release() {
  // Focus leaves, as a text service reports it, then the session goes.
  m_client.set_active(m_session_id, false);
  return m_client.release_session(m_session_id);
}

}  // namespace kx
