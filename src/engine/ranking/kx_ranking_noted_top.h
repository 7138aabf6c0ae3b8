#pragma once
// What the lookup got right, kept against later stages: full-length
// candidates that do not read the typed apostrophe pieces go, the complete
// multi-segment full-length top is noted before the short-query exact
// ranking and put back later unless the new top is a user choice or clearly
// better backed, and full-length candidates whose segmentation splits a
// stronger exact word go while a cleanly segmented one exists.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// With an apostrophe typed: every complete full-length candidate whose
// characters do not read the typed syllables goes (all of them without a
// dictionary).
void drop_apostrophe_mismatched_full_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
void note_top_segment_path(const TkxRankingServices& e, TkxPageFrame& frame);
void restore_noted_multi_segment_top(const TkxRankingServices& e, TkxPageFrame& frame);
// The noted top's rank weight plus path evidence is at least the candidate's
// + 1024 (false for a noted path of fewer than two segments).
bool noted_top_outweighs_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
void drop_unsupported_segmentation_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
