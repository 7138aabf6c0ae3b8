#pragma once
// The engine host's two log writers. Service lines (pipe threads, key
// requests, sessions, maintenance) follow the [log] configuration with its
// level filter and size limit, and are reloaded with the configuration. Start-up
// lines of the program's main routine go to their own file beside the common
// log unless a log path is configured, and never roll over.
//
// Both writers prefix the local time and add no level tag: a message that
// wants one starts with it ("[WARN] ..."). Free text inside a line goes
// through escape_log_text (common/kx_log.h) first.
#include <string>
#include <string_view>

#include "common/kx_types.h"

namespace kx {

// ---- service log ----

// Takes over a freshly read [log] section: switch, level, size, and the
// trimmed path (the common default log file when empty, none when disabled).
void apply_host_log_config(const TkxLogConfig& config);
// Logging off, then the [log] section of the file applied when the path is
// not empty. A file that cannot be read leaves logging off.
void load_host_log_config(std::u16string_view config_path);
// The service log file; read from the default configuration on first use.
// Empty while logging is off.
std::u16string host_log_file();
// Whether a message of this level would be written now.
bool host_log_enabled(TkxLogLevel level);
// Appends "<timestamp> <text>" when host_log_enabled(level). Never throws.
void write_engine_host_log(TkxLogLevel level, std::u16string_view text);
void host_log_info(std::u16string_view text);
void host_log_debug(std::u16string_view text);

// "yyyy-mm-dd hh:nn:ss.zzz <text>\r\n" with the local time now.
std::u16string format_host_log_line(std::u16string_view text);

// ---- start-up log ----

// Reads the start-up log path from the default configuration: the trimmed
// configured path, else "engine_host.log" in the folder of the common default
// log file (default_log_folder); empty
// (start-up log off) when logging is disabled or the file cannot be read.
// The result is kept for write_host_log.
std::u16string host_log_path();
// Appends one start-up line when host_log_path() found a path.
void write_host_log(std::u16string_view text);
// Appends one line to the common default log file (default_log_path()),
// whatever the configuration says: for failures that keep the configuration
// from being read at all. Never throws.
void write_default_log_line(std::u16string_view text);

}  // namespace kx
