// Conversion benchmark: types every clause of a clause file into the engine
// one key at a time, the way the engine host drives it for a candidate
// window, and scores the first five candidates after the last key against the
// expected text. Nothing is selected or committed, and every clause starts
// from a reset engine with an empty user dictionary. The user data lives in a
// private temporary folder, so the real profile is never read or written.
#include <algorithm>
#include <chrono>
#include <functional>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/kx_types.h"
#include "conversion/kx_bench_session.h"
#include "conversion/kx_conversion_metrics.h"
#include "conversion/kx_model_trace_files.h"
#include "engine/core/kx_engine_intf.h"
#include "host/kx_engine_host.h"
#include "platform/kx_process_stats.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

// The processor time of the process (every thread) in microseconds.
std::int64_t process_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// How the keys' pages were finished after them.
struct TkxPageFinishTally {
  std::int64_t keys = 0, deferred = 0, finished = 0, questions = 0;
  std::int64_t rounds[4] = {};  // 1, 2, 3, more
  std::int32_t most_rounds = 0;
  // Finished pages whose first five texts, or whose first text, the final
  // page changed.
  std::int64_t changed_pages = 0, changed_tops = 0;

  void add(const TkxBenchSession::TkxPageFinish& finish, const std::vector<std::u16string>& first_page,
           const std::vector<std::u16string>& final_page) {
    ++keys;
    if (!finish.deferred) return;
    ++deferred;
    if (finish.finished) {
      ++finished;
      if (first_page != final_page) ++changed_pages;
      const auto top = [](const std::vector<std::u16string>& page) { return page.empty() ? u"" : page.front(); };
      if (top(first_page) != top(final_page)) ++changed_tops;
    }
    questions += finish.questions;
    ++rounds[std::min(finish.rounds, 4) - 1];
    most_rounds = std::max(most_rounds, finish.rounds);
  }
  std::string describe() const {
    char line[640];
    std::snprintf(line, sizeof line,
                  "%lld of %lld keys left model work after their first page (%lld finished; the final page changed "
                  "the first five texts of %lld, the first text of %lld); %.2f questions a page; rounds of answers "
                  "1 / 2 / 3 / more: %lld / %lld / %lld / %lld (at most %d)\n",
                  static_cast<long long>(deferred), static_cast<long long>(keys), static_cast<long long>(finished),
                  static_cast<long long>(changed_pages), static_cast<long long>(changed_tops),
                  deferred > 0 ? static_cast<double>(questions) / static_cast<double>(deferred) : 0.0,
                  static_cast<long long>(rounds[0]), static_cast<long long>(rounds[1]),
                  static_cast<long long>(rounds[2]), static_cast<long long>(rounds[3]), most_rounds);
    return line;
  }
};

// The engine's state before clause n is typed. Every clause starts fresh
// unless the clauses are committed in order, where only a run's first does.
// With runs, the application reports the text before the caret of the run's
// document: the clause before (and "，"), or everything the run committed.
void prepare_clause(const TkxConversionBenchOptions& options, const std::vector<TkxConversionClause>& clauses,
                    std::size_t n, TkxEngine& engine, std::u16string& document_text) {
  const std::size_t runs = options.context_runs > 0 ? static_cast<std::size_t>(options.context_runs)
                                                    : std::max<std::size_t>(clauses.size(), 1);
  const bool run_start = n % runs == 0;
  if (run_start) document_text.clear();
  if (!options.commit_in_order || run_start) start_fresh_clause(engine);
  if (options.context_runs <= 0 && !options.commit_in_order) return;
  // One document per run, so no context crosses from the run before.
  const std::u16string document = u"run " + u16(std::to_string(n / runs));
  if (options.commit_in_order)
    engine.set_external_left_context(document_text, document, document_text);
  else
    engine.set_external_left_context(run_start ? std::u16string() : clauses[n - 1].expected + u"，", document, u"");
}

