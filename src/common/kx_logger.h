#pragma once
// A small levelled logger over the shared log writer: each message becomes one
// line "<timestamp> [LEVEL] message" appended to one file, unescaped. Used by
// the tray program and the text service.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"

namespace kx {

class TkxLogger {
 public:
  explicit TkxLogger(std::u16string log_path, std::int32_t max_size_kb = 1024);

  void set_level(TkxLogLevel level) { m_level = level; }

  void debug(std::u16string_view msg) { write_line(ll_debug, msg); }
  void info(std::u16string_view msg) { write_line(ll_info, msg); }
  void warn(std::u16string_view msg) { write_line(ll_warn, msg); }
  void error(std::u16string_view msg) { write_line(ll_error, msg); }

  // "DEBUG", "INFO", "WARN", "ERROR"; "INFO" for any other value.
  static std::u16string_view level_text(TkxLogLevel level);

 private:
  void write_line(TkxLogLevel level, std::u16string_view msg);

  std::u16string m_log_path;
  TkxLogLevel m_level = ll_info;
  std::int32_t m_max_size_kb;
};

}  // namespace kx
