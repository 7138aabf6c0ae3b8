/*
 * Runs a whole dictionary build, from source files to a simplified and a traditional database, a
 * Wubi table and a report. run_dict_build takes one TDictBuild through its steps in a fixed order:
 * each step reads fields that earlier ones filled, and a step that fails adds a message to the
 * shared error list and ends the build. The character models must beat a words-only baseline on
 * held-out text, where such text is given, before the databases are written. parse_dict_build_args
 * fills the options from pairs of names and values.
 */
#include "kx_dict_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <unordered_map>

#include "common/kx_text.h"
#include "kx_builder_sources.h"
#include "kx_char_lm_corpus.h"
#include "kx_dict_assembly.h"
#include "kx_dict_db_writer.h"
#include "kx_path_tables.h"
#include "kx_s2t_converter.h"
#include "kx_wubi_builder.h"
#include "platform/kx_file_ops.h"

namespace kx {

namespace {

// An optional source without a path succeeds with empty bytes, which callers test to see whether
// there is anything to parse. A path that is given must be readable, even for an optional source.
bool read_text(const std::string& path, bool required, std::string& bytes, std::vector<std::string>& errors) {
  bytes.clear();
  if (path.empty()) {
    if (required) errors.push_back("a required source path is missing");
    return !required;
  }
  auto data = read_file_bytes(path);
  if (!data) {
    errors.push_back("cannot read " + path);
    return false;
  }
  bytes = std::move(*data);
  return true;
}

// Counts the corpus afresh for the direction asked for, then estimates and prunes the model with
// the given options.
std::vector<TkxCharNgramRow> build_lm(const TkxCharLmCorpus& corpus, bool reverse, const TkxCharNgramOptions& options) {
  return count_char_lm_corpus(corpus, reverse).build(options);
}

// The model the dictionary's words alone give, each word a sentence, as the
// builder made it before running text was counted: the baseline of the
// held-out check.
std::vector<TkxCharNgramRow> build_word_only_lm(const std::vector<TkxCorpusText>& words) {
  TkxCharNgramModel model;
  for (const auto& t : words) model.add_text(t.text, t.count);
  TkxCharNgramOptions options;
  options.estimate = TkxCharLmEstimate::absolute_discount;
  // Indexed by n-gram order: bigrams need a count of 3, trigrams 6 and 4-grams 12. They are fixed
  // here so that --lm-min-count changes only the model under test, not the baseline.
  const double old_min_count[5] = {0, 0, 3, 6, 12};
  std::copy(std::begin(old_min_count), std::end(old_min_count), std::begin(options.min_count));
  return model.build(options);
}

// dict_sc's rows in traditional script: pinyin and weight kept, rows that
// meet under one spelling merged to the heavier.
TkxBaseDatabase to_traditional(const TkxBaseDatabase& sc, const TkxCharLmCorpus& corpus, const TkxS2tConverter& conv,
                               const TkxCharNgramOptions& lm) {
  TkxBaseDatabase tc;
  std::unordered_map<std::u16string, std::u16string> memo;
  // Converts each distinct text once and remembers it, as the same words return in the rows, the
  // frequencies and the corpus. The returned reference stays valid while the memo grows, because
  // an unordered_map does not move its elements when it rehashes.
  auto convert = [&](const std::u16string& text) -> const std::u16string& {
    auto it = memo.find(text);
    if (it != memo.end()) return it->second;
    return memo.emplace(text, conv.convert(text)).first->second;
  };
  // Where the row of each pinyin and traditional text stands in tc.entries. The position is taken
  // before the row is appended, so it is the index the new row will get.
  std::map<std::pair<std::u16string, std::u16string>, std::size_t> index;
  for (const auto& e : sc.entries) {
    TkxBaseEntry t = e;
    t.text = convert(e.text);
    // A conversion can lead to a character outside the basic plane; such a row is left out of the
    // traditional database.
    if (!is_bmp_han(t.text)) continue;
    auto [it, fresh] = index.emplace(std::make_pair(t.pinyin, t.text), tc.entries.size());
    if (fresh) {
      tc.entries.push_back(std::move(t));
    } else if (t.weight > tc.entries[it->second].weight) {
      // Only the weight is raised, as pinyin and text are equal by the key. Rows of 300 and 500
      // that meet become one of 500, in the place of the first and with its syllables.
      tc.entries[it->second].weight = t.weight;
    }
  }
  // The marks copied from the simplified rows no longer hold once texts have merged, so the rows
  // are sorted and marked again. This also ends the use of the positions in index.
  finish_entries(tc.entries);
  auto convert_scores = [&](const std::vector<TkxTextScore>& rows) {
    // An ordered map, so the result comes out sorted by text. A new slot starts at 0, below the
    // lowest score of 1 that weight_of_probability gives.
    std::map<std::u16string, std::int32_t> merged;
    for (const auto& r : rows) {
      auto& slot = merged[convert(r.text)];
      slot = std::max(slot, r.score);
    }
    std::vector<TkxTextScore> out;
    for (auto& [text, score] : merged) out.push_back({text, score});
    return out;
  };
  tc.word_frequency = convert_scores(sc.word_frequency);
  tc.conversation_frequency = convert_scores(sc.conversation_frequency);
  // The traditional models are counted from the converted corpus, not converted from the
  // simplified rows: probabilities and back-off weights belong to the character set they were
  // estimated over and cannot simply be renamed.
  const TkxCharLmCorpus tc_corpus = convert_char_lm_corpus(corpus, convert);
  tc.char_lm = build_lm(tc_corpus, false, lm);
  tc.char_reverse_lm = build_lm(tc_corpus, true, lm);
  // Both lists have the same shape and get the same treatment; the address of the list tells which
  // target to fill.
  for (const auto* list : {&sc.query_paths, &sc.lm_transitions}) {
    auto& target = list == &sc.query_paths ? tc.query_paths : tc.lm_transitions;
    std::map<std::pair<std::u16string, std::u16string>, std::int32_t> merged;
    for (const auto& p : *list) {
      // Paths that become the same text for the same query keep the larger weight, with 0 as the
      // floor because a new slot starts there.
      auto& slot = merged[{p.query_pinyin, conv.convert(p.path_text)}];
      slot = std::max(slot, p.weight);
    }
    for (auto& [key, weight] : merged) target.push_back({key.first, key.second, weight});
  }
  return tc;
}

void report_counts(std::ostringstream& r, const std::string& file, const TkxTableCounts& counts) {
  r << file << "\n";
  for (const auto& [table, n] : counts) r << "  " << table << ": " << n << "\n";
  auto size = file_size(file);
  // The size line is left out when the size cannot be had; the row counts are still reported.
  if (size) r << "  file size: " << *size << " bytes\n";
}

// Text the model never saw must be better predicted than by the dictionary's
// words alone: the given held-out sentences and the validation clauses
// (documents no training clause comes from), each set on its own.
struct THeldOutCheck {
  const char* name;
  // Not owned: points at held_out or clauses.valid of the same TDictBuild. Those lists must stay
  // in place after the check, because the report reads their sizes through this pointer.
  const std::vector<std::u16string>* sentences;
  TkxPerplexity now, words_only;
};

// One build: what each step read or made, for the steps after it and the
// report.
struct TDictBuild {
  // Keeps references to both arguments, so the options and the error list must outlive the build
  // object.
  TDictBuild(const TkxDictBuildOptions& options, std::vector<std::string>& error_list)
      : o(options), errors(error_list) {}

