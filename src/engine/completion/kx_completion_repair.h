#pragma once
// The one-key completion over a visible local repair: whether the repair of
// the first page may feed the completion, the repaired-prefix mode
// (VIRELUNE_TAB_REPAIRED_PREFIX, VIRELUNE_TAB_REPAIR_TRUST) and the final
// projection of a long completion onto the repaired text
// (VIRELUNE_TAB_FINAL_REPAIR). The switches are read at every use.
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_completion_parts.h"
#include "engine/core/kx_engine_records.h"

namespace kx {

bool local_repair_usable_for_tab(const TkxCompletionParts& e);
bool tab_repaired_prefix_enabled(const TkxCompletionParts& e);
// Recomputes a long completion from the repaired page once per repair state.
void refresh_repaired_prefix_completion(const TkxCompletionParts& e);
// The completion as shown: a long completion built on the repair's draft
// moved onto the repaired text; every other completion unchanged.
TkxOneKeyCompletion project_completion_through_final_repair(const TkxCompletionParts& e,
                                                            const TkxOneKeyCompletion& completion);
// projected is a copy of completion when the answer is false.
bool project_tab_completion_through_repair(const std::u16string& draft, const std::u16string& query_key,
                                           const std::u16string& syllable_path, const TkxValidatedRepairPath& validated,
                                           const TkxOneKeyCompletion& completion, TkxOneKeyCompletion& projected);

}  // namespace kx
