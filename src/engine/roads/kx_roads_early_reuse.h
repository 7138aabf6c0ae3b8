#pragma once
// The first rows of the lookup cascade after the all-initials path: reuse of
// the previous keystroke's list, the short exact word, the four-syllable
// head with a short tail, and the one- and two-syllable prefixes. Each row
// answers true when it ended the lookup through its finisher; the rows that
// only prepare state for later rows answer false.
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Incremental top from the previous list (sets the forced visible top).
bool row_incremental_prefix_top(TkxCandidateBuildContext& ctx);
// "longincompletetailreuse"
bool row_long_tail_partial_reuse(TkxCandidateBuildContext& ctx);
// "earlysafeinitialfrag"
bool row_early_function_word_fragment(TkxCandidateBuildContext& ctx);
// "incrementalpartialearly"
bool row_pronoun_connector_early(TkxCandidateBuildContext& ctx);
// "pronounconnectorpredictivefast"
bool row_pronoun_connector_predictive(TkxCandidateBuildContext& ctx);
// "pronounconnectortailfast"
bool row_pronoun_connector_tail(TkxCandidateBuildContext& ctx);
// "shortexactfast"
bool row_short_exact_word(TkxCandidateBuildContext& ctx);
// "incrementalsingletailfast"
bool row_incremental_single_tail(TkxCandidateBuildContext& ctx);
// "directionalpreviousfast"
bool row_directional_previous(TkxCandidateBuildContext& ctx);
// "incrementaltailfast"
bool row_incremental_tail(TkxCandidateBuildContext& ctx);
// "stabletailfast"
bool row_stable_tail(TkxCandidateBuildContext& ctx);
// "short3tailreuse", "short3fixedtailreuse"
bool row_four_syllable_head_short_tail(TkxCandidateBuildContext& ctx);
// "predictprefix"
bool row_predicted_prefix(TkxCandidateBuildContext& ctx);
// "singleprefix"
bool row_single_syllable_prefix(TkxCandidateBuildContext& ctx);
// "short2singleprefix"
bool row_two_syllable_single_head(TkxCandidateBuildContext& ctx);

}  // namespace kx
