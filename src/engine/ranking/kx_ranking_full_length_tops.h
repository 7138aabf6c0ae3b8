#pragma once
// Complete sentences with one character per syllable judged by dictionary
// evidence and the structure of their segment paths: unsupported four- and
// five-syllable rows are dropped, a poorly structured top gives way to a
// well-segmented row, extra full-length rows of long queries are trimmed, and
// an unbacked top gives way to an exact-backed row.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// 4 or 5 syllables: drops the full-length rows that nothing backs and whose
// path has a boundary no exact pair attests.
void drop_unbacked_four_five_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
// 3+ syllables: a one-segment or poorly structured top gives way to the
// well-segmented row (rows 1..11) of the highest path value.
void replace_poorly_structured_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// 6+ syllables: the same among weighted rows with more than two (and more than
// the top's) multi-character segments, each worth 800, by a margin of 512
// over a weighted top; a noted top that the list lost is put back first.
void replace_poorly_structured_long_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// 5+ syllables: keeps the first two complete full-length rows only.
void trim_extra_full_length_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
// 2+ syllables: a top the dictionary does not back gives way to an
// exact-backed row.
void promote_exact_backed_over_unbacked_top(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
