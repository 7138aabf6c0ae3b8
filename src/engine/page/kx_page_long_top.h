#pragma once
// Two page passes for whole-sentence queries of six or more syllables on the
// first page: the learned segment transitions may let one of the next two
// full-length sentences take the top from a sentence the user never chose,
// then the character LM orders the full-length sentences among the first
// five.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

struct TkxTransitionEvidence {
  std::int32_t average = 0;
  std::int32_t positives = 0;  // pairs with a positive bonus
  std::int32_t pairs = 0;
  bool valid = false;
};

// The page entry's row of m_candidates (-1 when none) and that row's score
// (0 when none).
std::int32_t page_source_index(const TkxPageServices& e, const TkxPageFrame& frame, std::int32_t i);
std::int32_t page_source_score(const TkxPageServices& e, const TkxPageFrame& frame, std::int32_t i);

// The learned transition bonuses along the segment path of page entry i.
TkxTransitionEvidence segment_transition_evidence(const TkxPageServices& e, TkxPageFrame& frame, std::int32_t i);

// Whether the evidence beats the best so far (none when best is null).
bool is_better_transition_evidence(const TkxTransitionEvidence& candidate, std::int32_t score,
                                   const TkxTransitionEvidence* best, std::int32_t best_score);

bool is_de_particle_char(const std::u16string& c);
// Same length, and every position equal or both one of the three de
// particles, with at least one position differing.
bool differs_only_by_de_particles(const TkxPageServices& e, const std::u16string& a, const std::u16string& b);

void promote_transition_backed_long_top(const TkxPageServices& e, TkxPageFrame& frame);
void order_full_length_top_by_char_lm(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
