#pragma once
// Candidate list filters by kind and length. Each edits the list in place,
// keeps the relative order of what it keeps and answers whether it changed
// the list. Complete means a comment that is empty as stored (a blank comment
// is a partial here).
//
// The filters are the first family of the narrow pass contract: a filter
// takes the key's facts read-only (TkxKeyFacts), the services it reads and
// the list, never the build context. The three that need nothing but the
// list are the kit's (kx_kit_list_filters.h, included here), shared with the
// passes below the finishers. The unweighted filter still reads the engine
// state for the configuration, the key's parse, the segment-path memory and
// the runtime texts, until those helpers take their parts.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_filters.h"

namespace kx {

// Keys of 2+ syllables: removes multi-character complete candidates that are
// neither weighted nor user words, unless they are exact-length fuzzy
// candidates, or (with no weighted exact-length rival for an exact-length
// one) a 3+ syllable key's non-runtime candidate with a path of 2+ segments
// that, below 5 syllables, is plausible on a full-pinyin key.
bool drop_unweighted_complete_candidates(const TkxKeyFacts& key, TkxEngineState& e, TkxCandidateList& list);

}  // namespace kx
