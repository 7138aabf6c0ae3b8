#pragma once
// Span evidence of long sentences: how well exact dictionary words back a
// sentence that spells the query one character per syllable, span by span
// (runs of 2 to 5 syllables), the evidence of an alternative against the top
// on the spans where the two differ, and two vetoes that keep a top whose
// differing span is strongly backed, or whose well-anchored conjunction an
// alternative replaces by a content character.
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Non-overlapping backed spans, longest first and left to right, each adding
// L*L*800 + weight*L (a span weight below 120 backs nothing); 0 below six
// syllables or for a sentence that is not complete and full-length.
// Memoised per query key and text for the lookup.
std::int32_t span_support_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// The alternative's evidence against the top, summed over every span on
// which the two differ; negative when the top is the backed one there.
std::int32_t divergent_span_evidence_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                           const TkxCandidate& alternative);
// The top is backed with a weight of 700 or more (80 above the alternative's
// own exact weight) on a span where the alternative differs.
bool top_has_strong_divergent_span(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& alternative);
// The alternative replaces a conjunction of the top that an exact neighbour
// word anchors by a character that is no function character; the top is row 0
// of the candidate list, or the one given (a page's top).
bool differs_in_non_grammar_chars(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& alternative);
bool differs_in_non_grammar_chars(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& top,
                                  const TkxCandidate& alternative);

}  // namespace kx
