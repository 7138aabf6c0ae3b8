#pragma once
// The sub-query sentence solver of long full-pinyin queries (10 or more
// syllables): a strict sentence of exact chunks confirmed by the query's
// windows, else a dynamic programme over the best reading of every span of
// one to five syllables (with a four-wide beam for keys of at most 12
// syllables), whose sentence becomes the first candidate.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Keys over 9 syllables: the strict exact sentence and sub-query solver;
// found is set when the solver's sentence is the first candidate on return
// (also named placed).
void ensure_best_subquery_sentence_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                     bool& found);
// Bonus of a span reading of len syllables: 1200 len^2 up to three
// syllables, then by the reading's segment count.
std::int32_t subquery_span_length_bonus(std::int32_t len, std::int32_t segments);

}  // namespace kx
