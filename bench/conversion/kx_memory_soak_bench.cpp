// Memory soak: types the clauses of a clause file, over and over, through
// one engine for a set time, the way a long typing session reaches the host
// (the composition is reset between clauses, nothing is committed, the user
// dictionary and the store's caches live on), and prints the resident set
// every few seconds, so a cache that keeps growing shows. With --sessions N
// it then opens N more engines, as the host does for further client
// sessions, types the first clauses into each and prints what one costs.
//
//   kx_memory_soak_bench FILE.tsv [--dict dict_sc.db] [--minutes M] [--every S] [--sessions N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversion/kx_bench_session.h"
#include "conversion/kx_bench_args.h"
#include "conversion/kx_conversion_metrics.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "engine/core/kx_engine_state.h"
#include "host/kx_engine_host_app.h"
#include "platform/kx_heap_memory.h"
#include "platform/kx_process_stats.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

constexpr std::size_t k_session_warm_clauses = 40;

struct TkxSoakOptions {
  std::string tsv_path;
  std::string dictionary_path;
  double minutes = 5;
  double every_seconds = 10;
  int sessions = 0;
};

const char* k_usage =
    "usage: kx_memory_soak_bench FILE.tsv [--dict dict_sc.db] [--minutes M] [--every S] [--sessions N]\n";

bool parse_args(int argc, char** argv, TkxSoakOptions& options) {
  const std::vector<TkxBenchOption> known = {
      bench_text("--dict", options.dictionary_path), bench_double("--minutes", options.minutes),
      bench_double("--every", options.every_seconds), bench_int("--sessions", options.sessions)};
  return parse_bench_args(argc, argv, known, options.tsv_path) && !options.tsv_path.empty() && options.minutes > 0 &&
         options.every_seconds > 0 && options.sessions >= 0;
}

// The store's caches bounded in bytes, in MB, and their entries.
struct TkxBoundedCaches {
  double mb = 0;
  std::size_t entries = 0;
};

TkxBoundedCaches bounded_caches(TkxBenchSession& session) {
  TkxBoundedCaches total;
  auto* sqlite = dynamic_cast<TkxSqliteDictionary*>(engine_state(session.engine()).dictionary.m_dictionary.get());
  if (sqlite == nullptr) return total;
  const TkxSqliteStore& s = sqlite->store();
  const auto add = [&](const auto& cache) {
    total.mb += static_cast<double>(cache.bytes()) / (1024.0 * 1024.0);
    total.entries += cache.size();
  };
  add(s.m_main_lookup.m_lookup_result_cache);
  add(s.m_main_lookup.m_base_scan_cache);
  add(s.m_exact_lookup.m_exact_lookup_result_cache);
  add(s.m_exact_lookup.m_exact_component_lookup_cache);
  add(s.m_fuzzy.m_fuzzy_lookup_result_cache);
  add(s.m_entry_tests.m_alignment_cache);
  add(s.m_popularity.m_contains_popularity_cache);
  add(s.m_popularity.m_prefix_popularity_cache);
  add(s.m_char_lm.m_compound_tail_support_cache);
  add(s.m_paths.m_exact_pair_path_evidence_cache);
  return total;
}

// Entries of every registered store cache, by name.
using TkxCacheSizes = std::map<std::u16string, std::size_t>;

