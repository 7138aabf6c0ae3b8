// Keys on a large user dictionary: types the clauses of a clause file into
// one engine twice, first on the empty private profile, then after a word
// list (tools/bench/make_user_words.py makes one of 200,000 words from the
// base dictionary) was imported into that profile's user dictionary, and
// prints the conversion and key-time tables of both runs and how long the
// import took. Nothing is selected or committed, so the typing changes
// neither profile.
//
//   kx_user_dict_bench --user-words words.txt clauses.tsv [conversion options]
//
// The import goes through the engine's dictionary provider in batches of
// --import-batch entries (default 2000), as the host imports.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/kx_types.h"
#include "common/kx_user_word_import.h"
#include "conversion/kx_bench_session.h"
#include "conversion/kx_conversion_metrics.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_intf.h"
#include "platform/kx_process_stats.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

// The options of this program that the conversion benchmark's parser does
// not know; taken out of the arguments before it sees them.
std::string g_user_words_path;
std::size_t g_import_batch = 2000;

// Types every clause once; the summary of the run.
TkxConversionSummary type_clauses(TkxBenchSession& session, const TkxConversionBenchOptions& options,
                                  const std::vector<TkxConversionClause>& clauses, double& run_ms) {
  TkxEngine& engine = session.engine();
  TkxConversionSummary summary;
  const auto start = TkxSteadyClock::now();
  for (const TkxConversionClause& clause : clauses) {
    engine.reset(false);
    engine.end_document();
    const std::u16string& keys = clause_keys(options, clause);
    TkxClauseOutcome outcome;
    outcome.expected = clause.expected;
    for (char16_t c : keys) {
      const auto key_start = TkxSteadyClock::now();
      session.drive_key(c, outcome.top_texts);
      outcome.key_latencies_us.push_back(
          std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - key_start).count());
    }
    summary.add(outcome);
  }
  engine.reset(false);
  run_ms = ms_since(start);
  return summary;
}

bool import_words(TkxEngine& engine, const std::string& path, std::int32_t& entries, std::int32_t& imported,
                  double& import_ms, double& slowest_batch_ms) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int32_t> bad_lines;
  const std::u16string text = decode_user_words_bytes(bytes, bad_lines);
  std::vector<TkxUserWordImportEntry> list;
  std::int32_t invalid = 0;
  if (!parse_user_words(text, list, invalid)) {
    std::cerr << path << " holds no user words\n";
    return false;
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const TkxUserWordImportEntry& a, const TkxUserWordImportEntry& b) { return a.count < b.count; });
  entries = static_cast<std::int32_t>(list.size());
  imported = 0;
  slowest_batch_ms = 0;
  const auto start = TkxSteadyClock::now();
  for (std::size_t at = 0; at < list.size(); at += g_import_batch) {
    const std::vector<TkxUserWordImportEntry> batch(
        list.begin() + static_cast<std::ptrdiff_t>(at),
        list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), at + g_import_batch)));
    const auto batch_start = TkxSteadyClock::now();
    std::unique_ptr<TkxDictionaryProvider> provider = engine.detach_dictionary_provider();
    std::int32_t batch_imported = 0;
    const bool ok = provider && provider->import_user_choices(batch, batch_imported);
    engine.set_dictionary_provider(std::move(provider));
    slowest_batch_ms = std::max(slowest_batch_ms, ms_since(batch_start));
    if (!ok) {
      std::cerr << "the import failed at entry " << at << "\n";
      return false;
    }
    imported += batch_imported;
  }
  engine.notify_user_dictionary_cleared();
  import_ms = ms_since(start);
  return true;
}

int run(const TkxConversionBenchOptions& options) {
  if (g_user_words_path.empty()) {
    std::cerr << "--user-words FILE is needed\n";
    return 2;
  }
  std::vector<TkxConversionClause> clauses;
  if (!read_bench_clauses(options, clauses)) return 1;
  std::string error;
  TkxBenchSession session;
  if (!open_bench_session(session, options)) return 1;
  std::string model_status = "without the character model";
  if (options.char_lm && !session.attach_char_lm(error, model_status, options.lm_threads)) {
    std::cerr << error << "\n";
    return 1;
  }
  TkxConversionRunFigures figures;
  figures.load_ms = session.load_ms();
  session.engine().clear_user_dictionary();

  const TkxConversionSummary small = type_clauses(session, options, clauses, figures.run_ms);
  figures.peak_rss_kb = peak_resident_set_kb();
  std::cout << "Keys on the empty profile: " << clauses.size() << " clauses of " << options.tsv_path
            << ", search budget " << bench_budget_name(options.budget) << ", " << model_status << "\n\n"
            << format_summary_table(small, figures) << "\n";

  std::int32_t entries = 0, imported = 0;
  double import_ms = 0, slowest_batch_ms = 0;
  if (!import_words(session.engine(), g_user_words_path, entries, imported, import_ms, slowest_batch_ms)) return 1;
  std::cout << "Imported " << imported << " of " << entries << " words from " << g_user_words_path << " in "
            << static_cast<std::int64_t>(import_ms) << " ms, batches of " << g_import_batch
            << " entries, the slowest " << static_cast<std::int64_t>(slowest_batch_ms) << " ms\n\n";

  const TkxConversionSummary large = type_clauses(session, options, clauses, figures.run_ms);
  figures.peak_rss_kb = peak_resident_set_kb();
  std::cout << "Keys on the profile with " << imported << " imported words\n\n" << format_summary_table(large, figures);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  std::vector<char*> kept;
  kept.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--user-words" || arg == "--import-batch") && i + 1 < argc) {
      if (arg == "--user-words") {
        kx::g_user_words_path = argv[++i];
      } else {
        const long n = std::strtol(argv[++i], nullptr, 10);
        if (n < 1) {
          std::cerr << "--import-batch needs a whole number of at least 1\n";
          return 2;
        }
        kx::g_import_batch = static_cast<std::size_t>(n);
      }
      continue;
    }
    kept.push_back(argv[i]);
  }
  const std::string usage = "usage: kx_user_dict_bench --user-words FILE [--import-batch N] " +
                            kx::conversion_bench_usage().substr(std::string("usage: kx_conversion_bench ").size());
  return kx::conversion_bench_main(static_cast<int>(kept.size()), kept.data(), "kx_user_dict_bench", usage, kx::run);
}
