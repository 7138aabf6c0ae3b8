#pragma once
// List passes of page assembly that bring single characters and stored
// completions into m_candidates, or move them forward, before the window is
// cut: the strongest character of the first syllable, the short exact
// completions of the key, the u/v variant heads, fuzzy single characters into
// the last slots of the first page, and the characters of a two-syllable
// re-split of a long first syllable (xian as xi + an). Every move keeps the
// segment paths with their rows; inserted rows get empty paths.
#include <cstdint>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Dictionary weight when present, else score; 1000 more for a user word.
std::int32_t candidate_strength(const TkxCandidate& c);
// The text holds a, e, i, o, u or v.
bool has_pinyin_vowel(std::u16string_view text);

// For 2-3 syllables on page 0: the strongest single character of the first
// syllable whose comment is the rest of the key takes the place of the first
// such partial.
void promote_best_first_syllable_char_partial(const TkxPageServices& e, TkxPageFrame& frame);
// The stored short exact completions of the key that are no complete row,
// after the leading complete full-length rows; the list is cut to the lookup
// limit.
void insert_short_exact_lexicon_completions(const TkxPageServices& e, TkxPageFrame& frame);
// The u/v variant heads not in the list, each before the first partial that
// is shorter (or as long, of its source, and weaker).
void insert_u_v_variant_head_partials(const TkxPageServices& e, TkxPageFrame& frame);

// A fuzzy partial of one character whose comment holds the other syllables.
bool is_fuzzy_single_char_rest_partial(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// ... or a fuzzy complete candidate.
bool is_fuzzy_page_entry(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// After a prefix-partial fast lookup with fuzzy rules: up to three fuzzy
// single-character partials from beyond the first page swap into its last
// slots that hold no fuzzy entry.
void pull_fuzzy_single_char_partials_forward(const TkxPageServices& e, TkxPageFrame& frame);

// The single characters of the head of each two-syllable split of a long
// first syllable, with the rest of the key as comment, strongest first (at
// most limit; no limit when negative), each placed after the last anchor (a
// single of the whole first syllable with the rest as comment, an exact entry
// of it) at least nearly as strong, else after the first anchor, taking that
// anchor's score. False (outputs empty) when there is no such split, no new
// partial or no anchor.
bool collect_first_syllable_resplit_partials(const TkxPageServices& e, TkxPageFrame& frame,
                                             const TkxCandidateList& list, std::int32_t limit,
                                             TkxCandidateList& partials, TkxIntArray& positions);
// For keys under 5 syllables: the collected re-split partials that the
// four-syllable weakness tests keep are merged into m_candidates at their
// positions.
void insert_first_syllable_resplit_partials(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
