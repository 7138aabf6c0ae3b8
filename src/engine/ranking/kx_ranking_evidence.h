#pragma once
// Dictionary evidence of the display stages: exact entries of a key (cached in
// the build lookup cache under "#exact#" and "#lookup#"), entry weights, the
// backing of full-length candidates, the latest learned choice, the rank
// weight of a candidate, and the character-set and text-shape tests. Texts are
// trimmed before they are compared (ASCII letters folded), a complete entry
// has a blank comment, and an entry's weight is its dictionary weight when it
// has one, else its score. The scans look at the first 8, 12 or 16 entries
// only; later entries are never evidence.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The dictionary weight when the entry has one, else the score.
std::int32_t entry_weight(const TkxCandidate& entry);
// The user chose the text for this key before: its latest choice, or a choice
// in this context that still earns a bonus.
bool is_user_choice(const TkxRankingServices& e, const std::u16string& text);

// The exact entries of the key, else the provider's general lookup of it
// (cached under "#lookup#").
bool lookup_exact_or_plain_cached(const TkxRankingServices& e, const std::u16string& key, TkxCandidateList& out);
// The text is a complete entry among the first 16 exact entries (the first 16
// entries, partial ones included: a partial uses up its place).
bool exact_lookup_has_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text);
// A complete entry of that many characters is among the first 12.
bool exact_lookup_has_length(const TkxRankingServices& e, const std::u16string& key, std::int32_t count);
// The highest weight of the text (of that many characters) among the complete
// entries of the first 16 exact entries; the first match sets it whatever its
// value.
bool best_exact_weight_for_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                                std::int32_t count, std::int32_t& weight);
// Among the first 12 complete entries of that length, the heaviest outweighs
// the text's own best by more than the margin.
bool is_outweighed_exact_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                              std::int32_t count, std::int32_t margin);
// The heaviest complete word of `count` characters among the first 8 exact
// entries of the query's syllables start .. start+count-1 (a positive weight).
bool best_exact_span_word(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t start, std::int32_t count,
                          std::u16string& text, std::int32_t& weight);
// The heaviest grammar single character among the first 12 exact entries
// (asked of the provider directly).
bool best_grammar_single_char_entry(TkxDictionaryProvider* provider, const std::u16string& key, std::u16string& text,
                                    std::int32_t& weight);
// A complete candidate that is a base entry of the key, or a full-length exact
// rule entry weighing 160 or more, or a user entry of the key.
bool is_exact_backed_full_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& key,
                                    const TkxCandidate& candidate);
// The same without the user-entry acceptance.
bool is_exact_backed_non_user_full_candidate(const TkxRankingServices& e, TkxPageFrame& frame,
                                             const std::u16string& key, const TkxCandidate& candidate);
// A complete full-length weighted rule candidate whose text is an exact entry.
bool is_exact_listed_full_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& key,
                                    const TkxCandidate& candidate);
// The text is the one the user chose last for the key.
bool is_latest_query_choice_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text);
// The score, raised to the dictionary weight unless fuzzy rules are active and
// the candidate carries a fuzzy cost; 1000 more for a user word.
std::int32_t candidate_rank_weight(const TkxRankingServices& e, const TkxCandidate& candidate);

// Character-set tests, each true only for a text of exactly one character.
bool is_grammar_single_char(std::u16string_view text);
bool is_phrase_initial_function_char(std::u16string_view text);
bool is_personal_pronoun_char(std::u16string_view text);
bool is_pronoun_or_zui_char(std::u16string_view text);
bool is_phrase_initial_function_or_pronoun_char(std::u16string_view text);
// Every character of the trimmed text is a numeral (at least one).
bool is_numeral_text(std::u16string_view text);
// Two or more characters, all the first one.
bool is_reduplicated_text(std::u16string_view text);

// A complete candidate whose trimmed text is not empty and has one character
// per syllable of the frame.
bool is_full_length_complete(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& candidate);
// The composition or the last lookup key holds an apostrophe.
bool typed_with_apostrophe(const TkxRankingServices& e);

// Fuzzy pinyin is on and has rules.
bool display_fuzzy_rules_active(const TkxRankingServices& e);

}  // namespace kx
