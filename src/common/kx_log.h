#pragma once
// The shared log writer. Several processes and threads append to one file;
// writers of a file are serialised by a named mutex derived from its path, and
// the file rolls over to a single ".1" file once it grows past the size limit.
// Logging never throws.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/kx_types.h"
#include "platform/kx_named_mutex.h"

namespace kx {

// Appends text unchanged (no line break is added) to the file, writing the
// UTF-8 byte-order mark first when the file is empty. A max_size_kb of 0 or
// less never rolls the file over. Paths and text are UTF-16; the second form
// takes UTF-8.
void append_log_text(std::u16string_view file_name, std::u16string_view text, std::int32_t max_size_kb);
void append_log_text(std::string_view file_name_utf8, std::string_view text_utf8, std::int32_t max_size_kb);

// The per-user log file: VireluneIme/logs/virelune_ime.log in the user's
// state folder (local_state_dir), whether the program is installed or not.
std::u16string default_log_path();
// The folder of default_log_path(), which also holds the engine host's
// start-up log.
std::u16string default_log_folder();

bool is_under_program_files(std::u16string_view path);
// Both trimmed and non-empty; compared as full paths, ignoring ASCII case.
bool is_path_under(std::u16string_view path, std::u16string_view root);

// "Local\virelune_ime_log_XXXXXXXX" from the lookup3 hash of the trimmed,
// ASCII-lowered path.
std::string log_mutex_name(std::u16string_view path);
// A held mutex, or null after a time-out or failure.
std::unique_ptr<TkxNamedMutex> acquire_log_mutex(std::u16string_view path);
void release_log_mutex(std::unique_ptr<TkxNamedMutex>& handle);
// How long the next acquire_log_mutex waits: 250 ms, or 0 ms within 10 s of
// the last time-out (by current_clock()).
int log_mutex_wait_ms();

// Line format shared by every writer: "<timestamp> [TAG] message\r\n".
std::u16string_view log_level_tag(TkxLogLevel level);
std::u16string format_log_line(TkxLogLevel level, std::u16string_view message);
// A quoted text made safe for one log line: CR, LF and TAB as \r, \n and
// \t, a backslash doubled, every other C0 control and DEL as \xHH, the C1
// controls and U+2028/U+2029 as \uHHHH. No text can then break the line,
// forge a line of its own or steer a terminal that shows the log.
std::u16string escape_log_text(std::u16string_view text);

}  // namespace kx
