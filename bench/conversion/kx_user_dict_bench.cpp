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
// --import-batch entries (default 2000), as the host imports. --save-user-dict
// FILE keeps the imported user dictionary; --user-dict FILE types on such a
// copy instead of importing again. Last comes the key latency of both runs
// by the key's place in its clause (p90, p99 and their ratios).
#include <algorithm>
#include <array>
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
#include "dictionary/kx_dictionary_sqlite.h"
#include "common/kx_config_paths.h"
#include "platform/kx_file_ops.h"
#include "engine/core/kx_engine_intf.h"
#include "platform/kx_process_stats.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

// The options of this program that the conversion benchmark's parser does
// not know; taken out of the arguments before it sees them.
std::string g_user_words_path;
std::size_t g_import_batch = 2000;
// A user dictionary an earlier run imported (--save-user-dict), used instead
// of importing again, and where to keep the one this run imports.
std::string g_user_dict_path;
std::string g_save_user_dict_path;

// Keys by their place in the clause: the first, second, third and fourth
// letter, and every later one.
constexpr std::size_t k_key_places = 5;
using TkxKeysByPlace = std::array<std::vector<std::int64_t>, k_key_places>;

// Types every clause once; the summary of the run.
TkxConversionSummary type_clauses(TkxBenchSession& session, const TkxConversionBenchOptions& options,
                                  const std::vector<TkxConversionClause>& clauses, double& run_ms,
                                  TkxKeysByPlace& by_place) {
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
      const std::int64_t us =
          std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - key_start).count();
      by_place[std::min(outcome.key_latencies_us.size(), k_key_places - 1)].push_back(us);
      outcome.key_latencies_us.push_back(us);
    }
    summary.add(outcome);
  }
  engine.reset(false);
  run_ms = ms_since(start);
  return summary;
}

std::string ms_text(std::int64_t us) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << static_cast<double>(us) / 1000.0;
  return out.str();
}

std::string ratio_text(std::int64_t large, std::int64_t small) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << (small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0.0);
  return out.str();
}

// p90 and p99 of both runs side by side, overall and by the key's place.
void print_key_places(const TkxKeysByPlace& empty, const TkxKeysByPlace& large) {
  std::cout << "Key latency by the key's place in its clause, empty profile against the large one\n\n"
            << "| keys | empty p90 ms | empty p99 ms | large p90 ms | large p99 ms | p90 ratio | p99 ratio |\n"
            << "|---|---:|---:|---:|---:|---:|---:|\n";
  std::vector<std::int64_t> all_empty, all_large;
  const char* names[k_key_places] = {"1st", "2nd", "3rd", "4th", "5th on"};
  for (std::size_t place = 0; place <= k_key_places; ++place) {
    const bool all = place == k_key_places;
    const std::vector<std::int64_t>& e = all ? all_empty : empty[place];
    const std::vector<std::int64_t>& l = all ? all_large : large[place];
    if (!all) {
      all_empty.insert(all_empty.end(), e.begin(), e.end());
      all_large.insert(all_large.end(), l.begin(), l.end());
    }
    const std::int64_t e90 = percentile(e, 90), e99 = percentile(e, 99);
    const std::int64_t l90 = percentile(l, 90), l99 = percentile(l, 99);
    std::cout << "| " << (all ? "all" : names[place]) << " | " << ms_text(e90) << " | " << ms_text(e99) << " | "
              << ms_text(l90) << " | " << ms_text(l99) << " | " << ratio_text(l90, e90) << " | " << ratio_text(l99, e99)
              << " |\n";
  }
  std::cout << "\n";
}

// Replaces the profile's user dictionary by a copy of path (or keeps a copy
// of it at path) with the store closed, so its log is folded in.
bool swap_user_dictionary(TkxEngine& engine, const std::string& path, bool load) {
  std::unique_ptr<TkxDictionaryProvider> provider = engine.detach_dictionary_provider();
  auto* store = dynamic_cast<TkxSqliteDictionary*>(provider.get());
  bool ok = store != nullptr;
  if (ok) {
    store->close();
    const std::string user = u8(user_dict_path());
    for (const char* suffix : {"-wal", "-shm"}) delete_file((load ? user : path) + suffix);
    ok = load ? copy_file(path, user, true) : copy_file(user, path, true);
    ok = store->open() && ok;
  }
  engine.set_dictionary_provider(std::move(provider));
  engine.notify_user_dictionary_cleared();
  if (!ok) std::cerr << "cannot " << (load ? "use " : "keep ") << path << "\n";
  return ok;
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
  if (g_user_words_path.empty() && g_user_dict_path.empty()) {
    std::cerr << "--user-words FILE or --user-dict FILE is needed\n";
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

  TkxKeysByPlace empty_places, large_places;
  const TkxConversionSummary small = type_clauses(session, options, clauses, figures.run_ms, empty_places);
  figures.peak_rss_kb = peak_resident_set_kb();
  std::cout << "Keys on the empty profile: " << clauses.size() << " clauses of " << options.tsv_path
            << ", search budget " << bench_budget_name(options.budget) << ", " << model_status << "\n\n"
            << format_summary_table(small, figures) << "\n";

  std::int32_t entries = 0, imported = 0;
  if (!g_user_dict_path.empty()) {
    if (!swap_user_dictionary(session.engine(), g_user_dict_path, true)) return 1;
    std::cout << "The user dictionary of " << g_user_dict_path << "\n\n";
  } else {
    double import_ms = 0, slowest_batch_ms = 0;
    if (!import_words(session.engine(), g_user_words_path, entries, imported, import_ms, slowest_batch_ms)) return 1;
    std::cout << "Imported " << imported << " of " << entries << " words from " << g_user_words_path << " in "
              << static_cast<std::int64_t>(import_ms) << " ms, batches of " << g_import_batch
              << " entries, the slowest " << static_cast<std::int64_t>(slowest_batch_ms) << " ms\n\n";
    if (!g_save_user_dict_path.empty() && !swap_user_dictionary(session.engine(), g_save_user_dict_path, false))
      return 1;
  }

  const TkxConversionSummary large = type_clauses(session, options, clauses, figures.run_ms, large_places);
  figures.peak_rss_kb = peak_resident_set_kb();
  std::cout << "Keys on the profile with " << imported << " imported words\n\n"
            << format_summary_table(large, figures) << "\n";
  print_key_places(empty_places, large_places);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  std::vector<char*> kept;
  kept.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--user-dict" || arg == "--save-user-dict") && i + 1 < argc) {
      (arg == "--user-dict" ? kx::g_user_dict_path : kx::g_save_user_dict_path) = argv[++i];
      continue;
    }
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
  const std::string usage =
      "usage: kx_user_dict_bench (--user-words FILE [--import-batch N] [--save-user-dict FILE] | "
      "--user-dict FILE) " +
      kx::conversion_bench_usage().substr(std::string("usage: kx_conversion_bench ").size());
  return kx::conversion_bench_main(static_cast<int>(kept.size()), kept.data(), "kx_user_dict_bench", usage, kx::run);
}
