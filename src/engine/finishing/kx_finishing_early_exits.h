#pragma once
// Early exits of long incremental and budget-bound lookups. Each answers the
// summary line when the lookup ends there, and the road runs the finisher
// named below with it; none lets the road go on.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// Incremental full-pinyin keys over 7 syllables: re-runs the tail and partial
// promotions and ends the lookup when the list qualifies (finisher:
// finish_fast_path_lookup).
TkxRowExit incremental_early_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name, bool stable_check,
                                  std::int32_t minimum);
// Full-pinyin keys over 7 syllables with a closed tail and a trusted user or
// locked top (finisher: finish_fast_path_lookup).
TkxRowExit incremental_locked_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name);
// Delayed full-pinyin keys over 11 syllables whose search budget is spent
// with a trusted top (finisher: finalize_candidate_list).
TkxRowExit budget_early_exit(TkxCandidateBuildContext& ctx, const std::u16string& status_name);

}  // namespace kx
