// Host key path: starts the engine host program in a private profile and
// types the clauses of a clause file through its pipe key by key, as a text
// service does, and times each key from the request to the reply, then the
// page the candidate window is drawn from (GET_CANDIDATE_PAGE, what the
// window asks the host for). Each clause is typed into a fresh composition
// (RESET after it), so nothing is learned and the keys are those of the
// engine benchmark.
//
//   kx_host_key_bench FILE.tsv [--host PROGRAM] [--dict-dir DIR] [--no-model] [--limit N] [--per-key FILE]
//                     [--pause-ms P] [--clear-each-clause] [--engine-per-clause FILE] [--user-dict FILE]
//                     [--key-interval-ms N]
//
// --user-dict FILE starts the host on a copy of that user dictionary (one
// that kx_user_dict_bench --save-user-dict kept after importing a large word
// list) instead of an empty profile.
//
// The host shows a key's first page at once and finishes it when its long
// model work is answered: every key is also timed to that final page (the
// page request waits for it), and the next key comes once it is there. With
// --key-interval-ms the keys come every N ms instead, a page is final only
// where it was finished before the next key, and after each clause's last
// key Space comes N ms later: what it commits is scored against the clause.
//
// The host keeps its user data and its store's caches from clause to clause;
// the engine benchmark empties both before every clause. With
// --clear-each-clause the host does the same (CLEAR_USER_DICTIONARY before
// every clause, untimed), so both type the same keys in the same state.
// --engine-per-clause reads the engine benchmark's per-clause file of the
// same clause file (kx_conversion_bench --per-clause, the same --limit) and
// prints its times for the same keys beside the host's, and how many
// clauses end on the same first candidate.
//
// After the first clause (untimed) and after every clause the typing pauses
// (2 s, then P ms, default 300), as a user's would: the host upgrades a
// session to the full models, and builds its standby, only in a pause.
//
// The split of a key: "the engine's calls in the host" is the host's own time
// of the key's engine work (the key and the page read back, from the reply's
// host timing), "what the host adds" the rest of the key to its page (the
// pipe, the session's turn, the page request); "lookup" is the engine's own
// time for the lookup the key ran (the total of the reply's perf line, whole
// milliseconds), "host and pipe" the rest of the key's round trip, "page"
// the round trip of the page request. The engine's calls are also given as
// the processor time of the host's thread that ran them (the reply's cpu=)
// and the rest of their wall time, which that thread spent waiting for its
// core: other threads or processes on it, not the engine. Pin the run to
// cores with taskset: the host started here inherits the mask. The host cuts
// its long searches on the clock (the production budget): compare with
// kx_conversion_bench --budget production.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "console/kx_console_client.h"
#include "console/kx_console_keys.h"
#include "console/kx_console_session.h"
#include "conversion/kx_bench_args.h"
#include "conversion/kx_conversion_metrics.h"
#include "host/kx_bench_host_profile.h"
#include "host/kx_host_key_timing.h"
#include "platform/kx_guid.h"
#include "platform/kx_known_folders.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

struct TkxHostKeyOptions : TkxPipeKeyBenchOptions {
  std::string engine_per_clause_path;
  std::string user_dict_path;
  bool clear_each_clause = false;
};

const char* k_usage =
    "usage: kx_host_key_bench FILE.tsv [--host PROGRAM] [--dict-dir DIR] [--no-model] [--limit N] "
    "[--per-key FILE] [--pause-ms P] [--clear-each-clause] [--engine-per-clause FILE] [--user-dict FILE] "
    "[--key-interval-ms N]\n";

bool parse_args(int argc, char** argv, TkxHostKeyOptions& options) {
  std::vector<TkxBenchOption> known = pipe_key_bench_options(options);
  known.push_back(bench_flag("--clear-each-clause", options.clear_each_clause));
  known.push_back(bench_text("--engine-per-clause", options.engine_per_clause_path));
  known.push_back(bench_text("--user-dict", options.user_dict_path));
  return parse_bench_args(argc, argv, known, options.tsv_path) && !options.tsv_path.empty() && options.pause_ms >= 0 &&
         options.key_interval_ms >= 0;
}

