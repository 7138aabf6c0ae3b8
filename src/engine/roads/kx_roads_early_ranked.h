#pragma once
// The cascade rows for keys of four or more syllables (and a few short
// shapes): the path ranked for the previous keystroke extended, exact
// dictionary chains, the early chunk-chain search, safe initial fragments,
// extendable tails, the light chain, function-word fragments and head
// partials. Each row answers true when it ended the lookup; some leave a
// list in m_candidates or the working list for the seed stage and the main
// road instead.
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// "rankedearlysafefast"
bool row_early_ranked_path(TkxCandidateBuildContext& ctx);
// "exactchainprefast"
bool row_dictionary_chain_before_light(TkxCandidateBuildContext& ctx);
// "rankeddirectionfast", "rankedvalidatedfast"
bool row_ranked_direction_check(TkxCandidateBuildContext& ctx);
// "prelightfastdp", "prelightfastmiss"
bool row_prelight_chain_search(TkxCandidateBuildContext& ctx);
// "safeinitialfast"
bool row_safe_initial_fragment(TkxCandidateBuildContext& ctx);
// "safeinitialfrag"
bool row_function_word_fragment(TkxCandidateBuildContext& ctx);
// "rankedtailprefixfast"
bool row_ranked_tail_prefix(TkxCandidateBuildContext& ctx);
// "extendabletailcachefast"
bool row_extendable_tail_ranked(TkxCandidateBuildContext& ctx);
// "extendabletailstablefast"
bool row_extendable_tail_stable(TkxCandidateBuildContext& ctx);
// "extendabletailprefixfast", "lightchain", "lightchainextendabletail"
bool row_extendable_prefix_and_light_chain(TkxCandidateBuildContext& ctx);
// "stableprefixearly"
bool row_stable_prefix_early(TkxCandidateBuildContext& ctx);
// "fragmentprefix"
bool row_function_word_fragment_prefix(TkxCandidateBuildContext& ctx);
// "headpartialfast"
bool row_head_partial(TkxCandidateBuildContext& ctx);
// "rankedprefixearly"
bool row_ranked_prefix_early(TkxCandidateBuildContext& ctx);
// "exactchain", "exactchainprefixfast", "exactchainprefixprefer",
// "exactchainpartial", "exactchainpartialtrim", "exactchainfast"
bool row_dictionary_chain(TkxCandidateBuildContext& ctx);
// "rankedprefixfast"
bool row_ranked_prefix(TkxCandidateBuildContext& ctx);

}  // namespace kx
