#pragma once
// Long sentences (5 or more syllables) compared by how much of them exact
// dictionary words of their syllables make up, by weight and by segment
// path: a better-chunked alternative takes the top, complete sentences stay
// ahead of the first aligned partial, a clearly better-covered alternative
// moves ahead of the first one, and a heavier sentence takes the top from a
// non-user top.
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

struct TkxChunkScore {
  std::int64_t score = 0;
  std::int32_t covered = 0;
};

// Exact words of 4 down to 2 characters, left to right, without overlap:
// min(4 * weight, 12000) + 2500 * n * n each, and the syllables they cover.
TkxChunkScore exact_chunk_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars);
// The same walk over 5 down to 2 characters: min(4 * n * weight, 18000) +
// 2200 * n * n each.
std::int64_t span_cover_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& chars);
// The two texts differ only in their last two characters, in a way that is
// no particle swap (的/地/得 at the end, 吗 for 妈, a changed character before
// a final particle).
bool is_tail_rewrite(const TkxStringArray& top, const TkxStringArray& best);

void promote_better_chunked_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void keep_complete_candidates_before_partials(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_span_covered_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_head_score_leader(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
