// The engine's debug summaries, key by key, for comparing two builds: types a
// clause file like the conversion benchmark (a reset engine and an empty user
// dictionary for every clause) with debug mode on and the lookup clock held
// still, and prints for every key the keys typed so far, the lookup's debug
// and timing strings and the first page's texts and comments. The clock that
// lookups time themselves with stands still, so every stage time and perf
// figure reads 0; what the engine times with the steady clock is masked
// ("perf=[...]" and figures in "ms" become "#"; the long search's microsecond
// counters "lrkus_*" and "lcpus_*", which it prints only when they are not
// 0, are left out). It types without the character model unless --lm-threads
// names the model's threads (then the model beside the program is loaded as
// the conversion benchmark loads it).
//
//   kx_debug_summary_dump FILE.tsv [--dict dict_sc.db] [--limit N] [--apostrophes] [--budget MODE]
//                         [--lm-threads N]
#include <cstdio>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "conversion/kx_bench_session.h"
#include "conversion/kx_conversion_metrics.h"
#include "engine/core/kx_engine_state.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

constexpr const char* k_usage =
    "usage: kx_debug_summary_dump FILE.tsv [--dict dict_sc.db] [--limit N] [--apostrophes] [--budget MODE]\n"
    "                             [--lm-threads N]\n";

// Figures of elapsed time the fixed clock does not reach.
std::string mask_times(std::string line) {
  static const std::regex perf(R"(perf=\[[^\]]*\])");
  static const std::regex millis(R"(([0-9]+(\.[0-9]+)?)ms\b)");
  static const std::regex micros(R"( ?\b(lrkus|lcpus)_[a-z0-9_]+=[0-9]+)");
  line = std::regex_replace(line, perf, "perf=[#]");
  line = std::regex_replace(line, micros, "");
  return std::regex_replace(line, millis, "#ms");
}

int run(const TkxConversionBenchOptions& options) {
  std::vector<TkxConversionClause> clauses;
  if (!read_bench_clauses(options, clauses)) return 1;
  std::string error;

  TkxManualClock clock;
  set_current_clock(&clock);
  TkxBenchSession session;
  if (!open_bench_session(session, options)) {
    set_current_clock(nullptr);
    return 1;
  }
  std::string model_status;
  if (options.lm_threads > 0 && !session.attach_char_lm(error, model_status, options.lm_threads)) {
    std::cerr << error << "\n";
    set_current_clock(nullptr);
    return 1;
  }
  TkxEngine& engine = session.engine();
  TkxEngineConfig config = engine_state(engine).settings.m_config;
  config.debug_mode = true;
  engine.update_config(config);

  std::vector<std::u16string> top_texts;
  for (const TkxConversionClause& clause : clauses) {
    start_fresh_clause(engine);
    const std::u16string& keys = clause_keys(options, clause);
    std::u16string typed;
    for (const char16_t c : keys) {
      typed.push_back(c);
      session.drive_key(c, top_texts);
      std::string line = u8(typed) + "\t" + mask_times(u8(engine.get_lookup_debug_info()));
      const TkxCandidateList page = engine.get_candidates();
      for (std::size_t i = 0; i < page.size() && i < 5; ++i)
        line += "\t" + u8(page[i].text) + "/" + u8(page[i].comment);
      std::printf("%s\n", line.c_str());
    }
  }
  engine.reset(false);
  set_current_clock(nullptr);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::conversion_bench_main(argc, argv, "kx_debug_summary_dump", kx::k_usage, kx::run);
}
