// Host memory: starts the engine host program in a private profile, types the
// clauses of a clause file through its pipe for a set time, as a text
// service would (key by key, each clause committed with Space, the user
// dictionary learning), and prints the host's resident set every few
// seconds, so a cache that keeps growing shows and the level it settles at
// can be read off. Then it says where the resident set lies (the heaps, the
// arenas of the allocator, the thread stacks, every mapped file), opens
// further sessions one by one, each typing its first clauses, and prints
// what each costs, and finally releases them all and prints what the host
// gives back.
//
//   kx_host_memory_bench FILE.tsv [--host PROGRAM] [--dict-dir DIR] [--no-model]
//                        [--minutes M] [--every S] [--pause-ms P] [--sessions N] [--session-clauses K]
//
// --host is the host program (default: virelune_ime_host beside this one);
// --dict-dir the folder of the base dictionaries (dict_sc.db, dict_tc.db,
// wubi86_table.txt; default: base_dict beside the host); --no-model starts a
// copy of the host program with no character model beside it; --pause-ms is
// the pause after each clause (default 300 ms: the host builds its standby
// session only in a pause of the typing).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/kx_text.h"
#include "console/kx_console_client.h"
#include "host/kx_bench_host_profile.h"
#include "console/kx_console_session.h"
#include "conversion/kx_bench_args.h"
#include "conversion/kx_conversion_metrics.h"
#include "platform/kx_child_process.h"
#include "platform/kx_environment.h"
#include "platform/kx_guid.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_process.h"
#include "platform/kx_process_stats.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A loaded machine may take long over a key the first one loads the
// dictionaries for: generous, so a slow host is not taken for a dead one.
constexpr std::uint32_t k_host_start_timeout_ms = 60000;
// What the host is given to reclaim released sessions (it does so after
// 250 ms), hand their memory back (a second after the last key) and settle
// before the figures after the release are read.
constexpr int k_release_settle_ms = 5000;

struct TkxHostMemoryOptions {
  std::string tsv_path;
  std::string host_path;
  std::string dict_dir;
  bool no_model = false;
  double minutes = 5;
  double every_seconds = 10;
  int pause_ms = 300;
  int sessions = 3;
  int session_clauses = 40;
};

const char* k_usage =
    "usage: kx_host_memory_bench FILE.tsv [--host PROGRAM] [--dict-dir DIR] [--no-model]\n"
    "                            [--minutes M] [--every S] [--pause-ms P] [--sessions N] [--session-clauses K]\n";

bool parse_args(int argc, char** argv, TkxHostMemoryOptions& options) {
  const std::vector<TkxBenchOption> known = {
      bench_text("--host", options.host_path),        bench_text("--dict-dir", options.dict_dir),
      bench_flag("--no-model", options.no_model),     bench_double("--minutes", options.minutes),
      bench_double("--every", options.every_seconds), bench_int("--pause-ms", options.pause_ms),
      bench_int("--sessions", options.sessions),      bench_int("--session-clauses", options.session_clauses)};
  return parse_bench_args(argc, argv, known, options.tsv_path) && !options.tsv_path.empty() && options.minutes > 0 &&
         options.every_seconds > 0 && options.pause_ms >= 0 && options.sessions >= 0 && options.session_clauses >= 0;
}

// The host's figures at one moment.
struct TkxHostSample {
  double seconds = 0;
  TkxResidentParts parts;
  std::int64_t peak_kb = 0;
};

TkxHostSample sample_host(std::int32_t pid, double seconds) {
  return TkxHostSample{seconds, resident_parts_of_process(pid), peak_resident_set_kb_of_process(pid)};
}

// resident | anonymous | file-backed | private | proportional | peak
std::string sample_row(const TkxHostSample& s) {
  char line[256];
  std::snprintf(line, sizeof line, "%.1f | %.1f | %.1f | %.1f | %.1f | %.1f", kb_to_mb(s.parts.resident_kb),
                kb_to_mb(s.parts.anonymous_kb), kb_to_mb(s.parts.resident_kb - s.parts.anonymous_kb),
                kb_to_mb(s.parts.private_kb), kb_to_mb(s.parts.proportional_kb), kb_to_mb(s.peak_kb));
  return line;
}

const char* k_sample_columns = "resident | anonymous | file-backed | private | proportional | peak";

