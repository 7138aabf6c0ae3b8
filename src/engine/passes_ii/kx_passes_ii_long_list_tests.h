#pragma once
// Long-key list tests that steer the long passes of the main road.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Keys over 24 syllables with an exact-length complete candidate, or 12+
// syllables with an unsettled partial top and no structured partial.
bool is_long_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Full-pinyin keys over 7 syllables with more than 18 entries, some complete
// one with one character per syllable.
bool long_list_has_exact_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A delayed full-pinyin key of 12+ syllables whose list is settled by one
// long weighted or user partial and nothing complete.
bool is_ultrafast_long_partial_list(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Full-pinyin key over 11 syllables, a partial top, and no weighted or
// segmented exact-length complete candidate.
bool is_unsettled_long_partial_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// subquery_skipped and is_unsettled_long_partial_top.
bool subquery_missed_on_partial_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A multi-segment path candidate, or allowed segment candidates, a full-pinyin
// key over 9 syllables and an exact-length weighted complete candidate.
bool list_has_segment_structure(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);

}  // namespace kx
