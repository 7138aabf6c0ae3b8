#pragma once
// The resident pages of a mapped file that a process no longer needs.
// Loading a large library touches most of its code and read-only data once
// (registering what it offers, building its tables); what the process calls
// later is a small part of it. The pages touched stay in the process's
// resident set until memory runs short. These calls unmap them: the pages
// stay in the system's file cache, and a page used again is mapped back from
// there on its next access.
#include <cstdint>
#include <string>

namespace kx {

// Unmaps the resident pages of every read-only mapping of the file at `path`
// (the same file by device and inode, whatever path it was mapped through)
// that holds only the file's own pages. A mapping with pages the process
// wrote (a library's relocated data, made read-only afterwards) or one that
// is writable is left alone: its written pages exist nowhere else. Answers
// the KiB that were resident in the mappings released; 0 when none (the
// file is not mapped, or cannot be read). The mappings must stay while the
// call runs: a library the process keeps loaded, a map it does not unmap
// meanwhile.
std::int64_t release_file_mapping_pages(const std::string& path);
// The same for the read-only mappings of every file the process maps: its
// program, its libraries, the data files it maps whole. For a process past
// its start, whose start-up code and tables are touched once.
std::int64_t release_all_file_mapping_pages();

}  // namespace kx
