#pragma once
// The cascade rows that build the top of short keys from pieces the
// dictionary knows (a character and a word, a word and a character, exact
// pieces, a head and a sentence particle) and the raw prefix lists of two-,
// three- and four-syllable keys. Each row answers true when it ended the
// lookup through its finisher.
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// "short312head"
bool row_single_plus_word(TkxCandidateBuildContext& ctx);
// "short321fast"
bool row_word_plus_single(TkxCandidateBuildContext& ctx);
// "strongexact5"
bool row_five_syllable_exact_split(TkxCandidateBuildContext& ctx);
// "short321tailfast"
bool row_exact_pieces_reused_tail(TkxCandidateBuildContext& ctx);
// "shortparticletailfast"
bool row_three_syllable_particle_tail(TkxCandidateBuildContext& ctx);
// "short4particledictfast"
bool row_four_syllable_particle_word(TkxCandidateBuildContext& ctx);
// "rawshortparticletailfast", "rawshortparticledictfast", "shortprefixraw"
bool row_three_syllable_raw_prefix(TkxCandidateBuildContext& ctx);
// "short4prefixraw"
bool row_four_syllable_raw_prefix(TkxCandidateBuildContext& ctx);
// "short2prefixraw"
bool row_two_syllable_raw_prefix(TkxCandidateBuildContext& ctx);
// "shortpartial"
bool row_short_partial(TkxCandidateBuildContext& ctx);

}  // namespace kx
