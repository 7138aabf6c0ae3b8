#pragma once
// The order of the first page of a key of six or more syllables when the
// short exact ranking did not run: full-length sentences, then long-head
// partials, then the rest; a one-run, non-exact top gives way to a well
// segmented sentence; an alternative better supported by exact words of its
// spans replaces the top; and one that places a two-character word one
// syllable earlier replaces it when its word is as strong.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The larger of score and dictionary weight, 1000 more for a user word.
std::int32_t page_rank_weight(const TkxCandidate& c);
// The stored, known or inferred path of the entry's row, else the path
// inferred over the query for its text.
std::u16string page_candidate_segment_path(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                           std::int32_t source);
// The segments of the stored path of page entry i's row, else of its known
// path.
std::int32_t page_path_segment_count(const TkxPageServices& e, TkxPageFrame& frame, std::size_t i);
// The alternative changes a two- to four-character span of the top that is
// an exact word of weight 700 or more, 80 above the alternative's form.
bool breaks_strong_exact_span(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& top,
                              const TkxCandidate& alternative);

void order_long_page_by_coverage(const TkxPageServices& e, TkxPageFrame& frame);
void promote_multi_segment_long_top(const TkxPageServices& e, TkxPageFrame& frame);
void promote_span_supported_long_alternative(const TkxPageServices& e, TkxPageFrame& frame);
void promote_shifted_word_boundary_candidate(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
