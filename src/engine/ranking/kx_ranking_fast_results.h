#pragma once
// Route tests of the display for the lookup's prefix and fast results: a
// typo-prefix result with a backed head, a long top with a segment path, a
// short-complete or fixed head + tail fast result with a final top, a long
// top ready for the fast route, the short-prefix decision, and a strong
// short complete candidate. None of them edits the list; the short-prefix
// decision notes its reason in debug mode ("spf=").
//
// The head/tail reading of a candidate is its trimmed text and comment, or,
// for a complete candidate whose text ends in letters that end the query key,
// the text before the letters and the letters.
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

struct TkxHeadTailReading {
  std::u16string head, tail;
  bool has_both() const { return !head.empty() && !tail.empty(); }
};
TkxHeadTailReading head_tail_reading(const TkxPageFrame& frame, const TkxCandidate& candidate);
// The head of `count` characters is an exact, base or user entry of the
// query's first `count` syllables.
bool is_backed_prefix_head(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& head,
                           std::int32_t count);
// The tail is a normalised key of at most 8 letters.
bool is_clean_prefix_tail(const std::u16string& tail);

bool is_typo_short_prefix_result(const TkxRankingServices& e, TkxPageFrame& frame);
bool has_long_top_with_segment_path(const TkxRankingServices& e, TkxPageFrame& frame);
bool is_short_complete_fast_result(const TkxRankingServices& e, TkxPageFrame& frame);
bool is_fixed_head_tail_result(const TkxRankingServices& e, TkxPageFrame& frame);
bool is_long_fast_top_ready(const TkxRankingServices& e, TkxPageFrame& frame);
bool decide_short_prefix_display(const TkxRankingServices& e, TkxPageFrame& frame);
// A full-length complete candidate among the first 32 that the lookup's
// short pair texts (2-3 syllables) or four-syllable pair evidence backs.
bool has_short_model_path_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
bool has_strong_short_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
