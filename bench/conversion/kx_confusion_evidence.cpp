// What the evidence says where everyday text is most often converted wrong:
// for every clause of a clause file and every homophone variant of it
// (kx_confusion_variants.h: a function word of a pair, a numeral before a
// time or measure word against the word of the same syllables), whether the
// store's character n-grams (the whole clause from a sentence start) and the
// character model (the whole clause) find the clause likelier than the
// variant. The clauses are right by construction, so the shares are how
// often each source of evidence would choose right between the two; a
// source that prefers the variant would turn a right conversion wrong if the
// engine let it decide. The figures repeat: nothing is timed.
//
//   kx_confusion_evidence FILE.tsv [--dict dict_sc.db] [--limit N] [--no-char-lm] [--lm-threads N]
//                         [--pairs OUT.tsv]
//
// --pairs writes one line per clause and variant: kind, group, clause,
// variant, and the two margins (natural logarithms, clause less variant; the
// n-grams' score is the sum over the clause's tokens).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/kx_config_paths.h"
#include "common/kx_text.h"
#include "conversion/kx_bench_args.h"
#include "conversion/kx_confusion_variants.h"
#include "conversion/kx_conversion_metrics.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "host/kx_char_lm_host.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"
#include "platform/kx_known_folders.h"

namespace kx {
namespace {

constexpr const char* k_usage =
    "usage: kx_confusion_evidence FILE.tsv [--dict dict_sc.db] [--limit N] [--no-char-lm] [--lm-threads N]\n"
    "                             [--pairs OUT.tsv]\n";

struct TkxConfusionOptions {
  std::string tsv_path;
  std::string dictionary_path;
  std::string pairs_path;
  int limit = 0;
  int lm_threads = 1;
  bool no_char_lm = false;
};

bool parse_confusion_args(int argc, char** argv, TkxConfusionOptions& o) {
  const std::vector<TkxBenchOption> options = {
      bench_text("--dict", o.dictionary_path), bench_text("--pairs", o.pairs_path), bench_int("--limit", o.limit),
      bench_int("--lm-threads", o.lm_threads), bench_flag("--no-char-lm", o.no_char_lm)};
  return parse_bench_args(argc, argv, options, o.tsv_path) && !o.tsv_path.empty() && o.lm_threads >= 1;
}

// How often each source chose the clause over its variants, by kind and group.
struct TkxConfusionTally {
  int pairs = 0;
  int store_right = 0;
  int model_right = 0;
  int both_right = 0;
};

std::vector<std::u16string> two_char_words(TkxDictionaryProvider& store, const std::u16string& key) {
  TkxCandidateList entries;
  std::vector<std::u16string> words;
  if (!store.lookup_exact_full_pinyin(key, entries)) return words;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (t.size() == 2 && trim_view(c.comment).empty()) words.push_back(t);
  }
  return words;
}

// The store's sentence score as a natural log-likelihood summed over the
// clause's tokens (its characters and the end): the store answers the mean in
// thousandths of a decimal logarithm.
double store_log_likelihood(std::int32_t mean_score, const std::u16string& text) {
  return static_cast<double>(mean_score) * static_cast<double>(text.size() + 1) / 1000.0 * std::log(10.0);
}

void print_tallies(const std::map<std::string, TkxConfusionTally>& tallies, bool model) {
  std::printf("| variant | pairs | n-grams choose the clause | model chooses it | both |\n|---|---:|---:|---:|---:|\n");
  for (const auto& [name, t] : tallies) {
    const auto share = [&](int n) { return t.pairs > 0 ? 100.0 * n / t.pairs : 0.0; };
    if (model)
      std::printf("| %s | %d | %.1f%% | %.1f%% | %.1f%% |\n", name.c_str(), t.pairs, share(t.store_right),
                  share(t.model_right), share(t.both_right));
    else
      std::printf("| %s | %d | %.1f%% | - | - |\n", name.c_str(), t.pairs, share(t.store_right));
  }
}

int run(const TkxConfusionOptions& o) {
  std::vector<TkxConversionClause> clauses;
  if (!read_clause_file_or_say(o.tsv_path, clauses)) return 1;
  if (o.limit > 0 && clauses.size() > static_cast<std::size_t>(o.limit))
    clauses.resize(static_cast<std::size_t>(o.limit));
  std::ofstream pairs;
  if (!open_bench_output(o.pairs_path, pairs)) return 1;
  const std::u16string base = o.dictionary_path.empty() ? base_dictionary_path_simplified() : u16(o.dictionary_path);
  // The store reads the base only; its user file is a private one, removed at the end.
  const std::string user =
      (std::filesystem::temp_directory_path() / ("kx_confusion_user_" + new_guid_string() + ".db")).string();
  TkxSqliteDictionary store(base, u16(user), true);
  store.set_create_missing_base(false);
  if (!store.open()) {
    std::cerr << "cannot open the base dictionary " << u8(base) << "\n";
    return 1;
  }
  std::shared_ptr<TkxCharLmHost> model;
  if (!o.no_char_lm) {
    model = TkxCharLmHost::create(u16(program_dir()), false, o.lm_threads, 0, [](const std::u16string&) {});
    if (!model->char_lm_ready()) {
      std::cerr << "the character model did not load (--no-char-lm scores without it)\n";
      return 1;
    }
  }
  std::map<std::string, TkxConfusionTally> tallies;
  const TkxSpanWordsOf span_words = [&](const std::u16string& key) { return two_char_words(store, key); };
  for (const TkxConversionClause& clause : clauses) {
    const std::vector<TkxConfusionVariant> variants =
        confusion_variants(clause.expected, split_text(clause.syllables, u'\''), span_words);
    if (variants.empty()) continue;
    std::vector<std::u16string> texts = {clause.expected};
    for (const TkxConfusionVariant& v : variants) texts.push_back(v.text);
    std::vector<std::int32_t> scores;
    if (!store.get_char_lm_text_scores(texts, scores) || scores.size() != texts.size()) continue;
    std::vector<float> logp;
    if (model && model->score_texts(u"", texts, static_cast<std::int32_t>(texts.size()), 1 << 20, logp) !=
                     static_cast<std::int32_t>(texts.size()))
      continue;
    for (std::size_t k = 0; k < variants.size(); ++k) {
      const TkxConfusionVariant& v = variants[k];
      const double by_store =
          store_log_likelihood(scores[0], texts[0]) - store_log_likelihood(scores[k + 1], texts[k + 1]);
      const double by_model = model ? static_cast<double>(logp[0]) - logp[k + 1] : 0.0;
      TkxConfusionTally& t = tallies[std::string(confusion_kind_name(v.kind)) + " " + u8(v.group)];
      ++t.pairs;
      t.store_right += by_store > 0;
      t.model_right += by_model > 0;
      t.both_right += by_store > 0 && by_model > 0;
      if (pairs.is_open())
        pairs << confusion_kind_name(v.kind) << '\t' << u8(v.group) << '\t' << u8(clause.expected) << '\t' << u8(v.text)
              << '\t' << by_store << '\t' << by_model << '\n';
    }
  }
  std::printf("Confusable readings of %zu clauses of %s (%s)\n\n", clauses.size(), o.tsv_path.c_str(),
              model ? "store n-grams and the character model" : "store n-grams only");
  print_tallies(tallies, model != nullptr);
  for (const char* suffix : {"", "-wal", "-shm"}) delete_file(user + suffix);
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  return kx::bench_main(argc, argv, "kx_confusion_evidence", kx::k_usage, kx::parse_confusion_args, kx::run);
}
