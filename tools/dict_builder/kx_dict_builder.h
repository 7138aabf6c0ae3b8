#pragma once
// The whole data build: reads the source files, writes dict_sc.db,
// dict_tc.db and wubi86_table.txt into one folder and reports what it did.
#include <string>
#include <vector>

#include "kx_char_ngram.h"

namespace kx {

struct TkxDictBuildOptions {
  std::string readings_path;       // "text reading log10share" dump of the main word list
  std::string pinyin_dict_path;    // tabbed pinyin dictionary with counts (optional)
  std::string word_freq_path;      // "word freq tag" list (optional)
  std::string st_phrases_path;     // simplified -> traditional phrases (text form)
  std::string st_characters_path;  // simplified -> traditional characters
  std::string ts_characters_path;  // traditional -> simplified characters
  std::string gb2312_path;         // Unihan mappings holding kGB0 (optional)
  std::string wubi_main_path;      // Wubi 86 table database
  std::string wubi_extra_path;     // second Wubi 86 table database (optional)
  std::string supplement_path;     // curated recent words (optional)
  std::string overrides_path;      // disputed readings (optional)
  std::string word_pairs_path;     // "first<TAB>second<TAB>count" word pairs of a corpus (optional)
  std::string model_pairs_path;    // expected word pair counts of a word model, same lines (optional)
  std::string model_triples_path;  // its word triples, "a<TAB>b<TAB>c<TAB>count" (optional)
  // Expected word pair counts of a second word model (the web trigram's
  // listed bigrams), counted with the first model's pairs at `web_pairs_weight`
  // times their count (optional).
  std::string web_pairs_path;
  double web_pairs_weight = 1.0;
  // A third frequency source of the word weights, "word count" lines (the web
  // trigram's unigram; optional).
  std::string web_freq_path;
  std::string held_out_path;  // held-out sentences, one a line, for the perplexity check (optional)
  // Training clauses, "split<TAB>document<TAB>clause" (optional): the real
  // training clauses are counted as running text at `running_text_count`
  // each, the validation clauses join the held-out check.
  std::string running_text_path;
  double running_text_count = 1.0;
  // Its pseudo-text training clauses, counted as spans (no sentence marks) at
  // this count each; 0 leaves them out.
  double running_pseudo_count = 0.0;
  double lm_word_share = 0.1;          // dictionary words' share of the character model's counts
  double path_min_count = 60;          // pairs rarer than this give no path rows
  bool paths_from_model_pairs = true;  // paths also from the word model's pairs (the larger count wins)
  // The word counts of the corpus pairs and of the word model's pairs join
  // the frequency sources of the word weights.
  bool frequencies_from_pairs = false;
  std::string out_dir;
  std::vector<std::string> source_versions;  // "name=version", for the report
  TkxCharNgramOptions lm;
};

struct TkxDictBuildResult {
  bool ok = false;
  std::string report;  // human-readable, also written to build_report.txt
  std::vector<std::string> errors;
};

TkxDictBuildResult run_dict_build(const TkxDictBuildOptions& options);

// Parses the command line of the tool ("--name value" pairs); false with a
// message for an unknown or incomplete argument.
bool parse_dict_build_args(const std::vector<std::string>& args, TkxDictBuildOptions& options, std::string& message);

}  // namespace kx