  const TkxDictBuildOptions& o;
  std::vector<std::string>& errors;
  // The contents of the source read last, reused by the steps. Each read_text call clears it, so
  // it has to be parsed before the next one.
  std::string bytes;
  TkxDictSources sources;
  TkxReadingStats main_stats;
  TkxReadingStats extra_stats;
  TkxCharTargets st_phrases, st_chars;
  TkxCharLmCorpus lm_corpus;
  TkxAssembly assembly;
  TkxBaseDatabase sc;
  std::vector<std::u16string> held_out;
  TkxTrainingClauses clauses;
  std::int64_t pair_count = 0;
  // How many of lm_corpus.model_pairs came from the web source. They share one list, and the
  // report needs this number to tell them apart.
  std::int64_t web_pair_count = 0;
  double lm_seconds = 0.0;
  std::vector<THeldOutCheck> checks;
  std::string sc_path, tc_path, wubi_path;
  TkxTableCounts sc_counts, tc_counts;
  TkxWubiBuildStats wubi_stats;
  std::string error;  // a database's or a Wubi source's failure

  // The readings, frequencies, conversion tables, supplement, overrides and
  // word pairs.
  bool read_sources() {
    // The first failed read ends the step, so later sources are not reported in the same run.
    if (!read_text(o.readings_path, true, bytes, errors)) return false;
    sources.readings = read_reading_dump(bytes, main_stats);
    if (!read_text(o.pinyin_dict_path, false, bytes, errors)) return false;
    if (!bytes.empty()) {
      // One pass over the pinyin dictionary yields both readings and counts. The counts then serve
      // twice: as the conversational table and as a source in the blend.
      TkxFrequencySource conversation{"pinyin_dict", {}};
      sources.extra_readings = read_tabbed_pinyin_dict(bytes, conversation.counts, extra_stats);
      // Copied here because the next statement moves the counts away.
      sources.conversation_counts = conversation.counts;
      sources.frequencies.push_back(std::move(conversation));
    }
    if (!read_text(o.word_freq_path, false, bytes, errors)) return false;
    // Put in front of the pinyin dictionary, which was read before it, so the report names
    // word_freq first.
    if (!bytes.empty())
      sources.frequencies.insert(sources.frequencies.begin(), {"word_freq", read_word_frequencies(bytes)});
    if (!read_text(o.ts_characters_path, true, bytes, errors)) return false;
    sources.t2s_characters = read_conversion_table(bytes);
    if (!read_text(o.st_phrases_path, true, bytes, errors)) return false;
    st_phrases = read_conversion_table(bytes);
    if (!read_text(o.st_characters_path, true, bytes, errors)) return false;
    st_chars = read_conversion_table(bytes);
    if (!read_text(o.supplement_path, false, bytes, errors)) return false;
    sources.supplement = read_supplement(bytes, errors);
    if (!read_text(o.overrides_path, false, bytes, errors)) return false;
    sources.overrides = read_overrides(bytes, errors);
    // The supplement and override readers report through the error list, not through a result.
    // Testing it after both lets one run show the problems of both files.
    if (!errors.empty()) return false;
    lm_corpus.word_share = o.lm_word_share;
    if (!read_text(o.word_pairs_path, false, bytes, errors)) return false;
    // Corpus pairs and model pairs stay in separate lists because the path tables may use the
    // first alone.
    if (!bytes.empty()) lm_corpus.corpus_pairs = read_word_pairs(bytes);
    if (!read_text(o.model_pairs_path, false, bytes, errors)) return false;
    if (!bytes.empty()) lm_corpus.model_pairs = read_word_pairs(bytes);
    if (!read_text(o.web_pairs_path, false, bytes, errors)) return false;
    if (!bytes.empty()) {
      std::vector<TkxWordPair> web = read_word_pairs(bytes);
      web_pair_count = static_cast<std::int64_t>(web.size());
      for (auto& p : web) {
        // Scaled before joining the model pairs: at a weight of 0.5, a web pair counted 8 times
        // goes in as 4.
        p.count *= o.web_pairs_weight;
        lm_corpus.model_pairs.push_back(std::move(p));
      }
    }
    if (!read_text(o.web_freq_path, false, bytes, errors)) return false;
    if (!bytes.empty()) sources.frequencies.push_back({"web_freq", read_word_frequencies(bytes)});
    // Has to follow the reading of all pairs, as the word counts are taken from the finished
    // lists. The web pairs are therefore part of model_words, at their scaled counts.
    if (o.frequencies_from_pairs) {
      if (!lm_corpus.corpus_pairs.empty())
        sources.frequencies.push_back({"corpus_words", word_counts_of_pairs(lm_corpus.corpus_pairs)});
      if (!lm_corpus.model_pairs.empty())
        sources.frequencies.push_back({"model_words", word_counts_of_pairs(lm_corpus.model_pairs)});
    }
    return true;
  }

