#pragma once
// The backing tests that keep weak candidates of short keys off the visible
// page: a complete candidate of a 3-4 syllable key that nothing backs, a
// partial whose text has more characters than the syllables it covers, and a
// three-character composition without evidence of its own. Each answers
// true to reject; they read the frame's display query and change nothing
// but the lookup caches their helpers fill.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// A complete candidate of a 3-4 syllable full-pinyin key with no exact,
// user, pair, prefix-lookup or particle backing.
bool is_unbacked_short_complete_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// A partial of a 3-6 syllable full-pinyin key whose text has more characters
// than the syllables left before its comment (or covers none).
bool is_overlong_partial_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// A single character whose comment re-reads a long first syllable split in
// two (xian typed, 西 with the comment anzai).
bool is_first_syllable_resplit_partial(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// The text ends in the particle of a head+particle key and its head is an
// exact or user entry of the key's head.
bool is_particle_pattern_text(const TkxPageServices& e, TkxPageFrame& frame, const std::u16string& text);

// A three-character complete composition of a three-syllable key with no
// evidence: a single plus a two-character word by its path, a pair before a
// grammar character whose key has a much stronger two-character word, or a
// single of the first syllable before an exact word of the other two. index
// is its row in m_candidates (-1 when none).
bool is_weak_three_char_composition(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                    std::int32_t index);
// Among the first 16 exact entries of the key, a two-character word other
// than the pair weighs 240 more than the pair's best weight met so far.
bool has_stronger_two_char_exact_word(const TkxPageServices& e, const std::u16string& key, const std::u16string& pair);
// Two syllables and a sentence particle whose head is an entry of the key's
// first two syllables (我们的 for womende, 说得好 for shuodehao).
bool is_particle_backed_three_char_text(const TkxPageServices& e, TkxPageFrame& frame, const TkxStringArray& chars);

}  // namespace kx
