#pragma once
// The first rows of the lookup cascade after the all-initials path: reuse of
// the previous keystroke's list, the short exact word, the four-syllable
// head with a short tail, and the one- and two-syllable prefixes. Each row
// is an exit: it answers the summary line when the lookup ends there, and
// the finisher the cascade's table names beside it ends the lookup; the row
// that only prepares state for later rows is a step and answers false.
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// Incremental top from the previous list (sets the forced visible top).
bool row_incremental_prefix_top(TkxCandidateBuildContext& ctx);
// "longincompletetailreuse"
TkxRowExit row_long_tail_partial_reuse(TkxCandidateBuildContext& ctx);
// "earlysafeinitialfrag"
// earlysafeinitialfrag: a full-pinyin key of 7 or 8 syllables plus an
// initial (the guard) whose function-word fragment the row's step built.
bool early_function_word_fragment_key(TkxCandidateBuildContext& ctx);
TkxRowExit row_early_function_word_fragment(TkxCandidateBuildContext& ctx);
// "incrementalpartialearly"
TkxRowExit row_pronoun_connector_early(TkxCandidateBuildContext& ctx);
// "pronounconnectorpredictivefast"
TkxRowExit row_pronoun_connector_predictive(TkxCandidateBuildContext& ctx);
// "pronounconnectortailfast"
TkxRowExit row_pronoun_connector_tail(TkxCandidateBuildContext& ctx);
// "shortexactfast"
TkxRowExit row_short_exact_word(TkxCandidateBuildContext& ctx);
// "incrementalsingletailfast"
TkxRowExit row_incremental_single_tail(TkxCandidateBuildContext& ctx);
// "directionalpreviousfast"
TkxRowExit row_directional_previous(TkxCandidateBuildContext& ctx);
// "incrementaltailfast"
TkxRowExit row_incremental_tail(TkxCandidateBuildContext& ctx);
// "stabletailfast"
TkxRowExit row_stable_tail(TkxCandidateBuildContext& ctx);
// "short3tailreuse", "short3fixedtailreuse"
TkxRowExit row_four_syllable_head_short_tail(TkxCandidateBuildContext& ctx);
// "predictprefix"
TkxRowExit row_predicted_prefix(TkxCandidateBuildContext& ctx);
// "singleprefix"
TkxRowExit row_single_syllable_prefix(TkxCandidateBuildContext& ctx);
// "short2singleprefix"
TkxRowExit row_two_syllable_single_head(TkxCandidateBuildContext& ctx);

}  // namespace kx
