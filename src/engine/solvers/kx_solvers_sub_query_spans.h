#pragma once
// Span readings of the sub-query sentence solver: the single best reading of
// a span of one to five query syllables, up to four readings of a span for
// the beam (cached per run by span key), the reading of a short pinyin key
// solved from its occurrence in the query and from every head-tail split
// (cached per run by key), and the best exact words of a key.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_sub_query_state.h"
#include "engine/solvers/kx_solvers_sub_query_words.h"

namespace kx {

bool solve_subquery_span(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len, std::u16string& text,
                         std::int32_t& score);
bool collect_subquery_span_options(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len,
                                   TSubquerySolverBeamOptionArray& options);
bool solve_short_subquery_key(TkxSubquerySolverContext& sq, const std::u16string& key, std::int32_t len,
                              std::u16string& text, std::int32_t& score);
// The leftmost query position where the key's syllables occur, else -1.
std::int32_t locate_key_in_query(TkxSubquerySolverContext& sq, const std::u16string& key, std::int32_t len);
bool collect_exact_span_words(TkxSubquerySolverContext& sq, std::int32_t start, const std::u16string& key,
                              std::int32_t len, TkxRankedTexts& out);

}  // namespace kx