TkxCacheSizes store_cache_sizes(TkxBenchSession& session, bool bytes = false) {
  TkxCacheSizes sizes;
  auto* sqlite = dynamic_cast<TkxSqliteDictionary*>(engine_state(session.engine()).dictionary.m_dictionary.get());
  if (sqlite == nullptr) return sizes;
  for (const TkxStoreCacheRegistry::TkxEntry& entry : sqlite->store().m_registries.m_caches.entries()) {
    const auto& count = bytes ? entry.bytes : entry.size;
    if (count) sizes[std::u16string(entry.name)] = count();
  }
  return sizes;
}

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// What SQLite holds for the engine's two connections: page cache, schemas
// and prepared statements, in MB (-1: not open or not told).
void print_sqlite_memory(const char* engine, TkxBenchSession& session) {
  auto* sqlite = dynamic_cast<TkxSqliteDictionary*>(engine_state(session.engine()).dictionary.m_dictionary.get());
  if (sqlite == nullptr) return;
  const TkxSqliteStore& s = sqlite->store();
  const auto row = [engine](const char* name, TkxSqliteConnection* connection) {
    if (connection == nullptr) return;
    const TkxSqliteConnection::TkxMemoryUse use = connection->memory_use();
    const auto in_mb = [](std::int64_t bytes) { return bytes < 0 ? -1.0 : static_cast<double>(bytes) / (1 << 20); };
    std::printf("| %s | %s | %.2f | %.2f | %.2f |\n", engine, name, in_mb(use.page_cache), in_mb(use.schema),
                in_mb(use.statements));
  };
  row("base", s.m_base_connection.get());
  row("user", s.m_user_connection.get());
}

// The store caches holding entries at the end, most entries first, with
// their entries after the first report, at half time and at the end, and
// what they hold at the end (an estimate; the tables shared by the stores
// on one base file count in full for each): a cache that keeps growing over
// the second half shows here.
void print_cache_growth(const TkxCacheSizes& first, const TkxCacheSizes& half, const TkxCacheSizes& last,
                        const TkxCacheSizes& last_bytes) {
  std::vector<std::pair<std::size_t, std::u16string>> order;
  for (const auto& [name, n] : last)
    if (n > 0) order.emplace_back(n, name);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const auto at = [](const TkxCacheSizes& sizes, const std::u16string& name) {
    auto it = sizes.find(name);
    return it == sizes.end() ? std::size_t{0} : it->second;
  };
  std::printf(
      "\n| store cache | entries, first report | at half time | at the end | second half | MB at the end |\n"
      "|---|---:|---:|---:|---:|---:|\n");
  double total_mb = 0;
  for (const auto& [n, name] : order) {
    const double cache_mb = static_cast<double>(at(last_bytes, name)) / (1024.0 * 1024.0);
    total_mb += cache_mb;
    std::printf("| %s | %zu | %zu | %zu | %+ld | %.2f |\n", narrow(name).c_str(), at(first, name), at(half, name), n,
                static_cast<long>(n) - static_cast<long>(at(half, name)), cache_mb);
  }
  std::printf("| **all** | | | | | %.2f |\n", total_mb);
}

void type_clause(TkxBenchSession& session, const TkxConversionClause& clause, std::vector<std::u16string>& top,
                 std::int64_t& keys) {
  session.engine().reset(false);
  for (const char16_t c : clause.typed) {
    session.drive_key(c, top);
    ++keys;
  }
}

