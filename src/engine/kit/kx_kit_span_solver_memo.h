#pragma once
// The per-lookup caches of the span solver (resolve_query_span), kept in the
// build context's pass memos: the reset starts them empty at every lookup,
// and the first solver call of the lookup sizes them to the key's syllables.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Spans of 1 to 8 syllables; each row of a span table has one cell per
// length 0..8.
inline constexpr std::int32_t kx_span_max_length = 8;

template <class T>
using TkxSpanRow = std::array<T, kx_span_max_length + 1>;

struct TkxSpanSolverMemo {
  // Set by the first solver call of the lookup, which takes span_syllables
  // and sizes the tables below (left empty when the split disagrees with
  // the key's syllable count).
  bool span_cache_ready = false;
  TkxPinyinParseResult span_syllables;

  // Per span (start, len): 0 not computed, 1 no answer, 2 answered, and
  // the answer itself.
  std::vector<TkxSpanRow<std::uint8_t>> span_state;
  std::vector<TkxSpanRow<std::u16string>> span_text;
  std::vector<TkxSpanRow<std::int32_t>> span_score;
  std::vector<TkxSpanRow<std::int32_t>> span_segments;
  std::vector<TkxSpanRow<std::u16string>> span_path;
  std::vector<TkxSpanRow<bool>> span_has_anchor;
  std::vector<TkxSpanRow<std::int32_t>> span_anchor;

  // Per syllable: its best single characters, best first.
  std::vector<bool> span_top_chars_ready;
  std::vector<TkxStringArray> span_top_chars;
  std::vector<TkxIntArray> span_top_char_scores;

  // Per syllable: the dictionary weight of its fixed function-word
  // character (state 0 not computed, 1 none, 2 known).
  std::vector<std::uint8_t> span_fixed_char_state;
  std::vector<std::int32_t> span_fixed_char_weight;

  // Per (syllable, length): the exact words of the span with their edge
  // scores.
  std::vector<TkxSpanRow<bool>> span_words_ready;
  std::vector<TkxSpanRow<TkxStringArray>> span_words;
  std::vector<TkxSpanRow<TkxIntArray>> span_word_scores;

  // Per syllable: the best two-syllable word starting there (state 0 not
  // computed, 1 none, 2 known), which every single-character edge before a
  // following edge asks for.
  std::vector<std::uint8_t> span_pair_word_state;
  std::vector<std::u16string> span_pair_word;
  std::vector<std::int32_t> span_pair_word_score;

  // Sizes every table for a split of n syllables, nothing computed yet.
  void size_tables(std::size_t n) {
    span_state.assign(n, {});
    span_text.assign(n, {});
    span_score.assign(n, {});
    span_segments.assign(n, {});
    span_path.assign(n, {});
    span_has_anchor.assign(n, {});
    span_anchor.assign(n, {});
    span_top_chars_ready.assign(n, false);
    span_top_chars.assign(n, {});
    span_top_char_scores.assign(n, {});
    span_fixed_char_state.assign(n, 0);
    span_fixed_char_weight.assign(n, 0);
    span_words_ready.assign(n, {});
    span_words.assign(n, {});
    span_word_scores.assign(n, {});
    span_pair_word_state.assign(n, 0);
    span_pair_word.assign(n, {});
    span_pair_word_score.assign(n, 0);
  }
};

}  // namespace kx
