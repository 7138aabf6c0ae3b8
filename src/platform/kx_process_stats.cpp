#include "platform/kx_process_stats.h"

#include <sys/resource.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kx {
namespace {

// The KiB figure of one "Name:   1234 kB" line of a status file.
std::int64_t status_field_kb(const std::string& name, const std::string& path = "/proc/self/status") {
  std::ifstream in(path);
  std::string line;
  const std::string prefix = name + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    try {
      return std::stoll(line.substr(prefix.size()));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// The largest resident set this process has reported.
std::atomic<std::int64_t> g_largest_reported_kb{0};

void note_reported(std::int64_t kb) {
  std::int64_t seen = g_largest_reported_kb.load();
  while (kb > seen && !g_largest_reported_kb.compare_exchange_weak(seen, kb)) {
  }
}

}  // namespace

std::int64_t peak_resident_set_kb() {
  // The kernel folds the resident set into the rusage high-water mark only
  // now and then, so ru_maxrss can lag behind the current figure; VmHWM takes
  // the current resident set into account. Take the larger of the two.
  std::int64_t peak = status_field_kb("VmHWM");
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > peak) peak = static_cast<std::int64_t>(usage.ru_maxrss);
  // Neither mark is raised when the set shrinks before the kernel looks
  // again, so a figure reported earlier can exceed both: the peak never
  // falls below what this process has already reported as current.
  const std::int64_t reported = g_largest_reported_kb.load();
  return peak > reported ? peak : reported;
}

std::int64_t peak_resident_set_kb_of_process(std::int32_t pid) {
  return status_field_kb("VmHWM", "/proc/" + std::to_string(pid) + "/status");
}

std::int64_t current_resident_set_kb() {
  const std::int64_t kb = status_field_kb("VmRSS");
  note_reported(kb);
  return kb;
}

namespace {

TkxResidentParts read_resident_parts(const std::string& path) {
  std::ifstream in(path);
  TkxResidentParts parts;
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::int64_t kb = 0;
    try {
      kb = std::stoll(line.substr(colon + 1));
    } catch (...) {
      continue;
    }
    if (name == "Rss") parts.resident_kb = kb;
    if (name == "Private_Clean" || name == "Private_Dirty") parts.private_kb += kb;
    if (name == "Anonymous") parts.anonymous_kb = kb;
    if (name == "Pss") parts.proportional_kb = kb;
  }
  return parts;
}

// The allocator reserves each further arena's heap on a boundary of its
// largest size (64 MiB on 64-bit systems), so that a block finds its heap by
// masking its address.
constexpr std::uint64_t k_arena_heap_alignment = std::uint64_t{64} << 20;

struct TkxSmapsHeader {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool accessible = false;
  std::string name;
};

// "start-end perms offset dev inode [name]"; false for any other line.
bool parse_smaps_header(const std::string& line, TkxSmapsHeader& header) {
  const auto dash = line.find('-');
  const auto space = line.find(' ');
  if (dash == std::string::npos || space == std::string::npos || dash == 0 || dash > space) return false;
  for (std::size_t i = 0; i < space; ++i)
    if (i != dash && !std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
  header.start = std::strtoull(line.substr(0, dash).c_str(), nullptr, 16);
  header.end = std::strtoull(line.substr(dash + 1, space - dash - 1).c_str(), nullptr, 16);
  std::istringstream fields(line.substr(space + 1));
  std::string perms, offset, device, inode;
  if (!(fields >> perms >> offset >> device >> inode)) return false;
  header.accessible = perms.size() >= 3 && (perms[0] != '-' || perms[1] != '-' || perms[2] != '-');
  std::string rest;
  std::getline(fields, rest);
  const auto first = rest.find_first_not_of(' ');
  header.name = first == std::string::npos ? std::string() : rest.substr(first);
  return true;
}

}  // namespace

TkxResidentParts current_resident_parts() { return read_resident_parts("/proc/self/smaps_rollup"); }

TkxResidentParts resident_parts_of_process(std::int32_t pid) {
  return read_resident_parts("/proc/" + std::to_string(pid) + "/smaps_rollup");
}

std::vector<TkxMappingResidence> group_smaps_mappings(std::string_view smaps) {
  std::vector<TkxMappingResidence> rows;
  // Rows are found by index: a row added later moves the others.
  const auto row_for = [&rows](TkxMappingKind kind, const std::string& name) -> std::size_t {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == kind && rows[i].name == name) return i;
    rows.push_back(TkxMappingResidence{kind, name});
    return rows.size() - 1;
  };
  constexpr std::size_t k_none = static_cast<std::size_t>(-1);
  std::size_t current = k_none;
  // The last mapping met, to tell a guard page below a stack and the
  // reserved tail of an arena heap.
  TkxSmapsHeader previous;
  TkxMappingKind previous_kind = mk_other_anonymous;
  bool have_previous = false;
  // An anonymous mapping without access waits for the next mapping: right
  // below a stack it is the stack's guard page.
  TkxSmapsHeader pending_guard;
  bool have_pending_guard = false;
  const auto settle_guard = [&](TkxMappingKind kind) {
    if (!have_pending_guard) return;
    TkxMappingResidence& row = rows[row_for(kind, std::string())];
    ++row.mappings;
    row.size_kb += static_cast<std::int64_t>((pending_guard.end - pending_guard.start) / 1024);
    have_pending_guard = false;
  };

