/*
 * Turns calls on the client into TAB-separated text requests for the engine host and reads the
 * replies. A command builds its text with TkxRequest and hands it to send_request, which converts
 * it to UTF-8 and loops over transact, a single round trip on a new pipe connection. Failures
 * travel through m_last_error: transact sets it, and send_request decides from it whether to
 * retry, start the host or give up. A time-out also sets m_unresponsive_until_tick, which makes
 * later calls fail at once for a while. start_host keeps its own tick and error so that repeated
 * starts are held back.
 */
#include "ipc/kx_ipc_client.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "common/kx_ipc_keys.h"
#include "common/kx_shortcut.h"
#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/kx_message_pipe.h"
#include "platform/kx_module_location.h"
#include "platform/kx_named_mutex_probe.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process_spawn.h"
#include "platform/kx_text_codec.h"
#include "ipc/kx_runtime_location.h"

namespace kx {

namespace {

// Room for the largest message of the protocol. A reply one byte longer ends the transaction with
// an error that send_request does not retry.
constexpr std::size_t kReplyBufferBytes = kx_ipc_max_message_bytes;
// A ping expects just "OK" with optional blanks around it, so a small buffer is enough.
constexpr std::size_t kPingReplyBytes = 32;
constexpr int kPipeWaitMs = 220;
constexpr int kHostWaitPipeMs = 110;
constexpr int kRetrySleepMs = 30;
// Counts passes of the loop in send_request, whatever they were used for: a pass spent on starting
// the host is one of the three.
constexpr int kAttempts = 3;
// Measured in real time by wait_for_host, whereas kStartRateLimitMs is measured on the injectable
// clock. The two values are equal but independent.
constexpr std::uint32_t kHostStartWaitMs = 1500;
constexpr std::uint32_t kStartRateLimitMs = 1500;
// How long transact refuses to touch the pipe after a time-out.
constexpr std::uint64_t kUnresponsiveMs = 2000;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The bookkeeping ticks follow the injectable clock; waits and sleeps run on
// real time so they always end.
std::uint32_t tick32() { return static_cast<std::uint32_t>(current_clock().now_ms()); }
// Wide enough not to wrap in practice, so a deadline built from it can be compared with a plain
// "<". The 32-bit tick does wrap and must be compared by unsigned subtraction, as start_host does.
std::uint64_t tick64() { return current_clock().now_ms(); }

// Takes the full 64 bits, so an epoch such as 4294967296 keeps all its digits.
std::u16string unum(std::uint64_t v) { return u16(std::to_string(v)); }

// Request text: the fields joined by TAB.
class TkxRequest {
 public:
  // The session is the second field even when it is empty: RELOAD_CONFIG with no session becomes
  // "RELOAD_CONFIG" followed by one TAB. Later fields therefore keep their places.
  explicit TkxRequest(std::u16string_view command, std::u16string_view session) {
    m_text = command;
    add(session);
  }
  // Writes the field as it is. Free text that may hold a TAB or a line break has to pass through
  // encode_ipc_text first, or it would be split into extra fields.
  TkxRequest& add(std::u16string_view field) {
    m_text.push_back(u'\t');
    m_text += field;
    return *this;
  }
  TkxRequest& add_bool(bool v) { return add(ipc_bool_text(v)); }
  const std::u16string& text() const { return m_text; }

