// Conversion benchmark: types every clause of a clause file into the engine
// one key at a time, the way the engine host drives it for a candidate
// window, and scores the first five candidates after the last key against the
// expected text. Nothing is selected or committed, and every clause starts
// from a reset engine with an empty user dictionary. The user data lives in a
// private temporary folder, so the real profile is never read or written.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "common/kx_types.h"
#include "common/kx_virtual_keys.h"
#include "conversion/kx_conversion_metrics.h"
#include "conversion/kx_model_trace_files.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_records.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"
#include "platform/kx_process_stats.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

double ms_since(TkxSteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TkxSteadyClock::now() - start).count();
}

// A fresh folder for the profile (user dictionary, logs, settings), removed
// with everything in it at the end.
class TkxPrivateProfile {
 public:
  TkxPrivateProfile() {
    m_folder = std::filesystem::temp_directory_path() / ("kx_conversion_bench_" + new_guid_string());
    std::filesystem::create_directories(m_folder);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  }
  ~TkxPrivateProfile() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TkxPrivateProfile(const TkxPrivateProfile&) = delete;
  TkxPrivateProfile& operator=(const TkxPrivateProfile&) = delete;
  std::string path() const { return m_folder.string(); }

 private:
  std::filesystem::path m_folder;
};

// The process environment with the local application data folder moved into
// the private profile.
class TkxProfileEnvironment final : public IkxEnvironment {
 public:
  explicit TkxProfileEnvironment(std::string local_app_data) : m_local_app_data(std::move(local_app_data)) {}
  std::optional<std::string> get(const std::string& name) const override {
    if (name == "LOCALAPPDATA") return m_local_app_data;
    return system_environment().get(name);
  }

 private:
  std::string m_local_app_data;
};

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

std::uint16_t key_code_of(char16_t c, TkxKeyState& state) {
  state = TkxKeyState{};
  if (c == u'\'') return VK_OEM_7;
  if (c >= u'A' && c <= u'Z') {
    state.shift_down = true;
    return static_cast<std::uint16_t>(VK_A + (c - u'A'));
  }
  return static_cast<std::uint16_t>(VK_A + (c - u'a'));
}

// One keystroke as the host handles it; answers whether the engine committed.
TkxSearchBudgetMode search_budget_mode(TkxBenchBudget budget) {
  switch (budget) {
    case TkxBenchBudget::production:
      return sbm_production;
    case TkxBenchBudget::wall_clock:
      return sbm_wall_clock;
    case TkxBenchBudget::deterministic:
      break;
  }
  return sbm_deterministic;
}

bool drive_key(TkxEngine& engine, char16_t c, std::vector<std::u16string>& top_texts) {
  TkxKeyState state;
  const std::uint16_t code = key_code_of(c, state);
  engine.reload_dictionary_if_needed();
  if (!engine.process_key(code, state)) return false;
  std::u16string committed;
  const bool commit = engine.commit_text(committed);
  const TkxCandidateList candidates = engine.get_candidates();
  engine.get_one_key_completion();
  engine.get_display_text();
  top_texts.clear();
  for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) top_texts.push_back(candidates[i].text);
  return commit;
}

int run(const TkxConversionBenchOptions& options) {
  std::string text;
  if (!read_file(options.tsv_path, text)) {
    std::cerr << "cannot read " << options.tsv_path << "\n";
    return 1;
  }
  std::vector<TkxConversionClause> clauses;
  std::string error;
  if (!parse_conversion_tsv(text, clauses, error)) {
    std::cerr << options.tsv_path << ": " << error << "\n";
    return 1;
  }
  if (options.limit > 0 && clauses.size() > static_cast<std::size_t>(options.limit))
    clauses.resize(static_cast<std::size_t>(options.limit));

  std::ofstream per_clause;
  if (!options.per_clause_path.empty()) {
    per_clause.open(options.per_clause_path, std::ios::binary | std::ios::trunc);
    if (!per_clause) {
      std::cerr << "cannot write " << options.per_clause_path << "\n";
      return 1;
    }
  }

  TkxPrivateProfile profile;
  TkxProfileEnvironment environment(profile.path());
  set_current_environment(&environment);
  struct TkxRestoreEnvironment {
    ~TkxRestoreEnvironment() { set_current_environment(nullptr); }
  } restore_environment;

  const std::u16string base_path =
      options.dictionary_path.empty() ? base_dictionary_path_simplified() : u16(options.dictionary_path);
  if (!file_exists(u8(base_path))) {
    std::cerr << "base dictionary not found: " << u8(base_path) << " (scripts/build-data builds it)\n";
    return 1;
  }

  TkxEngineConfig config = default_engine_config();
  config.debug_mode = false;
  config.dictionary_variant = dv_simplified;

  TkxConversionRunFigures figures;
  const auto load_start = TkxSteadyClock::now();
  auto dictionary = std::make_unique<TkxSqliteDictionary>(base_path, user_dict_path(), true);
  dictionary->set_user_dictionary_variant(config.dictionary_variant);
  dictionary->set_create_missing_base(false);
  if (!dictionary->open()) {
    std::cerr << "cannot open the dictionaries: " << u8(base_path) << "\n";
    return 1;
  }
  dictionary->set_debug_mode(config.debug_mode);
  figures.load_ms = ms_since(load_start);
  // open() also succeeds on the user file alone; with an empty user
  // dictionary only a working base answers a plain syllable, and figures
  // over a missing base would mean nothing.
  TkxCandidateList probe;
  if (!dictionary->lookup(u"ni", probe) || probe.empty()) {
    std::cerr << "the base dictionary answers nothing: " << u8(base_path) << "\n";
    return 1;
  }
  const auto engine_start = TkxSteadyClock::now();
  TkxEngine engine(candidate_pipeline(), config, false, true, std::move(dictionary));
  engine.debug_set_search_budget_policy(search_budget_mode(options.budget), 100);
  figures.load_ms += ms_since(engine_start);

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
  TkxConversionSummary summary;
  std::int32_t unexpected_commits = 0;
  const auto run_start = TkxSteadyClock::now();
  for (std::size_t n = 0; n < clauses.size(); ++n) {
    const TkxConversionClause& clause = clauses[n];
    engine.reset(false);
    engine.end_document();
    engine.clear_user_dictionary();
    const std::u16string& keys =
        options.apostrophes && !clause.syllables.empty() ? clause.syllables : clause.typed;
    TkxClauseOutcome outcome;
    outcome.expected = clause.expected;
    outcome.key_latencies_us.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const char16_t c = keys[k];
      trace.set_key(static_cast<std::int32_t>(n), static_cast<std::int32_t>(k + 1),
                    !options.trace_last_key_only || k + 1 == keys.size());
      const auto key_start = TkxSteadyClock::now();
      if (drive_key(engine, c, outcome.top_texts)) ++unexpected_commits;
      outcome.key_latencies_us.push_back(
          std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - key_start).count());
    }
    summary.add(outcome);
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
            << bench_budget_name(options.budget) << "\n\n"
            << format_summary_table(summary, figures);
  if (unexpected_commits > 0)
    std::cerr << unexpected_commits << " keys committed text although nothing was selected\n";
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kx::TkxConversionBenchOptions options;
  std::string error;
  if (!kx::parse_conversion_bench_args(args, options, error)) {
    std::cerr << error << "\n" << kx::conversion_bench_usage();
    return 2;
  }
  if (options.help) {
    std::cout << kx::conversion_bench_usage();
    return 0;
  }
  try {
    return kx::run(options);
  } catch (const std::exception& e) {
    std::cerr << "kx_conversion_bench: " << e.what() << "\n";
    return 1;
  }
}
