#pragma once
// The reset of the engine state at the start of every lookup: the lookup's
// results, memos, page and notes are cleared, in one fixed order, and what the
// next lookup reads of the last one is handed back first. The roads run it
// before a lookup's build context is set up (reset_lookup,
// kx_kit_build_context.h, takes what it hands back).
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// What a lookup reads of the one before it, taken before the reset clears it.
struct TkxLookupCarryOver {
  // The short three-syllable exact-pair query and its texts.
  std::u16string previous_short_three_exact_pair_query;
  TkxStringArray previous_short_three_exact_pair_texts;
  // The visible candidates, when their cache was valid.
  TkxCandidateList previous_visible_candidates;
  // The last lookup's key and candidates, when the next keystroke may extend them.
  std::u16string previous_lookup_key;
  TkxCandidateList previous_candidates;
};

// Clears the context-query bonus memos, the short-query memos, the candidate
// list, the page, the visible caches, the last lookup's summary, the long
// search's runtime texts and lists, the segment paths, the pending commit's
// path and the lookup caches; marks the new list extendable and the debug
// routes as the configuration says. Returns what the lookup carries over.
TkxLookupCarryOver reset_state_for_lookup(TkxEngineState& e);

}  // namespace kx
