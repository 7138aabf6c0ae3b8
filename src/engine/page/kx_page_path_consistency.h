#pragma once
// Stale segment paths of partial candidates: a pass that rewrote a partial's
// text (letters moved into the comment, a head cut short) can leave a path
// that no longer spells it. Such paths are forgotten, in the list before the
// window is cut and on the page after the first page rules, so that the path
// is inferred afresh when next needed. Keys of at most five syllables only.
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Removes the candidate's entries from the engine's path and path-score maps.
void forget_candidate_segment_path(TkxEngineState& e, const TkxCandidate& c);
void clear_mismatched_partial_paths(TkxEngineState& e, TkxDisplayStageContext& frame);
void clear_mismatched_page_partial_paths(TkxEngineState& e, TkxDisplayStageContext& frame);

}  // namespace kx
