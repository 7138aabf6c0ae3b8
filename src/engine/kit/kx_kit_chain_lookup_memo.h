#pragma once
// What the chunk-chain search remembers between its runs within one lookup;
// held by the build context's pass memos and reset with every lookup.
#include <cstdint>

namespace kx {

struct TkxChunkChainLookupMemo {
  // Debug lines written for context alternatives that found no rule; no more
  // are written once it reaches 8.
  std::int32_t context_alternative_misses = 0;
  // The fast chunk-chain search found nothing for a key of more than 20
  // syllables; later runs of the lookup skip it (also named
  // chunk_chain_fast_miss).
  bool fast_search_miss = false;
};

}  // namespace kx
