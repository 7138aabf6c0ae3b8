#pragma once
// A file of this user's that one holder at a time keeps open under an
// exclusive flock(2) lock, in this process or another: a holder that ends or
// dies lets the lock go with its descriptor, and the next one can claim what
// it left. For small journals that outlive a crash (nothing is synced: what
// was written survives the process, not a power cut).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxLockedFile {
 public:
  // A new file (mode 0600), locked; null when the name is taken or the
  // file cannot be made.
  static std::unique_ptr<TkxLockedFile> create(const std::string& path);
  // An existing regular file of this user's, locked; null when it is
  // absent, a link, another user's, or held by a live holder (a holder that
  // removed it meanwhile counts as absent).
  static std::unique_ptr<TkxLockedFile> claim(const std::string& path);
  // Lets the lock go; the file stays for the next holder.
  ~TkxLockedFile();
  TkxLockedFile(const TkxLockedFile&) = delete;
  TkxLockedFile& operator=(const TkxLockedFile&) = delete;

  const std::string& path() const { return m_path; }
  // The whole file from its start.
  std::optional<std::string> read_all();
  // Appends at the end.
  bool append(std::string_view bytes);
  // Replaces what the file holds.
  bool replace(std::string_view bytes);
  // Deletes the file while still holding it, so no claimer can take what
  // it held.
  bool remove();

 private:
  TkxLockedFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

  std::string m_path;
  int m_fd = -1;
};

// The names (not paths) of the entries of a folder that begin with prefix,
// sorted; empty when the folder cannot be read.
std::vector<std::string> folder_entries_with_prefix(const std::string& folder, std::string_view prefix);

}  // namespace kx