const char* kind_name(TkxMappingKind kind) {
  switch (kind) {
    case mk_main_heap: return "allocator's main heap";
    case mk_arena_heap: return "allocator's further arenas";
    case mk_thread_stack: return "thread stacks";
    case mk_other_anonymous: return "other anonymous (large blocks, library buffers)";
    case mk_file: break;
  }
  return "file";
}

// Where the resident set lies: the anonymous kinds, then every file holding
// half a megabyte or more, the rest of the files in one row.
void print_mappings(std::int32_t pid) {
  std::vector<TkxMappingResidence> rows = resident_mappings_of_process(pid);
  std::stable_sort(rows.begin(), rows.end(), [](const TkxMappingResidence& a, const TkxMappingResidence& b) {
    if ((a.kind == mk_file) != (b.kind == mk_file)) return a.kind != mk_file;
    return a.resident_kb > b.resident_kb;
  });
  std::printf(
      "\n| mapping | mappings | address space MB | resident MB | private MB | anonymous MB | "
      "proportional MB |\n|---|---:|---:|---:|---:|---:|---:|\n");
  TkxMappingResidence small_files;
  TkxMappingResidence total;
  const auto print_row = [](const std::string& name, const TkxMappingResidence& r) {
    std::printf("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.1f |\n", name.c_str(), r.mappings, kb_to_mb(r.size_kb),
                kb_to_mb(r.resident_kb), kb_to_mb(r.private_kb), kb_to_mb(r.anonymous_kb), kb_to_mb(r.proportional_kb));
  };
  const auto add = [](TkxMappingResidence& to, const TkxMappingResidence& r) {
    to.mappings += r.mappings;
    to.size_kb += r.size_kb;
    to.resident_kb += r.resident_kb;
    to.private_kb += r.private_kb;
    to.anonymous_kb += r.anonymous_kb;
    to.proportional_kb += r.proportional_kb;
  };
  for (const TkxMappingResidence& row : rows) {
    add(total, row);
    if (row.kind == mk_file && row.resident_kb < 512) {
      add(small_files, row);
      continue;
    }
    print_row(row.kind == mk_file ? row.name : kind_name(row.kind), row);
  }
  print_row("other files (under 0.5 MB each)", small_files);
  print_row("**all**", total);
}

// One client of the host: a console session on its own pipe client.
struct TkxBenchClient {
  explicit TkxBenchClient(const std::u16string& id) : client(k_bench_host_request_timeout_ms), session(client, id) {}
  TkxConsoleIpcClient client;
  TkxConsoleSession session;
};

// Types one clause and commits it, then pauses; false when a request failed.
bool type_clause(TkxBenchClient& client, const TkxConversionClause& clause, int pause_ms, std::int64_t& keys) {
  const TkxConsoleLineResult result = client.session.handle_line(clause.typed);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  keys += static_cast<std::int64_t>(clause.typed.size());
  if (result.failed) {
    for (const std::u16string& message : result.messages) std::cerr << u8(message) << "\n";
    return false;
  }
  return true;
}

std::unique_ptr<TkxBenchClient> open_client() {
  auto client = std::make_unique<TkxBenchClient>(u16(new_guid_string()));
  // Focused, as a text field would be: the host then upgrades the session
  // to the full models when it was started without them.
  client->session.activate();
  return client;
}

