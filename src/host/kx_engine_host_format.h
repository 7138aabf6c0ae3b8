#pragma once
// printf-style formatting of the host's log lines. Text arguments are UTF-8
// (pass u8(escape_log_text(...)) for user-visible texts).
#include <string>

namespace kx {

std::u16string host_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kx
