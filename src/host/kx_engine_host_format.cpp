/*
 * Formats log text in two passes, measuring then writing, and gives an empty text when formatting
 * fails.
 */
#include "host/kx_engine_host_format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/kx_log.h"
#include "common/kx_text.h"

namespace kx {

std::u16string host_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up the argument list it is given, so it gets a copy and args stays unread for
  // the second pass.
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<std::size_t>(size));
  }
  va_end(args);
  return u16(text);
}

std::string escaped_u8(std::u16string_view text) { return u8(escape_log_text(text)); }

}  // namespace kx
