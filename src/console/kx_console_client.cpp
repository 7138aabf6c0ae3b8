/*
 * Carries requests to the host as tab-separated text and turns what comes back into lines for a
 * terminal. get_candidate_page builds a request, sends it through send_request and unpacks the
 * reply into a page; format_candidate_page later renders that page, and the caller connects the
 * two. send_request also stores the reply, so that a caller can hand it with the error code to
 * describe_ipc_failure after a call fails. A stored reply therefore belongs to the latest request
 * only and must be read before the next one.
 */
#include "console/kx_console_client.h"

#include <vector>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "platform/kx_os_error.h"

namespace kx {

// Empties the stored reply when the transport fails, so an earlier answer is never quoted as the
// reason for a later failure.
bool TkxConsoleIpcClient::send_request(const std::u16string& request, std::u16string& reply) {
  const bool ok = TkxIpcClient::send_request(request, reply);
  m_last_reply = ok ? reply : std::u16string();
  return ok;
}

bool TkxConsoleIpcClient::get_candidate_page(const std::u16string& session_id, TkxShownCandidatePage& page,
                                             std::int32_t final_wait_ms) {
  // Cleared before anything can fail: a caller that reuses its page object gets default values on
  // false, not the rows of an earlier call.
  page = {};
  std::u16string reply;
  std::u16string request = u"GET_CANDIDATE_PAGE\t" + session_id;
  if (final_wait_ms > 0) request += u"\t" + int_to_text(final_wait_ms);
  if (!send_request(request, reply)) return false;
  const std::vector<std::u16string> f = split_text(reply, u'\t');
  if (f.size() < 7 || f[0] != u"OK") return false;
  const std::int32_t count = parse_ipc_int(f[4], -1);
  // Rows follow seven fixed fields, so a count of 2 gives rows_end 9 and the reply must have 9
  // fields, or 10 with the final flag. Clamping a negative count to 0 only keeps the cast from
  // wrapping to a huge size; the check below still refuses it.
  const std::size_t rows_end = 7 + static_cast<std::size_t>(count < 0 ? 0 : count);
  // A host that finishes pages after their keys says last whether this one is final.
  if (count < 0 || (f.size() != rows_end && f.size() != rows_end + 1)) return false;
  // A reply without the extra field counts as final, and the short circuit keeps f[rows_end] from
  // being read past the end.
  page.final_page = f.size() == rows_end || parse_ipc_bool(f[rows_end]);
  page.visible = parse_ipc_bool(f[1]);
  page.page_index = parse_ipc_int(f[2], 0);
  page.selected_row = parse_ipc_int(f[3], -1);
  page.preedit_text = decode_ipc_text(f[5]);
  page.one_key_completion = decode_ipc_text(f[6]);
  for (std::size_t i = 7; i < rows_end; ++i) page.rows.push_back(decode_ipc_text(f[i]));
  return true;
}

std::u16string format_candidate_page(const TkxShownCandidatePage& page) {
  if (page.rows.empty()) return {};
  std::u16string line = u"candidates";
  // page_index counts from 0: index 1 prints "(page 2)", and index 0 prints no number.
  if (page.page_index > 0) line += u" (page " + int_to_text(page.page_index + 1) + u")";
  line += u":";
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    // A selected_row of -1 equals no index, so the line then has no brackets.
    const bool selected = static_cast<std::int32_t>(i) == page.selected_row;
    line += selected ? u" [" + page.rows[i] + u"]" : u"  " + page.rows[i];
  }
  if (!page.one_key_completion.empty()) line += u" | Tab " + page.one_key_completion;
  return line;
}

namespace {

const char16_t* error_name(std::uint32_t error) {
  switch (error) {
    case kx_error_file_not_found: return u"pipe absent";
    case kx_error_access_denied: return u"access denied";
    case kx_error_invalid_data: return u"unusable reply";
    case kx_error_invalid_parameter: return u"bad arguments";
    case kx_error_broken_pipe: return u"broken pipe";
    case kx_error_pipe_busy: return u"pipe busy";
    case kx_error_no_data: return u"pipe closing";
    case kx_error_pipe_not_connected: return u"pipe not connected";
    case kx_error_more_data: return u"reply too long";
    case kx_error_retry: return u"start refused";
    case kx_error_timeout: return u"timed out";
    default: return u"pipe error";
  }
}

// Control characters would garble the terminal; the reply is shown as text,
// cut where a long one would flood it.
std::u16string printable(std::u16string_view text) {
  constexpr std::size_t kMaxShown = 80;
  std::u16string out;
  // The cut counts UTF-16 units before escaping, so 80 tabs still print as 160 characters.
  for (char16_t c : text.substr(0, kMaxShown)) {
    if (c == u'\t')
      out += u"\\t";
    else if (c == u'\r')
      out += u"\\r";
    else if (c == u'\n')
      out += u"\\n";
    else if (c < 0x20)
      out += u'?';
    else
      out += c;
  }
  if (text.size() > kMaxShown) out += u"...";
  return out;
}

}  // namespace

std::u16string describe_ipc_failure(std::uint32_t error, const std::u16string& reply) {
  // A non-zero code decides alone and the reply is ignored. Codes without words of their own
  // become "pipe error", still followed by their number.
  if (error != 0) return std::u16string(error_name(error)) + u" (" + int_to_text(error) + u")";
  const std::vector<std::u16string> fields = split_text(reply, u'\t');
  if (!fields.empty() && fields[0] == u"ERROR")
    return u"host refused: " + (fields.size() > 1 && !fields[1].empty() ? printable(fields[1]) : u"no reason");
  return u"unusable reply [" + printable(reply) + u"]";
}

}  // namespace kx