// The clauses to type (at most --limit), and the engine benchmark's keys of
// the same clauses when --engine-per-clause names them.
bool read_host_key_inputs(const TkxHostKeyOptions& options, std::vector<TkxConversionClause>& clauses,
                          std::vector<TkxEngineClauseKeys>& engine_clauses) {
  if (!read_limited_clauses(options.tsv_path, options.limit, clauses)) return false;
  if (clauses.empty()) {
    std::cerr << options.tsv_path << ": no clauses\n";
    return false;
  }
  if (options.engine_per_clause_path.empty()) return true;
  if (!read_engine_per_clause(options.engine_per_clause_path, engine_clauses)) {
    std::cerr << "cannot read " << options.engine_per_clause_path << "\n";
    return false;
  }
  if (engine_clauses.size() != clauses.size()) {
    std::cerr << options.engine_per_clause_path << " has " << engine_clauses.size() << " clauses, not "
              << clauses.size() << " (the same file and --limit)\n";
    return false;
  }
  return true;
}

// The --per-key file's header line.
constexpr const char* k_host_per_key_header =
    "#clause\tkey\tround_trip_us\tlookup_ms\tpage_us\tengine_us\thost_run_us\ttop\tengine_cpu_us\tfinal_us\tfinal_top\n";

// What the timed clauses cost, key by key.
struct TkxHostKeyRun {
  std::vector<std::int64_t> round_trips, lookups, rests, pages, totals, engine_calls, engine_cpu, engine_waits,
      host_added, engine_bench, finals;
  std::int64_t same_top = 0, compared_tops = 0, failures = 0;
  // Keys whose page the host finished after them, and (with an interval)
  // the ones not finished before the next key; Space's commits that were
  // the clause, of those scored.
  std::int64_t deferred_pages = 0, unfinished_pages = 0, space_top1 = 0, space_scored = 0;
  std::vector<TkxThreadCpu> cpu_before, cpu_after;
  double run_seconds = 0;
  std::ofstream per_key;
};

// Types one key of clause n and records it; false when the key could not be
// sent. last_top is the page's first row after it.
bool time_one_key(TkxConsoleIpcClient& client, TkxConsoleSession& session, const TkxConsoleKey& key, std::size_t n,
                  std::size_t k, const std::vector<TkxEngineClauseKeys>& engine_clauses, std::int32_t final_wait_ms,
                  TkxHostKeyRun& run, std::string& last_top) {
  TkxConsoleLineResult result;
  const auto key_start = TkxSteadyClock::now();
  const bool sent = session.send_key(key, result);
  const std::int64_t round_trip = us_since(key_start);
  if (!sent) {
    for (const std::u16string& message : result.messages) std::cerr << u8(message) << "\n";
    return false;
  }
  const auto page_start = TkxSteadyClock::now();
  TkxShownCandidatePage page;
  const bool paged = client.get_candidate_page(session.session_id(), page);
  const std::int64_t page_us = us_since(page_start);
  const std::optional<std::int64_t> lookup_ms = lookup_total_ms(session.last_lookup_perf_info());
  const std::optional<std::int64_t> key_us = note_number(session.last_host_timing(), u"key=");
  const std::optional<std::int64_t> read_us = note_number(session.last_host_timing(), u"page=");
  const std::optional<std::int64_t> run_us = note_number(session.last_host_timing(), u"run=");
  const std::optional<std::int64_t> cpu_us = note_number(session.last_host_timing(), u"cpu=");
  const std::int64_t total = round_trip + (paged ? page_us : 0);
  run.round_trips.push_back(round_trip);
  run.totals.push_back(total);
  std::optional<std::int64_t> engine_us;
  if (key_us && read_us) {
    engine_us = *key_us + *read_us;
    run.engine_calls.push_back(*engine_us);
    run.host_added.push_back(std::max<std::int64_t>(0, total - *engine_us));
    if (cpu_us) {
      run.engine_cpu.push_back(*cpu_us);
      run.engine_waits.push_back(std::max<std::int64_t>(0, *engine_us - *cpu_us));
    }
  }
  if (!engine_clauses.empty() && k < engine_clauses[n].key_us.size())
    run.engine_bench.push_back(engine_clauses[n].key_us[k]);
  last_top = paged && !page.rows.empty() ? u8(row_text_without_label(page.rows.front())) : std::string();
  if (paged) run.pages.push_back(page_us);
  // The final page: at once when the first is final, else when the host
  // finished it (within final_wait_ms: the next key comes after it).
  std::optional<std::int64_t> final_us;
  std::string final_top = last_top;
  if (paged && page.final_page) {
    final_us = total;
  } else if (paged && final_wait_ms > 0) {
    ++run.deferred_pages;
    TkxShownCandidatePage final_page;
    if (client.get_candidate_page(session.session_id(), final_page, final_wait_ms) && final_page.final_page) {
      final_us = us_since(key_start);
      final_top = final_page.rows.empty() ? std::string() : u8(row_text_without_label(final_page.rows.front()));
    } else {
      ++run.unfinished_pages;
    }
  } else if (paged) {
    ++run.deferred_pages;
    ++run.unfinished_pages;
  }
  if (final_us) run.finals.push_back(*final_us);
  last_top = final_top;
  if (lookup_ms) {
    run.lookups.push_back(*lookup_ms * 1000);
    run.rests.push_back(std::max<std::int64_t>(0, round_trip - *lookup_ms * 1000));
  }
  if (run.per_key.is_open()) {
    run.per_key << n << '\t' << k + 1 << '\t' << round_trip << '\t' << (lookup_ms ? std::to_string(*lookup_ms) : "")
                << '\t' << (paged ? std::to_string(page_us) : "") << '\t'
                << (engine_us ? std::to_string(*engine_us) : "") << '\t' << (run_us ? std::to_string(*run_us) : "")
                << '\t' << last_top << '\t' << (cpu_us ? std::to_string(*cpu_us) : "") << '\t'
                << (final_us ? std::to_string(*final_us) : "") << '\t' << final_top << '\n';
  }
  return true;
}