  // The simplified database's rows and frequencies.
  bool assemble() {
    assembly = assemble_base_entries(sources);
    // Without rows there is nothing to build paths or databases from, so this ends the build.
    if (assembly.entries.empty()) {
      errors.push_back("the sources gave no rows");
      return false;
    }
    // Moves the tables out but leaves the rest of assembly in use: its corpus feeds build_models
    // and its counters go into the report.
    sc.entries = std::move(assembly.entries);
    sc.word_frequency = std::move(assembly.word_frequency);
    sc.conversation_frequency = std::move(assembly.conversation_frequency);
    return true;
  }

  // The word triples, the held-out sentences and the training clauses.
  bool read_model_text() {
    if (!read_text(o.model_triples_path, false, bytes, errors)) return false;
    // Has no part in assembling the rows; the triples serve the character models only.
    if (!bytes.empty()) lm_corpus.model_triples = read_word_triples(bytes);
    if (!read_text(o.held_out_path, false, bytes, errors)) return false;
    if (!bytes.empty()) held_out = read_held_out_sentences(bytes);
    if (!read_text(o.running_text_path, false, bytes, errors)) return false;
    if (!bytes.empty()) {
      clauses = read_training_clauses(bytes, o.running_text_count, o.running_pseudo_count);
      // A file that was given but yields no training clause is an error, so that the models are
      // not silently built without the running text that was asked for.
      if (clauses.train.empty()) {
        errors.push_back("the training clauses hold no real training text: " + o.running_text_path);
        return false;
      }
      // Only the training clauses and the pseudo-text spans move into the corpus. clauses.valid
      // stays behind for the held-out check, and clauses.pseudo for the report.
      lm_corpus.clauses = std::move(clauses.train);
      lm_corpus.spans = std::move(clauses.pseudo_spans);
    }
    return true;
  }

