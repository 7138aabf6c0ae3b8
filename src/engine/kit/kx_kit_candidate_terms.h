#pragma once
// The candidate terms the fast-path finishers and their support passes share:
// partial and complete candidates, exact-length sentences, strength, and the
// two list moves that keep m_candidate_segment_paths beside the list.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The trimmed comment is not empty (it holds the pinyin the text leaves open).
bool is_partial_candidate(const TkxCandidate& c);
// Characters of the trimmed text, a surrogate pair counted once.
std::int32_t candidate_char_count(const TkxKeyReading& reading, const TkxCandidate& c);
std::int32_t candidate_char_count(const TkxRankingServices& e, const TkxCandidate& c);
// Complete, with as many characters as the key has syllables.
bool is_exact_length_complete(const TkxCandidateBuildContext& ctx, const TkxCandidate& c);
// The strength plus 1000 for a user entry.
std::int32_t boosted_strength(const TkxCandidate& c);
// Trimmed texts equal, ASCII case ignored.
bool same_candidate_text(const TkxCandidate& c, const std::u16string& text);
// normalize_lookup_key of the trimmed comment.
std::u16string normalized_comment(const TkxCandidate& c);
// The segment path of the candidate at index (-1: not in the list).
std::u16string candidate_path(const TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::int32_t index);
// A complete cs_rule candidate with a dictionary weight (its score when no
// weight is given).
TkxCandidate weighted_rule_candidate(const std::u16string& text, std::int32_t score);
TkxCandidate weighted_rule_candidate(const std::u16string& text, std::int32_t score, std::int32_t weight);
// A complete unweighted cs_rule candidate shown as the model's compound
// (cdk_lm_compound).
TkxCandidate compound_rule_candidate(const std::u16string& text, std::int32_t score);
// A copy of base closed into text: no comment, and an unweighted cs_rule
// row of the given score.
TkxCandidate derived_rule_candidate(const TkxCandidate& base, const std::u16string& text, std::int32_t score);
// A single lower-case initial consonant (not a, e, i, o, u or v).
bool is_single_initial_letter(const std::u16string& text);

// Moves list[from] (the engine's m_candidates) to slot to, the candidates
// between sliding by one; the segment-path list is first extended to the
// list's length when shorter and its entry moves along.
void move_candidate_with_path(TkxCandidateList& list, TkxSegmentPathState& segment_paths, std::size_t from,
                              std::size_t to);
// The same on the services' list and segment paths.
void move_candidate_with_path(const TkxRankingServices& e, std::size_t from, std::size_t to);
// Moves list[from] to slot to (list only); nothing for an invalid from or
// from == to; to is clamped to the last index.
void move_list_entry(TkxCandidateList& list, std::int32_t from, std::int32_t to);
// Moves list[index] to the top, the entries above it sliding down by one;
// nothing for the top itself or an index past the end.
void move_entry_to_front(TkxCandidateList& list, std::size_t index);
// Moves list[from] to slot to, the entries between sliding by one; nothing
// when from or to is past the end (where move_list_entry clamps to) or they
// are equal.
void move_entry_to(TkxCandidateList& list, std::size_t from, std::size_t to);
// The index of the first complete entry whose trimmed text is text (ASCII
// case ignored; text is compared as given), else -1.
std::int32_t find_complete_text(const TkxCandidateList& list, const std::u16string& text);
// Inserts at p (clamped to 0..size) into the list only.
void insert_list_entry(TkxCandidateList& list, std::int32_t p, const TkxCandidate& c);

// An entry without comment whose trimmed text has n characters.
bool is_full_length_complete(TkxCandidateBuildContext& ctx, const TkxCandidate& cand);
bool first_is_full_length_complete(TkxCandidateBuildContext& ctx);
// Has a non-empty trimmed comment.
bool has_comment(const TkxCandidate& cand);
// Fuzzy pinyin is on with at least one rule.
bool fuzzy_rules_active(const TkxCandidateBuildContext& ctx);

}  // namespace kx
