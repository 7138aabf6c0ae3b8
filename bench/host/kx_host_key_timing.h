#pragma once
// What the benchmarks that time keys through the host's pipe share: the
// lookup's milliseconds of a perf line, the host's own microseconds of a key
// reply, and the table rows they print.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "conversion/kx_bench_args.h"
#include "conversion/kx_conversion_metrics.h"
#include "host/kx_bench_host_profile.h"
#include "platform/kx_known_folders.h"

namespace kx {

using TkxSteadyClock = std::chrono::steady_clock;

inline std::int64_t us_since(TkxSteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - start).count();
}

// The options every benchmark that types clauses through the host's pipe takes.
struct TkxPipeKeyBenchOptions {
  std::string tsv_path;
  std::string host_path;
  std::string dict_dir;
  std::string per_key_path;
  bool no_model = false;
  std::int64_t limit = -1;
  int pause_ms = 300;
  // --key-interval-ms N: a key every N ms, and Space N ms after a clause's
  // last key (what it commits is scored); 0: each key as soon as the page
  // of the one before is final.
  int key_interval_ms = 0;
};

// The command-line options of those fields, for parse_bench_args.
inline std::vector<TkxBenchOption> pipe_key_bench_options(TkxPipeKeyBenchOptions& options) {
  return {bench_text("--host", options.host_path),
          bench_text("--dict-dir", options.dict_dir),
          bench_text("--per-key", options.per_key_path),
          bench_flag("--no-model", options.no_model),
          bench_int("--pause-ms", options.pause_ms),
          bench_int64("--limit", options.limit),
          bench_int("--key-interval-ms", options.key_interval_ms)};
}

// The clause file's clauses, at most `limit` of them (all when negative);
// false, having said why, when the file cannot be read.
inline bool read_limited_clauses(const std::string& path, std::int64_t limit,
                                 std::vector<TkxConversionClause>& clauses) {
  if (!read_clause_file_or_say(path, clauses)) return false;
  if (limit >= 0 && static_cast<std::size_t>(limit) < clauses.size()) clauses.resize(static_cast<std::size_t>(limit));
  return true;
}

// How long a benchmark waits for a page the host finishes after its key
// (GET_CANDIDATE_PAGE's wait).
inline constexpr std::int32_t k_key_bench_final_page_wait_ms = 2000;

// What the key benchmarks allow the host to start or stop.
inline constexpr std::uint32_t k_key_bench_host_timeout_ms = 60000;
// The pause after the untimed first clause, in which the host upgrades the
// new session to the full models.
inline constexpr int k_key_bench_upgrade_pause_ms = 2000;

// Starts the host program of --host (or the one beside this program) on the
// profile; null, having said why, when it does not come up.
inline std::unique_ptr<TkxChildProcess> start_key_bench_host(TkxHostProfile& profile,
                                                             const TkxPipeKeyBenchOptions& options,
                                                             std::string& host_program) {
  std::string error;
  std::unique_ptr<TkxChildProcess> host =
      start_bench_host(profile, options.host_path, program_dir(), options.dict_dir, options.no_model,
                       k_key_bench_host_timeout_ms, host_program, error);
  if (!host) std::cerr << error << "\n";
  return host;
}

// The --per-key file with its header line; true without one (an empty path).
inline bool open_per_key_file(const std::string& path, const char* header, std::ofstream& per_key) {
  if (!open_bench_output(path, per_key)) return false;
  if (per_key.is_open()) per_key << header;
  return true;
}

// The whole number after `name` in a note ("total=" of the engine's perf
// line, "page=" of the host's timing); nullopt without one. The last one
// counts: the perf line's own total closes it.
inline std::optional<std::int64_t> note_number(const std::u16string& note, std::u16string_view name) {
  const std::size_t at = note.rfind(name);
  if (at == std::u16string::npos) return std::nullopt;
  std::int64_t value = 0;
  std::size_t i = at + name.size();
  if (i >= note.size() || note[i] < u'0' || note[i] > u'9') return std::nullopt;
  for (; i < note.size() && note[i] >= u'0' && note[i] <= u'9'; ++i) value = value * 10 + (note[i] - u'0');
  return value;
}

