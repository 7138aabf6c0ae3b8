/*
 * Turns key requests and their replies into tab-separated text and back again. Requests are
 * checked with key_request_is_sendable, written by format_key_request and read from the split
 * fields by parse_key_request; replies go through format_key_reply and parse_key_reply. Both
 * directions depend on the same field positions, so a change to a writer needs the same change in
 * its reader. Parsers reset their output record before reading, and fit_key_reply shortens a reply
 * by formatting it again after each cut.
 */
#include "common/kx_ipc_keys.h"

#include <algorithm>

#include "common/kx_ipc_common.h"
#include "common/kx_surrogates.h"
#include "common/kx_text.h"

namespace kx {

namespace {

// Digits come out lowest first and go in at the front: 407 gives 7, then 0, then 4. Testing after
// the body makes 0 yield "0" rather than an empty field.
std::u16string unsigned_text(std::uint64_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

// An index past the end reads as empty text, which lets optional trailing fields be absent. The
// view points into fields, so the vector must outlive it.
std::u16string_view field_at(const std::vector<std::u16string>& fields, std::size_t index) {
  return index < fields.size() ? std::u16string_view(fields[index]) : std::u16string_view();
}

}  // namespace

std::u16string_view key_command_word(TkxKeyCommand command) {
  switch (command) {
    case kc_test_key: return u"TEST_KEY";
    case kc_select_candidate: return u"SELECT_CANDIDATE";
    case kc_process_key: break;
  }
  return u"PROCESS_KEY";
}

// Compares against key_command_word, so each spelling exists in one place only. The output command
// is left alone when nothing matches.
bool parse_key_command_word(std::u16string_view word, TkxKeyCommand& command) {
  for (TkxKeyCommand candidate : {kc_test_key, kc_process_key, kc_select_candidate}) {
    if (same_text_ascii_ci(word, key_command_word(candidate))) {
      command = candidate;
      return true;
    }
  }
  return false;
}

bool key_request_is_sendable(const TkxKeyRequest& request) {
  if (request.candidate_click() && (request.selection_token == 0 || request.selection_window == 0)) return false;
  if (request.selection_token != 0 && !request.candidate_click()) return false;
  return request.punctuation_preceding_char >= -1 && request.punctuation_preceding_char <= 65535;
}

std::u16string format_key_request(const TkxKeyRequest& request) {
  std::u16string text(key_command_word(request.command));
  const auto add = [&text](std::u16string_view field) {
    text.push_back(u'\t');
    text += field;
  };
  add(request.session_id);
  add(unsigned_text(request.key_code));
  add(ipc_bool_text(request.key_state.shift_down));
  add(ipc_bool_text(request.key_state.ctrl_down));
  add(ipc_bool_text(request.key_state.alt_down));
  add(ipc_bool_text(request.key_state.caps_lock));
  // TEST_KEY stops after its seven fields, even if epoch, window or character are set in the
  // record.
  if (request.command == kc_test_key) return text;

  const bool click = request.candidate_click();
  const bool has_char = request.punctuation_preceding_char >= 0;
  const bool has_token = click || request.selection_token != 0;
  // A later field forces the earlier ones out: with only character 65 set, the tail is 0, 0, 0,
  // 65, which keeps the character at index 10.
  if (request.input_epoch != 0 || request.selection_window != 0 || has_token || has_char)
    add(unsigned_text(request.input_epoch));
  if (request.selection_window != 0 || has_token || has_char) add(unsigned_text(request.selection_window));
  if (has_token)
    add(unsigned_text(request.selection_token));
  else if (has_char)
    add(u"0");
  if (has_char) add(int_to_text(request.punctuation_preceding_char));
  return text;
}

TkxKeyRequestParse parse_key_request(const std::vector<std::u16string>& fields, TkxKeyRequest& request) {
  // Clears whatever a reused record held, so a failed parse leaves no values from an earlier
  // request.
  request = TkxKeyRequest{};
  if (fields.empty() || !parse_key_command_word(fields[0], request.command)) return krp_bad_request;
  if (fields.size() < 7) return krp_bad_args;
  request.session_id = fields[1];
  request.key_code = static_cast<std::uint16_t>(parse_ipc_int(fields[2], 0) & 0xFFFF);
  request.key_state.shift_down = parse_ipc_bool(fields[3]);
  request.key_state.ctrl_down = parse_ipc_bool(fields[4]);
  request.key_state.alt_down = parse_ipc_bool(fields[5]);
  request.key_state.caps_lock = parse_ipc_bool(fields[6]);
  if (request.command == kc_test_key) return krp_ok;

  request.input_epoch = parse_ipc_epoch(field_at(fields, 7));
  request.selection_window = parse_ipc_window(field_at(fields, 8));
  // The fallback is -1 because 0 is itself a valid unit.
  request.punctuation_preceding_char = fields.size() > 10 ? parse_ipc_int(fields[10], -1) : -1;
  if (request.candidate_click()) {
    // Only a click has its token read; in a PROCESS_KEY that field is skipped and the token stays
    // 0.
    request.selection_token = parse_ipc_token(field_at(fields, 9));
    if (request.selection_token == 0) return krp_bad_click;
    request.key_code = 32;
    request.key_state = TkxKeyState{};
  }
  return krp_ok;
}

std::u16string format_key_reply(TkxKeyCommand command, const TkxKeyReply& reply) {
  std::u16string text = u"OK";
  const auto add = [&text](std::u16string_view field) {
    text.push_back(u'\t');
    text.append(field);
  };
  add(ipc_bool_text(reply.handled));
  if (command == kc_test_key) return text;
  // Encoding keeps a tab inside a text from being taken for a field separator.
  add(encode_ipc_text(reply.commit_text));
  add(encode_ipc_text(reply.display_text));
  add(reply.input_mode == im_english ? u"1" : u"0");
  add(ipc_bool_text(reply.full_width_mode));
  add(ipc_bool_text(reply.punctuation_full_width));
  add(encode_ipc_text(reply.lookup_perf_info));
  // Only when the host timed the request: older replies end at the note.
  if (!reply.host_timing.empty()) add(reply.host_timing);
  return text;
}

std::size_t key_reply_bytes(TkxKeyCommand command, const TkxKeyReply& reply) {
  // Every field of the reply is ASCII (its texts travel as Base64), so its
  // length in UTF-16 units is its length in UTF-8 bytes.
  return format_key_reply(command, reply).size();
}

bool fit_key_reply(TkxKeyCommand command, TkxKeyReply& reply, std::size_t max_bytes) {
  std::size_t bytes = key_reply_bytes(command, reply);
  if (bytes <= max_bytes) return true;
  reply.lookup_perf_info.clear();
  reply.host_timing.clear();
  bytes = key_reply_bytes(command, reply);
  // With 1000 bytes and a limit of 900, the first cut is 100 / 4 + 1 = 26 units. ASCII frees far
  // fewer than 4 bytes per unit, so several passes may be needed; each removes at least one unit,
  // so the loop ends.
  while (bytes > max_bytes && !reply.display_text.empty()) {
    // Base64 of UTF-8 takes at most 4 bytes per unit (with the line breaks
    // every 76 a little more), so this cuts about what is too much.
    std::size_t cut = (bytes - max_bytes) / 4 + 1;
    std::u16string& text = reply.display_text;
    cut = std::min(cut, text.size());
    std::size_t keep = text.size() - cut;
    // Never split a surrogate pair.
    if (keep > 0 && is_high_surrogate(text[keep - 1])) --keep;
    text.resize(keep);
    bytes = key_reply_bytes(command, reply);
  }
  return bytes <= max_bytes;
}

bool parse_key_reply(std::u16string_view text, TkxKeyReply& reply) {
  reply = TkxKeyReply{};
  const std::vector<std::u16string> fields = split_text(text, u'\t');
  if (fields.size() < 2 || !same_text_ascii_ci(fields[0], u"OK")) return false;
  reply.handled = parse_ipc_bool(fields[1]);
  // Each field has its own size check, so a shorter reply leaves the remaining members at their
  // defaults.
  if (fields.size() > 2) reply.commit_text = decode_ipc_text(fields[2]);
  if (fields.size() > 3) reply.display_text = decode_ipc_text(fields[3]);
  if (fields.size() > 4) reply.input_mode = parse_int_def(fields[4], 0) == 1 ? im_english : im_chinese;
  if (fields.size() > 5) reply.full_width_mode = parse_ipc_bool(fields[5]);
  if (fields.size() > 6) reply.punctuation_full_width = parse_ipc_bool(fields[6]);
  if (fields.size() > 7) reply.lookup_perf_info = decode_ipc_text(fields[7]);
  if (fields.size() > 8) reply.host_timing = fields[8];
  return true;
}

}  // namespace kx
