#pragma once
// Head word + sentence particle on the first page of a short full-pinyin
// query ending in a particle syllable: the best exact entries of the head
// syllables composed with the particle character, placed right below the rows
// the dictionary backs for the whole query; dehao pins 得好.
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void ensure_particle_tail_compositions(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
