#pragma once
// The smallest readers of the sub-query sentence solver and the function-word
// rules they share: a fixed set of syllables is expected to be written with
// one character each (de 的, zai 在, shi 是, ...); texts that write such a
// syllable otherwise are refused, and single characters that stand for a
// common function syllable are penalised. Readers: single characters of one
// syllable, two-character words and pairs of two syllables, and three
// syllables read as a two-character head plus a one-character tail.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/solvers/kx_solvers_sub_query_state.h"

namespace kx {

// Parallel texts and scores, best first.
struct TkxRankedTexts {
  TkxStringArray texts;
  TkxIntArray scores;
  bool empty() const { return texts.empty(); }
  std::size_t size() const { return texts.size(); }
};
// An empty text is ignored; a known text keeps its place and the higher
// score; a new one moves up past every lower score; then the list is cut.
void insert_ranked_text(TkxRankedTexts& list, const std::u16string& text, std::int32_t score, std::int32_t cap);

// --- Function-word rules --------------------------------------------------------
// The character a normalised syllable is written with, in the configured
// variant; empty for ta, qing, bei and every syllable not in the table.
std::u16string subquery_function_char(const TkxEngineConfig& mode, const std::u16string& syllable);
bool span_has_function_word(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len);
bool span_agrees_with_function_words(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len,
                                     const std::u16string& text);
std::int32_t subquery_function_char_penalty(const TkxEngineConfig& mode, const std::u16string& key,
                                            const std::u16string& text);
std::int32_t trailing_function_word_penalty(TkxSubquerySolverContext& sq, const std::u16string& key,
                                            const std::u16string& text);
bool is_listed_exact_word(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& text);
std::int32_t exact_word_bonus(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& text);
bool key_has_other_exact_words(TkxSubquerySolverContext& sq, const std::u16string& key, const std::u16string& text);

// --- Readers ----------------------------------------------------------------------
bool best_single_char_at(TkxSubquerySolverContext& sq, std::int32_t i, std::u16string& text, std::int32_t& score);
bool best_single_char_for_key(TkxSubquerySolverContext& sq, const std::u16string& key, std::u16string& text,
                              std::int32_t& score);
bool collect_single_chars_for_key(TkxSubquerySolverContext& sq, const std::u16string& key, TkxRankedTexts& out);
bool best_two_char_word_at(TkxSubquerySolverContext& sq, std::int32_t i, std::u16string& word, std::int32_t& score);
bool best_single_char_pair(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key,
                           std::u16string& text, std::int32_t& score);
bool collect_single_char_pairs(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key,
                               TkxRankedTexts& out);
bool solve_two_plus_one_span(TkxSubquerySolverContext& sq, std::int32_t i, const std::u16string& key,
                             std::u16string& text, std::int32_t& score);

}  // namespace kx