// The lookup's whole milliseconds of a key reply's perf line.
inline std::optional<std::int64_t> lookup_total_ms(const std::u16string& perf) { return note_number(perf, u"total="); }

inline std::string ms_text(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(us) / 1000.0);
  return text;
}

// One row of a "| part | keys | mean | p50 | p95 | p99 | max |" table, in ms.
inline void print_timing_row(const char* name, const std::vector<std::int64_t>& us) {
  if (us.empty()) {
    std::printf("| %s | 0 | | | | | |\n", name);
    return;
  }
  long double sum = 0;
  for (std::int64_t v : us) sum += static_cast<long double>(v);
  std::printf("| %s | %zu | %s | %s | %s | %s | %s |\n", name, us.size(),
              ms_text(static_cast<std::int64_t>(sum / us.size())).c_str(), ms_text(percentile(us, 50)).c_str(),
              ms_text(percentile(us, 95)).c_str(), ms_text(percentile(us, 99)).c_str(),
              ms_text(*std::max_element(us.begin(), us.end())).c_str());
}

// The engine benchmark's per-clause file (kx_conversion_bench --per-clause):
// each clause's key times in microseconds and its first candidate after the
// last key, in the order of the clause file. False when it cannot be read.
struct TkxEngineClauseKeys {
  std::vector<std::int64_t> key_us;
  std::string top;
};

// A shown row's text without its selection label ("1. 你好" is "你好").
inline std::u16string row_text_without_label(const std::u16string& row) {
  std::size_t i = 0;
  while (i < row.size() && row[i] >= u'0' && row[i] <= u'9') ++i;
  if (i > 0 && i + 1 < row.size() && row[i] == u'.' && row[i + 1] == u' ') return row.substr(i + 2);
  return row;
}

inline bool read_engine_per_clause(const std::string& path, std::vector<TkxEngineClauseKeys>& clauses) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  clauses.clear();
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    if (fields.size() < 4) return false;
    TkxEngineClauseKeys clause;
    clause.top = fields[1];
    std::istringstream times(fields[3]);
    for (std::string t; std::getline(times, t, ',');) {
      try {
        clause.key_us.push_back(std::stoll(t));
      } catch (const std::exception&) {
        return false;
      }
    }
    clauses.push_back(std::move(clause));
  }
  return true;
}

inline void print_timing_header() {
  std::printf("| part | keys | mean ms | p50 ms | p95 ms | p99 ms | max ms |\n|---|---:|---:|---:|---:|---:|---:|\n");
}

// The CPU time of each thread of a process, from /proc (clock ticks).
struct TkxThreadCpu {
  std::string tid;
  std::string name;
  std::int64_t ticks = 0;
};

inline std::vector<TkxThreadCpu> thread_cpu_of(std::int32_t pid) {
  std::vector<TkxThreadCpu> threads;
  std::error_code failed;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // pid (comm) state ppid ... utime(14) stime(15): the name may hold blanks.
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 13) continue;
    TkxThreadCpu thread;
    thread.tid = entry.path().filename().string();
    thread.name = line.substr(open + 1, close - open - 1);
    try {
      thread.ticks = std::stoll(fields[11]) + std::stoll(fields[12]);
    } catch (const std::exception&) {
      continue;
    }
    threads.push_back(thread);
  }
  return threads;
}

// The seconds each thread alive at the end spent between the two readings
// (a thread that ended meanwhile is not counted).
inline std::vector<std::pair<TkxThreadCpu, double>> thread_seconds_between(const std::vector<TkxThreadCpu>& before,
                                                                           const std::vector<TkxThreadCpu>& after) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::vector<std::pair<TkxThreadCpu, double>> spent;
  for (const TkxThreadCpu& thread : after) {
    std::int64_t ticks_before = 0;
    for (const TkxThreadCpu& b : before)
      if (b.tid == thread.tid) ticks_before = b.ticks;
    spent.emplace_back(thread, static_cast<double>(thread.ticks - ticks_before) / tick);
  }
  return spent;
}

}  // namespace kx
