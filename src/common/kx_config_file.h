#pragma once
// The configuration file itself: opening with quarantine, duplicate-key
// clean-up, guarded readers, and the migration of files of older builds.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/kx_ini_file.h"

namespace kx {

class TkxConfigManager;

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
// Moves or copies a legacy file to its new place, never overwriting. A
// database's -wal and -shm companions go with it, so that committed
// transactions still in the write-ahead log are not lost.
void migrate_legacy_file(std::u16string_view source, std::u16string_view target, bool move);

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
std::u16string read_legacy_ini_string(const std::u16string& path, std::u16string_view section, std::u16string_view key);

}  // namespace kx
