#pragma once
// The backward step of the full exact chain: for every syllable position the
// best chain to the end of the key made of direction phrases (前面 before 的),
// function-word characters and solved spans, with the function-word tables,
// penalties and dictionary weights the step scores with.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// The best chain found so far from one position to the end of the key.
struct TkxFullExactChainEntry {
  std::int32_t score = kx_chain_missing_score;
  std::u16string text;
  std::u16string path;  // words joined by U+0003

  bool reached() const { return score != kx_chain_missing_score; }
};

// One run of the programme over the build's key.
struct TkxFullExactChainRun {
  TkxChunkChainSearchContext sc;  // syllables (standard split) of the key
  TkxStringArray syllables;       // normalised syllable texts
  std::int32_t n = 0;
  // n + 1 entries; entry i holds the best chain of syllables i..n-1, entry n
  // the empty chain (score 0).
  std::vector<TkxFullExactChainEntry> entries;

  TkxCandidateBuildContext& ctx() const { return *sc.build_context; }
};

// The run over the build's key with its entries reset; false when the key's
// split does not give the build's syllable count.
bool start_full_exact_chain_run(TkxCandidateBuildContext& ctx, TkxCandidateList& list, TkxFullExactChainRun& run);

// --- Tables (normalised syllables, compared exactly) -------------------------
// The function-word character of a syllable in the configured script; ta,
// qing and bei have none.
std::u16string chain_function_word_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable);
// 前 后 里 外 上 下 东 南 西 北 for their syllables, in the configured script.
std::u16string chain_direction_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable);
bool is_strong_function_word_syllable(const std::u16string& syllable);
bool is_measure_syllable_after_yi(const std::u16string& syllable);

// --- Dictionary weights -------------------------------------------------------
// syllable_span_key over the run's syllables (also named chain_span_key).
std::u16string chain_span_key(const TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len);
// The function-word character of syllable pos and its weight as an exact
// entry of the syllable (520 when the dictionary gives no positive weight).
bool function_char_weight(TkxFullExactChainRun& run, std::int32_t pos, std::u16string& ch, std::int32_t& weight);
// The largest entry weight plus learned choice bonus of text as an exact
// complete entry of the span; true when the lookup answered and it is positive.
bool exact_word_weight(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len, const std::u16string& text,
                       std::int32_t& weight);
// The heaviest complete entry of len characters among the first 6 exact
// entries of the span (a weight above 0).
bool best_exact_word_at(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len, std::u16string& word,
                        std::int32_t& weight);
// The best solved span score of 2+ characters from pos over min_len..6 syllables.
bool best_multi_char_span_score(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t min_len, std::int32_t& best);
// What a two-syllable span loses to its function word plus the best span after it.
std::int32_t function_word_split_penalty(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len,
                                         const std::u16string& text, std::int32_t span_score);
// What a span over function-word syllables loses when it spells them otherwise.
std::int32_t function_word_span_penalty(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len,
                                        const std::u16string& text);
// The provider's context bonus of the character before the rest's first word.
std::int32_t function_char_transition_bonus(TkxFullExactChainRun& run, const std::u16string& ch,
                                            const std::u16string& rest_path);

// --- Path helpers -------------------------------------------------------------
std::u16string first_path_segment(const std::u16string& path);
std::u16string path_segment_at(const std::u16string& path, std::int32_t k);
std::u16string first_multi_char_path_segment(const std::u16string& path);

// Fills entry pos from the entries behind it (pos + 1 .. n).
void full_exact_chain_step(TkxFullExactChainRun& run, std::int32_t pos);

}  // namespace kx
