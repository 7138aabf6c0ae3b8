#pragma once
// Full-query exact visibility, the span DP sentence and the two-word split
// (the learned-choice candidate lives with the constructed top, in passes I).
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// The full-query exact visibility pass (windows, fixes and locks).
void ensure_full_query_exact_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 6 syllables: backward DP over resolved spans of up to
// 8 syllables, promoted when supported.
void promote_span_dp_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys over 2 syllables: the best head word + tail word split
// moves to the top or is inserted with its two-segment path (built in
// kx_passes_iii_two_word_split.cpp).
void promote_two_word_split_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
