#include "host/kx_host_log.h"

#include <mutex>

#include "common/kx_config.h"
#include "common/kx_log.h"
#include "common/kx_text.h"
#include "platform/kx_clock.h"

namespace kx {

namespace {

struct TkxServiceLogState {
  bool initialised = false;
  bool enabled = false;
  TkxLogLevel level = ll_info;
  std::int32_t max_size_kb = 0;
  std::u16string path;
};

// A reload replaces the path while pipe threads write; the lock makes every
// writer see either the old or the new state, never a mix.
std::mutex g_service_lock;
TkxServiceLogState g_service;

std::mutex g_startup_lock;
bool g_startup_enabled = false;
std::u16string g_startup_path;

void apply_locked(const TkxLogConfig& config) {
  g_service.initialised = true;
  g_service.enabled = config.enabled;
  g_service.level = config.level;
  g_service.max_size_kb = config.max_size_kb;
  if (!config.enabled) {
    g_service.path.clear();
    return;
  }
  g_service.path = trim(config.log_path);
  if (g_service.path.empty()) g_service.path = default_log_path();
}

// The [log] section read under the configuration lock; false when the file
// cannot be read.
bool read_log_config(std::u16string_view config_path, TkxLogConfig& config) {
  try {
    TkxConfigManager manager(config_path, clmRequired);
    config = manager.load_log_config();
    return true;
  } catch (...) {
    return false;
  }
}

void load_locked(std::u16string_view config_path) {
  g_service = TkxServiceLogState{};
  if (config_path.empty()) return;
  TkxLogConfig config;
  if (read_log_config(config_path, config)) apply_locked(config);
}

void ensure_initialised_locked() {
  if (g_service.initialised) return;
  std::u16string config_path;
  try {
    config_path = default_config_path();
  } catch (...) {
    config_path.clear();
  }
  load_locked(config_path);
  g_service.initialised = true;
}

// Path and size of the file a message of this level goes to; false when none.
bool service_target(TkxLogLevel level, std::u16string& path, std::int32_t& max_size_kb) {
  std::lock_guard<std::mutex> guard(g_service_lock);
  ensure_initialised_locked();
  if (!g_service.enabled || level < g_service.level || g_service.path.empty()) return false;
  path = g_service.path;
  max_size_kb = g_service.max_size_kb;
  return true;
}

}  // namespace

void apply_host_log_config(const TkxLogConfig& config) {
  std::lock_guard<std::mutex> guard(g_service_lock);
  apply_locked(config);
}

void load_host_log_config(std::u16string_view config_path) {
  // Read outside the state lock: the configuration lock can take long, and
  // writers should not wait for it.
  TkxLogConfig config;
  const bool read = !config_path.empty() && read_log_config(config_path, config);
  std::lock_guard<std::mutex> guard(g_service_lock);
  g_service = TkxServiceLogState{};
  if (read) apply_locked(config);
}

std::u16string host_log_file() {
  std::lock_guard<std::mutex> guard(g_service_lock);
  ensure_initialised_locked();
  return g_service.enabled ? g_service.path : std::u16string();
}

bool host_log_enabled(TkxLogLevel level) {
  std::u16string path;
  std::int32_t max_size_kb = 0;
  return service_target(level, path, max_size_kb);
}

std::u16string format_host_log_line(std::u16string_view text) {
  std::u16string line = u16(format_log_timestamp(local_time_now()));
  line += u' ';
  line += text;
  line += u"\r\n";
  return line;
}

void write_engine_host_log(TkxLogLevel level, std::u16string_view text) {
  try {
    std::u16string path;
    std::int32_t max_size_kb = 0;
    if (!service_target(level, path, max_size_kb)) return;
    append_log_text(path, format_host_log_line(text), max_size_kb);
  } catch (...) {
  }
}

void host_log_info(std::u16string_view text) { write_engine_host_log(ll_info, text); }

void host_log_debug(std::u16string_view text) { write_engine_host_log(ll_debug, text); }

std::u16string host_log_path() {
  bool enabled = false;
  std::u16string path;
  try {
    const std::u16string config_path = default_config_path();
    TkxLogConfig config;
    if (!config_path.empty() && read_log_config(config_path, config) && config.enabled) {
      enabled = true;
      path = trim(config.log_path);
      if (path.empty()) {
        // Beside the common log, in the user's own folder, never beside the
        // program that every user's host runs from.
        const std::u16string dir = default_log_folder();
        path = dir.empty() ? std::u16string(u"engine_host.log") : dir + u"/engine_host.log";
      }
    }
  } catch (...) {
    enabled = false;
    path.clear();
  }
  std::lock_guard<std::mutex> guard(g_startup_lock);
  g_startup_enabled = enabled;
  g_startup_path = path;
  return path;
}

void write_host_log(std::u16string_view text) {
  try {
    std::u16string path;
    {
      std::lock_guard<std::mutex> guard(g_startup_lock);
      if (!g_startup_enabled) return;
      path = g_startup_path;
    }
    if (path.empty()) return;
    append_log_text(path, format_host_log_line(text), 0);
  } catch (...) {
  }
}

void write_default_log_line(std::u16string_view text) {
  try {
    append_log_text(default_log_path(), format_host_log_line(text), 0);
  } catch (...) {
  }
}

}  // namespace kx