  std::istringstream in{std::string(smaps)};
  std::string line;
  while (std::getline(in, line)) {
    TkxSmapsHeader header;
    if (parse_smaps_header(line, header)) {
      const bool contiguous = have_previous && previous.end == header.start;
      TkxMappingKind kind = mk_other_anonymous;
      std::string name;
      if (!header.name.empty() && header.name[0] != '[') {
        kind = mk_file;
        name = header.name;
      } else if (header.name == "[heap]") {
        kind = mk_main_heap;
      } else if (header.name == "[stack]") {
        kind = mk_thread_stack;
      } else if (header.name.empty() && !header.accessible) {
        if (contiguous && previous_kind == mk_arena_heap) {
          kind = mk_arena_heap;
        } else {
          settle_guard(mk_other_anonymous);
          pending_guard = header;
          have_pending_guard = true;
          previous = header;
          previous_kind = mk_other_anonymous;
          have_previous = true;
          current = k_none;
          continue;
        }
      } else if (header.name.empty() && header.start % k_arena_heap_alignment == 0) {
        kind = mk_arena_heap;
      } else if (header.name.empty() && have_pending_guard && pending_guard.end == header.start) {
        kind = mk_thread_stack;
      }
      settle_guard(kind == mk_thread_stack && have_pending_guard && pending_guard.end == header.start
                       ? mk_thread_stack
                       : mk_other_anonymous);
      current = row_for(kind, name);
      ++rows[current].mappings;
      rows[current].size_kb += static_cast<std::int64_t>((header.end - header.start) / 1024);
      previous = header;
      previous_kind = kind;
      have_previous = true;
      continue;
    }
    if (current == k_none) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string field = line.substr(0, colon);
    const long long kb = std::atoll(line.c_str() + colon + 1);
    TkxMappingResidence& row = rows[current];
    if (field == "Rss")
      row.resident_kb += kb;
    else if (field == "Private_Clean" || field == "Private_Dirty")
      row.private_kb += kb;
    else if (field == "Anonymous")
      row.anonymous_kb += kb;
    else if (field == "Pss")
      row.proportional_kb += kb;
  }
  settle_guard(mk_other_anonymous);
  return rows;
}

std::vector<TkxMappingResidence> resident_mappings_of_process(std::int32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return group_smaps_mappings(text.str());
}

}  // namespace kx
