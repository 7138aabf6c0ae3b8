#pragma once
// Long sentences (6 to 32 syllables) judged against the top by the exact
// words they are made of: pass A scores the top and rows 1..11 by exact-word
// coverage, the exact words where a row differs from the top and the
// homophone confusion rules, less 512 per row of rank, and a row 5000 above
// the top takes row 0; when nothing moved, pass B lets row 1 take row 0 when
// exact words cover more of its syllables and score higher, on comparable path
// evidence.
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void promote_visible_context_candidate(const TkxRankingServices& e, TkxPageFrame& frame);

// The scores of one row against the top's characters; -536870912 for a row
// that is not complete with one character per syllable.
std::int32_t visible_context_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                   const TkxCandidate& row, std::int32_t index);
std::int32_t visible_exact_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                 const TkxCandidate& row);
// The syllables that the greedy cover of exact words (4 down to 2 characters)
// takes.
std::int32_t exact_covered_syllables(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& row);
// The greedy cover's score: per word min(5 * weight, 7000) + 3000 * length^2.
std::int32_t exact_span_coverage_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& units);
// Exact words of 5 down to 3 characters where the row differs from the top
// (not at a function character), at most 36000.
std::int32_t divergent_exact_span_gain(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                       const TkxStringArray& units);

}  // namespace kx
