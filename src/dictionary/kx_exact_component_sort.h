#pragma once
// Order of the candidates of an isolated exact component: higher score
// first, a user word before a base word of equal score, then the text
// ascending (ASCII letters compared without case). The stored weight plays
// no part.
#include "common/kx_types.h"

namespace kx {

// Sorts in place; a list already in order is left untouched.
void kx_sort_exact_components(TkxCandidateList& list);

}  // namespace kx
