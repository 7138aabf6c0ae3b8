#pragma once
// The small passes and tests of the prefix-partial fast path: moving partial
// candidates that cover a dictionary word to the front of the partial block,
// completing a two-character head from a typed initial letter, recognising a
// four-syllable key typed as two two-character words and choosing the quick
// three-syllable road. They work in place on the list they are given (the
// engine's list for the tests without a list argument) and never touch the
// segment-path list.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The completion character of an initial letter (w 我, h 和, q 去, y 一),
// empty for the others.
std::u16string initial_letter_completion_char(const std::u16string& letter);

// The top of the engine's list is a two-character user or dictionary word
// followed by open syllables on a three-syllable key that can still grow;
// never when the finishing passes run.
bool is_quick_three_syllable_partial_top(TkxCandidateBuildContext& ctx, bool run_finishing_passes);
// Puts a sentence of two two-character words (by its segment path, else by
// the dictionary) first on a four-syllable key, looking at the first 32
// candidates; true when the list now starts with one.
bool promote_four_syllable_two_word_top(TkxCandidateBuildContext& ctx, bool run_finishing_passes);
// Partials whose single-segment text is a word of the syllables its comment
// leaves uncovered move to the front of the partial block.
void promote_head_word_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Four-syllable keys: dictionary partials of two characters with more than
// two letters of comment move to the front of the partial block.
void promote_four_syllable_short_head_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Multi-character partials below the first one-character partial move to the
// front of the partial block.
void promote_multi_char_partials_after_single(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Each run of partials with a head length sorts longest head first (stable).
void order_partials_by_head_length(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Over a full-length top that is no entry of the key, the best partial whose
// head is a word of the leading syllables takes the first slot.
void promote_best_head_word_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// A two-character partial waiting for one initial letter among the first
// three gets its completed sentence right below it (nihaow: 你好我).
void add_initial_letter_completion(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The key ends in a particle syllable and some complete candidate of more
// than one character ends in that particle.
bool has_particle_ending_complete(TkxCandidateBuildContext& ctx);

}  // namespace kx
