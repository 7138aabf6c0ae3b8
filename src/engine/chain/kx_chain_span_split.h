#pragma once
// The span split of a chain reading: its segments are walked from left to
// right and a fixed cascade of segment rules rewrites one segment or a run
// of two to four at a time; short segments may merge into an exact word
// within a budget of eight dictionary merges per walk.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_repair_words.h"

namespace kx {

struct TkxSpanSplitResult {
  TkxReadingPiece reading;
  std::int32_t rewrites = 0;
  std::int32_t position = 0;  // syllables consumed by the walk
  bool span_rule_fired = false;
  bool regroup_fired = false;
};

// False when a segment is blank, has no characters or runs past the key.
bool rewrite_chain_segments(TkxChunkChainSearchContext& sc, const std::u16string& path, TkxSpanSplitResult& result);

}  // namespace kx
