#pragma once
// The key requests and their replies as records, with the one codec the pipe
// client and the host both use, so the two ends cannot drift apart.
//
// TEST_KEY: command, session, key code, shift, ctrl, alt, caps lock.
// PROCESS_KEY: the same, then input epoch, selection window, a place kept
// for the token ("0"), and the UTF-16 unit before the caret.
// SELECT_CANDIDATE: as PROCESS_KEY with the click token in the token's place.
// The optional fields hold fixed places, so each is written when it or a
// later one is present.
//
// The reply of TEST_KEY is "OK", handled. The reply of PROCESS_KEY and
// SELECT_CANDIDATE is "OK", handled, commit text, display text, input mode
// ("1" English), full-width flag, punctuation flag, lookup timing note; texts
// as Base64, missing trailing fields take their defaults.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"

namespace kx {

enum TkxKeyCommand : std::uint8_t { kc_test_key, kc_process_key, kc_select_candidate };

struct TkxKeyRequest {
  TkxKeyCommand command = kc_process_key;
  std::u16string session_id;
  std::uint16_t key_code = 0;
  TkxKeyState key_state;
  std::uint64_t input_epoch = 0;
  // The candidate window the client last saw; with selection_token, the
  // window a click came from.
  std::uint64_t selection_window = 0;
  // The click token of a SELECT_CANDIDATE, 0 otherwise.
  std::uint32_t selection_token = 0;
  // The UTF-16 unit before the caret, -1 for none.
  std::int32_t punctuation_preceding_char = -1;

  bool candidate_click() const { return command == kc_select_candidate; }
};

struct TkxKeyReply {
  bool handled = false;
  std::u16string commit_text;
  std::u16string display_text;
  TkxInputMode input_mode = im_chinese;
  bool full_width_mode = false;
  bool punctuation_full_width = false;
  // The timing note of this request's lookup (PROCESS_KEY only).
  std::u16string lookup_perf_info;
  // The host's own time of the request in microseconds, "run=R key=K
  // page=P cpu=C": the whole request in the host and, of it, the engine's key
  // and reading the page back after it (PROCESS_KEY and SELECT_CANDIDATE),
  // and the processor time the serving thread spent on those two; it lets a
  // client tell the host's time from the pipe's and the engine's, and the
  // engine's work from its wait for a core.
  std::u16string host_timing;
};

// The command word of the request.
std::u16string_view key_command_word(TkxKeyCommand command);
// The command of a word in any ASCII case; false for other words.
bool parse_key_command_word(std::u16string_view word, TkxKeyCommand& command);

// What a client may send: a click needs its token and window, a token needs a
// click, and the preceding unit is -1..65535.
bool key_request_is_sendable(const TkxKeyRequest& request);
std::u16string format_key_request(const TkxKeyRequest& request);

enum TkxKeyRequestParse : std::uint8_t {
  krp_ok,
  krp_bad_request,  // not a key command
  krp_bad_args,     // fewer than seven fields
  krp_bad_click     // a SELECT_CANDIDATE without a readable token
};
// Reads the split request (fields[0] the command word). A click stands for
// Space on the clicked row, whatever key the client sent, so its key code is
// 32 with no modifiers.
TkxKeyRequestParse parse_key_request(const std::vector<std::u16string>& fields, TkxKeyRequest& request);

// The reply to a request of the command.
std::u16string format_key_reply(TkxKeyCommand command, const TkxKeyReply& reply);
// Makes the reply's UTF-8 form fit max_bytes, as a client refuses a longer
// one: the timing note goes first, then the display text (the candidate
// rows it shows) is cut from its end, on whole characters. False when even
// the commit text alone does not fit; the reply is then unusable.
bool fit_key_reply(TkxKeyCommand command, TkxKeyReply& reply, std::size_t max_bytes);
// Bytes of the reply's UTF-8 form.
std::size_t key_reply_bytes(TkxKeyCommand command, const TkxKeyReply& reply);

// False (and the defaults) unless the reply starts with "OK" in any ASCII case
// and holds the handled flag.
bool parse_key_reply(std::u16string_view text, TkxKeyReply& reply);

}  // namespace kx
