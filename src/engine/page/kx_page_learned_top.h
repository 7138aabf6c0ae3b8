#pragma once
// The sentence the user chose for a long key leads the first page. The
// lookup's learned query choice serves keys of two to four syllables; a
// longer key's choice is remembered as the key's latest choice (in this
// session, else in the user data) and brought to the top of its first page
// here, so that a sentence picked from the second row once comes first the
// next time, as the user expects of an input method that learns.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The whole sentence last chosen for the current key, when it is one
// character per syllable (syllable_count) and not penalised; else empty.
std::u16string learned_long_key_choice(const TkxPageServices& e, std::int32_t syllable_count);

// Puts learned_long_key_choice at position 0 of the first page (moved from
// the page or the list, or added to the list when the lookup did not find
// it). True when the page changed.
bool keep_learned_sentence_on_top(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                  std::int32_t syllable_count, std::int32_t page_size);

}  // namespace kx
