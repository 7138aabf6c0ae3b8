#pragma once
// What the engine host and its clients (the tray program, the text service)
// must agree on byte for byte: the names of the pipe, mutexes and events, the
// registered message ids, the wire forms of the caret and mode-hint values,
// and the codecs of request and reply fields.
//
// A request is one UTF-8 text of TAB-separated fields: command word, session
// id, arguments. Free text travels as Base64 of its UTF-8 bytes, booleans as
// "1"/"0". A reply is "OK" with optional TAB fields, or "ERROR", TAB, reason.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kx_geometry.h"

namespace kx {

// Replies and requests never exceed one 64 KB message.
inline constexpr std::size_t kx_ipc_max_message_bytes = 65536;

// ---- named objects ----

// "_s%d" with the logon session id; computed once per process.
std::u16string session_name_suffix();
// The suffix for a given session id.
std::u16string session_name_suffix_for(std::uint32_t session_id);

// "\\.\pipe\virelune_ime_engine_v2" + suffix: the pipe every client uses.
std::u16string engine_pipe_name();
// The other names the host serves: without the suffix, and with the suffix
// followed by "_user" or "_admin".
std::u16string engine_pipe_bare_name();
std::u16string engine_pipe_user_name();
std::u16string engine_pipe_admin_name();
// "Local\virelune_ime_engine_host_v2" + suffix: held by the running host.
std::u16string engine_host_mutex_name();
// "Local\virelune_ime_engine_active_v1" / "..._inactive_v1" + suffix.
std::u16string engine_active_event_name();
std::u16string engine_inactive_event_name();
// "Local\virelune_ime_tray_host_v1_s%d": held by the running tray program.
std::u16string tray_host_mutex_name();

// Registered message ids of "VireluneIme.CandidateClick.v1" and
// "VireluneIme.ShowTrayMenu.v1"; the same in every process.
std::uint32_t candidate_click_message();
std::uint32_t show_tray_menu_message();

// The socket of the running tray program in this logon session, and the
// requests it takes there: a later start hands it "open the settings", the
// host's candidate window "show the tray menu".
std::u16string tray_request_pipe_name();
inline constexpr char kx_open_settings_message_name[] = "VireluneIme.OpenSettings.v1";
inline constexpr char kx_show_tray_menu_message_name[] = "VireluneIme.ShowTrayMenu.v1";
// The tray program's file, beside the host and the text service's library;
// started with "/settings" it opens the settings window.
inline constexpr char kx_tray_program_file_name[] = "virelune_ime_tray_host";

// ---- wire enumerations ----

// Where a reported caret position came from; sent as its ordinal.
enum TkxCaretAnchorSource : std::uint8_t {
  casTsf = 0,
  casGui = 1,
  casCaretPos = 2,
  casLastSent = 3,
  casCursor = 4,
  casImm = 5,
  casComlessFallback = 6
};

// Why the input-mode badge is asked for; sent as its name.
enum TkxModeHintReason : std::uint8_t { mhr_focus, mhr_toggle, mhr_activate };

// "toggle", "activate", and "focus" for anything else.
std::u16string mode_hint_reason_name(TkxModeHintReason reason);
// The three names in any ASCII case; false for any other text.
bool parse_mode_hint_reason(std::u16string_view text, TkxModeHintReason& reason);

// A screen point in pixels: TkxPoint (platform/kx_geometry.h).

// ---- field codecs ----

// Base64 of the UTF-8 bytes with CR LF after every 76 output characters (also
// at the very end when the output is a multiple of 76); empty for empty text.
std::u16string encode_ipc_text(std::u16string_view text);
// Skips every character outside the Base64 alphabet (line breaks, padding,
// blanks), decodes the rest (a final partial group gives its whole bytes) and
// reads the bytes as UTF-8, invalid sequences as U+FFFD.
std::u16string decode_ipc_text(std::u16string_view field);

std::u16string ipc_bool_text(bool value);
// True for exactly "1", or "true" / "yes" in any ASCII case.
bool parse_ipc_bool(std::u16string_view text);

// Integer fields as the host reads them: a text that is no number or does not
// fit gives the default.
std::int32_t parse_ipc_int(std::u16string_view text, std::int32_t default_value);
// The trimmed field as a signed 64-bit number; 0 when unreadable or negative.
std::uint64_t parse_ipc_epoch(std::u16string_view text);
// Window handle value: unsigned 64-bit, 0 when unreadable.
std::uint64_t parse_ipc_window(std::u16string_view text);
// Click token: 0..4294967295, 0 for anything else.
std::uint32_t parse_ipc_token(std::u16string_view text);

}  // namespace kx
