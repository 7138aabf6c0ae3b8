#pragma once
// The run state of the dictionary chain builder and the vocabulary its
// solvers share: the function-word characters of syllables, pronoun, linking,
// place-suffix, measure and time words, and small helpers over the chain
// syllables, lookup items and segment paths.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context.h"

namespace kx {
class TkxDictionaryProvider;
}

namespace kx::dictionary_chain {

// One call of build_dictionary_chain_candidate: the build, the chain
// syllables (the key split without zero-initial re-splitting) and the memo
// tables of the recursive solver.
struct TkxDictionaryChainRun {
  TkxCandidateBuildContext* ctx = nullptr;  // not owned
  TkxChunkChainSearchContext sc;            // syllables and their count; no list
  std::int32_t n = 0;                       // the build's syllable count
  std::int32_t count = 0;                   // number of chain syllables

  // Memo of solve_chain_recursive, count + 1 entries each once created.
  std::vector<bool> memo_visited;
  std::vector<bool> memo_ok;
  std::vector<std::u16string> memo_text;
  std::vector<std::u16string> memo_path;
  std::vector<std::int32_t> memo_score;
  std::vector<std::int32_t> memo_phrases;

  TkxDictionaryProvider* provider() const;
  bool traditional() const;
  // The normalised text of syllable i; empty outside the syllables.
  std::u16string syllable(std::int32_t i) const;
};

TkxDictionaryChainRun make_dictionary_chain_run(TkxCandidateBuildContext& ctx);
// Creates the recursive solver's memo tables fresh, count + 1 entries each.
void reset_recursive_memo(TkxDictionaryChainRun& run);

// 64-bit sums of the scores are brought back into 32 bits.
std::int32_t clamp_score(std::int64_t v);

// --- Syllables and keys -------------------------------------------------------
// Normalised syllables start .. start + count - 1 joined (the code's
// syllable_span_key); empty for count <= 0 or a span outside the syllables.
std::u16string dictionary_chain_span_key(const TkxDictionaryChainRun& run, std::int32_t start, std::int32_t count);
std::int32_t chain_max_word_syllables(const TkxDictionaryChainRun& run);
std::int32_t chain_item_scan_limit(const TkxDictionaryChainRun& run);
// How many of the items a scan of the run reads: the scan limit or all of them.
std::size_t chain_items_to_scan(const TkxDictionaryChainRun& run, const TkxCandidateList& items);
bool follows_de_or_zhi(const TkxDictionaryChainRun& run, std::int32_t position);
// 4200 for a time word whose first syllable follows de or zhi.
std::int32_t time_word_after_de_bonus(const TkxDictionaryChainRun& run, const std::u16string& text,
                                      std::int32_t position);
// A complete exact item of 2 .. chain_max_word_syllables syllables starts here.
bool multi_syllable_word_starts_at(TkxDictionaryChainRun& run, std::int32_t position);
// The solvers offer no single function character here.
bool suppresses_function_single(TkxDictionaryChainRun& run, std::int32_t position, const std::u16string& character);

// --- Lookup items ---------------------------------------------------------------
bool is_complete_item(const TkxCandidate& item);
bool is_usable_item(const TkxCandidate& item);
bool is_runtime_item(const TkxDictionaryChainRun& run, const TkxCandidate& item);
// item_weight raised to 0.
std::int32_t chain_item_weight(const TkxCandidate& item);
// Characters of the text (surrogate pairs once).
std::int32_t char_count(const TkxDictionaryChainRun& run, const std::u16string& text);
std::vector<std::u16string> text_chars(const TkxDictionaryChainRun& run, const std::u16string& text);
// The last character of the trimmed text; empty for a blank text.
std::u16string last_char(const TkxDictionaryChainRun& run, const std::u16string& text);

// --- Agreement with the strong span entries ------------------------------------
// How well a text for syllables start .. start + len - 1 agrees with the strong
// exact entries around it: bonus(len, weight, rank) when the span's own entry
// is the text, less penalty(overlap, j, weight, rank) for each entry of 2 to 4
// syllables that crosses the span by at least min_overlap syllables and reads
// a crossed syllable as another character. entry(i, j, text, weight, rank)
// answers the strong entry of syllables i .. i + j - 1; it is asked for the
// span first, then for the crossing spans by start and length, before their
// overlap is measured. 0 for an empty text or span.
template <class Entry, class Bonus, class Penalty>
std::int32_t exact_agreement_score(const TkxDictionaryChainRun& run, std::int32_t start, std::int32_t len,
                                   const std::u16string& text, std::int32_t min_overlap, Entry&& entry, Bonus&& bonus,
                                   Penalty&& penalty) {
  if (text.empty() || len <= 0) return 0;
  std::int64_t total = 0;
  std::u16string t;
  std::int32_t w = 0;
  std::int32_t rank = 0;
  if (len >= 2 && entry(start, len, t, w, rank) && compare_chain_text(t, text) == 0) {
    const std::int64_t b = bonus(len, w, rank);
    if (b > 0) total += b;
  }
  const std::u16string own = trim(text);
  if (char_count(run, own) != len) return clamp_score(total);
  const std::vector<std::u16string> chars = text_chars(run, own);
  for (std::int32_t i = std::max(start - 3, 0); i <= std::min(start + len - 1, run.count - 1); ++i) {
    for (std::int32_t j = 2; j <= 4; ++j) {
      if (i + j > run.count) break;
      if (i == start && j == len) continue;
      if (i >= start + len || start >= i + j) continue;
      std::u16string t2;
      std::int32_t w2 = 0;
      std::int32_t rank2 = 0;
      if (!entry(i, j, t2, w2, rank2) || char_count(run, t2) != j) continue;
      const std::int32_t lo = std::max(i, start);
      const std::int32_t hi = std::min(i + j, start + len);
      if (hi - lo < min_overlap) continue;
      const std::vector<std::u16string> other = text_chars(run, t2);
      bool differs = false;
      for (std::int32_t k = lo; k < hi && !differs; ++k) differs = chars[k - start] != other[k - i];
      if (!differs) continue;
      const std::int64_t m = penalty(hi - lo, j, w2, rank2);
      if (m > 0) total -= m;
    }
  }
  return clamp_score(total);
}

// --- Texts and paths ------------------------------------------------------------
std::u16string append_path_segment(const std::u16string& path, const std::u16string& segment);
std::u16string dictionary_chain_first_segment(const std::u16string& path);
std::u16string last_path_segment(const std::u16string& path);
std::u16string first_text_char(const std::u16string& text);
std::u16string last_text_units(const TkxDictionaryChainRun& run, const std::u16string& text, std::int32_t count);
bool is_direction_compound(const TkxDictionaryChainRun& run, const std::u16string& text);

// --- Vocabulary -----------------------------------------------------------------
std::u16string function_word_char_for_syllable(const TkxDictionaryChainRun& run, const std::u16string& syllable);
bool is_pronoun_syllable(const std::u16string& syllable);
bool is_pronoun_char(const std::u16string& text);
bool is_linking_char(const TkxDictionaryChainRun& run, const std::u16string& text);
bool is_chain_function_char(const TkxDictionaryChainRun& run, const std::u16string& text);
bool is_chunk_function_char(const TkxDictionaryChainRun& run, const std::u16string& text);
bool is_chain_place_suffix_char(const TkxDictionaryChainRun& run, const std::u16string& text);
bool is_yi_measure_char(const std::u16string& text);
bool is_time_word(const TkxDictionaryChainRun& run, const std::u16string& text);
bool is_motion_syllable(const std::u16string& syllable);

// The sizes of the character sets, for their tests.
std::size_t chain_function_char_count();
std::size_t chunk_function_char_count();
std::size_t place_suffix_char_count();
std::size_t yi_measure_char_count();
std::size_t time_word_count();

}  // namespace kx::dictionary_chain
