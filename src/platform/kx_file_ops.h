#pragma once
// File operations the rest of the system needs. Paths are UTF-8.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Modes of what this system creates. What it keeps for a user (the profile,
// the user dictionary, the logs, an exported word list) is the user's alone:
// on a system whose home folders others may enter, anything else would let
// them read what was typed. Files meant for other programs and users (the
// text framework's description files, base dictionaries) say so.
inline constexpr unsigned kx_private_folder_mode = 0700;
inline constexpr unsigned kx_private_file_mode = 0600;
inline constexpr unsigned kx_shared_folder_mode = 0755;
inline constexpr unsigned kx_shared_file_mode = 0644;

bool file_exists(const std::string& path);
bool directory_exists(const std::string& path);
// Creates the folder and its parents, each missing one with this mode (the
// umask may narrow it further); true when it exists afterwards.
bool force_directories(const std::string& path, unsigned mode = kx_private_folder_mode);
// Takes the group's and others' rights away from a folder, everything in it
// (to a few levels down) and from a file: what this user owns and is not a
// link. Existing profiles made before files were private become private.
void narrow_to_owner_only(const std::string& path);
// Makes sure a database file about to be opened is private: created empty
// with kx_private_file_mode when absent (a link is never followed), else
// narrowed, and with it the journal files SQLite keeps beside it (-wal, -shm,
// -journal), which take the database file's mode when SQLite creates them.
void prepare_private_database_file(const std::string& path);
// The permission bits of a file or folder (not following a link); nullopt
// when absent.
std::optional<unsigned> file_mode_bits(const std::string& path);
// nullopt when absent or unreadable.
std::optional<std::int64_t> file_size(const std::string& path);
// Modification time in milliseconds since the Unix epoch; nullopt when absent.
std::optional<std::int64_t> file_mtime_ms(const std::string& path);

// What the file system says of a file: equal for one file left alone, unequal
// once it is rewritten or another file is moved into its place.
struct TkxFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const TkxFileIdentity&) const = default;
  auto operator<=>(const TkxFileIdentity&) const = default;
};
// nullopt when absent or not examinable.
std::optional<TkxFileIdentity> file_identity(const std::string& path);
std::optional<std::string> read_file_bytes(const std::string& path);

// What read_regular_file_bytes (or read_client_file_bytes) found.
enum class TkxFileReadStatus : std::uint8_t {
  ok,
  cannot_open,
  not_regular,
  too_large,
  read_failed,
  not_absolute,  // a client's path that is not absolute
  link_in_path,  // a component of a client's path is a symbolic link
  not_owned,     // the file a client named is another user's
};
struct TkxFileReadResult {
  TkxFileReadStatus status = TkxFileReadStatus::cannot_open;
  int error_number = 0;  // errno of a failed open or read
  std::string bytes;     // the whole file when ok
};
// Reads a file a peer named: opened without blocking (a FIFO nobody writes
// or a device cannot hold the caller), refused unless it is a regular file,
// and refused once it holds more than max_bytes (also when it grows while
// being read).
TkxFileReadResult read_regular_file_bytes(const std::string& path, std::size_t max_bytes);
// read_regular_file_bytes for a path a client named, walked one folder at a
// time from the root without following a link anywhere (a link another user
// planted in a shared folder leads nowhere), and refused unless the path is
// absolute (never taken against this process's working folder) and the file
// is this user's own.
TkxFileReadResult read_client_file_bytes(const std::string& path, std::size_t max_bytes);
// "not a regular file", "larger than 4194304 bytes", "cannot open (errno 2:
// No such file or directory)" ...; empty when ok.
std::string file_read_failure_text(const TkxFileReadResult& result, std::size_t max_bytes);

// What write_client_file did.
enum class TkxFileWriteStatus : std::uint8_t { ok, not_absolute, link_in_path, not_owned, not_regular, write_failed };
struct TkxFileWriteResult {
  TkxFileWriteStatus status = TkxFileWriteStatus::write_failed;
  int error_number = 0;  // errno of a failed step
};
// Writes a file a client named as atomic_write_file does (private, whole or
// not at all), reaching its folder as read_client_file_bytes does: refused
// for a relative path or a link anywhere in it, and when a file of that name
// exists that is not a regular file of this user's.
TkxFileWriteResult write_client_file(const std::string& path, std::string_view bytes);
// "a link in the path", "not this user's file", ...; empty when ok.
std::string file_write_failure_text(const TkxFileWriteResult& result);
// "errno 28: No space left on device".
std::string errno_text(int error_number);

// Appends with O_APPEND so concurrent writers of several processes never
// overwrite each other's lines. Creates the file with this mode when absent.
// Refused (false, nothing written) when the name is a symbolic link, when
// the file is not a regular file (a FIFO does not block the caller) and when
// it is not this user's own.
bool append_file_bytes(const std::string& path, std::string_view bytes, unsigned mode = kx_private_file_mode);
// The file a symbolic link at path leads to (every link on the way
// followed), when that is a regular file of this user's; nullopt when path
// is no link, or the link leads nowhere or to anything else (a writer then
// replaces the link itself rather than write into another user's file or
// create one where the link points).
std::optional<std::string> own_file_behind_link(const std::string& path);
// Writes through a temporary file in the same folder and rename(2), so readers
// see either the old or the new content. The new file gets this mode.
bool atomic_write_file(const std::string& path, std::string_view bytes, unsigned mode = kx_private_file_mode);
// Moves a file; fails when the target exists.
bool move_file_no_overwrite(const std::string& from, const std::string& to);
// Renames whatever the name is (a file, a folder, a link itself) to another
// name in the same file system; fails when the target exists.
bool rename_no_overwrite(const std::string& from, const std::string& to);
// Something is at path (links followed) that is not a regular file: a
// folder, a device, a FIFO, a socket.
bool names_other_than_a_file(const std::string& path);
// Moves a file, replacing the target.
bool move_file_replace(const std::string& from, const std::string& to);
// The copy gets this mode.
bool copy_file(const std::string& from, const std::string& to, bool overwrite, unsigned mode = kx_private_file_mode);
bool delete_file(const std::string& path);

}  // namespace kx
