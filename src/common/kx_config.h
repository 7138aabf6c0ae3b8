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

// An ini object over the file; a file that cannot be read is set aside and
// the open tried once more. Null when that fails too.
std::unique_ptr<TkxIniFile> open_config_ini(const std::u16string& path);
// open_config_ini for the lock owner; otherwise a plain reader (null on
// error) that never sets a file aside.
std::unique_ptr<TkxIniFile> open_config_for_read(const TkxConfigManager& manager);
// Moves the file to "<name>.invalid.{GUID}"; errors are ignored.
void quarantine_invalid_ini(const std::u16string& path);
// Keeps only the last line of every section/key pair; true when a line was removed.
bool remove_duplicate_ini_keys(const std::u16string& path);
void write_config_meta(TkxIniFile& ini, bool with_font_size_version);
void ensure_config_dir(const TkxConfigManager& manager);
void write_engine_config(const TkxConfigManager& manager, const TkxEngineConfig& config);
// Moves or copies a legacy file to its new place, never overwriting. A
// database's -wal and -shm companions go with it, so that committed
// transactions still in the write-ahead log are not lost.
void migrate_legacy_file(std::u16string_view source, std::u16string_view target, bool move);
void enforce_wubi_mixed_constraints(TkxEngineConfig& config);

// Guarded readers: a null ini or any fault gives the default (false for
// ini_value_exists).
std::u16string ini_read_string(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key,
                               std::u16string_view default_value);
std::int32_t ini_read_integer(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key,
                              std::int32_t default_value);
bool ini_read_bool(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key, bool default_value);
bool ini_value_exists(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key);
// One value read the way files of old builds were read: UTF-8 when the bytes
// are valid UTF-8, else the legacy GBK code page. Empty when missing or on error.
std::u16string read_legacy_ini_string(const std::u16string& path, std::u16string_view section,
                                      std::u16string_view key);

// Well-known paths. Folders are separated by '/'; "created" folders are made
// with their parents when missing.
std::u16string module_dir();           // folder of the running program; empty when unknown
std::u16string app_local_data_dir();   // <local app data>/VireluneIme, created
std::u16string user_data_dir();        // app_local_data_dir()/data, created
std::u16string default_config_path();  // app_local_data_dir()/virelune_ime.ini
std::u16string user_dict_path();       // user_data_dir()/user_dict.db
// <exe_dir>/base_dict/<name> when exe_dir is set and that file exists, else <data_dir>/<name>.
std::u16string base_dictionary_path(std::u16string_view exe_dir, std::u16string_view data_dir,
                                    std::u16string_view name);
std::u16string base_dictionary_path_simplified();
std::u16string base_dictionary_path_traditional();
std::u16string wubi_table_path();
std::u16string legacy_dict_sc_path();
std::u16string legacy_dict_tc_path();
std::u16string legacy_user_dict_path();

// Trims, turns backslashes into '/', and collapses runs of separators; a
// leading pair of separators (a network path) and a drive prefix ("C:/") are
// kept, and an extended-length path ("\\?\" or "//?/") is returned as it stands.
std::u16string normalize_path_separators(std::u16string_view path);
// normalize_path_separators, then a full path: rooted paths have "." and ".."
// resolved, relative ones are taken from module_dir().
std::u16string resolve_config_path(std::u16string_view path);

}  // namespace kx
