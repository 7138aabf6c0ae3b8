#pragma once
// The final candidate pipeline over m_candidates and the fast-path lookup
// finisher. Both end the lookup: the summary line is stored in
// m_last_lookup_debug_extra in debug mode only (the finishing passes write
// the perf line in every mode), and the page index and the selection go
// back to 0.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/finishing/kx_finishing_long_key_leader.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {

// A step of a road of the final pipeline: a row of the runner over the
// lookup and the call's frame, whose stage the runner times (counted from the
// start the row, or the first row of a longer stage, kept in stage_tick).
using TkxFinalPipelineRow = TkxRoadRow<TkxCandidateBuildContext, TkxFinalPipelineFrame>;

// The rows of the short two-syllable road or of the general road, in order.
const TkxFinalPipelineRow* final_pipeline_rows(bool short_road, std::size_t& count);
// A two-syllable full-pinyin key without segment candidates whose top is a
// complete two-character exact entry of the key.
bool use_short_two_syllable_road(TkxCandidateBuildContext& ctx);

// The usual end of a lookup: the short two-syllable road or the general road
// over m_candidates; summary is the lookup's summary line for this exit.
void finalize_candidate_list(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// The end of the fast paths without a finisher of their own: tails, self-drop,
// light sort, caps and the apostrophe filter, then a full-length top the
// fast path produced is put back first.
void finish_fast_path_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary);

}  // namespace kx
