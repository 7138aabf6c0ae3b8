/*
 * Drops resident pages of read-only file mappings from this process, guided by /proc/self/smaps.
 * Both public calls end in the same walk: one passes the device and inode that stat reports for a
 * path, the other passes zeros to select every file. The text is first parsed into a list, each
 * header line opening an entry that the field lines after it fill in, and only then is madvise
 * applied to the entries that qualify.
 */
#include "platform/kx_file_pages.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kx {

namespace {

struct TkxFileMapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool read_only = false;  // readable, not writable
  bool of_file = false;    // the file asked about
  std::int64_t resident_kb = 0;
  std::int64_t anonymous_kb = -1;  // unknown until its line is read
};

// "start-end perms offset major:minor inode [name]"; false for a field line.
// Every file when `inode` is 0.
bool parse_mapping_header(const std::string& line, dev_t device, ino_t inode, TkxFileMapping& mapping) {
  // A field line such as "Rss: 4 kB" has no dash, so it ends here. The two end checks below accept
  // a line only when hexadecimal digits run right up to the dash and then to the space.
  const auto dash = line.find('-');
  const auto space = line.find(' ');
  if (dash == std::string::npos || space == std::string::npos || dash == 0 || dash > space) return false;
  char* end = nullptr;
  const unsigned long long start = std::strtoull(line.c_str(), &end, 16);
  if (end != line.c_str() + dash) return false;
  const unsigned long long stop = std::strtoull(line.c_str() + dash + 1, &end, 16);
  if (end != line.c_str() + space) return false;
  const std::size_t perms = space + 1;
  if (line.size() < perms + 4) return false;
  // Offset, then the device as hexadecimal major:minor, then the inode.
  const std::size_t offset = line.find(' ', perms);
  if (offset == std::string::npos) return false;
  const std::size_t dev_at = line.find(' ', offset + 1);
  if (dev_at == std::string::npos) return false;
  const unsigned long major_id = std::strtoul(line.c_str() + dev_at + 1, &end, 16);
  if (*end != ':') return false;
  const unsigned long minor_id = std::strtoul(end + 1, &end, 16);
  // strtoull skips the space left after the minor number, so the decimal inode is read from where
  // the device ended.
  const unsigned long long file_inode = std::strtoull(end, &end, 10);
  // The caller reuses one object for all headers; the reset puts anonymous_kb back to -1, which
  // keeps a mapping from being released unless its Anonymous line was read.
  mapping = TkxFileMapping{};
  mapping.start = static_cast<std::uintptr_t>(start);
  mapping.end = static_cast<std::uintptr_t>(stop);
  mapping.read_only = line[perms] == 'r' && line[perms + 1] != 'w';
  // Inode 0 in the line means no file backs the memory, so it is excluded even when every file is
  // asked for.
  mapping.of_file =
      file_inode != 0 &&
      (inode == 0 || (file_inode == static_cast<unsigned long long>(inode) && makedev(major_id, minor_id) == device));
  return true;
}

std::int64_t smaps_field_kb(const std::string& line, std::size_t name_length) {
  return std::strtoll(line.c_str() + name_length, nullptr, 10);
}

std::int64_t release_mapping_pages(dev_t device, ino_t inode) {
  std::ifstream in("/proc/self/smaps");
  if (!in) return 0;
  std::vector<TkxFileMapping> mappings;
  std::string line;
  TkxFileMapping header;
  while (std::getline(in, line)) {
    if (parse_mapping_header(line, device, inode, header)) {
      mappings.push_back(header);
      continue;
    }
    // Field lines carry no address and belong to the last header pushed.
    if (mappings.empty() || !mappings.back().of_file) continue;
    if (line.rfind("Rss:", 0) == 0) mappings.back().resident_kb = smaps_field_kb(line, 4);
    if (line.rfind("Anonymous:", 0) == 0) mappings.back().anonymous_kb = smaps_field_kb(line, 10);
  }
  std::int64_t released_kb = 0;
  for (const TkxFileMapping& m : mappings) {
    // Only the file's own pages: dropping a written page of a private
    // mapping would bring back the file's bytes in its place.
    if (!m.of_file || !m.read_only || m.anonymous_kb != 0 || m.resident_kb <= 0) continue;
    if (::madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) == 0) released_kb += m.resident_kb;
  }
  return released_kb;
}

}  // namespace

std::int64_t release_file_mapping_pages(const std::string& path) {
  struct stat file {};
  // Inode 0 would mean every file to the helper, so it must not get through from here.
  if (path.empty() || ::stat(path.c_str(), &file) != 0 || file.st_ino == 0) return 0;
  return release_mapping_pages(file.st_dev, file.st_ino);
}

std::int64_t release_all_file_mapping_pages() { return release_mapping_pages(0, 0); }

}  // namespace kx
