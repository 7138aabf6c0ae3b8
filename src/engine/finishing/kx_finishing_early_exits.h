#pragma once
// Early exits of long incremental and budget-bound lookups; each ends the
// lookup through a finisher when it answers true.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Incremental full-pinyin keys over 7 syllables: re-runs the tail and partial
// promotions and ends the lookup when the list qualifies.
bool try_incremental_early_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name, bool stable_check,
                                std::int32_t minimum);
// Full-pinyin keys over 7 syllables with a closed tail and a trusted user or
// locked top: ends the lookup through finish_fast_path_lookup.
bool try_incremental_locked_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name);
// Delayed full-pinyin keys over 11 syllables whose search budget is spent
// with a trusted top: ends the lookup through finalize_candidate_list.
bool try_budget_early_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name);

}  // namespace kx
