#pragma once
// Prefix partials of short queries (a head for the first syllables, the rest
// still typed): the first backed typo-prefix partial completed by an exact
// word of its rest, the backed partial of the highest dictionary weight first,
// partials with unbacked heads dropped, a partial top replaced by one of the
// same rest whose head is an exact word, the partial covering most characters
// first after a dangling-prefix lookup, and each run of aligned partials
// sorted (longer heads, exact heads, user rows, weight, score).
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void compose_typo_short_prefix_completions(const TkxRankingServices& e, TkxPageFrame& frame);
// A raw prefix answer of two to four syllables with no complete row for the
// whole query among the first nine: the first backed aligned partial whose rest
// is an exact word (or, for one syllable, a character) becomes the whole-input
// row, at the top, or below the partial the backed-prefix promotion put first
// (typed with apostrophes, the page's apostrophe split top later puts a head
// partial above it).
void compose_raw_prefix_whole_input(const TkxRankingServices& e, TkxPageFrame& frame);
void compose_raw_prefix_whole_input_below_head(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_best_backed_prefix_partial(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_unbacked_prefix_partials(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_exact_head_partial_same_tail(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_longest_partial_after_dangling_prefix(const TkxRankingServices& e, TkxPageFrame& frame);
void sort_partial_candidate_runs(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
