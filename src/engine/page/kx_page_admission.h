#pragma once
// Which entries of m_candidates may stand on a visible page, and the first
// page of a key of repeated initials (hh, sss): its reduplicated words in
// front, and the window of later pages moved back past the ones it took.
#include <cstdint>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// A complete dictionary or user word of a repeated-initial display key with
// one character per letter, all equal (哈哈) or of the form ABB (乐呵呵).
bool is_reduplicated_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// A complete candidate of a key ending in a particle syllable whose last two
// characters are both that particle (好了了 for ...le).
bool ends_with_doubled_particle(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// Copies m_candidates[index] into out, cleans it for the page and answers
// whether it may be shown. A candidate without text is never shown.
bool admit_page_candidate(const TkxPageServices& e, TkxPageFrame& frame, std::int32_t index, bool later_page,
                          TkxCandidate& out);
// The reduplicated words of a repeated-initial key beyond the first nine of
// the list (at most 9): the first page shows them, so later pages start that
// much earlier.
std::int32_t count_reduplicated_beyond_first_page(const TkxPageServices& e, TkxPageFrame& frame);
// On the first page of a repeated-initial key: the reduplicated words of the
// list, then the page's other entries, at most 9 in all.
void front_load_reduplicated_candidates(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
