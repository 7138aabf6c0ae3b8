#pragma once
// Candidate list filters by kind and length. Each edits the list in place,
// keeps the relative order of what it keeps and answers whether it changed
// the list. Complete means a comment that is empty as stored (a blank comment
// is a partial here).
//
// The filters are the first family of the narrow pass contract: a filter
// takes the lookup's facts read-only, the parts of the engine it reads and
// the list, never the build context nor the whole engine state. The three
// that need nothing but the list are the kit's (kx_kit_list_filters.h,
// included here), shared with the passes below the finishers. The unweighted
// filter reads the segment-path memory and the long search's runtime texts.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_long_search_records.h"
#include "engine/kit/kx_kit_list_filters.h"
#include "engine/kit/kx_kit_pass_contract.h"

namespace kx {

// Keys of 2+ syllables: removes multi-character complete candidates that are
// neither weighted nor user words, unless they are exact-length fuzzy
// candidates, or (with no weighted exact-length rival for an exact-length
// one) a 3+ syllable key's non-runtime candidate with a path of 2+ segments
// that, below 5 syllables, is plausible on a full-pinyin key.
bool drop_unweighted_complete_candidates(const TkxLookupFacts& facts, const TkxSegmentPathState& paths,
                                         const TkxLongSearchRuntime& runtime, TkxCandidateList& list);

}  // namespace kx
