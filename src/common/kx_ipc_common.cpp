/*
 * Builds the names, message ids and field encodings by which the processes of one logon session
 * find each other and exchange text. The session suffix and the registered ids are worked out on
 * first use and then kept in function-local statics. Text goes out as UTF-8, then Base64 broken
 * into lines; decoding reverses this and passes over stray characters. The epoch, window and token
 * readers share parse_number and differ in trimming and in the range they accept, and they answer
 * 0 for a field they cannot use.
 */
#include "common/kx_ipc_common.h"

#include <limits>

#include "common/kx_text.h"
#include "platform/kx_process.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_window_message.h"

namespace kx {

namespace {

constexpr std::u16string_view kPipeBase = u"\\\\.\\pipe\\virelune_ime_engine_v2";
constexpr std::size_t kBase64LineLength = 76;

// Gives the six-bit value of a Base64 character, or -1 for any other one. The padding sign "=" is
// among the others, so the decoder skips it like a line break.
int base64_value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

// The number forms the runtime's integer parsers accept: an optional sign,
// then decimal digits or "$" / "0x" and hexadecimal digits; no blanks. Gives
// the sign and the magnitude; false when the text is no number or the
// magnitude does not fit 64 bits.
bool parse_number(std::u16string_view s, bool& negative, std::uint64_t& magnitude) {
  negative = false;
  magnitude = 0;
  if (s.empty()) return false;
  std::size_t i = 0;
  if (s[0] == u'-' || s[0] == u'+') {
    negative = s[0] == u'-';
    i = 1;
  }
  if (i >= s.size()) return false;
  // The character after "0" is looked at only if there is one, so a plain "0" stays decimal.
  const bool hex = s[i] == u'$' || (s[i] == u'0' && i + 1 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X'));
  const std::uint64_t base = hex ? 16 : 10;
  if (hex) i += s[i] == u'$' ? 1 : 2;
  // Refuses a prefix without digits, such as "$" or "0x".
  if (i >= s.size()) return false;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    std::uint64_t d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    // Tests before multiplying, since the product itself could wrap. For 18446744073709551616 the
    // last step has v = 1844674407370955161 and d = 6; the limit is then 1844674407370955160, so
    // it is refused. With a last digit of 5 the limit equals v and the number passes.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) return false;
    v = v * base + d;
  }
  // Written only on success, so after a failure magnitude is still 0, though negative may already
  // be set.
  magnitude = v;
  return true;
}

}  // namespace

// ---- named objects ----

std::u16string session_name_suffix_for(std::uint32_t session_id) { return u"_s" + int_to_text(session_id); }

std::u16string session_name_suffix() {
  static const std::u16string suffix = session_name_suffix_for(current_session_id());
  return suffix;
}

std::u16string engine_pipe_name() { return std::u16string(kPipeBase) + session_name_suffix(); }
std::u16string engine_pipe_bare_name() { return std::u16string(kPipeBase); }
std::u16string engine_pipe_user_name() { return engine_pipe_name() + u"_user"; }
std::u16string engine_pipe_admin_name() { return engine_pipe_name() + u"_admin"; }
std::u16string engine_host_mutex_name() { return u"Local\\virelune_ime_engine_host_v2" + session_name_suffix(); }
std::u16string engine_active_event_name() { return u"Local\\virelune_ime_engine_active_v1" + session_name_suffix(); }
std::u16string engine_inactive_event_name() {
  return u"Local\\virelune_ime_engine_inactive_v1" + session_name_suffix();
}
std::u16string tray_host_mutex_name() { return u"Local\\virelune_ime_tray_host_v1" + session_name_suffix(); }

std::uint32_t candidate_click_message() {
  static const std::uint32_t id = register_window_message("VireluneIme.CandidateClick.v1");
  return id;
}

std::uint32_t show_tray_menu_message() {
  static const std::uint32_t id = register_window_message(kx_show_tray_menu_message_name);
  return id;
}

std::u16string tray_request_pipe_name() { return u"\\\\.\\pipe\\virelune_ime_tray_host_v1" + session_name_suffix(); }

// ---- wire enumerations ----

std::u16string mode_hint_reason_name(TkxModeHintReason reason) {
  switch (reason) {
    case mhr_toggle: return u"toggle";
    case mhr_activate: return u"activate";
    // Covers mhr_focus and also any value outside the enumeration.
    default: return u"focus";
  }
}

// The whole text must match, blanks included; on false, reason keeps the value the caller gave it.
bool parse_mode_hint_reason(std::u16string_view text, TkxModeHintReason& reason) {
  if (same_text_ascii_ci(text, u"toggle"))
    reason = mhr_toggle;
  else if (same_text_ascii_ci(text, u"activate"))
    reason = mhr_activate;
  else if (same_text_ascii_ci(text, u"focus"))
    reason = mhr_focus;
  else
    return false;
  return true;
}

// ---- field codecs ----

std::u16string encode_ipc_text(std::u16string_view text) {
  if (text.empty()) return {};
  const std::string encoded = base64_encode(utf16_to_utf8(text));
  std::u16string out;
  // Room for the characters, two more for each full line, and two spare.
  out.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
  std::size_t column = 0;
  for (char c : encoded) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    if (++column == kBase64LineLength) {
      out += u"\r\n";
      column = 0;
    }
  }
  return out;
}

