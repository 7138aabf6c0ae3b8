#pragma once
// The learned and session prior of a chain that spells the whole key: the
// provider's learned bonus and penalty of the (key, segment path) pair and the
// session's chosen, rejected and top-ranked paths, bounded to -240 .. 1600. A
// path is also looked up with trailing particles split off as segments of
// their own (出去吧 as 出去 and 吧), and the better bonus counts.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// 去, 的, 了, 吧 and the question particle of the configured variant (吗 / 嗎).
bool is_detachable_tail_particle(const TkxChunkChainSearchContext& sc, const std::u16string& character);
// Segments of 3 or more characters ending in a detachable particle are cut
// before it; blank segments are dropped.
std::u16string split_tail_particles_in_path(TkxChunkChainSearchContext& sc, const std::u16string& path);
std::int32_t complete_chain_path_prior(TkxChunkChainSearchContext& sc, const std::u16string& path);

}  // namespace kx
