#pragma once
// The per-user configuration file and its manager. Every process reads the
// same ini file; only a manager that owns the configuration lock (a named
// mutex shared by all processes of the session) writes, cleans, migrates or
// sets the file aside. A manager is made for one task and freed right after.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/kx_config_paths.h"  // the paths every configuration user needs
#include "common/kx_ini_file.h"
#include "common/kx_types.h"

namespace kx {

class TkxNamedMutex;

enum TkxConfigLockMode : std::uint8_t {
  clmRequired,    // waits for the lock; failing to get it raises
  clmBestEffort,  // takes the lock only when it is free at once; never raises
  clmReadOnly     // never takes the lock and never writes
};

inline constexpr char kx_config_mutex_name[] = "Local\\VireluneIme_Config_v1";
inline constexpr char kx_config_lock_timeout_message[] = "Timed out waiting for the Virelune IME configuration lock";

// Raised by a clmRequired manager that cannot take the lock.
class TkxConfigLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long clmRequired waits for the lock: 30000 ms. Tests shorten it.
int config_lock_timeout_ms();
void set_config_lock_timeout_ms(int timeout_ms);

class TkxConfigManager {
 public:
  // An empty path means default_config_path(). Unless read-only, takes the
  // lock; with clmRequired a failure raises TkxConfigLockError.
  explicit TkxConfigManager(std::u16string_view config_path = {}, TkxConfigLockMode lock_mode = clmRequired);
  ~TkxConfigManager();
  TkxConfigManager(const TkxConfigManager&) = delete;
  TkxConfigManager& operator=(const TkxConfigManager&) = delete;

  TkxEngineConfig load_engine_config();
  void save_engine_config(const TkxEngineConfig& config);
  // Rewrites only [engine]: these three values, the other engine values kept.
  void save_engine_state_config(TkxInputMode input_mode, bool full_width_mode, bool punctuation_full_width);
  void save_dictionary_variant_config(TkxDictionaryVariant variant);
  TkxLogConfig load_log_config();
  void save_log_config(const TkxLogConfig& config);

  void acquire_config_lock();
  void release_config_lock();

  const std::u16string& config_path() const { return m_config_path; }
  bool config_mutex_owned() const { return m_config_mutex_owned; }
  TkxConfigLockMode lock_mode() const { return m_lock_mode; }

 private:
  std::u16string m_config_path;
  std::unique_ptr<TkxNamedMutex> m_config_mutex;
  bool m_config_mutex_owned = false;
  TkxConfigLockMode m_lock_mode = clmReadOnly;
};

TkxEngineConfig default_engine_config();
TkxLogConfig default_log_config();

void write_config_meta(TkxIniFile& ini, bool with_font_size_version);
void ensure_config_dir(const TkxConfigManager& manager);
void write_engine_config(const TkxConfigManager& manager, const TkxEngineConfig& config);
void enforce_wubi_mixed_constraints(TkxEngineConfig& config);

}  // namespace kx