 private:
  std::u16string m_text;
};

// Splits the reply and checks its status word; fields[0] is the status.
bool reply_ok(const std::u16string& reply, std::size_t min_fields, std::vector<std::u16string>& fields) {
  // The size test must come before fields[0] is read, and it protects that read because callers
  // ask for at least one field. The whole word is compared, so "ok" passes and "OKAY" does not.
  // Extra trailing fields are accepted.
  fields = split_text(reply, u'\t');
  return fields.size() >= min_fields && same_text_ascii_ci(fields[0], u"OK");
}

// Text that is no integer counts as 0, so a damaged count does not make the command fail.
std::int32_t reply_int(const std::u16string& field) { return parse_int_def(field, 0); }

// Fills a local config and copies it to out as the last step. A bad shortcut in the fifth place
// thus leaves the defaults in out, not four new shortcuts mixed with one old one.
bool parse_shortcut_reply(const std::vector<std::u16string>& fields, TkxShortcutConfig& out) {
  out = default_shortcut_config();
  if (fields.size() < 6) return false;
  TkxShortcutConfig read;
  read.signature = kx_shortcut_config_signature;
  // The order is that of the reply: fields[1] is the input mode toggle and fields[5] opens the
  // settings. Changing the order here would silently swap shortcuts.
  TkxShortcut* targets[5] = {&read.input_mode_toggle, &read.punctuation_toggle, &read.dictionary_variant_toggle,
                             &read.full_width_toggle, &read.open_settings};
  for (int i = 0; i < 5; ++i)
    if (!shortcut_from_text(fields[static_cast<std::size_t>(i) + 1], *targets[i])) return false;
  // Shortcuts that are valid one by one can still clash, for example Shift given for two enabled
  // actions; such a reply is refused as a whole.
  if (shortcut_config_has_conflict(read)) return false;
  out = read;
  return true;
}

// Anchor for the module lookup: an address inside this code.
void module_anchor() {}

}  // namespace

// send_request and ping_host share this list. An absent pipe and a time-out are left out on
// purpose: send_request gives each its own treatment.
bool is_transient_pipe_error(std::uint32_t error) {
  switch (error) {
    case kx_error_broken_pipe:
    case kx_error_sem_timeout:
    case kx_error_pipe_busy:
    case kx_error_no_data:
    case kx_error_pipe_not_connected: return true;
    default: return false;
  }
}

std::u16string runtime_module_directory() {
  // Keeps the root folder: "/a/b.so" gives "/a", while "/b.so" gives "/" because cutting at the
  // slash would leave nothing. A path without a slash gives an empty text.
  auto folder_of = [](const std::string& path) -> std::u16string {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return u16(slash == 0 ? std::string("/") : path.substr(0, slash));
  };
  // The lookups run from the most to the least specific, and a later one is tried when the earlier
  // one gave no path. The executable comes last because it may be any program that has loaded this
  // code.
  std::string path = loaded_module_path(u8(kx_text_service_library_name));
  if (path.empty()) path = module_path_of_address(reinterpret_cast<const void*>(&module_anchor));
  if (path.empty()) path = executable_path();
  return folder_of(path);
}

TkxIpcClient::TkxIpcClient(bool auto_start, std::uint32_t transaction_timeout_ms, std::u16string pipe_name)
    : m_pipe_name(pipe_name.empty() ? engine_pipe_name() : std::move(pipe_name)),
      m_auto_start(auto_start),
      m_transaction_timeout_ms(transaction_timeout_ms) {}

// ---- transport ----

bool TkxIpcClient::transact(const std::string& request, std::size_t capacity, std::string& reply) {
  // Emptied before the first early return, so no failure can leave an older reply with the caller.
  reply.clear();
  if (m_unresponsive_until_tick != 0 && tick64() < m_unresponsive_until_tick) {
    // A host that just timed out is not asked again for a while, so callers
    // fail at once instead of each waiting a full time-out.
    m_last_error = kx_error_timeout;
    return false;
  }
  if (request.empty() || capacity == 0) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  // Tries to open the pipe, waits up to kPipeWaitMs for it when that fails, then tries once more.
  // When the wait fails too, its error is the one reported, and send_request decides on a host
  // start from that code.
  const std::string name = u8(m_pipe_name);
  std::uint32_t error = 0;
  std::unique_ptr<TkxPipeConnection> connection = pipe_connect(name, error);
  if (!connection) {
    const std::uint32_t wait_error = pipe_wait(name, kPipeWaitMs);
    if (wait_error != 0) {
      m_last_error = wait_error;
      return false;
    }
    connection = pipe_connect(name, error);
    if (!connection) {
      m_last_error = error;
      return false;
    }
  }
  // The pipe call takes a signed int. A time-out of 4000000000 ms would not fit and is cut to
  // 2147483647.
  const int timeout = m_transaction_timeout_ms > static_cast<std::uint32_t>(INT32_MAX)
                          ? INT32_MAX
                          : static_cast<int>(m_transaction_timeout_ms);
  const TkxPipeIoResult result = connection->transact(request, reply, capacity, timeout);
  if (result.status == pio_done) {
    // Any completed round trip ends the quiet period; 0 means that none is set.
    m_unresponsive_until_tick = 0;
    m_last_error = 0;
    return true;
  }
  // Drops whatever part of a reply had arrived before the failure.
  reply.clear();
  if (result.status == pio_timed_out) {
    // Counted from the end of the timed-out wait. If the tick is then 50000, calls are refused up
    // to tick 51999 and go to the pipe again at 52000.
    m_unresponsive_until_tick = tick64() + kUnresponsiveMs;
    m_last_error = kx_error_timeout;
    return false;
  }
  m_last_error = result.error;
  return false;
}

// Makes up to kAttempts passes, each a full transact on its own connection. The request may reach
// the host more than once, since a connection can break after the host has read it.
bool TkxIpcClient::send_request(const std::u16string& request, std::u16string& reply) {
  reply.clear();
  if (request.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  const std::string bytes = utf16_to_utf8(request);
  bool started = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string reply_bytes;
    if (transact(bytes, kReplyBufferBytes, reply_bytes)) {
      reply = utf8_to_utf16(reply_bytes);
      return true;
    }
    const std::uint32_t error = m_last_error;
    // Covers both a fresh time-out and a refusal during the quiet period. Another pass would be
    // refused as well, so the caller gets its answer at once.
    if (error == kx_error_timeout) return false;
    // The flag limits a call to one host start. If the pipe is still absent on a later pass, the
    // branch for absent pipes further down handles it with a short pause.
    if (error == kx_error_file_not_found && m_auto_start && !started) {
      started = true;
      // m_last_error is the one start_host has set, for example the rate limit's, and is passed on
      // as it is.
      if (!start_host()) return false;
      if (wait_for_host(kHostStartWaitMs)) continue;
      // The pings made while waiting have overwritten m_last_error, so it is set back to say that
      // the pipe is absent.
      m_last_error = kx_error_file_not_found;
      pause_ms(kRetrySleepMs);
      continue;
    }
    if (is_transient_pipe_error(error)) {
      // The result is not looked at: the wait merely gives a busy host time, and the next transact
      // finds out for itself whether the pipe is usable.
      pipe_wait(u8(m_pipe_name), kPipeWaitMs);
      pause_ms(kRetrySleepMs);
      continue;
    }
    // An absent pipe gets here without auto-start or after the one start was used. A host that is
    // just coming up may still create it during the pause.
    if (error == kx_error_file_not_found || error == kx_error_access_denied) {
      pause_ms(kRetrySleepMs);
      continue;
    }
    // Other errors, such as a reply too long for the buffer, are not retried.
    return false;
  }
  return false;
}

bool TkxIpcClient::ping_host() {
  std::string reply;
  bool ok = transact("PING", kPingReplyBytes, reply);
  // One extra try, and just for the transient errors. An absent pipe or a time-out is reported at
  // once, which keeps the loop in wait_for_host moving.
  if (!ok && is_transient_pipe_error(m_last_error) && pipe_wait(u8(m_pipe_name), kPipeWaitMs) == 0)
    ok = transact("PING", kPingReplyBytes, reply);
  if (!ok) return false;
  // Blanks and case do not matter here, so "ok" followed by a line break counts as alive.
  if (same_text_ascii_ci(trim_view(utf8_to_utf16(reply)), u"OK")) {
    m_last_error = 0;
    return true;
  }
  // Something answered on the pipe, but not with the ping reply; the error differs from that of an
  // absent host.
  m_last_error = kx_error_invalid_data;
  return false;
}

bool TkxIpcClient::is_host_running() { return ping_host(); }

bool TkxIpcClient::wait_for_host(std::uint32_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // Uses the steady clock and not current_clock(), because a manual clock that stands still would
  // keep this loop running for ever.
  const auto start = Clock::now();
  for (;;) {
    if (ping_host()) return true;
    pipe_wait(u8(m_pipe_name), kHostWaitPipeMs);
    pause_ms(kRetrySleepMs);
    // Checked after the ping and both waits, so even a time-out of 0 gives one ping, and the call
    // can last somewhat longer than timeout_ms.
    if (Clock::now() - start >= std::chrono::milliseconds(timeout_ms)) return false;
  }
}

bool TkxIpcClient::host_startup_mutex_exists() { return named_mutex_exists(u8(engine_host_mutex_name())); }

// Asks first whether a host answers or is starting, then applies the rate limit, then finds and
// spawns the program. True means that a host runs, is coming up or was spawned, not that its pipe
// is ready; callers follow with wait_for_host.
bool TkxIpcClient::start_host() {
  const std::uint32_t now = tick32();
  // Also moves the start tick. If that host goes away within the next 1500 ms, a new start is
  // refused with kx_error_retry, since the recorded start error is 0.
  auto already = [&](std::u16string detail) {
    m_last_start_tick = now;
    m_last_start_error = 0;
    m_last_error = 0;
    m_last_start_detail = std::move(detail);
    return true;
  };
  if (is_host_running()) return already(u"host already responding");
  // During the quiet period the ping above fails without touching the pipe. A running host is then
  // still recognised by its mutex, and no second one is spawned.
  if (host_startup_mutex_exists()) return already(u"host startup mutex exists; waiting for pipe");
  // Unsigned subtraction stays right when the 32-bit tick wraps: a start at 4294967000 seen from
  // tick 204 is 500 ms old. A tick of 0 means no start yet. The earlier start's error is repeated,
  // so callers see the real cause and not just the limit.
  if (m_last_start_tick != 0 && now - m_last_start_tick < kStartRateLimitMs) {
    m_last_error = m_last_start_error != 0 ? m_last_start_error : kx_error_retry;
    return false;
  }
  // Set before the lookup, so a failed lookup or spawn counts towards the rate limit as well.
  m_last_start_tick = now;
  const std::u16string module_dir = runtime_module_directory();
  // The detail text is rewritten at each stage, so after a failure it tells how far the start got.
  m_last_start_detail = u"resolve_host module_dir=" + module_dir;
  std::u16string host_path, resolve_detail;
  std::uint32_t error = 0;
  const bool resolved = resolve_host_path(module_dir, host_path, error, resolve_detail);
  m_last_start_detail += u" " + resolve_detail;
  if (!resolved) {
    m_last_start_error = error;
    m_last_error = error;
    return false;
  }
  m_last_start_detail = u"CreateProcess host_path=" + host_path;
  const std::string path = u8(host_path);
  const auto slash = path.rfind('/');
  // The host gets its own folder as working folder. For a program directly under the root, one
  // character is kept, which gives "/" and not an empty text.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  const TkxSpawnResult spawned = spawn_detached_program(path, {}, folder);
  if (!spawned.started) {
    m_last_error = spawned.error;
    m_last_start_error = spawned.error;
    return false;
  }
  m_last_start_detail = u"started host_path=" + host_path + u" pid=" + int_to_text(spawned.pid);
  // Taken again because the ping and the spawn above took time; the 1500 ms count from the moment
  // the program was started.
  m_last_start_tick = tick32();
  m_last_start_error = 0;
  m_last_error = 0;
  return true;
}

// ---- commands ----

bool TkxIpcClient::test_key(const std::u16string& session_id, std::uint16_t key_code, const TkxKeyState& key_state,
                            bool& handled) {
  TkxKeyRequest request;
  request.command = kc_test_key;
  request.session_id = session_id;
  request.key_code = key_code;
  request.key_state = key_state;
  TkxKeyReply reply;
  const bool ok = send_key(request, reply);
  // Copied on failure too: send_key resets the reply first, so handled becomes false when the
  // request fails.
  handled = reply.handled;
  return ok;
}

bool TkxIpcClient::send_key(const TkxKeyRequest& request, TkxKeyReply& reply) {
  // Reset before the check, so a refused request also leaves defaults and not the values of the
  // previous key.
  reply = TkxKeyReply{};
  if (!key_request_is_sendable(request)) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  std::u16string text;
  if (!send_request(format_key_request(request), text)) return false;
  return parse_key_reply(text, reply);
}

bool TkxIpcClient::get_state(const std::u16string& session_id, TkxInputMode& input_mode, bool& full_width_mode,
                             bool& punctuation_full_width) {
  input_mode = im_chinese;
  full_width_mode = false;
  punctuation_full_width = false;
  std::u16string reply;
  std::vector<std::u16string> fields;
  if (!send_request(TkxRequest(u"GET_STATE", session_id).text(), reply) || !reply_ok(reply, 4, fields)) return false;
  // Just 1 means English; 0, other numbers and unreadable text all become Chinese, the same value
  // as the default set above.
  input_mode = reply_int(fields[1]) == 1 ? im_english : im_chinese;
  full_width_mode = parse_ipc_bool(fields[2]);
  punctuation_full_width = parse_ipc_bool(fields[3]);
  return true;
}

bool TkxIpcClient::get_shortcut_config(const std::u16string& session_id, TkxShortcutConfig& shortcut_config) {
  shortcut_config = default_shortcut_config();
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  std::u16string reply;
  std::vector<std::u16string> fields;
  if (!send_request(TkxRequest(u"GET_SHORTCUTS", session_id).text(), reply) || !reply_ok(reply, 6, fields))
    return false;
  // parse_shortcut_reply sets the defaults again and replaces them when all five shortcuts are
  // good, so a refusal here still leaves a usable config.
  return parse_shortcut_reply(fields, shortcut_config);
}

bool TkxIpcClient::get_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant& dictionary_variant) {
  dictionary_variant = dv_simplified;
  std::u16string reply;
  std::vector<std::u16string> fields;
  if (!send_request(TkxRequest(u"GET_VARIANT", session_id).text(), reply) || !reply_ok(reply, 2, fields)) return false;
  dictionary_variant = reply_int(fields[1]) == 1 ? dv_traditional : dv_simplified;
  return true;
}

