#pragma once
// Admission and rank of a dictionary completion offered for a short typed
// prefix: only base-exact completions with enough evidence (popularity,
// corpus or path support) are offered, and long completions need a
// popularity prior that then dominates their rank.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

// typed_syllables: syllables the user typed; completion_units: characters of
// the completion. True (with its rank) when the completion is admitted;
// false with rank 0 otherwise.
bool evaluate_prefix_completion(const TkxOneKeyCompletion& completion, std::int32_t typed_syllables,
                                std::int32_t completion_units, bool prefix_is_candidate, bool long_completion,
                                std::int64_t& rank);

}  // namespace kx