std::u16string decode_ipc_text(std::u16string_view field) {
  if (field.empty()) return {};
  std::string bytes;
  bytes.reserve(field.size() * 3 / 4 + 3);
  std::uint32_t group = 0;
  int have = 0;
  for (char16_t c : field) {
    const int v = base64_value(c);
    // Skipping leaves group and have as they are, so four characters that belong together may be
    // split by a line break.
    if (v < 0) continue;
    // Four characters fill 24 bits with the first one highest, which is why the bytes are taken
    // from the top down.
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++have == 4) {
      bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
      bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
      bytes.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      have = 0;
    }
  }
  // A final group of two or three characters still holds one or two whole
  // bytes; a single character holds none.
  if (have == 2) {
    // Two characters carry 12 bits, of which the lowest 4 are filler. "YQ" is 24 * 64 + 16 = 1552,
    // and 1552 >> 4 = 97, the letter "a".
    bytes.push_back(static_cast<char>((group >> 4) & 0xFF));
  } else if (have == 3) {
    // Three characters carry 18 bits: two bytes and 2 filler bits, hence the shifts by 10 and 2.
    bytes.push_back(static_cast<char>((group >> 10) & 0xFF));
    bytes.push_back(static_cast<char>((group >> 2) & 0xFF));
  }
  // Converted only once all bytes are together, because a UTF-8 sequence may cross from one group
  // of four into the next.
  return utf8_to_utf16(bytes);
}

std::u16string ipc_bool_text(bool value) { return value ? u"1" : u"0"; }

bool parse_ipc_bool(std::u16string_view text) {
  return text == u"1" || same_text_ascii_ci(text, u"true") || same_text_ascii_ci(text, u"yes");
}

std::int32_t parse_ipc_int(std::u16string_view text, std::int32_t default_value) {
  return parse_int_def(text, default_value);
}

// The only one of these readers that trims here before calling parse_number.
std::uint64_t parse_ipc_epoch(std::u16string_view text) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!parse_number(trim(text), negative, magnitude)) return 0;
  // Beyond the signed range the runtime either fails or wraps to a negative
  // value; both end as 0 here.
  if (negative || magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
  return magnitude;
}

// Blanks are not trimmed, so " 5" gives 0. A caller cannot tell an unreadable field from a real 0.
std::uint64_t parse_ipc_window(std::u16string_view text) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!parse_number(text, negative, magnitude) || negative) return 0;
  return magnitude;
}

std::uint32_t parse_ipc_token(std::u16string_view text) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!parse_number(text, negative, magnitude) || negative) return 0;
  // A value that is too large becomes 0 instead of being cut to its low 32 bits; 4294967297 would
  // otherwise pass as token 1.
  return magnitude > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(magnitude);
}

}  // namespace kx
