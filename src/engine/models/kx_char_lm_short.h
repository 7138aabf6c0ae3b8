#pragma once
// The short first-page rerank: which of the leading candidates of a short
// query goes first, and which second, judged by the character LM's scores of
// each text and of its first one and two characters (without and then with
// the left context), the dictionary evidence and the word frequencies, fed
// to the three short-query tree models.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_gbdt_tables.h"

namespace kx {

// One first-page candidate, in display order (element 0 is the current top).
struct TkxCharLmShortCandidate {
  std::u16string text;           // trimmed, not empty
  std::int32_t position = 0;     // index in the engine's candidate list
  std::int32_t dict_weight = 0;  // meaningful only with has_dict_weight
  bool has_dict_weight = false;
  std::int32_t display_score = 0;  // the candidate's score in the list
  bool user = false;               // the candidate is a user word
  std::int32_t word_frequency = 0;
};

// The characters of a text in order: a high surrogate followed by a low one
// is one character, every other code unit (a lone surrogate too) one.
std::vector<std::u16string> split_text_characters(const std::u16string& text);

// Decides the first and the second slot among the first eight candidates.
// True when a decision was made: chosen indexes the candidate to show first
// (0 keeps the top), second the one for the second slot or -1. False, with
// chosen 0 and second -1, without a ready model, with fewer than two
// candidates, or when a scoring request is not answered in full.
bool choose_short_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                         const std::vector<TkxCharLmShortCandidate>& candidates, std::int32_t& chosen,
                                         std::int32_t& second);

// The same with the three models' tables given: the base model of the pass
// without context, the base model of the pass with context, and the detail
// model of the pass with context.
bool choose_short_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                         const std::vector<TkxCharLmShortCandidate>& candidates,
                                         const TkxGbdtTables& context_model, const TkxGbdtTables& with_context_model,
                                         const TkxGbdtTables& detail_model, std::int32_t& chosen, std::int32_t& second);

// Whether the current top stays although the rerank chose another: only
// with conversation scores on both sides, a lead of the top's conversation
// score against a small word-frequency gain of the chosen one, and a top
// dictionary weight at least one and a half times the chosen one's.
bool keep_short_top_by_conversation_frequency(std::int32_t first_dict_weight, std::int32_t chosen_dict_weight,
                                              std::int32_t first_word_frequency, std::int32_t chosen_word_frequency,
                                              std::int32_t first_conversation_score,
                                              std::int32_t chosen_conversation_score);

}  // namespace kx
