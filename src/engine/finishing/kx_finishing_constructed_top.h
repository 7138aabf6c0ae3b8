#pragma once
// Steps of the final candidate pipeline that put one specific full-length
// candidate first and clear the field around it: the head plus tail
// composition (the constructed candidate), the user's learned choice for
// the key, and the filter of weak rivals of the leader and the constructed
// candidate.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_pipeline_frame.h"

namespace kx {

// Sets frame.constructed_text and constructed_score and puts the constructed
// candidate first, or clears both.
void compose_partial_with_tail_completion(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame,
                                          TkxCandidateList& list);
// The whole key has another complete exact entry of full length and
// strength >= 500 (asked of the provider directly).
bool has_rival_full_length_entry(TkxCandidateBuildContext& ctx, const std::u16string& text);
// A candidate for the text the user last chose for this key.
bool build_learned_choice_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out);
// Puts the learned choice at the top, above the previous top's score.
void promote_learned_choice_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The candidate's segment path has more than one segment.
bool has_multi_segment_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
bool is_weak_rival_of_constructed(TkxCandidateBuildContext& ctx, const TkxFinalPipelineFrame& frame,
                                  const TkxCandidate& candidate);
// Removes full-length rivals without support; sets and counts
// frame.constructed_filter_count.
void filter_rivals_of_constructed_top(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame,
                                      TkxCandidateList& list);

}  // namespace kx
