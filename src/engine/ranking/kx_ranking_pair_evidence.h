#pragma once
// Four-syllable evidence: whether a four-character text glued from two words
// or a short partial head is backed by the dictionary, the two pruning stages
// of four-syllable lists that use it, the pronoun + conjunction + word test,
// and the u/v variant heads (exact words of a head of the typed key read with
// the literal u where the spelling reads ü).
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Fills frame.u_v_variant_heads once per request.
void collect_u_v_variant_exact_heads(const TkxRankingServices& e, TkxPageFrame& frame);
// The characters of the collected head the candidate matches by text and
// comment; 0 when none (or nothing was collected).
std::int32_t u_v_variant_head_units(const TkxRankingServices& e, const TkxPageFrame& frame,
                                    const TkxCandidate& candidate);
// 2 when a two-character partial reads the boundary of a four-syllable key one
// letter (g or n) away from the standard parse and is an entry of that head.
std::int32_t two_plus_two_partial_support(const TkxRankingServices& e, TkxPageFrame& frame,
                                          const TkxCandidate& candidate);
bool is_two_singles_plus_word_candidate(const TkxRankingServices& e, TkxPageFrame& frame,
                                        const TkxCandidate& candidate);
bool has_four_syllable_pair_evidence(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// A four-character complete text of a four-syllable key that no exact entry,
// user entry, weighted prefix entry, pair evidence or known shape backs.
// A four-character text of a four-syllable full-pinyin query whose two
// halves are each the first two-character word of their syllables' exact
// entries, weighing at least kTopWordPairMinWeight: the reading a user means
// most often when the pair tables hold nothing for the whole key.
inline constexpr std::int32_t kTopWordPairMinWeight = 500;
bool is_top_word_pair_text(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text);
bool is_weak_two_plus_two_composition(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// A two- or three-character partial of a four-syllable key whose head is no
// exact entry of its syllables (a function character + exact word excepted).
bool is_weak_short_head_partial(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
void drop_weak_two_plus_two_compositions(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_weak_short_head_partials(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
