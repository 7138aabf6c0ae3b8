// Time per key by road: types a clause file key by key like the conversion
// benchmark (a reset engine and an empty user dictionary for every clause)
// and files the time of every key under the road its lookup ended on (the
// last row of the lookup's road trace; "no lookup" for a key that ran none).
// Prints one Markdown row per road, the costliest first: keys, share of the
// time, mean, p50, p95, p99, max and the keys slower than a frame (16 ms).
//
//   kx_key_road_bench FILE.tsv [--dict dict_sc.db] [--limit N] [--apostrophes] [--budget MODE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "conversion/kx_bench_session.h"
#include "conversion/kx_conversion_metrics.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

constexpr std::int64_t k_frame_us = 16000;

struct TkxRoadTimes {
  std::vector<std::int64_t> us;
  std::int64_t total_us = 0;

  void add(std::int64_t t) {
    us.push_back(t);
    total_us += t;
  }
};

void print_row(const char* name, const TkxRoadTimes& road, std::int64_t all_us) {
  const double n = static_cast<double>(road.us.size());
  const auto slow = std::count_if(road.us.begin(), road.us.end(), [](std::int64_t t) { return t > k_frame_us; });
  std::printf("| %s | %zu | %.1f%% | %.2f | %.2f | %.2f | %.2f | %.2f | %ld |\n", name, road.us.size(),
              all_us > 0 ? 100.0 * static_cast<double>(road.total_us) / static_cast<double>(all_us) : 0.0,
              n > 0 ? static_cast<double>(road.total_us) / n / 1000.0 : 0.0, percentile(road.us, 50) / 1000.0,
              percentile(road.us, 95) / 1000.0, percentile(road.us, 99) / 1000.0, percentile(road.us, 100) / 1000.0,
              static_cast<long>(slow));
}

constexpr const char* k_usage =
    "usage: kx_key_road_bench FILE.tsv [--dict dict_sc.db] [--limit N] [--apostrophes] [--budget MODE]\n";

int run(const TkxConversionBenchOptions& options) {
  std::vector<TkxConversionClause> clauses;
  if (!read_bench_clauses(options, clauses)) return 1;
  std::string error;

  TkxBenchSession session;
  if (!open_bench_session(session, options)) return 1;
  TkxEngine& engine = session.engine();
  TkxEngineState& e = engine_state(engine);

  std::map<std::string, TkxRoadTimes> roads;
  TkxRoadTimes all;
  std::vector<std::u16string> top_texts;
  for (std::size_t n = 0; n < clauses.size(); ++n) {
    const TkxConversionClause& clause = clauses[n];
    start_fresh_clause(engine);
    const std::u16string& keys = clause_keys(options, clause);
    for (const char16_t c : keys) {
      e.last_lookup.m_last_road_trace.clear();
      const auto start = TkxSteadyClock::now();
      session.drive_key(c, top_texts);
      const std::int64_t us =
          std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - start).count();
      const std::vector<const char*>& trace = e.last_lookup.m_last_road_trace;
      roads[trace.empty() ? std::string("no lookup") : std::string(trace.back())].add(us);
      all.add(us);
    }
    if ((n + 1) % 250 == 0) std::cerr << (n + 1) << " of " << clauses.size() << " clauses\n";
  }
  engine.reset(false);

  std::vector<std::pair<std::string, const TkxRoadTimes*>> order;
  for (const auto& [name, times] : roads) order.emplace_back(name, &times);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.second->total_us != b.second->total_us ? a.second->total_us > b.second->total_us : a.first < b.first;
  });

  std::printf("Time per key by road, %zu clauses of %s, search budget %s (ms)\n\n", clauses.size(),
              options.tsv_path.c_str(), bench_budget_name(options.budget));
  std::printf("| road | keys | time | mean | p50 | p95 | p99 | max | > 16 ms |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const auto& [name, times] : order) print_row(name.c_str(), *times, all.total_us);
  print_row("all keys", all, all.total_us);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::conversion_bench_main(argc, argv, "kx_key_road_bench", kx::k_usage, kx::run);
}