int run(const TkxSoakOptions& options) {
  std::vector<TkxConversionClause> clauses;
  if (!read_clause_file_or_say(options.tsv_path, clauses)) return 1;
  if (clauses.empty()) {
    std::cerr << options.tsv_path << ": no clauses\n";
    return 1;
  }
  const std::int64_t before_open_kb = current_resident_set_kb();
  auto session = std::make_unique<TkxBenchSession>();
  std::string error;
  if (!session->open(options.dictionary_path, sbm_deterministic, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  const std::int64_t opened_kb = current_resident_set_kb();
  std::printf("Memory soak, %zu clauses of %s typed in a loop for %.1f min through one engine\n\n", clauses.size(),
              options.tsv_path.c_str(), options.minutes);
  std::printf("resident before the engine %.1f MB, after opening it %.1f MB\n\n", kb_to_mb(before_open_kb),
              kb_to_mb(opened_kb));
  std::printf(
      "| s | clauses | keys | resident MB | private MB | anonymous MB | peak MB | lookup caches MB | their entries |\n"
      "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");

  const auto start = TkxSteadyClock::now();
  std::vector<std::u16string> top;
  std::int64_t keys = 0;
  std::size_t typed = 0;
  double next_report = options.every_seconds;
  std::vector<std::pair<double, std::int64_t>> samples;
  std::vector<TkxCacheSizes> cache_samples;
  const double end = options.minutes * 60;
  while (seconds_since(start) < end) {
    type_clause(*session, clauses[typed % clauses.size()], top, keys);
    ++typed;
    if (seconds_since(start) >= next_report) {
      const std::int64_t now_kb = current_resident_set_kb();
      const TkxResidentParts parts = current_resident_parts();
      samples.emplace_back(seconds_since(start), now_kb);
      cache_samples.push_back(store_cache_sizes(*session));
      const TkxBoundedCaches caches = bounded_caches(*session);
      std::printf("| %.0f | %zu | %ld | %.1f | %.1f | %.1f | %.1f | %.1f | %zu |\n", seconds_since(start), typed,
                  static_cast<long>(keys), kb_to_mb(now_kb), kb_to_mb(parts.private_kb), kb_to_mb(parts.anonymous_kb),
                  kb_to_mb(peak_resident_set_kb()), caches.mb, caches.entries);
      std::fflush(stdout);
      next_report += options.every_seconds;
    }
  }
  session->engine().reset(false);
  if (samples.size() >= 2) {
    const auto half = std::find_if(samples.begin(), samples.end(),
                                   [&](const auto& s) { return s.first >= samples.back().first / 2; });
    std::printf("\nresident at %.0f s %.1f MB, at the end %.1f MB: %+.1f MB over the second half; peak %.1f MB\n",
                half->first, kb_to_mb(half->second), kb_to_mb(samples.back().second),
                kb_to_mb(samples.back().second - half->second), kb_to_mb(peak_resident_set_kb()));
    print_cache_growth(cache_samples.front(), cache_samples[static_cast<std::size_t>(half - samples.begin())],
                       cache_samples.back(), store_cache_sizes(*session, true));
  }
  std::printf("\n| engine | connection | page cache MB | schemas MB | statements MB |\n|---|---|---:|---:|---:|\n");
  print_sqlite_memory("the soak's", *session);

  if (options.sessions > 0) {
    const std::int64_t one_kb = current_resident_set_kb();
    const TkxResidentParts one = current_resident_parts();
    std::vector<std::unique_ptr<TkxBenchSession>> more;
    for (int i = 0; i < options.sessions; ++i) {
      more.push_back(std::make_unique<TkxBenchSession>());
      if (!more.back()->open(options.dictionary_path, sbm_deterministic, error)) {
        std::cerr << error << "\n";
        return 1;
      }
      for (std::size_t n = 0; n < std::min(k_session_warm_clauses, clauses.size()); ++n)
        type_clause(*more.back(), clauses[n], top, keys);
    }
    for (std::size_t i = 0; i < more.size(); ++i)
      print_sqlite_memory(("further " + std::to_string(i + 1)).c_str(), *more[i]);
    const std::int64_t all_kb = current_resident_set_kb();
    const TkxResidentParts all = current_resident_parts();
    std::printf(
        "\n%d more engines, each typing %zu clauses: resident %.1f MB -> %.1f MB, %.1f MB per engine; "
        "private %.1f MB -> %.1f MB, %.1f MB per engine; anonymous %.1f MB -> %.1f MB, %.1f MB per engine\n",
        options.sessions, std::min(k_session_warm_clauses, clauses.size()), kb_to_mb(one_kb), kb_to_mb(all_kb),
        kb_to_mb(all_kb - one_kb) / options.sessions, kb_to_mb(one.private_kb), kb_to_mb(all.private_kb),
        kb_to_mb(all.private_kb - one.private_kb) / options.sessions, kb_to_mb(one.anonymous_kb),
        kb_to_mb(all.anonymous_kb), kb_to_mb(all.anonymous_kb - one.anonymous_kb) / options.sessions);
  }
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  // The engine runs on the heap the host program gives it.
  kx::limit_heap_arenas(kx::kx_host_heap_arenas);
  return kx::bench_main(argc, argv, "kx_memory_soak_bench", kx::k_usage, kx::parse_args, kx::run);
}
