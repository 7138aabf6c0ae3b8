#pragma once
// The cascade rows that build the top of short keys from pieces the
// dictionary knows (a character and a word, a word and a character, exact
// pieces, a head and a sentence particle) and the raw prefix lists of two-,
// three- and four-syllable keys. Each row is an exit: it answers the summary
// line when the lookup ends there, and the finisher the cascade's table
// names beside it ends the lookup. The three-syllable raw prefix, whose
// endings take two finishers steps apart, hands the lookup on to a table of
// its own (whose rows are exits) and answers true when one of them ended it.
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// "short312head"
TkxRowExit row_single_plus_word(TkxCandidateBuildContext& ctx);
// "short321fast"
TkxRowExit row_word_plus_single(TkxCandidateBuildContext& ctx);
// "strongexact5"
TkxRowExit row_five_syllable_exact_split(TkxCandidateBuildContext& ctx);
// "short321tailfast": hands a key whose exact pieces compose to the rows
// s321-composed ... s321-top, the last of which ends the lookup
// (finish_preserved_composed)
bool row_exact_pieces_reused_tail(TkxCandidateBuildContext& ctx);
// "shortparticletailfast"
TkxRowExit row_three_syllable_particle_tail(TkxCandidateBuildContext& ctx);
// "short4particledictfast"
TkxRowExit row_four_syllable_particle_word(TkxCandidateBuildContext& ctx);
// "rawshortparticletailfast", "rawshortparticledictfast", "shortprefixraw":
// the rows raw-list, raw-particle-split and raw-prefix
bool row_three_syllable_raw_prefix(TkxCandidateBuildContext& ctx);
// "short4prefixraw": the rows s4-strong, s4-particle-split, s4-exact-prefix,
// s4-raw-prefix, s4-list, then the timed placing rows up to s4-post, whose
// exit ends the lookup; true when it did
bool row_four_syllable_raw_prefix(TkxCandidateBuildContext& ctx);
// "short2prefixraw"
TkxRowExit row_two_syllable_raw_prefix(TkxCandidateBuildContext& ctx);
// "shortpartial"
TkxRowExit row_short_partial(TkxCandidateBuildContext& ctx);

}  // namespace kx
