#pragma once
// The greedy exact probe chain: a cheap left-to-right reading of a long key
// that takes, at every position, the longest exact word (5 down to 2
// syllables) that clearly beats its rivals, and falls back to one function or
// particle character only where the rules allow one.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// The particle reading of a key's last syllable (ba 吧, ma 吗 / 嗎, ne 呢, a
// 啊, ya 呀, la 啦, le 了, wa 哇).
bool sentence_final_particle_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                                  std::u16string& character);
// A whole-key chain of 6+ syllables; the state is cleared first and is
// meaningful only when the result is true.
bool build_greedy_exact_probe_chain(TkxChunkChainSearchContext& sc, TExactChunkChainState& state);

}  // namespace kx
