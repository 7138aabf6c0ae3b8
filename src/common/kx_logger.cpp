/*
 * Passes log lines on to the shared text helpers: messages below the current level are dropped
 * before any formatting, the rest go to one file.
 */
#include "common/kx_logger.h"

#include "common/kx_log.h"

namespace kx {

TkxLogger::TkxLogger(std::u16string log_path, std::int32_t max_size_kb)
    : m_log_path(std::move(log_path)), m_max_size_kb(max_size_kb) {}

std::u16string_view TkxLogger::level_text(TkxLogLevel level) { return log_level_tag(level); }

void TkxLogger::write_line(TkxLogLevel level, std::u16string_view msg) {
  // Levels are compared by value, so a message at exactly the set level is still written.
  if (level < m_level) return;
  append_log_text(m_log_path, format_log_line(level, msg), m_max_size_kb);
}

}  // namespace kx
