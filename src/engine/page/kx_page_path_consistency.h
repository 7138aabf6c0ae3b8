#pragma once
// Stale segment paths of partial candidates: a pass that rewrote a partial's
// text (letters moved into the comment, a head cut short) can leave a path
// that no longer spells it. Such paths are forgotten, in the list before the
// window is cut and on the page after the first page rules, so that the path
// is inferred afresh when next needed. Keys of at most five syllables only.
// The passes take the candidate list and the engine's path memory they edit,
// and the page's facts.
#include <cstdint>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Removes the candidate's entries from the path and path-score maps.
void forget_candidate_segment_path(TkxSegmentPathState& paths, const TkxCandidate& c);
// The list's partials, before the window is cut.
void clear_mismatched_partial_paths(const TkxCandidateList& list, TkxSegmentPathState& paths,
                                    std::int32_t syllable_count);
// The page's partials (frame.page, by frame.page_sources into the list).
void clear_mismatched_page_partial_paths(const TkxCandidateList& list, TkxSegmentPathState& paths,
                                         const TkxPageFrame& frame);

}  // namespace kx
