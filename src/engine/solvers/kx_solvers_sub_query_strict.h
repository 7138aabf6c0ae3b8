#pragma once
// The strict exact sentence of the sub-query solver: the whole query read as
// a chain of chunks of one to six syllables, each chunk of two or more
// syllables the span solver's reading in Chinese characters agreeing with the
// function words, each one-syllable chunk that syllable's function-word
// character; the best chain is returned only when the query's windows
// confirm it.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_sub_query_state.h"

namespace kx {

// One chunk of the strict chain.
struct TkxStrictChunk {
  std::u16string text;
  std::int32_t score = 0;
  std::int32_t segments = 1;
  std::u16string path;
  bool has_anchor = false;
  std::int32_t anchor_units = 0;
  bool strong = false;
  bool single = false;
};

bool evaluate_strict_exact_chunk(TkxSubquerySolverContext& sq, std::int32_t start, std::int32_t len,
                                 TkxStrictChunk& chunk);
std::int32_t strict_chunk_length_bonus(std::int32_t len, bool has_anchor, std::int32_t anchor_units,
                                       std::int32_t score);
bool solve_strict_exact_sentence(TkxSubquerySolverContext& sq, std::u16string& text, std::int32_t& score,
                                 std::int32_t& segments, std::u16string& path);
// Puts the strict sentence first: a candidate further down moves up with
// its score raised to max(top + 4096, score + 4096, its own) and its path
// recorded; an absent one is inserted. Nothing for a text that is not one
// character per syllable.
void place_subquery_sentence_on_top(TkxSubquerySolverContext& sq, const std::u16string& text, std::int32_t score,
                                    std::int32_t segments, const std::u16string& path);

}  // namespace kx