bool TkxIpcClient::get_active(const std::u16string& session_id, bool& active) {
  active = false;
  std::u16string reply;
  std::vector<std::u16string> fields;
  if (!send_request(TkxRequest(u"GET_ACTIVE", session_id).text(), reply) || !reply_ok(reply, 2, fields)) return false;
  active = parse_ipc_bool(fields[1]);
  return true;
}

namespace {
// Commands whose success is a bare "OK".
bool plain_ok(TkxIpcClient& client, const std::u16string& request) {
  // Goes through the public virtual send_request, so a subclass that overrides it sees these
  // commands too.
  std::u16string reply;
  std::vector<std::u16string> fields;
  return client.send_request(request, reply) && reply_ok(reply, 1, fields);
}
}  // namespace

bool TkxIpcClient::set_state(const std::u16string& session_id, TkxInputMode input_mode, bool full_width_mode,
                             bool punctuation_full_width, const std::u16string& source) {
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  TkxRequest request(u"SET_STATE", session_id);
  request.add(input_mode == im_english ? u"1" : u"0").add_bool(full_width_mode).add_bool(punctuation_full_width);
  // The source is an optional last field. It is left out when empty, and encoded otherwise because
  // it is free text.
  if (!source.empty()) request.add(encode_ipc_text(source));
  return plain_ok(*this, request.text());
}

