#pragma once
// printf-style formatting of the host's log lines. Text arguments are UTF-8
// (pass u8(escape_log_text(...)) for user-visible texts).
#include <string>
#include <string_view>

namespace kx {

std::u16string host_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A client-supplied text as a %s argument: escaped (escape_log_text), so a
// line break or TAB in it cannot forge or split a log line, then UTF-8.
std::string escaped_u8(std::u16string_view text);

}  // namespace kx
