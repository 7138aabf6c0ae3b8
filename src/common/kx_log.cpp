#include "common/kx_log.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/kx_digest.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_install_folders.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_text_codec.h"
#include "platform/kx_file_path.h"

namespace kx {

namespace {

constexpr int kLockWaitMs = 250;
constexpr std::uint64_t kBackoffMs = 10000;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Monotonic time of the last lock time-out, 0 after a successful wait. While
// it is recent, writers do not wait for a busy lock at all.
std::atomic<std::uint64_t> g_backoff_tick{0};

std::string parent_folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string with_trailing_separator(std::string p) {
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

void append_log_bytes(std::u16string_view mutex_path, const std::string& path, std::string_view text,
                      std::int32_t max_size_kb) {
  try {
    if (path.empty()) return;
    if (const std::string folder = parent_folder(path); !folder.empty()) force_directories(folder);
    std::unique_ptr<TkxNamedMutex> lock = acquire_log_mutex(mutex_path);
    // Rolling over renames the file under other writers' feet, so it is only
    // done while the lock is held.
    if (lock && max_size_kb > 0 && file_exists(path)) {
      const std::optional<std::int64_t> size = file_size(path);
      if (size && *size > static_cast<std::int64_t>(max_size_kb) * 1024) {
        const std::string rolled = path + ".1";
        if (file_exists(rolled)) delete_file(rolled);
        move_file_no_overwrite(path, rolled);
      }
    }
    const std::int64_t size = file_size(path).value_or(0);
    std::string bytes;
    bytes.reserve(text.size() + kUtf8Bom.size());
    if (size == 0) bytes += kUtf8Bom;
    bytes += text;
    // One append per message keeps concurrent writers' lines whole.
    append_file_bytes(path, bytes);
    release_log_mutex(lock);
  } catch (...) {
  }
}

}  // namespace

void append_log_text(std::u16string_view file_name, std::u16string_view text, std::int32_t max_size_kb) {
  try {
    if (file_name.empty()) return;
    append_log_bytes(file_name, utf16_to_utf8(file_name), utf16_to_utf8(text), max_size_kb);
  } catch (...) {
  }
}

void append_log_text(std::string_view file_name_utf8, std::string_view text_utf8, std::int32_t max_size_kb) {
  try {
    if (file_name_utf8.empty()) return;
    append_log_bytes(utf8_to_utf16(file_name_utf8), std::string(file_name_utf8), text_utf8, max_size_kb);
  } catch (...) {
  }
}

bool is_path_under(std::u16string_view path, std::u16string_view root) {
  const std::u16string p = trim(path), r = trim(root);
  if (p.empty() || r.empty()) return false;
  const std::string full_path = with_trailing_separator(expand_file_name(u8(p)));
  const std::string full_root = with_trailing_separator(expand_file_name(u8(r)));
  return full_path.size() >= full_root.size() &&
         same_text_ascii_ci8(std::string_view(full_path).substr(0, full_root.size()), full_root);
}

bool is_under_program_files(std::u16string_view path) {
  for (const std::string& dir : system_program_dirs())
    if (is_path_under(path, u16(dir))) return true;
  if (const auto w6432 = get_env("ProgramW6432"); w6432 && is_path_under(path, u16(*w6432))) return true;
  return false;
}

std::u16string default_log_path() {
  // Always the user's own state folder, wherever the program lives: beside
  // the program, every user's processes would write one file (and read each
  // other's), and an installed program could not write there at all.
  std::u16string base;
  try {
    base = trim(u16(local_state_dir()));
  } catch (...) {
    base.clear();
  }
  if (base.empty()) return u"logs/virelune_ime.log";
  return u16(join_path(u8(base), "VireluneIme/logs/virelune_ime.log"));
}

std::u16string default_log_folder() {
  const std::u16string path = default_log_path();
  const std::size_t slash = path.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::string log_mutex_name(std::u16string_view path) {
  const std::u16string key = ascii_lower(trim_view(path));
  std::string bytes;
  bytes.reserve(key.size() * 2);
  for (char16_t c : key) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "Local\\virelune_ime_log_%08X", lookup3_hash(bytes.data(), bytes.size(), 0));
  return buf;
}

int log_mutex_wait_ms() {
  const std::uint64_t tick = g_backoff_tick.load(std::memory_order_relaxed);
  if (tick == 0) return kLockWaitMs;
  const std::uint64_t now = current_clock().now_ms();
  return now >= tick && now - tick < kBackoffMs ? 0 : kLockWaitMs;
}

std::unique_ptr<TkxNamedMutex> acquire_log_mutex(std::u16string_view path) {
  auto mutex = std::make_unique<TkxNamedMutex>(log_mutex_name(path));
  switch (mutex->acquire(log_mutex_wait_ms())) {
    case TkxMutexWait::mw_acquired:
    case TkxMutexWait::mw_abandoned: g_backoff_tick.store(0, std::memory_order_relaxed); return mutex;
    case TkxMutexWait::mw_timeout: {
      // Renewed by every time-out, so writers keep skipping the wait while the
      // lock stays busy. A tick of 0 means "no back-off", hence the floor of 1.
      const std::uint64_t now = current_clock().now_ms();
      g_backoff_tick.store(now == 0 ? 1 : now, std::memory_order_relaxed);
      return nullptr;
    }
    case TkxMutexWait::mw_failed: break;
  }
  return nullptr;
}

void release_log_mutex(std::unique_ptr<TkxNamedMutex>& handle) {
  if (!handle) return;
  handle->release();
  handle.reset();
}

std::u16string_view log_level_tag(TkxLogLevel level) {
  switch (level) {
    case ll_debug: return u"DEBUG";
    case ll_info: return u"INFO";
    case ll_warn: return u"WARN";
    case ll_error: return u"ERROR";
  }
  return u"INFO";
}

std::u16string format_log_line(TkxLogLevel level, std::u16string_view message) {
  std::u16string line = u16(format_log_timestamp(local_time_now()));
  line += u" [";
  line += log_level_tag(level);
  line += u"] ";
  line += message;
  line += u"\r\n";
  return line;
}

std::u16string escape_log_text(std::u16string_view text) {
  static constexpr char16_t hex[] = u"0123456789abcdef";
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\r': out += u"\\r"; break;
      case u'\n': out += u"\\n"; break;
      case u'\t': out += u"\\t"; break;
      case u'\\': out += u"\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Any other C0 control (ESC, VT, FF, NUL ...) and DEL.
          out += u"\\x";
          out.push_back(hex[(c >> 4) & 15]);
          out.push_back(hex[c & 15]);
        } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
          // C1 controls (NEL ...) and the line and paragraph separators.
          out += u"\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

}  // namespace kx