bool TkxIpcClient::set_dictionary_variant(const std::u16string& session_id, TkxDictionaryVariant dictionary_variant) {
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  TkxRequest request(u"SET_VARIANT", session_id);
  request.add(dictionary_variant == dv_traditional ? u"1" : u"0");
  return plain_ok(*this, request.text());
}

bool TkxIpcClient::set_active(const std::u16string& session_id, bool active) {
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  TkxRequest request(u"SET_ACTIVE", session_id);
  request.add_bool(active);
  return plain_ok(*this, request.text());
}

bool TkxIpcClient::release_session(const std::u16string& session_id) {
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  return plain_ok(*this, TkxRequest(u"RELEASE_SESSION", session_id).text());
}

bool TkxIpcClient::set_caret(const std::u16string& session_id, TkxPoint point, bool has_caret, std::int32_t line_height,
                             TkxCaretAnchorSource source, std::int32_t anchor_score, bool terminal_like_target,
                             bool comless_target, std::int32_t input_start_offset, bool input_start_valid) {
  TkxRequest request(u"SET_CARET", session_id);
  request.add(int_to_text(point.x)).add(int_to_text(point.y)).add_bool(has_caret).add(int_to_text(line_height));
  request.add(int_to_text(static_cast<int>(source))).add(int_to_text(anchor_score));
  request.add_bool(terminal_like_target).add_bool(comless_target);
  // The offset and its flag are sent together or not at all. An offset passed with
  // input_start_valid false is ignored, which leaves the request two fields shorter.
  if (input_start_valid) request.add(int_to_text(input_start_offset)).add(u"1");
  return plain_ok(*this, request.text());
}