  // The path tables and the forward and reverse character models.
  void build_models() {
    using clock = std::chrono::steady_clock;
    pair_count = static_cast<std::int64_t>(lm_corpus.corpus_pairs.size());
    if (o.paths_from_model_pairs) {
      // The merged list is a temporary for the path tables; lm_corpus keeps its two lists apart
      // for the character models.
      build_path_tables(merge_pair_sources(lm_corpus.corpus_pairs, lm_corpus.model_pairs), sc.entries, o.path_min_count,
                        sc.query_paths, sc.lm_transitions);
    } else {
      build_path_tables(lm_corpus.corpus_pairs, sc.entries, o.path_min_count, sc.query_paths, sc.lm_transitions);
    }
    // Must come before the models are counted, as the dictionary words are part of their corpus.
    // From here on the words are in lm_corpus.words, where the baseline also finds them.
    lm_corpus.words = std::move(assembly.corpus);
    const auto lm_started = clock::now();
    sc.char_lm = build_lm(lm_corpus, false, o.lm);
    sc.char_reverse_lm = build_lm(lm_corpus, true, o.lm);
    // Covers the two simplified models only; the path tables and the traditional models are
    // outside this time.
    lm_seconds = std::chrono::duration<double>(clock::now() - lm_started).count();
  }

  // Compares the forward model with the baseline on each set by itself, so a gain on one cannot
  // hide a loss on the other. Needs the models and lm_corpus.words from build_models.
  bool check_held_out() {
    if (!held_out.empty()) checks.push_back({"held-out sentences", &held_out, {}, {}});
    if (!clauses.valid.empty()) checks.push_back({"validation clauses", &clauses.valid, {}, {}});
    // Passes when no text is held out, and spares the cost of the baseline model.
    if (checks.empty()) return true;
    const std::vector<TkxCharNgramRow> words_only = build_word_only_lm(lm_corpus.words);
    for (auto& c : checks) {
      c.now = char_lm_perplexity(sc.char_lm, *c.sentences);
      c.words_only = char_lm_perplexity(words_only, *c.sentences);
      // Lower perplexity is better. An equal value fails, and the negated comparison makes a NaN
      // on either side fail too.
      if (!(c.now.perplexity < c.words_only.perplexity)) {
        char b[200];
        std::snprintf(b, sizeof b,
                      "held-out perplexity did not improve on the %s: %.2f against %.2f of the words alone", c.name,
                      c.now.perplexity, c.words_only.perplexity);
        errors.push_back(b);
        return false;
      }
    }
    return true;
  }

  // The simplified and the traditional database.
  bool write_databases() {
    TkxS2tConverter conv;
    conv.load(st_phrases, st_chars);
    // Built in full before either file is written, with the same model options as the simplified
    // database.
    TkxBaseDatabase tc = to_traditional(sc, lm_corpus, conv, o.lm);
    sc_path = o.out_dir + "/dict_sc.db";
    tc_path = o.out_dir + "/dict_tc.db";
    // The simplified database goes first; if it fails, the traditional one is not tried and error
    // holds the message of the one that failed.
    if (!write_base_database(sc_path, sc, sc_counts, error) || !write_base_database(tc_path, tc, tc_counts, error)) {
      errors.push_back(error);
      return false;
    }
    return true;
  }

