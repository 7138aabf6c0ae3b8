#pragma once
// Text units (a surrogate pair counts once), candidate list merging and the
// composition helpers the topics share.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Characters of a text, a surrogate pair counted once.
std::int32_t count_text_units(TkxEngineState& e, const std::u16string& text);
// The text cut into characters (a surrogate pair stays one), cut afresh
// each time: one pass over the text costs what copying a held split would,
// and a memo of the splits held megabytes in every session.
TkxStringArray split_text_units(TkxEngineState& e, const std::u16string& text);
bool is_single_char(std::u16string_view text);
bool is_multi_unit_text(std::u16string_view text);
bool has_non_ascii_char(std::u16string_view text);
bool is_cjk_char(std::u16string_view text);
// The trimmed text is n characters (n > 0), each in U+4E00..U+9FFF: one code
// unit each, so a surrogate pair never qualifies.
bool is_cjk_text_of_length(std::u16string_view text, std::int32_t n);
bool is_surname_char(std::u16string_view text);
// Number of characters in the surname set (182).
std::int32_t surname_char_count();
// Lower-cased trimmed text, U+0001, lower-cased trimmed comment.
std::u16string candidate_merge_key(const TkxCandidate& candidate);
// De-duplicating union; a second-list duplicate strengthens the entry present.
TkxCandidateList merge_candidate_lists(const TkxEngineState& e, const TkxCandidateList& first,
                                       const TkxCandidateList& second, std::int32_t limit);
// The same under the mode, which is all it reads of the engine (the fuzzy
// rules decide which of two duplicates' fuzzy costs is kept).
TkxCandidateList merge_candidate_lists(const TkxEngineConfig& mode, const TkxCandidateList& first,
                                       const TkxCandidateList& second, std::int32_t limit);
bool key_to_letter(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& letter, char16_t& display_letter);
constexpr std::int32_t max_candidate_page_size() { return 9; }
std::int32_t effective_page_size(const TkxEngineState& e);
std::int32_t candidate_lookup_limit(const TkxEngineState& e);
std::int32_t raw_candidate_lookup_limit(const TkxEngineState& e);
bool composition_is_single_full_syllable(const TkxEngineState& e);
TkxCandidateList extract_split_syllable_partials(TkxEngineState& e);
void restore_split_syllable_partials(TkxEngineState& e, const TkxCandidateList& list);

}  // namespace kx
