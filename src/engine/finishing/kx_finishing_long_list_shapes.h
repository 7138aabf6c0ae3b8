#pragma once
// Long-key list tests that steer the long passes of the main road. Complete
// and partial go by the trimmed comment unless a test says "as stored"; the
// length of a text is count_text_units of the trimmed text.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Keys over 11 syllables: a weighted or user partial of at least
// max(n div 2, 4) characters whose comment has more than 3 syllables and that,
// text and comment together, covers at least n - 1 syllables.
bool has_long_weighted_partial(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Keys over 24 syllables with an exact-length complete candidate, or 12+
// syllables with an unsettled partial top and no structured partial.
bool is_long_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Full-pinyin keys over 7 syllables with more than 18 entries, some one with
// a comment empty as stored and one character per syllable.
bool long_list_has_exact_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A delayed (sentence-mode) full-pinyin key of 12+ syllables, not a
// normalized key with an inner initial, whose list has no weighted or
// segmented exact-length complete candidate and no structured partial but
// has_long_weighted_partial (also called is_long_partial_only_list).
bool is_ultrafast_long_partial_list(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Full-pinyin key over 11 syllables, a partial top, and no weighted or
// segmented exact-length complete candidate (also called
// is_unsupported_long_partial_top).
bool is_unsettled_long_partial_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// subquery_skipped (the long-partial skip of the cascade) and
// is_unsettled_long_partial_top (also called is_skipped_long_partial_top).
bool subquery_missed_on_partial_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A multi-segment path candidate, or allowed segment candidates, a full-pinyin
// key over 9 syllables and an exact-length weighted complete candidate (its
// comment empty as stored, a dictionary weight or a user word).
bool has_structured_long_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);

}  // namespace kx
