#pragma once
// Route tests of the display: a key typed as two or three strokes of one
// consonant, a query whose lookup answered with a backed head and the rest
// still typed (or a long query its trailing-prefix paths answered), and a
// query ending in a particle syllable.
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// bb, sss: 2 or 3 letters, one consonant repeated (not a, e, i, o, u, v).
bool is_repeated_initial_query(const TkxPageFrame& frame);
// Copies the whole list into the frame for a repeated-initial query.
void remember_repeated_initial_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
bool is_trailing_prefix_query(const TkxRankingServices& e, TkxPageFrame& frame);
// The top is a backed head whose comment is exactly the rest of the query,
// a rest that does not end in a sentence particle.
bool is_backed_trailing_prefix_top(const TkxRankingServices& e, TkxPageFrame& frame);
// A syllable before the last is a lone letter that is no full syllable.
bool has_inner_lone_initial_syllable(const TkxRankingServices& e, const TkxPageFrame& frame);
// de, le, la, ma, ba, ne.
bool is_trailing_prefix_particle_syllable(const std::u16string& syllable);
// The last syllable is de, le, zhe, la, ba, ma or a.
bool query_ends_with_particle_syllable(TkxPageFrame& frame);

}  // namespace kx