int run(const TkxConversionBenchOptions& options) {
  std::vector<TkxConversionClause> clauses;
  if (!read_bench_clauses(options, clauses)) return 1;
  std::string error;

  std::ofstream per_clause;
  if (!open_bench_output(options.per_clause_path, per_clause)) return 1;

  TkxBenchSession session;
  TkxConversionRunFigures figures;
  if (!open_bench_session(session, options)) return 1;
  std::string model_status = "without the character model";
  if (options.char_lm && !session.attach_char_lm(error, model_status, options.lm_threads, options.lm_calls_path)) {
    std::cerr << error << "\n";
    return 1;
  }
  figures.load_ms = session.load_ms();
  TkxEngine& engine = session.engine();

  // The model trace is installed only around the typing, so the engine's
  // own start-up scores nothing into it.
  TkxModelTraceFiles trace;
  if (!options.trace_models_dir.empty()) {
    std::string trace_error;
    if (!trace.open(options.trace_models_dir, trace_error)) {
      std::cerr << trace_error << "\n";
      return 1;
    }
    set_model_trace(&trace);
  }
  struct TkxRemoveTrace {
    ~TkxRemoveTrace() { set_model_trace(nullptr); }
  } remove_trace;

  if (per_clause.is_open()) per_clause << format_per_clause_header();
  session.set_page_models_on_key(options.page_models_on_key);
  const std::int64_t space_wait_us =
      1000 * static_cast<std::int64_t>(options.space_wait_ms >= 0 ? options.space_wait_ms : kx_space_page_wait_ms);
  const std::function<std::int64_t()> clock_us = [&options, epoch = TkxSteadyClock::now()] {
    return options.cpu_time
               ? process_cpu_us()
               : std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - epoch).count();
  };
  TkxConversionSummary summary;
  TkxPageFinishTally finishes;
  std::int32_t unexpected_commits = 0;
  std::int32_t picked = 0;       // clauses committed by a pick (--commit-in-order)
  std::u16string document_text;  // what the run committed so far
  const auto run_start = TkxSteadyClock::now();
  for (std::size_t n = 0; n < clauses.size(); ++n) {
    const TkxConversionClause& clause = clauses[n];
    prepare_clause(options, clauses, n, engine, document_text);
    const std::u16string& keys = clause_keys(options, clause);
    TkxClauseOutcome outcome;
    outcome.expected = clause.expected;
    outcome.key_latencies_us.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const char16_t c = keys[k];
      trace.set_key(static_cast<std::int32_t>(n), static_cast<std::int32_t>(k + 1),
                    !options.trace_last_key_only || k + 1 == keys.size());
      session.set_call_log_key(static_cast<std::int32_t>(n), static_cast<std::int32_t>(k + 1));
      const std::int64_t key_start = clock_us();
      if (session.drive_key(c, outcome.top_texts)) ++unexpected_commits;
      outcome.key_latencies_us.push_back(clock_us() - key_start);
      outcome.first_top_texts = outcome.top_texts;
      // The next key comes after the interval; Space after it and its wait.
      const bool last = k + 1 == keys.size();
      const std::int64_t budget_us =
          options.key_interval_ms > 0
              ? 1000 * static_cast<std::int64_t>(options.key_interval_ms) + (last ? space_wait_us : 0)
              : -1;
      const TkxBenchSession::TkxPageFinish finish =
          session.finish_page(clock_us, key_start, budget_us, outcome.top_texts);
      finishes.add(finish, outcome.first_top_texts, outcome.top_texts);
      if (!options.page_models_on_key && (!finish.deferred || finish.finished))
        outcome.final_latencies_us.push_back(clock_us() - key_start);
      // The host's background choices score only into the trace, outside
      // the key's time.
      if (!options.trace_models_dir.empty()) session.run_completion_choice();
    }
    if (options.page_models_on_key) outcome.first_top_texts.clear();
    summary.add(outcome);
    if (options.commit_in_order) {
      if (session.commit_as_user(clause.expected)) ++picked;
      document_text += clause.expected + u"，";
    }
    if (per_clause.is_open()) per_clause << format_per_clause_line(outcome);
    if ((n + 1) % 250 == 0) std::cerr << (n + 1) << " of " << clauses.size() << " clauses\n";
  }
  trace.set_key(-1, 0, false);
  engine.reset(false);
  figures.run_ms = ms_since(run_start);
  set_model_trace(nullptr);
  if (!options.trace_models_dir.empty()) {
    std::string trace_error;
    if (!trace.close(trace_error)) {
      std::cerr << trace_error << "\n";
      return 1;
    }
  }
  figures.peak_rss_kb = peak_resident_set_kb();

  if (per_clause.is_open()) {
    per_clause << format_per_clause_meta(static_cast<std::int32_t>(clauses.size()), figures);
    per_clause.close();
    if (!per_clause) {
      std::cerr << "cannot write " << options.per_clause_path << "\n";
      return 1;
    }
  }

  std::cout << "Conversion of " << clauses.size() << " clauses of " << options.tsv_path << ", typing the "
            << (options.apostrophes ? "syllables" : "typed") << " column, search budget "
            << bench_budget_name(options.budget) << ", " << model_status
            << (options.cpu_time ? ", keys timed by the processor time of the process" : "") << "\n\n"
            << format_summary_table(summary, figures);
  if (options.commit_in_order)
    std::cout << "\nCommitted in order, one session a run: " << picked << " of " << clauses.size()
              << " clauses picked from the page, the others written by hand\n";
  if (!options.page_models_on_key && options.char_lm) {
    std::cout << "\nFirst and final pages: "
              << (options.key_interval_ms > 0
                      ? "keys every " + std::to_string(options.key_interval_ms) + " ms, Space " +
                            std::to_string(options.key_interval_ms) + " ms after the last waiting up to " +
                            std::to_string(space_wait_us / 1000) + " ms; final top-1 is what Space commits"
                      : std::string("every page finished before the next key"))
              << "\n\n"
              << format_page_table(summary) << "\n"
              << finishes.describe();
  }
  if (unexpected_commits > 0) std::cerr << unexpected_commits << " keys committed text although nothing was selected\n";
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::conversion_bench_main(argc, argv, "kx_conversion_bench", kx::conversion_bench_usage(), kx::run);
}
