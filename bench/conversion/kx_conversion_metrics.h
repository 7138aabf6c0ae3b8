#pragma once
// The pure parts of the conversion benchmark: reading the clause file,
// scoring what the engine showed against the expected text, and writing the
// summary table and the per-clause lines. Nothing here touches an engine.
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One clause of the benchmark file: letters as typed, the same with
// apostrophes between the syllables, the expected text and where it came from.
struct TkxConversionClause {
  std::u16string typed;
  std::u16string syllables;
  std::u16string expected;
  std::u16string source;
  std::int32_t line = 0;  // 1-based line in the file
};

// Reads a tab-separated clause file (UTF-8): lines beginning with '#' and
// blank lines are skipped, a trailing CR is dropped. Every other line needs
// the columns typed, syllables and expected (source is optional), with typed
// and expected not empty and typed and syllables made of ASCII letters and
// apostrophes only. On the first bad line: false, and error names the line.
bool parse_conversion_tsv(std::string_view text, std::vector<TkxConversionClause>& clauses, std::string& error);
// Reads a clause file and parses it as above; false with error set.
bool read_clause_file(const std::string& path, std::vector<TkxConversionClause>& clauses, std::string& error);
// Reads a clause file as above; false, having said why on standard error.
bool read_clause_file_or_say(const std::string& path, std::vector<TkxConversionClause>& clauses);
// Opens an output file of a benchmark afresh; true without one (an empty
// path), false, having said so on standard error, when it cannot be written.
bool open_bench_output(const std::string& path, std::ofstream& out);

// The benchmarks' own measures: time on the steady clock since start, and a
// size in kilobytes as megabytes.
double ms_since(std::chrono::steady_clock::time_point start);
double seconds_since(std::chrono::steady_clock::time_point start);
constexpr double kb_to_mb(std::int64_t kb) { return static_cast<double>(kb) / 1024.0; }

// Characters of a UTF-16 text: a surrogate pair counts once.
std::int32_t char_count(std::u16string_view text);
// Levenshtein distance over characters (a surrogate pair is one character).
std::int32_t char_edit_distance(std::u16string_view a, std::u16string_view b);
// The nearest-rank percentile: the smallest value with at least percent% of
// the values at or below it. 0 for no values.
std::int64_t percentile(std::vector<std::int64_t> values, double percent);

inline constexpr int kx_length_bucket_count = 4;
// The bucket of an expected text of chars characters: 0 for 2-4, 1 for 5-8,
// 2 for 9-14, 3 for 15-24, -1 outside them.
int length_bucket(std::int32_t chars);
// "2-4", "5-8", "9-14", "15-24".
const char* length_bucket_label(int bucket);

// What one clause gave: the first five texts after the last key and the time
// of every key in microseconds. Where the engine showed a first page at once
// and finished it when its models answered: the time of every key to its
// final page, and the first five texts of the last key's first page.
struct TkxClauseOutcome {
  std::u16string expected;
  std::vector<std::u16string> top_texts;
  std::vector<std::int64_t> key_latencies_us;
  std::vector<std::int64_t> final_latencies_us{};
  std::vector<std::u16string> first_top_texts{};
};

// 1-5 where expected is among the first five texts, else 0.
int rank_of_expected(const TkxClauseOutcome& outcome);

struct TkxConversionTally {
  std::int32_t clauses = 0;
  std::int32_t top1 = 0;
  std::int32_t top5 = 0;
  std::int32_t first_top1 = 0;         // the expected text first on the last key's first page
  std::int64_t edit_distance_sum = 0;  // first text against expected
  std::int64_t length_sum = 0;         // characters of expected
  std::vector<std::int64_t> key_latencies_us;
  std::vector<std::int64_t> final_latencies_us;

  void add(const TkxClauseOutcome& outcome);
  // 1 - edit_distance_sum / length_sum; below 0 when the texts shown are
  // longer than right (typed letters standing in for a clause); 0 with no
  // clauses.
  double char_accuracy() const;
};

// The tally of every clause and of each length bucket.
struct TkxConversionSummary {
  TkxConversionTally overall;
  std::array<TkxConversionTally, kx_length_bucket_count> buckets;

  void add(const TkxClauseOutcome& outcome);
};

// Figures of the whole run.
struct TkxConversionRunFigures {
  double load_ms = 0;  // opening the engine on the dictionaries
  double run_ms = 0;   // typing every clause
  std::int64_t peak_rss_kb = 0;
};

