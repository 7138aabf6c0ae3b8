#pragma once
// File operations the rest of the system needs. Paths are UTF-8.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

bool file_exists(const std::string& path);
bool directory_exists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool force_directories(const std::string& path);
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

// What read_regular_file_bytes found.
enum class TkxFileReadStatus : std::uint8_t { ok, cannot_open, not_regular, too_large, read_failed };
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
// "not a regular file", "larger than 4194304 bytes", "cannot open (errno 2:
// No such file or directory)" ...; empty when ok.
std::string file_read_failure_text(const TkxFileReadResult& result, std::size_t max_bytes);
// "errno 28: No space left on device".
std::string errno_text(int error_number);

// Appends with O_APPEND so concurrent writers of several processes never
// overwrite each other's lines. Creates the file when absent.
bool append_file_bytes(const std::string& path, std::string_view bytes);
// Writes through a temporary file in the same folder and rename(2), so readers
// see either the old or the new content.
bool atomic_write_file(const std::string& path, std::string_view bytes);
// Moves a file; fails when the target exists.
bool move_file_no_overwrite(const std::string& from, const std::string& to);
// Moves a file, replacing the target.
bool move_file_replace(const std::string& from, const std::string& to);
bool copy_file(const std::string& from, const std::string& to, bool overwrite);
bool delete_file(const std::string& path);

}  // namespace kx