bool TkxIpcClient::set_surrounding(const std::u16string& session_id, const std::u16string& left_context,
                                   const std::u16string& document_key, const std::u16string& document_snapshot) {
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  TkxRequest request(u"SET_SURROUNDING", session_id);
  // The number of fields tells the three layouts apart: left context alone, key and left context,
  // or key, left context and snapshot. The left context moves from third to fourth place once
  // there is a key. A snapshot without a key is dropped.
  if (!document_key.empty() && !document_snapshot.empty()) {
    request.add(encode_ipc_text(document_key)).add(encode_ipc_text(left_context));
    request.add(encode_ipc_text(document_snapshot));
  } else if (!document_key.empty()) {
    request.add(encode_ipc_text(document_key)).add(encode_ipc_text(left_context));
  } else {
    request.add(encode_ipc_text(left_context));
  }
  return plain_ok(*this, request.text());
}

bool TkxIpcClient::show_mode_hint(const std::u16string& session_id, TkxPoint point, std::int32_t line_height,
                                  TkxModeHintReason reason) {
  // Returns without setting m_last_error, unlike most other session checks here, so the error of
  // an earlier call stays visible.
  if (session_id.empty()) return false;
  TkxRequest request(u"MODE_HINT", session_id);
  request.add(int_to_text(point.x))
      .add(int_to_text(point.y))
      .add(int_to_text(line_height))
      .add(mode_hint_reason_name(reason));
  std::u16string reply;
  // Tests the beginning of the raw reply and not the status field: "OKish" passes and lower-case
  // "ok" fails, the reverse of reply_ok.
  return send_request(request.text(), reply) && starts_with(reply, u"OK");
}

