#pragma once
// The passes every lookup route ends with, and the self-drop filter.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The passes at the end of every lookup route over m_candidates: unless the
// key has one syllable or a long lookup is already settled, twelve steps that
// repair the head of the list for particular key shapes (typed apostrophes,
// partials whose open tail resolves into a word, a head word with a short
// open tail, three-syllable one-plus-two readings, near-complete partials of
// long keys, unweighted whole-key words, demonstrative plus measure word and
// the self-drop filter); then, for keys of one or two syllables, the fixed top
// text first; then the perf line
// "perf=[lk=.. seg=.. path=.. rt=.. post=.. sort=.. cache=h/m total=..]" in
// every mode. Rows keep their m_candidate_segment_paths entries as they move.
void finish_lookup_passes(TkxCandidateBuildContext& ctx);
// The word an open tail key reads as: its exact word, its first prefix
// completion, or function words (a bare prefix of wo he yi qu le ba de shi,
// else one per syllable); false when none.
bool resolve_tail_text(TkxCandidateBuildContext& ctx, const std::u16string& tail_key, std::u16string& text,
                       std::int32_t& score);
// The three-syllable character-pair collection has run in this lookup and
// the text is one of its pairs (also called is_collected_three_pair_text).
bool is_collected_three_syllable_pair_text(TkxCandidateBuildContext& ctx, const std::u16string& text);
// The self-drop filter of 2..5-syllable keys over m_candidates.
void apply_self_drop_filter(TkxCandidateBuildContext& ctx);

}  // namespace kx
