// The peer converter for the key-latency figures: types every clause of a
// clause file key by key into libime's pinyin engine (Debian's libimepinyin,
// its system dictionary sc.dict and its zh_CN language model, as the fcitx5
// pinyin input method loads them), reads the candidates after every key the
// way a candidate window does, and prints the same tables as
// kx_conversion_bench: top-1, top-5, character accuracy and the time of every
// key. Each clause starts from an empty input buffer; nothing is selected or
// learned, so every clause meets the same dictionary and model. Run it on a
// pinned core beside kx_conversion_bench on another one.
//
//   kx_libime_key_bench FILE.tsv [--limit N] [--nbest N] [--per-clause FILE]
#include <libime/core/languagemodel.h>
#include <libime/core/userlanguagemodel.h>
#include <libime/pinyin/pinyincontext.h>
#include <libime/pinyin/pinyindictionary.h>
#include <libime/pinyin/pinyinime.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "conversion/kx_bench_args.h"
#include "conversion/kx_conversion_metrics.h"
#include "platform/kx_process_stats.h"

#ifndef KX_LIBIME_DATA_DIR
#define KX_LIBIME_DATA_DIR "/usr/share/libime"
#endif

namespace kx {
namespace {

using TkxSteadyClock = std::chrono::steady_clock;

constexpr const char* k_usage =
    "usage: kx_libime_key_bench FILE.tsv [--limit N] [--nbest N] [--per-clause FILE] [--dict FILE]\n"
    "  Types every clause of FILE.tsv key by key into libime's pinyin engine (its system\n"
    "  dictionary and zh_CN language model) and prints the tables of kx_conversion_bench.\n"
    "  --nbest N         the sentences libime offers first (default 1)\n"
    "  --dict FILE       the system dictionary (default " KX_LIBIME_DATA_DIR "/sc.dict)\n";

struct TkxLibimeOptions {
  std::string tsv_path;
  int limit = 0;
  int nbest = 1;
  std::string per_clause_path;
  std::string dict_path = KX_LIBIME_DATA_DIR "/sc.dict";
  bool help = false;
};

int run(const TkxLibimeOptions& options) {
  std::vector<TkxConversionClause> clauses;
  if (!read_clause_file_or_say(options.tsv_path, clauses)) return 1;
  if (options.limit > 0 && clauses.size() > static_cast<std::size_t>(options.limit))
    clauses.resize(static_cast<std::size_t>(options.limit));
  std::ofstream per_clause;
  if (!open_bench_output(options.per_clause_path, per_clause)) return 1;
  if (per_clause.is_open()) per_clause << "#peer\tlibime\n";

  TkxConversionRunFigures figures;
  const auto load_start = TkxSteadyClock::now();
  auto model_file = libime::DefaultLanguageModelResolver::instance().languageModelFileForLanguage("zh_CN");
  if (!model_file) {
    std::cerr << "libime's zh_CN language model is missing (Debian: libime-data-language-model)\n";
    return 1;
  }
  libime::PinyinIME ime(std::make_unique<libime::PinyinDictionary>(),
                        std::make_unique<libime::UserLanguageModel>(model_file));
  ime.dict()->load(libime::PinyinDictionary::SystemDict, options.dict_path.c_str(), libime::PinyinDictFormat::Binary);
  ime.setNBest(static_cast<std::size_t>(options.nbest));
  libime::PinyinContext context(&ime);
  figures.load_ms = std::chrono::duration<double, std::milli>(TkxSteadyClock::now() - load_start).count();

  TkxConversionSummary summary;
  const auto run_start = TkxSteadyClock::now();
  for (const TkxConversionClause& clause : clauses) {
    context.clear();
    TkxClauseOutcome outcome;
    outcome.expected = clause.expected;
    const std::string keys = u8(clause.typed);
    outcome.key_latencies_us.reserve(keys.size());
    for (const char key : keys) {
      const auto key_start = TkxSteadyClock::now();
      context.type(std::string_view(&key, 1));
      // What a candidate window reads: the first page's texts.
      const auto& candidates = context.candidates();
      outcome.top_texts.clear();
      for (std::size_t i = 0; i < candidates.size() && i < 5; ++i)
        outcome.top_texts.push_back(u16(candidates[i].toString()));
      outcome.key_latencies_us.push_back(
          std::chrono::duration_cast<std::chrono::microseconds>(TkxSteadyClock::now() - key_start).count());
    }
    summary.add(outcome);
    if (per_clause.is_open()) per_clause << format_per_clause_line(outcome);
  }
  figures.run_ms = std::chrono::duration<double, std::milli>(TkxSteadyClock::now() - run_start).count();
  figures.peak_rss_kb = peak_resident_set_kb();
  if (per_clause.is_open()) {
    per_clause << format_per_clause_meta(static_cast<std::int32_t>(clauses.size()), figures);
    per_clause.close();
  }
  std::cout << "Conversion of " << clauses.size() << " clauses of " << options.tsv_path
            << " by libime (Debian's libimepinyin, " << options.dict_path << ", zh_CN model, nbest " << options.nbest
            << ")\n\n"
            << format_summary_table(summary, figures);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  kx::TkxLibimeOptions options;
  const std::vector<kx::TkxBenchOption> known = {
      kx::bench_int("--limit", options.limit), kx::bench_int("--nbest", options.nbest),
      kx::bench_text("--per-clause", options.per_clause_path), kx::bench_text("--dict", options.dict_path),
      kx::bench_flag("--help", options.help)};
  if (!kx::parse_bench_args(argc, argv, known, options.tsv_path) || (!options.help && options.tsv_path.empty()) ||
      options.nbest < 1) {
    std::cerr << kx::k_usage;
    return 2;
  }
  if (options.help) {
    std::cout << kx::k_usage;
    return 0;
  }
  try {
    return kx::run(options);
  } catch (const std::exception& e) {
    std::cerr << "kx_libime_key_bench: " << e.what() << "\n";
    return 1;
  }
}
