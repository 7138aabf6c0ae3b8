#include "console/kx_console_client.h"

#include <vector>

#include "common/kx_text.h"
#include "platform/kx_os_error.h"

namespace kx {

bool TkxConsoleIpcClient::send_request(const std::u16string& request, std::u16string& reply) {
  const bool ok = TkxIpcClient::send_request(request, reply);
  m_last_reply = ok ? reply : std::u16string();
  return ok;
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
  for (char16_t c : text.substr(0, kMaxShown)) {
    if (c == u'\t') out += u"\\t";
    else if (c == u'\r') out += u"\\r";
    else if (c == u'\n') out += u"\\n";
    else if (c < 0x20) out += u'?';
    else out += c;
  }
  if (text.size() > kMaxShown) out += u"...";
  return out;
}

}  // namespace

std::u16string describe_ipc_failure(std::uint32_t error, const std::u16string& reply) {
  if (error != 0) return std::u16string(error_name(error)) + u" (" + int_to_text(error) + u")";
  const std::vector<std::u16string> fields = split_text(reply, u'\t');
  if (!fields.empty() && fields[0] == u"ERROR")
    return u"host refused: " + (fields.size() > 1 && !fields[1].empty() ? printable(fields[1]) : u"no reason");
  return u"unusable reply [" + printable(reply) + u"]";
}

}  // namespace kx