  bool write_wubi_table() {
    wubi_path = o.out_dir + "/wubi86_table.txt";
    TkxWubiSource wubi_main, wubi_extra;
    if (!read_wubi_source(o.wubi_main_path, wubi_main, error)) {
      errors.push_back(error);
      return false;
    }
    // The second Wubi source may be left out, but once its path is given it has to be readable.
    bool have_extra = !o.wubi_extra_path.empty();
    if (have_extra && !read_wubi_source(o.wubi_extra_path, wubi_extra, error)) {
      errors.push_back(error);
      return false;
    }
    std::unordered_set<char16_t> gb2312;
    // Optional as well: without a path, the set is made from empty bytes.
    if (!read_text(o.gb2312_path, false, bytes, errors)) return false;
    gb2312 = read_gb2312_chars(bytes);
    auto wubi_rows = build_wubi_rows(wubi_main, have_extra ? &wubi_extra : nullptr, gb2312, wubi_stats);
    std::string header = "Wubi 86 code table built by dict_builder.";
    // Puts the given source versions into the table, one per line, so the file tells what it was
    // built from.
    for (const auto& v : o.source_versions) header += "\nsource " + v;
    // The table is formatted in memory and handed over whole, so a failed write does not leave
    // half a table under the final name.
    if (!atomic_write_file(wubi_path, format_wubi_table(wubi_rows, header), kx_shared_file_mode)) {
      errors.push_back("cannot write " + wubi_path);
      return false;
    }
    return true;
  }

  // Formats what the steps recorded and changes nothing. It needs the paths, counts and statistics
  // of the writing steps, and so comes last.
  std::string report(double seconds) const {
    std::ostringstream r;
    r << "dict_builder report\n";
    r << "sources:\n";
    for (const auto& v : o.source_versions) r << "  " << v << "\n";
    r << "main word list: " << main_stats.accepted << " readings of " << main_stats.lines << " lines ("
      << main_stats.bad_syllable << " with invalid syllables, " << main_stats.not_han << " not Han)\n";
    r << "pinyin dictionary: " << extra_stats.accepted << " readings of " << extra_stats.lines << " lines ("
      << extra_stats.bad_syllable << " with invalid syllables); " << assembly.extra_texts << " texts added\n";
    r << "frequency sources:";
    for (const auto& f : sources.frequencies) r << " " << f.name << " (" << f.counts.size() << ")";
    r << "\n";
    r << "word pairs: " << pair_count << " (paths from "
      << (o.paths_from_model_pairs ? "these and the word model's" : "these") << ", kept from count " << o.path_min_count
      << ")\n";
    // model_pairs also holds the web pairs, which are taken off here because they get a line of
    // their own: 1,000 pairs with 200 from the web are shown as 800.
    r << "word model: " << lm_corpus.model_pairs.size() - static_cast<std::size_t>(web_pair_count) << " pairs, "
      << lm_corpus.model_triples.size() << " triples\n";
    if (web_pair_count > 0) {
      char b[120];
      std::snprintf(b, sizeof b, "web word model: %lld pairs at weight %g\n", static_cast<long long>(web_pair_count),
                    o.web_pairs_weight);
      r << b;
    }
    // Keyed on the path and not on the clauses, so the line appears whenever running text was part
    // of the build.
    if (!o.running_text_path.empty()) {
      char b[200];
      std::snprintf(
          b, sizeof b, "training clauses: %zu counted at %g each (%lld of pseudo-text left out), %zu held out\n",
          lm_corpus.clauses.size(), o.running_text_count, static_cast<long long>(clauses.pseudo), clauses.valid.size());
      r << b;
      if (!lm_corpus.spans.empty()) {
        std::snprintf(b, sizeof b, "pseudo-text of the training clauses: %zu spans counted at %g each\n",
                      lm_corpus.spans.size(), o.running_pseudo_count);
        r << b;
      }
    }
    {
      char lm_buf[64];
      std::snprintf(lm_buf, sizeof lm_buf, "%.1f", lm_seconds);
      r << "character models (simplified, forward and reverse): " << lm_buf << " s\n";
      if (o.lm.span_starts != TkxSpanStartCounts::neighbour)
        r << "  span starts counted at their history's neighbour rate: "
          << (o.lm.span_starts == TkxSpanStartCounts::trigrams ? "trigrams" : "bigrams and trigrams") << "\n";
    }
    for (const auto& c : checks) {
      // Prints one model's result. Called twice for each set, baseline first, so the two
      // perplexities stand under each other over the same sentences.
      auto line = [&](const char* name, const TkxPerplexity& p) {
        char b[160];
        std::snprintf(b, sizeof b, "  %s: perplexity %.2f over %lld positions (%lld unknown characters)\n", name,
                      p.perplexity, static_cast<long long>(p.positions), static_cast<long long>(p.unknown_characters));
        r << b;
      };
      r << c.name << ": " << c.sentences->size() << "\n";
      line("dictionary words only, absolute discounting", c.words_only);
      line("running text, Kneser-Ney", c.now);
    }
    r << "supplement rows: " << assembly.supplement_rows << ", overrides: " << sources.overrides.size()
      << ", dropped traditional-only texts: " << assembly.dropped_traditional
      << ", words with u-umlaut mended: " << assembly.mended_umlaut_texts << "\n";
    report_counts(r, sc_path, sc_counts);
    report_counts(r, tc_path, tc_counts);
    r << wubi_path << "\n  rows: " << wubi_stats.rows;
    // The array is indexed by the kind itself, from 1 to 5.
    for (int k = 1; k <= 5; ++k) r << ", kind " << k << ": " << wubi_stats.by_kind[k];
    r << "\n  codes skipped (not a..y, 1-4 letters): " << wubi_stats.skipped_code << "\n";
    if (auto size = file_size(wubi_path)) r << "  file size: " << *size << " bytes\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", seconds);
    r << "time taken: " << buf << " s\n";
    return r.str();
  }
};

}  // namespace

