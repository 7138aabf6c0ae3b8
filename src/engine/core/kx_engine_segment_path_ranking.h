#pragma once
// The parts of the path store that weigh paths with the ranking features:
// replacing a recorded path, the last ranked top path, and the validation of
// the second short-phrase alternative.
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

void remember_candidate_segment_path(TkxEngineState& e, const std::u16string& text, const std::u16string& comment,
                                     const std::u16string& path, std::int32_t score);
void update_last_ranked_top_path(TkxEngineState& e);
std::u16string resolve_short_phrase_tab_second(TkxEngineState& e, const std::u16string& text, std::u16string& path);

}  // namespace kx