// Types the first clause untimed (its first key loads the dictionaries and,
// with it, the model), then every other one timed, each into a fresh
// composition with a user's pause after it.
void type_host_clauses(const TkxHostKeyOptions& options, const std::vector<TkxConversionClause>& clauses,
                       const std::vector<TkxEngineClauseKeys>& engine_clauses, const TkxChildProcess& host,
                       TkxHostKeyRun& run) {
  TkxConsoleIpcClient client(k_bench_host_request_timeout_ms);
  TkxConsoleSession session(client, u16(new_guid_string()));
  session.activate();
  // Before each clause, as the engine benchmark does: no user data, empty
  // caches. Untimed.
  const auto start_clause = [&] {
    if (options.clear_each_clause && !client.clear_user_dictionary(session.session_id())) ++run.failures;
  };
  {
    TkxConsoleLineResult warm;
    start_clause();
    for (char16_t c : clauses.front().typed) {
      TkxConsoleKey key;
      if (console_key_for_char(c, key)) session.send_key(key, warm);
    }
    session.reset(false, warm);
    std::this_thread::sleep_for(std::chrono::milliseconds(k_key_bench_upgrade_pause_ms));
  }

  run.cpu_before = thread_cpu_of(host.pid());
  const auto run_start = TkxSteadyClock::now();
  // The first clause is the untimed one above.
  const auto interval = std::chrono::milliseconds(options.key_interval_ms);
  for (std::size_t n = 1; n < clauses.size(); ++n) {
    const std::u16string& keys = clauses[n].typed;
    start_clause();
    std::string last_top;
    auto next_key = TkxSteadyClock::now();
    for (std::size_t k = 0; k < keys.size(); ++k) {
      TkxConsoleKey key;
      if (!console_key_for_char(keys[k], key)) continue;
      std::this_thread::sleep_until(next_key);
      next_key = TkxSteadyClock::now() + interval;
      // The page may be finished until the next key comes.
      const std::int32_t wait_ms =
          options.key_interval_ms > 0
              ? static_cast<std::int32_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(next_key - TkxSteadyClock::now()).count())
              : k_key_bench_final_page_wait_ms;
      if (!time_one_key(client, session, key, n, k, engine_clauses, wait_ms, run, last_top)) ++run.failures;
    }
    if (options.key_interval_ms > 0) {
      // Space as a user presses it after the last key: what it commits.
      std::this_thread::sleep_until(next_key);
      TkxConsoleKey space;
      TkxConsoleLineResult committed;
      if (console_key_for_char(u' ', space) && session.send_key(space, committed)) {
        ++run.space_scored;
        if (committed.committed == clauses[n].expected) ++run.space_top1;
      } else {
        ++run.failures;
      }
    }
    if (!engine_clauses.empty()) {
      ++run.compared_tops;
      if (last_top == engine_clauses[n].top) ++run.same_top;
    }
    TkxConsoleLineResult reset;
    if (!session.reset(false, reset)) ++run.failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(options.pause_ms));
    if ((n + 1) % 100 == 0) std::cerr << (n + 1) << " of " << clauses.size() << " clauses\n";
  }
  run.run_seconds = static_cast<double>(us_since(run_start)) / 1e6;
  run.cpu_after = thread_cpu_of(host.pid());
  session.release();
}

