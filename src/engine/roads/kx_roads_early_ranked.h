#pragma once
// The cascade rows for keys of four or more syllables (and a few short
// shapes): the path ranked for the previous keystroke extended, exact
// dictionary chains, the early chunk-chain search, safe initial fragments,
// extendable tails, the light chain, function-word fragments and head
// partials. Each row is an exit: it answers the summary line when the lookup
// ends there, and the finisher the cascade's table names beside it ends the
// lookup; some leave a list in m_candidates or the working list for the seed
// stage and the main road instead. The light-chain and dictionary-chain rows,
// whose endings take different finishers steps apart, each hand the lookup on
// to a table of their own (whose rows are exits) and answer true when one of
// them ended it.
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// --- Finishers of the group's exits ------------------------------------------
// The revalidated direction path's candidate (alternate_candidate) through
// the preserved-tail path, else the direct-lite finisher.
void finish_ranked_direction(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The prefix-partial path: with the full passes below seven syllables, else
// with the quick ones.
void finish_function_word_fragment(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The preserved-tail path around a complete full-length top, else around the
// safe fragment.
void finish_preserved_complete_top_or_fragment(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The final pipeline, then the particle ending, the segment-path steps and
// the top's debug note.
void finish_fragment_prefix(TkxCandidateBuildContext& ctx, const std::u16string& summary);

// "rankedearlysafefast"
TkxRowExit row_early_ranked_path(TkxCandidateBuildContext& ctx);
// "exactchainprefast": a long full-pinyin key of 5 to 8 syllables (the
// guard); the step builds the dictionary chain (timed as " tdchainpre="), the
// exit takes a full-length chain of several segments.
bool dictionary_chain_before_light_key(TkxCandidateBuildContext& ctx);
bool build_dictionary_chain_before_light(TkxCandidateBuildContext& ctx);
TkxRowExit row_dictionary_chain_before_light(TkxCandidateBuildContext& ctx);
// "rankeddirectionfast", "rankedvalidatedfast": the rows ranked-extension,
// ranked-revalidate, ranked-validate (timed), ranked-prefix and
// ranked-direction, whose exit ends the lookup; true when it did
bool row_ranked_direction_check(TkxCandidateBuildContext& ctx);
// "prelightfastdp", "prelightfastmiss": a full-pinyin key of 5 to 40
// syllables (the guard); a table of its own: the chain search from a seed of
// the key's syllables (timed as " tpldp="), the exit that places its rule top
// (its finisher timed as " tplfinal="), the exit of a list without one; true
// when one of them ended the lookup.
bool prelight_chain_key(TkxCandidateBuildContext& ctx);
bool row_prelight_chain_search(TkxCandidateBuildContext& ctx);
// "safeinitialfast"
TkxRowExit row_safe_initial_fragment(TkxCandidateBuildContext& ctx);
// "safeinitialfrag"
// safeinitialfrag: a key of 4 to 8 syllables, full pinyin plus an initial
// (the guard), whose function-word fragment the row's step built.
bool function_word_fragment_key(TkxCandidateBuildContext& ctx);
TkxRowExit row_function_word_fragment(TkxCandidateBuildContext& ctx);
// "rankedtailprefixfast"
TkxRowExit row_ranked_tail_prefix(TkxCandidateBuildContext& ctx);
// "extendabletailcachefast"
TkxRowExit row_extendable_tail_ranked(TkxCandidateBuildContext& ctx);
// "extendabletailstablefast"
TkxRowExit row_extendable_tail_stable(TkxCandidateBuildContext& ctx);
// "extendabletailprefixfast", "lightchain", "lightchainextendabletail"
bool row_extendable_prefix_and_light_chain(TkxCandidateBuildContext& ctx);
// "stableprefixearly"
TkxRowExit row_stable_prefix_early(TkxCandidateBuildContext& ctx);
// "fragmentprefix"
// fragmentprefix: a key of at most 6 syllables (the guard) whose
// function-word fragment the row's step built.
bool function_word_fragment_prefix_key(TkxCandidateBuildContext& ctx);
TkxRowExit row_function_word_fragment_prefix(TkxCandidateBuildContext& ctx);
// "headpartialfast"
TkxRowExit row_head_partial(TkxCandidateBuildContext& ctx);
// "rankedprefixearly"
TkxRowExit row_ranked_prefix_early(TkxCandidateBuildContext& ctx);
// "exactchain", "exactchainprefixfast", "exactchainprefixprefer",
// "exactchainpartial", "exactchainpartialtrim", "exactchainfast"
bool row_dictionary_chain(TkxCandidateBuildContext& ctx);
// "rankedprefixfast"
TkxRowExit row_ranked_prefix(TkxCandidateBuildContext& ctx);

}  // namespace kx