// The Markdown tables: one row overall and one per bucket (clauses, top-1,
// top-5, character accuracy, key latency p50/p95/p99/max in milliseconds),
// then the run's load time, run time, key count and peak resident set.
std::string format_summary_table(const TkxConversionSummary& summary, const TkxConversionRunFigures& figures);
// The first page against the final one, where the engine finished its pages
// after their keys: one row overall and one per bucket (clauses, top-1 of the
// last key's first page, top-1 of its final page, the keys' time to the first
// and to the final page at p50/p95/p99 in milliseconds).
std::string format_page_table(const TkxConversionSummary& summary);

// The per-clause file: a first line naming this engine, one line per clause
// (expected, first text, rank, latencies in microseconds joined by commas,
// the five texts joined by '|'; where the engine finished pages after their
// keys, then the times to the final page and the first text of the last
// key's first page) and a last line with the run's figures. Tabs and line
// breaks inside texts become spaces so every clause stays one line of five
// (or seven) columns. Every line ends with '\n'.
std::string format_per_clause_header();
std::string format_per_clause_line(const TkxClauseOutcome& outcome);
std::string format_per_clause_meta(std::int32_t clauses, const TkxConversionRunFigures& figures);

// How the engine's long searches are budgeted while the benchmark types:
// deterministic counts work alone, so the figures repeat from run to run and
// machine to machine; production and wall-clock cut searches on the clock
// as the host does.
enum class TkxBenchBudget : std::uint8_t { deterministic, production, wall_clock };
// "deterministic", "production", "wall-clock".
const char* bench_budget_name(TkxBenchBudget budget);

struct TkxConversionBenchOptions {
  std::string tsv_path;
  std::int32_t limit = 0;  // 0: every clause
  bool apostrophes = false;
  std::string per_clause_path;
  std::string dictionary_path;  // empty: the base dictionary beside the program
  TkxBenchBudget budget = TkxBenchBudget::deterministic;
  std::string trace_models_dir;  // empty: no model trace
  bool trace_last_key_only = false;
  bool char_lm = true;  // --no-char-lm: type without the character model
  // --context-runs N: the clauses come in runs of N of one document; each
  // after the first of its run is typed with the one before it as left
  // context. 0: every clause without context.
  std::int32_t context_runs = 0;
  // --commit-in-order: the clauses of a run (the whole file without
  // --context-runs) are typed into one session, each committed as the user
  // would before the next is typed: picked from the page when it is there,
  // else written by hand, then a comma. The engine keeps what it committed
  // and learned; the application reports the run's text as the text before
  // the caret.
  bool commit_in_order = false;
  // --lm-threads N: the model's intra-operator threads; 0: the host's own
  // choice (default_lm_threads).
  std::int32_t lm_threads = 0;
  // --lm-calls FILE: one line per model call (see kx_lm_call_log.h).
  std::string lm_calls_path;
  // --cpu-time: each key is timed by the processor time of the process
  // instead of the wall clock.
  bool cpu_time = false;
  // --page-models-on-key: the page's long model steps run on the key's path,
  // as before the engine finished pages after their keys.
  bool page_models_on_key = false;
  // --key-interval-ms N: the keys come every N ms and Space N ms after the
  // last one; a page is finished only where its models answered before the
  // next key (before Space and its wait for the last key), and the figures
  // are of what Space commits. 0: every page is finished before the next key.
  std::int32_t key_interval_ms = 0;
  // --space-wait-ms N: how long Space waits for the last key's page to be
  // finished; -1: as long as the host waits.
  std::int32_t space_wait_ms = -1;
  bool help = false;
};

// Arguments after the program name: FILE.tsv, --limit N (N >= 1),
// --apostrophes, --per-clause FILE, --dict FILE, --budget MODE, --trace-models DIR,
// --trace-last-key (only with --trace-models), --no-char-lm, --context-runs N (N >= 2), --commit-in-order,
// --lm-threads N (N >= 1), --lm-calls FILE (neither with --no-char-lm), --cpu-time, --page-models-on-key,
// --key-interval-ms N (N >= 1), --space-wait-ms N (N >= 0; both only without --page-models-on-key), --help. False with error set
// on an unknown option, a missing or bad value, or no (or a second) FILE.
bool parse_conversion_bench_args(const std::vector<std::string>& args, TkxConversionBenchOptions& options,
                                 std::string& error);
std::string conversion_bench_usage();

// The keys the clause is typed with: under --apostrophes its syllables with
// their apostrophes when the file gives them, else the letters as typed.
const std::u16string& clause_keys(const TkxConversionBenchOptions& options, const TkxConversionClause& clause);

}  // namespace kx