// result.ok is set only at the end, so each early return hands back a failed result with the
// messages gathered so far.
TkxDictBuildResult run_dict_build(const TkxDictBuildOptions& o) {
  using clock = std::chrono::steady_clock;
  const auto started = clock::now();
  TkxDictBuildResult result;

  // Base dictionaries are the program's, read by every user.
  if (o.out_dir.empty() || !force_directories(o.out_dir, kx_shared_folder_mode)) {
    result.errors.push_back("no usable output folder");
    return result;
  }
  // Binds the error list by reference: what the steps add lands in result.errors directly, with no
  // copying on the early returns.
  TDictBuild build(o, result.errors);
  // The || chains keep the steps in order and skip the rest after a failure. Assembly needs the
  // frequencies from read_sources, and build_models needs the rows and the model text.
  if (!build.read_sources() || !build.assemble() || !build.read_model_text()) return result;
  build.build_models();
  if (!build.check_held_out() || !build.write_databases() || !build.write_wubi_table()) return result;
  // Takes the time before the report file is written, so it covers everything but that last write.
  result.report = build.report(std::chrono::duration<double>(clock::now() - started).count());
  atomic_write_file(o.out_dir + "/build_report.txt", result.report, kx_shared_file_mode);
  result.ok = true;
  return result;
}