int run(const TkxHostMemoryOptions& options) {
  std::vector<TkxConversionClause> clauses;
  if (!read_clause_file_or_say(options.tsv_path, clauses)) return 1;
  if (clauses.empty()) {
    std::cerr << options.tsv_path << ": no clauses\n";
    return 1;
  }

  TkxHostProfile profile;
  std::string host_program, error;
  std::unique_ptr<TkxChildProcess> host =
      start_bench_host(profile, options.host_path, program_dir(), options.dict_dir, options.no_model,
                       k_host_start_timeout_ms, host_program, error);
  if (!host) {
    std::cerr << error << "\n";
    return 1;
  }
  const std::int32_t pid = host->pid();

  std::printf("Host memory, %zu clauses of %s typed in a loop for %.1f min through the pipe of %s%s\n\n",
              clauses.size(), options.tsv_path.c_str(), options.minutes, host_program.c_str(),
              options.no_model ? " (without the character model)" : "");
  const TkxHostSample started = sample_host(pid, 0);
  std::printf("host before the first session: %s MB (%s)\n\n", sample_row(started).c_str(), k_sample_columns);
  std::printf(
      "Private pages are those no other process maps; the proportional set divides every page by the\n"
      "mappings that share it, so the base dictionary that two engines map counts once.\n\n");
  std::printf(
      "| s | clauses | keys | resident MB | anonymous MB | file-backed MB | private MB | proportional MB | "
      "peak MB |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");

  const auto start = TkxSteadyClock::now();
  std::vector<std::unique_ptr<TkxBenchClient>> clients;
  clients.push_back(open_client());
  std::int64_t keys = 0;
  std::size_t typed = 0;
  double next_report = options.every_seconds;
  std::vector<TkxHostSample> samples;
  const double end = options.minutes * 60;
  while (seconds_since(start) < end) {
    if (!type_clause(*clients.front(), clauses[typed % clauses.size()], options.pause_ms, keys)) return 1;
    ++typed;
    if (seconds_since(start) >= next_report) {
      samples.push_back(sample_host(pid, seconds_since(start)));
      std::printf("| %.0f | %zu | %ld | %s |\n", samples.back().seconds, typed, static_cast<long>(keys),
                  sample_row(samples.back()).c_str());
      std::fflush(stdout);
      next_report += options.every_seconds;
    }
  }
  if (samples.size() >= 2) {
    const auto half = std::find_if(samples.begin(), samples.end(),
                                   [&](const TkxHostSample& s) { return s.seconds >= samples.back().seconds / 2; });
    std::printf(
        "\nresident at %.0f s %.1f MB, at the end %.1f MB: %+.1f MB over the second half (anonymous "
        "%+.1f MB); peak %.1f MB\n",
        half->seconds, kb_to_mb(half->parts.resident_kb), kb_to_mb(samples.back().parts.resident_kb),
        kb_to_mb(samples.back().parts.resident_kb - half->parts.resident_kb),
        kb_to_mb(samples.back().parts.anonymous_kb - half->parts.anonymous_kb), kb_to_mb(samples.back().peak_kb));
  }
  std::printf("\nOne active session and the standby, after the run:\n");
  print_mappings(pid);

  if (options.sessions > 0) {
    std::printf(
        "\nFurther sessions, each activated and typing the first %d clauses (the ones before go idle):\n\n"
        "| sessions | resident MB | anonymous MB | file-backed MB | private MB | proportional MB | peak MB | "
        "resident added MB | anonymous added MB |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
        options.session_clauses);
    TkxHostSample previous = sample_host(pid, seconds_since(start));
    std::printf("| 1 | %s | | |\n", sample_row(previous).c_str());
    const TkxHostSample first = previous;
    for (int i = 0; i < options.sessions; ++i) {
      clients.push_back(open_client());
      for (int n = 0; n < options.session_clauses; ++n)
        if (!type_clause(*clients.back(), clauses[static_cast<std::size_t>(n) % clauses.size()], options.pause_ms,
                         keys))
          return 1;
      const TkxHostSample now = sample_host(pid, seconds_since(start));
      std::printf("| %d | %s | %+.1f | %+.1f |\n", i + 2, sample_row(now).c_str(),
                  kb_to_mb(now.parts.resident_kb - previous.parts.resident_kb),
                  kb_to_mb(now.parts.anonymous_kb - previous.parts.anonymous_kb));
      std::fflush(stdout);
      previous = now;
    }
    std::printf(
        "\n%d further sessions: resident %+.1f MB, %.1f MB a session; anonymous %+.1f MB, %.1f MB a "
        "session\n",
        options.sessions, kb_to_mb(previous.parts.resident_kb - first.parts.resident_kb),
        kb_to_mb(previous.parts.resident_kb - first.parts.resident_kb) / options.sessions,
        kb_to_mb(previous.parts.anonymous_kb - first.parts.anonymous_kb),
        kb_to_mb(previous.parts.anonymous_kb - first.parts.anonymous_kb) / options.sessions);
  }

  for (auto& client : clients) client->session.release();
  clients.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(k_release_settle_ms));
  const TkxHostSample released = sample_host(pid, seconds_since(start));
  std::printf("\nevery session released, %.1f s later: %s MB (%s)\n", k_release_settle_ms / 1000.0,
              sample_row(released).c_str(), k_sample_columns);

  stop_bench_host(*host, k_host_start_timeout_ms);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::bench_main(argc, argv, "kx_host_memory_bench", kx::k_usage, kx::parse_args, kx::run);
}
