// The configuration file itself: opening with quarantine, duplicate-key
// clean-up, guarded readers, and the migration of files of older builds.
#include "common/kx_config_file.h"

#include <unordered_set>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {

// Cuts at the last slash but keeps a root slash: "/x/a.db" gives "/x" and "/a.db" gives "/". A
// name without a slash gives an empty text, which the caller takes as no folder to create.
std::u16string parent_dir(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
}

// Moves (or copies) one file without ever replacing an existing target; a
// failed move falls back to a copy while the target is still absent.
bool transfer_file(const std::string& from, const std::string& to, bool move) {
  if (move) {
    if (move_file_no_overwrite(from, to)) return true;
    // A target that exists after the failed move ends the attempt. Only with the target still
    // absent does the copy below run, and that copy leaves the source in place even when a move
    // was asked for.
    if (file_exists(to)) return false;
  }
  return copy_file(from, to, false);
}

}  // namespace

std::unique_ptr<TkxIniFile> open_config_ini(const std::u16string& path) {
  try {
    return std::make_unique<TkxIniFile>(TkxIniFile::open_utf8(path));
  } catch (...) {
  }
  // Whatever the first open threw, the file is set aside, so this belongs to the holder of the
  // configuration lock; open_config_for_read keeps other callers away from it.
  quarantine_invalid_ini(path);
  try {
    return std::make_unique<TkxIniFile>(TkxIniFile::open_utf8(path));
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TkxIniFile> open_config_for_read(const TkxConfigManager& manager) {
  if (manager.config_mutex_owned()) return open_config_ini(manager.config_path());
  try {
    return std::make_unique<TkxIniFile>(TkxIniFile::open_utf8(manager.config_path()));
  } catch (...) {
    return nullptr;
  }
}

void quarantine_invalid_ini(const std::u16string& path) {
  try {
    const std::string source = u8(path);
    if (!file_exists(source)) return;
    // The fresh GUID gives each set-aside file its own name, so files set aside earlier survive.
    const std::string target = source + ".invalid." + new_guid_string();
    if (move_file_no_overwrite(source, target)) return;
    // Only drop the original once its copy is safely in place.
    if (copy_file(source, target, true)) delete_file(source);
  } catch (...) {
  }
}

// Works in three passes: give each key line an identity, walk backwards to mark repeats, then
// write the lines that are left. With "[a] k=1" followed by "[A] K = 3", both lines get the
// identity of a and k, and k=1 goes.
bool remove_duplicate_ini_keys(const std::u16string& path) {
  if (!file_exists(u8(path))) return false;
  auto lines = read_utf8_lines(path);
  if (!lines) return false;

  // Runs parallel to the lines. An empty identity marks a line that names no key, such as a
  // section header, and such a line is kept.
  std::vector<std::u16string> identities(lines->size());
  std::u16string section;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const std::u16string& line = (*lines)[i];
    if (auto name = parse_ini_section_name(line)) {
      // The lower-cased name holds until the next header, so two separate blocks [a] and [A] count
      // as one section.
      section = ascii_lower(*name);
      continue;
    }
    const std::u16string key = parse_ini_key_name(line);
    // The \x01 between the parts keeps section "ab" with key "c" apart from section "a" with key
    // "bc". It also makes the identity non-empty for a key that stands before the first header.
    if (!key.empty()) identities[i] = section + u'\x01' + ascii_lower(key);
  }

  std::unordered_set<std::u16string> seen;
  std::vector<bool> keep(lines->size(), true);
  bool dropped = false;
  // The test runs before the decrement, so the body sees size - 1 down to 0 and an empty file
  // skips the loop. Going backwards, the first line met for an identity is the last in the file,
  // and that one wins.
  for (std::size_t i = lines->size(); i-- > 0;) {
    if (identities[i].empty()) continue;
    if (!seen.insert(identities[i]).second) {
      keep[i] = false;
      dropped = true;
    }
  }
  // Without a repeat the file is not written at all and keeps its exact bytes.
  if (!dropped) return false;

  std::vector<std::u16string> kept;
  kept.reserve(lines->size());
  for (std::size_t i = 0; i < lines->size(); ++i)
    if (keep[i]) kept.push_back(std::move((*lines)[i]));
  write_utf8_lines(path, kept);
  return true;
}

void migrate_legacy_file(std::u16string_view source, std::u16string_view target, bool move) {
  try {
    const std::u16string s16 = trim(source), t16 = trim(target);
    // Paths that differ only in ASCII case may name one file on a case-insensitive file system, so
    // they count as the same place.
    if (s16.empty() || t16.empty() || same_text_ascii_ci(s16, t16)) return;
    const std::string s = u8(s16), t = u8(t16);
    // An existing target wins, which makes it harmless to repeat the call on later loads.
    if (!file_exists(s) || file_exists(t)) return;
    // A database whose write-ahead log cannot go with it would lose the
    // transactions still in the log; leave both where they are instead.
    if (file_exists(s + "-wal") && file_exists(t + "-wal")) return;
    const std::u16string dir = parent_dir(t16);
    if (!dir.empty()) force_directories(u8(dir));
    // The database goes first; its companions follow only once it has arrived, so no log is put
    // beside a missing database.
    if (!transfer_file(s, t, move)) return;
    // The shared-memory index is rebuilt from the log by the next opener, so
    // one already at the target may stay and the source's is left behind.
    for (const char* suffix : {"-wal", "-shm"}) {
      const std::string from = s + suffix, to = t + suffix;
      if (file_exists(from) && !file_exists(to)) transfer_file(from, to, move);
    }
  } catch (...) {
  }
}

std::u16string ini_read_string(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key,
                               std::u16string_view default_value) {
  if (!ini) return std::u16string(default_value);
  try {
    return ini->read_string(section, key, default_value);
  } catch (...) {
    return std::u16string(default_value);
  }
}

std::int32_t ini_read_integer(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key,
                              std::int32_t default_value) {
  if (!ini) return default_value;
  try {
    return ini->read_integer(section, key, default_value);
  } catch (...) {
    return default_value;
  }
}

bool ini_read_bool(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key, bool default_value) {
  if (!ini) return default_value;
  try {
    return ini->read_bool(section, key, default_value);
  } catch (...) {
    return default_value;
  }
}

bool ini_value_exists(const TkxIniFile* ini, std::u16string_view section, std::u16string_view key) {
  if (!ini) return false;
  try {
    return ini->value_exists(section, key);
  } catch (...) {
    return false;
  }
}

std::u16string read_legacy_ini_string(const std::u16string& path, std::u16string_view section,
                                      std::u16string_view key) {
  try {
    // The size limit bounds what is read; a status other than ok, for whatever reason, gives the
    // empty result.
    const TkxFileReadResult read = read_regular_file_bytes(u8(path), kx_ini_max_bytes);
    if (read.status != TkxFileReadStatus::ok) return {};
    std::string_view view(read.bytes);
    // The byte order mark must go before decoding, or it would stand in front of the first section
    // header and hide it.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    // The choice is made for the whole file: one invalid UTF-8 sequence anywhere makes all of it
    // GBK.
    const std::u16string text = is_valid_utf8(view) ? utf8_to_utf16(view) : gbk_to_utf16(view);
    // The ini object is built from the decoded text in memory and only read, so the old file stays
    // as it is.
    return TkxIniFile(std::u16string(), text).read_string(section, key, u"");
  } catch (...) {
    return {};
  }
}

}  // namespace kx
