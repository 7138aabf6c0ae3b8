#pragma once
// The homophone confusions that the visible context promotion scores: at each
// position where a full-length sentence differs from the top, the first rule
// that knows the pair (the sentence's character, the top's) decides whether
// the sentence's character fits its neighbours and adds a fixed gain. Rules:
// eleven two-character word swaps, then 118 character rules (structural
// particles, pronouns, and characters of common two-character words).
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The gain of the candidate's characters against the top's (both with one
// character per syllable; 0 otherwise). Past six differing positions 32000 is
// taken off and the scan stops.
std::int32_t visible_context_rule_gain(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& top,
                                       const TkxStringArray& candidate);
// The candidate's characters start .. start+count-1 (count 2 or more) are a
// complete exact entry of their syllables.
bool exact_word_at(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& candidate,
                   std::int32_t start, std::int32_t count);
// A two- or three-character exact word starts right after position p.
bool exact_word_follows(const TkxRankingServices& e, TkxPageFrame& frame, const TkxStringArray& candidate,
                        std::int32_t p);

}  // namespace kx