bool TkxIpcClient::hide_mode_hint(const std::u16string& session_id) {
  if (session_id.empty()) return false;
  std::u16string reply;
  return send_request(TkxRequest(u"HIDE_MODE_HINT", session_id).text(), reply) && starts_with(reply, u"OK");
}

bool TkxIpcClient::reload_config(const std::u16string& session_id) {
  return plain_ok(*this, TkxRequest(u"RELOAD_CONFIG", session_id).text());
}

bool TkxIpcClient::clear_user_dictionary(const std::u16string& session_id) {
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  return plain_ok(*this, TkxRequest(u"CLEAR_USER_DICTIONARY", session_id).text());
}

bool TkxIpcClient::user_words_file_command(const char16_t* command, const std::u16string& session_id,
                                           const std::u16string& path, std::size_t min_fields,
                                           std::vector<std::u16string>& fields) {
  if (session_id.empty() || path.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  TkxRequest request(command, session_id);
  // Encoded so that any character in the path survives the TAB-separated request.
  request.add(encode_ipc_text(path));
  std::u16string reply;
  return send_request(request.text(), reply) && reply_ok(reply, min_fields, fields);
}

bool TkxIpcClient::import_user_words(const std::u16string& session_id, const std::u16string& path,
                                     std::int32_t& entries, std::int32_t& imported) {
  entries = 0;
  imported = 0;
  std::vector<std::u16string> fields;
  if (!user_words_file_command(u"IMPORT_USER_WORDS", session_id, path, 3, fields)) return false;
  entries = reply_int(fields[1]);
  imported = reply_int(fields[2]);
  return true;
}

bool TkxIpcClient::export_user_words(const std::u16string& session_id, const std::u16string& path,
                                     std::int32_t& exported) {
  exported = 0;
  std::vector<std::u16string> fields;
  if (!user_words_file_command(u"EXPORT_USER_WORDS", session_id, path, 2, fields)) return false;
  exported = reply_int(fields[1]);
  return true;
}

bool TkxIpcClient::forget_user_words(const std::u16string& session_id,
                                     const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) {
  removed = 0;
  if (session_id.empty() || entries.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  // With 301 entries the batches are 0 to 149, 150 to 299 and the single entry 300. std::min keeps
  // the last batch inside the list.
  for (std::size_t start = 0; start < entries.size(); start += kForgetBatchSize) {
    const std::size_t end = std::min(entries.size(), start + kForgetBatchSize);
    std::u16string batch;
    for (std::size_t i = start; i < end; ++i) {
      if (i > start) batch.push_back(u'\n');
      // A line holds the pinyin and the text; the entry's third value is not sent.
      batch += entries[i].pinyin;
      batch.push_back(u'\t');
      batch += entries[i].text;
    }
    TkxRequest request(u"FORGET_USER_WORDS", session_id);
    request.add(encode_ipc_text(batch));
    std::u16string reply;
    std::vector<std::u16string> fields;
    // Stops at the first failed batch. removed then holds the sum of the earlier batches, so false
    // does not mean that nothing was removed.
    if (!send_request(request.text(), reply) || !reply_ok(reply, 2, fields)) return false;
    removed += reply_int(fields[1]);
  }
  return true;
}

bool TkxIpcClient::list_candidate_penalties(const std::u16string& session_id,
                                            std::vector<TkxCandidatePenaltyEntry>& entries) {
  entries.clear();
  if (session_id.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  TkxRequest request(u"LIST_PENALTIES", session_id);
  std::u16string reply;
  std::vector<std::u16string> fields;
  if (!send_request(request.text(), reply) || !reply_ok(reply, 2, fields)) return false;
  // The third field may be missing, which gives an empty list and still counts as success. The
  // second field is required but not read.
  const std::u16string lines = fields.size() > 2 ? decode_ipc_text(fields[2]) : std::u16string();
  for (const std::u16string& line : split_text(lines, u'\n')) {
    const std::vector<std::u16string> parts = split_text(line, u'\t');
    // Skips damaged lines instead of failing the whole list. An empty list text is caught here
    // too, as an empty line has no four parts.
    if (parts.size() != 4 || parts[0].empty() || parts[1].empty()) continue;
    entries.push_back(TkxCandidatePenaltyEntry{parts[0], parts[1], reply_int(parts[2]), parts[3] == u"1"});
  }
  return true;
}

bool TkxIpcClient::remove_candidate_penalties(const std::u16string& session_id,
                                              const std::vector<TkxCandidatePenaltyEntry>& entries,
                                              std::int32_t& removed) {
  removed = 0;
  if (session_id.empty() || entries.empty()) {
    m_last_error = kx_error_invalid_parameter;
    return false;
  }
  std::u16string lines;
  for (const TkxCandidatePenaltyEntry& entry : entries) {
    // A line holds at least its TABs, so lines is empty just before the first entry and no break
    // is written in front of it.
    if (!lines.empty()) lines.push_back(u'\n');
    // An entry is named by pinyin, text and kind; its weight stays out. All entries go in one
    // request, without the batches of forget_user_words.
    lines += entry.pinyin + u"\t" + entry.text + u"\t" + (entry.path ? u"1" : u"0");
  }
  TkxRequest request(u"REMOVE_PENALTIES", session_id);
  request.add(encode_ipc_text(lines));
  std::u16string reply;
  std::vector<std::u16string> fields;
  if (!send_request(request.text(), reply) || !reply_ok(reply, 2, fields)) return false;
  removed = reply_int(fields[1]);
  return true;
}

bool TkxIpcClient::reset_session(const std::u16string& session_id, bool preserve_document_context,
                                 std::uint64_t input_epoch) {
  TkxRequest request(preserve_document_context ? u"RESET_KEEP_DOCUMENT" : u"RESET", session_id);
  // Epoch 0 stands for none and is left out of the request.
  if (input_epoch != 0) request.add(unum(input_epoch));
  return plain_ok(*this, request.text());
}

}  // namespace kx