// Writes into the options as it goes. After a failure they may hold the arguments before the bad
// one, and in some cases the bad value too, so callers should use them only when it returns true.
bool parse_dict_build_args(const std::vector<std::string>& args, TkxDictBuildOptions& o, std::string& message) {
  // Maps each plain path option to the field it fills. A new path option needs only a row here,
  // while options with rules for their values have branches below.
  std::map<std::string, std::string*> paths = {
      {"--readings", &o.readings_path},
      {"--pinyin-dict", &o.pinyin_dict_path},
      {"--word-freq", &o.word_freq_path},
      {"--st-phrases", &o.st_phrases_path},
      {"--st-characters", &o.st_characters_path},
      {"--ts-characters", &o.ts_characters_path},
      {"--gb2312", &o.gb2312_path},
      {"--wubi-main", &o.wubi_main_path},
      {"--wubi-extra", &o.wubi_extra_path},
      {"--supplement", &o.supplement_path},
      {"--overrides", &o.overrides_path},
      {"--out-dir", &o.out_dir},
      {"--word-pairs", &o.word_pairs_path},
      {"--model-pairs", &o.model_pairs_path},
      {"--model-triples", &o.model_triples_path},
      {"--held-out", &o.held_out_path},
      {"--running-text", &o.running_text_path},
      {"--web-pairs", &o.web_pairs_path},
      {"--web-freq", &o.web_freq_path},
  };
  // The value read as a number, which it must be to its end.
  const auto whole_number = [](const std::string& value, double& out) {
    // strtod leaves end at the start when it finds no number and at the first character it cannot
    // use otherwise. An empty value and 1.5x are both refused, while 1.5 passes.
    char* end = nullptr;
    out = std::strtod(value.c_str(), &end);
    return end != value.c_str() && *end == '\0';
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Every argument takes a value, so a name in last place is an error. This is tested before the
    // name is looked up, so an unknown name there is also reported as missing its value.
    if (i + 1 >= args.size()) {
      message = "missing value after " + name;
      return false;
    }
    const std::string& value = args[++i];
    if (auto it = paths.find(name); it != paths.end()) {
      *it->second = value;
    } else if (name == "--source-version") {
      // May be given several times; the values are kept in order for the report and the header of
      // the Wubi table.
      o.source_versions.push_back(value);
    } else if (name == "--path-min-count") {
      // The fallback of -1 lies below 1, so a value that is no number is refused by the same test
      // as 0.
      o.path_min_count = parse_int_def(u16(value), -1);
      if (o.path_min_count < 1) {
        message = "--path-min-count takes a positive number";
        return false;
      }
    } else if (name == "--path-sources") {
      if (value != "corpus" && value != "both") {
        message = "--path-sources takes corpus or both";
        return false;
      }
      // With corpus, the model pairs still feed the character models; only the path tables go
      // without them.
      o.paths_from_model_pairs = value == "both";
    } else if (name == "--lm-word-share") {
      // strtod also accepts nan, which the negated comparison turns away; a plain test for less
      // than 0 would let it through.
      if (!whole_number(value, o.lm_word_share) || !(o.lm_word_share >= 0)) {
        message = "--lm-word-share takes a number of 0 or more";
        return false;
      }
    } else if (name == "--pair-frequencies") {
      if (value != "yes" && value != "no") {
        message = "--pair-frequencies takes yes or no";
        return false;
      }
      o.frequencies_from_pairs = value == "yes";
    } else if (name == "--running-text-count") {
      if (!whole_number(value, o.running_text_count) || !(o.running_text_count > 0)) {
        message = "--running-text-count takes a number above 0";
        return false;
      }
    } else if (name == "--running-pseudo-count") {
      // Unlike the count of the real running text, this one may be 0.
      if (!whole_number(value, o.running_pseudo_count) || !(o.running_pseudo_count >= 0)) {
        message = "--running-pseudo-count takes a number of 0 or more";
        return false;
      }
    } else if (name == "--web-pairs-weight") {
      if (!whole_number(value, o.web_pairs_weight) || !(o.web_pairs_weight > 0)) {
        message = "--web-pairs-weight takes a number above 0";
        return false;
      }
    } else if (name == "--lm-span-starts") {
      if (value != "neighbour" && value != "trigrams" && value != "bigrams-and-trigrams") {
        message = "--lm-span-starts takes neighbour, trigrams or bigrams-and-trigrams";
        return false;
      }
      // The value is one of the three names by now, so the last branch can only be
      // bigrams-and-trigrams.
      o.lm.span_starts = value == "neighbour"  ? TkxSpanStartCounts::neighbour
                         : value == "trigrams" ? TkxSpanStartCounts::trigrams
                                               : TkxSpanStartCounts::bigrams_and_trigrams;
    } else if (name == "--lm-min-count") {
      // "2,4,8": minimum counts of the 2-, 3- and 4-grams
      auto parts = split_text(u16(value), u',');
      if (parts.size() != 3) {
        message = "--lm-min-count takes three numbers";
        return false;
      }
      // Shifted by two because the array is indexed by order: 2,4,8 sets min_count[2] = 2,
      // min_count[3] = 4 and min_count[4] = 8. The entries for orders 0 and 1 keep their defaults.
      for (int n = 0; n < 3; ++n) o.lm.min_count[n + 2] = parse_int_def(parts[n], 0);
    } else {
      message = "unknown argument " + name;
      return false;
    }
  }
  // Tested after the loop, so the arguments may come in any order. An empty value given for one of
  // these counts as missing.
  if (o.readings_path.empty() || o.out_dir.empty() || o.wubi_main_path.empty() || o.st_phrases_path.empty() ||
      o.st_characters_path.empty() || o.ts_characters_path.empty()) {
    message = "required: --readings, --st-phrases, --st-characters, --ts-characters, --wubi-main, --out-dir";
    return false;
  }
  return true;
}

}  // namespace kx