// What the host's threads spent while the client typed (threads that ended
// meanwhile are not counted).
void print_host_thread_cpu(const TkxHostKeyRun& run) {
  std::vector<std::pair<double, std::string>> spent;
  double host_seconds = 0;
  for (const auto& [thread, seconds] : thread_seconds_between(run.cpu_before, run.cpu_after)) {
    host_seconds += seconds;
    if (seconds > 0) spent.emplace_back(seconds, thread.tid + " " + thread.name);
  }
  std::sort(spent.begin(), spent.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  long double key_seconds = 0;
  for (std::int64_t v : run.totals) key_seconds += static_cast<long double>(v) / 1e6;
  const double run_seconds = run.run_seconds;
  std::printf(
      "\nhost CPU while typing: %.1f s over %.1f s of typing and pauses (%.0f%% of one core; the keys' round trips "
      "take %.1f s of it)\n",
      host_seconds, run_seconds, run_seconds > 0 ? 100.0 * host_seconds / run_seconds : 0.0,
      static_cast<double>(key_seconds));
  std::printf("threads by CPU:");
  for (std::size_t i = 0; i < spent.size() && i < 8; ++i)
    std::printf(" %s %.1f s;", spent[i].second.c_str(), spent[i].first);
  std::printf("\n");
}

void print_host_key_run(const TkxHostKeyOptions& options, std::size_t clause_count, const std::string& host_program,
                        bool with_engine_bench, const TkxHostKeyRun& run) {
  std::printf("Host key path, %zu clauses of %s (the first untimed) typed through the pipe of %s%s%s\n\n", clause_count,
              options.tsv_path.c_str(), host_program.c_str(), options.no_model ? " (without the character model)" : "",
              options.clear_each_clause ? ", the user data and caches emptied before every clause" : "");
  print_timing_header();
  print_timing_row("key to page (key and page round trips)", run.totals);
  print_timing_row("key to final page (the long model work answered)", run.finals);
  if (with_engine_bench) print_timing_row("engine benchmark, the same keys", run.engine_bench);
  print_timing_row("the engine's calls in the host (key and page read)", run.engine_calls);
  print_timing_row("of them: processor time (the thread that ran them)", run.engine_cpu);
  print_timing_row("of them: waiting for the core (less the processor time)", run.engine_waits);
  print_timing_row("what the host adds (key to page less the engine's calls)", run.host_added);
  print_timing_row("key round trip", run.round_trips);
  print_timing_row("lookup (the engine's perf line, whole ms)", run.lookups);
  print_timing_row("host and pipe (round trip less lookup)", run.rests);
  print_timing_row("page request", run.pages);
  std::printf("\n%ld keys had their page finished after them%s\n", static_cast<long>(run.deferred_pages),
              run.unfinished_pages > 0
                  ? (", " + std::to_string(run.unfinished_pages) + " of them not before the next key").c_str()
                  : "");
  if (run.space_scored > 0)
    std::printf(
        "keys every %d ms, Space %d ms after the last: it committed the clause in %ld of %ld clauses (%.1f%%)\n",
        options.key_interval_ms, options.key_interval_ms, static_cast<long>(run.space_top1),
        static_cast<long>(run.space_scored), 100.0 * static_cast<double>(run.space_top1) / run.space_scored);
  if (run.compared_tops > 0)
    std::printf("\n%ld of %ld clauses end on the engine benchmark's first candidate\n", static_cast<long>(run.same_top),
                static_cast<long>(run.compared_tops));
  if (run.failures > 0) std::printf("\n%ld requests failed\n", static_cast<long>(run.failures));
  print_host_thread_cpu(run);
}

int run(const TkxHostKeyOptions& options) {
  std::vector<TkxConversionClause> clauses;
  std::vector<TkxEngineClauseKeys> engine_clauses;
  TkxHostKeyRun key_run;
  if (!read_host_key_inputs(options, clauses, engine_clauses) ||
      !open_per_key_file(options.per_key_path, k_host_per_key_header, key_run.per_key))
    return 1;

  TkxHostProfile profile;
  if (!options.user_dict_path.empty()) {
    std::error_code failed;
    fs::copy_file(options.user_dict_path, profile.data_dir() / "user_dict.db", failed);
    if (failed) {
      std::cerr << "cannot copy " << options.user_dict_path << ": " << failed.message() << "\n";
      return 1;
    }
  }
  std::string host_program;
  std::unique_ptr<TkxChildProcess> host = start_key_bench_host(profile, options, host_program);
  if (!host) return 1;
  type_host_clauses(options, clauses, engine_clauses, *host, key_run);
  print_host_key_run(options, clauses.size(), host_program, !engine_clauses.empty(), key_run);
  stop_bench_host(*host, k_key_bench_host_timeout_ms);
  return key_run.failures > 0 ? 1 : 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::bench_main(argc, argv, "kx_host_key_bench", kx::k_usage, kx::parse_args, kx::run);
}
